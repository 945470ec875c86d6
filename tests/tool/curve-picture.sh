#!/usr/bin/env bash
# zarvo-eq render --curve: after the render, a PNG of the graph at the editor's graph size or the
# size asked for, with no display; bad options get one line, exit status 2, and neither the
# rendered file nor a picture.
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

picture() { # name, expected size, then the options after the two files
    local name="$1" expected="$2"; shift 2
    rm -f curve.png out.wav
    if ! "$tool" render demo/demo-mix.wav out.wav "$@" >out.txt 2>err.txt; then
        echo "FAIL: $name: exit status $?"; cat err.txt; failures=$((failures + 1)); return
    fi
    local size; size=$(png_size curve.png)
    if [ "$size" != "$expected" ] || [ ! -s out.wav ]; then
        echo "FAIL: $name: picture is $size, expected $expected"; failures=$((failures + 1))
    fi
}

refuses() { # name, expected text in the error, then the options after the two files
    local name="$1" expected="$2"; shift 2
    rm -f curve.png curve.jpg out.wav
    "$tool" render demo/demo-mix.wav out.wav "$@" >out.txt 2>err.txt
    local status=$?
    if [ "$status" -ne 2 ] || [ "$(wc -l <err.txt)" -ne 1 ] || ! grep -q -- "$expected" err.txt \
       || [ -e out.wav ] || [ -e curve.png ] || [ -e curve.jpg ]; then
        echo "FAIL: $name: status $status, stderr:"; cat err.txt; failures=$((failures + 1))
    fi
}

"$tool" demo demo >/dev/null || { echo "FAIL: demo"; exit 1; }

picture "the editor's graph size" 1172x620 --set b0_used=1 --set b0_gain=-4 --curve curve.png
picture "a size of its own" 640x360 --set b0_used=1 --set b0_type=3 --set b0_slope=7 --curve curve.png --curve-size 640x360

refuses "size without a picture" "--curve-size needs --curve" --curve-size 640x360
refuses "not a png" "PNG" --curve curve.jpg
refuses "size too small" "--curve-size" --curve curve.png --curve-size 20x300
refuses "size not WxH" "--curve-size" --curve curve.png --curve-size big

[ "$failures" -eq 0 ] && echo "curve picture: all cases passed"
exit $(( failures > 0 ))
