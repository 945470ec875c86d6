#!/usr/bin/env bash
# zarvo-eq session --screenshot on a machine without a display: after the render, one picture per
# track of its editor with the session dock open (the dock's width at the chosen scale), and a bad
# picture option gets one line, exit status 2 and no render at all.
set -u
tool="$1"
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

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$tool" demo demo >/dev/null || { echo "FAIL: demo"; exit 1; }

session() { # picture folder, then extra arguments
    local folder="$1"; shift
    "$tool" session --track Vocal=demo/voice.wav --track "Pad/Keys=demo/pad.wav" --source "Pad/Keys=Vocal" \
        --out stems --screenshot "$folder" "$@" >out.txt 2>err.txt
}

if ! session shots; then
    fail "session with pictures: exit status $?"; cat err.txt
else
    # A name with a slash stays inside the folder, under a name the file system takes.
    count=$(find shots -type f -name '*.png' | wc -l)
    [ "$count" -eq 2 ] || fail "expected 2 pictures, found $count: $(find shots)"
    [ -s shots/Vocal.png ] || fail "no picture named after the track Vocal: $(ls shots)"
    for picture in shots/*.png; do
        size=$(png_size "$picture")
        [ "$size" = "1856x760" ] || fail "$picture is $size, expected the window with the dock, 1856x760"
    done
    [ -s stems/mix.wav ] || fail "the render itself wrote no mix"
fi

if ! session shots2 --screenshot-scale 0.5; then
    fail "pictures at scale 0.5: exit status $?"; cat err.txt
else
    size=$(png_size shots2/Vocal.png)
    [ "$size" = "928x380" ] || fail "scale 0.5 picture is $size, expected 928x380"
fi

refuses() { # name, expected text in the error, then the arguments after the tracks
    local name="$1" expected="$2"; shift 2
    rm -rf stems refused
    "$tool" session --track Vocal=demo/voice.wav --out stems "$@" >out.txt 2>err.txt
    local status=$?
    if [ "$status" -ne 2 ] || [ "$(wc -l <err.txt)" -ne 1 ] || ! grep -q -- "$expected" err.txt \
       || [ -e stems ] || [ -e refused ]; then
        fail "$name: status $status, stderr:"; cat err.txt
    fi
}

refuses "scale out of range" "--screenshot-scale" --screenshot refused --screenshot-scale 8
refuses "scale without pictures" "needs --screenshot" --screenshot-scale 2
refuses "picture folder without a name" "--screenshot needs a value" --screenshot

[ "$failures" -eq 0 ] && echo "session screenshot: all cases passed"
exit $(( failures > 0 ))
