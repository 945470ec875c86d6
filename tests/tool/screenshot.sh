#!/usr/bin/env bash
# zarvo-eq screenshot on a machine without a display: the picture has the window's size times the
# scale (letter-boxed to a given window size, widened by the dock), and bad arguments get one line,
# exit status 2 and no picture. zarvo-eq session --screenshot: after the render, one picture per
# track of its editor with the session dock open, and a bad picture option stops the render before
# it starts.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/picture-test.sh" "$1"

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

# session --screenshot: one picture per track, a name with a slash kept inside the folder.
"$tool" demo demo >/dev/null || { echo "FAIL: demo"; failures=$((failures + 1)); }

session_shots() { # picture folder, then extra arguments
    local folder="$1"; shift
    "$tool" session --track Vocal=demo/voice.wav --track "Pad/Keys=demo/pad.wav" --source "Pad/Keys=Vocal" \
        --out stems --screenshot "$folder" "$@" >out.txt 2>err.txt
}

if ! session_shots shots; then
    echo "FAIL: session pictures: exit status $?"; cat err.txt; failures=$((failures + 1))
else
    count=$(find shots -type f -name '*.png' | wc -l)
    [ "$count" -eq 2 ] || { echo "FAIL: session pictures: $count of 2: $(find shots)"; failures=$((failures + 1)); }
    [ -s shots/Vocal.png ] || { echo "FAIL: no picture named after Vocal: $(ls shots)"; failures=$((failures + 1)); }
    for picture in shots/*.png; do
        size=$(png_size "$picture")
        [ "$size" = "1856x760" ] || { echo "FAIL: $picture is $size, not 1856x760"; failures=$((failures + 1)); }
    done
fi

if ! session_shots shots2 --screenshot-scale 0.5; then
    echo "FAIL: session pictures at scale 0.5: exit status $?"; cat err.txt; failures=$((failures + 1))
elif [ "$(png_size shots2/Vocal.png)" != "928x380" ]; then
    echo "FAIL: scale 0.5 picture is $(png_size shots2/Vocal.png), not 928x380"; failures=$((failures + 1))
fi

session_refuses() { # name, expected text in the error, then the arguments after the track
    local name="$1" expected="$2"; shift 2
    rm -rf stems refused
    "$tool" session --track Vocal=demo/voice.wav --out stems "$@" >out.txt 2>err.txt
    local status=$?
    if [ "$status" -ne 2 ] || [ "$(wc -l <err.txt)" -ne 1 ] || ! grep -q -- "$expected" err.txt \
       || [ -e stems ] || [ -e refused ]; then
        echo "FAIL: $name: status $status, stderr:"; cat err.txt; failures=$((failures + 1))
    fi
}

session_refuses "picture scale out of range" "--screenshot-scale" --screenshot refused --screenshot-scale 8
session_refuses "picture scale without pictures" "needs --screenshot" --screenshot-scale 2
session_refuses "picture folder without a name" "--screenshot needs a value" --screenshot

[ "$failures" -eq 0 ] && echo "screenshot: all cases passed"
exit $(( failures > 0 ))
