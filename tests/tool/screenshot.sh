#!/usr/bin/env bash
# zarvo-eq screenshot on a machine without a display: the picture has the window's size times the
# scale (letter-boxed to a given window size, widened by the dock), and bad arguments get one line,
# exit status 2 and no picture.
set -u
tool=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
unset DISPLAY
export HOME="$work/home"
mkdir -p "$HOME"
failures=0

png_size() { # width x height from a PNG's header
    local bytes; bytes=($(od -An -tu1 -j16 -N8 "$1"))
    echo "$(( (bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3] ))x$(( (bytes[4] << 24) | (bytes[5] << 16) | (bytes[6] << 8) | bytes[7] ))"
}

shot() { # name, expected size, then the arguments after the file name
    local name="$1" expected="$2"; shift 2
    rm -f shot.png
    "$tool" screenshot shot.png "$@" >out.txt 2>err.txt
    local status=$?
    if [ "$status" -ne 0 ]; then
        echo "FAIL: $name: exit status $status"; cat err.txt; failures=$((failures + 1)); return
    fi
    local size; size=$(png_size shot.png)
    if [ "$size" != "$expected" ]; then
        echo "FAIL: $name: picture is $size, expected $expected"; failures=$((failures + 1))
    fi
}

refuses() { # name, expected text in the error, then the arguments
    local name="$1" expected="$2"; shift 2
    rm -f shot.png shot.jpg
    "$tool" screenshot "$@" >out.txt 2>err.txt
    local status=$?
    if [ "$status" -ne 2 ] || [ "$(wc -l <err.txt)" -ne 1 ] || ! grep -q -- "$expected" err.txt \
       || [ -e shot.png ] || [ -e shot.jpg ]; then
        echo "FAIL: $name: status $status, stderr:"; cat err.txt; failures=$((failures + 1))
    fi
}

shot "design size" 1296x760 --play 0.3
shot "scale 2 with a band selected" 2592x1520 --scale 2 --set b0_used=1 --set b0_gain=6 --select 0 --play 0.3
shot "Make Room page" 1296x760 --select makeroom --set mr_on=1 --play 0.3
shot "letter-boxed window" 2000x760 --size 2000x760 --play 0
shot "dock open" 1856x760 --dock --play 0.5

refuses "band not in use" "not in use" shot.png --select 3 --play 0
refuses "band out of range" "--select" shot.png --select 24
refuses "scale out of range" "--scale" shot.png --scale 9
refuses "bad size" "--size" shot.png --size 100by20
refuses "not a png" "PNG" shot.jpg
refuses "unknown parameter" "b0_nope" shot.png --set b0_nope=1
printf 'not a state' > state.png
refuses "picture over the state it reads" "the state" state.png --state state.png
[ "$(cat state.png)" = "not a state" ] || { echo "FAIL: the state file was changed"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "screenshot: all cases passed"
exit $(( failures > 0 ))
