#!/usr/bin/env bash
# zarvo-eq render --curve: after the render, a PNG of the graph at the editor's graph size or the
# size asked for, with no display; bad options get one line, exit status 2, and neither the
# rendered file nor a picture.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/picture-test.sh" "$1"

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
