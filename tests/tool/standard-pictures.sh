#!/usr/bin/env bash
# The standard scenes of the window, at scales 1 and 2, against the pictures kept in
# tests/pictures/standard/: no band; four bands with one selected and dynamic; the Make Room page;
# the session dock. A drawing change may move antialiased edges, never the picture: at least 99 %
# of the pixels stay within 8 levels of the kept ones in every channel, and no 64 × 64 tile
# differs in more than a quarter of its pixels (nothing missing, nothing drawn elsewhere).
#
#   standard-pictures.sh TOOL PICTURES OUT        checks; a picture that fails is left in OUT
#                                                 beside a mask of its differing pixels
#   standard-pictures.sh TOOL PICTURES --update   keeps the pictures of this build instead
set -u
pictures=$(realpath "$2")
update="${3:-}"
if [ "$update" != "--update" ]; then
    mkdir -p "$update" && out=$(realpath "$update")
fi
source "$(dirname "${BASH_SOURCE[0]}")/picture-test.sh" "$1"

bands=(--set b0_used=1 --set b0_freq=90 --set b0_gain=4
       --set b1_used=1 --set b1_freq=420 --set b1_gain=-5 --set b1_q=2 --set b1_dyn=1 --set b1_dynrange=-6
       --set b2_used=1 --set b2_freq=2800 --set b2_gain=3 --set b2_q=0.7
       --set b3_used=1 --set b3_type=4 --set b3_freq=11000 --set b3_gain=-3
       --select 1)

scene() { # name, then the arguments after the file name
    local name="$1"; shift
    for scale in 1 2; do
        local picture="$name-x$scale.png"
        if ! "$tool" screenshot "$picture" --play 0 --scale "$scale" "$@" >out.txt 2>err.txt; then
            echo "FAIL: $picture: $(cat err.txt)"; failures=$((failures + 1)); continue
        fi
        if [ "$update" = "--update" ]; then
            cp "$picture" "$pictures/$picture"; echo "kept $picture"; continue
        fi
        compare_with_kept "$picture"
    done
}

compare_with_kept() { # picture
    local picture="$1" kept="$pictures/$1"
    if [ ! -f "$kept" ]; then
        echo "FAIL: $picture: no kept picture $kept"; failures=$((failures + 1)); return
    fi
    if [ "$(png_size "$picture")" != "$(png_size "$kept")" ]; then
        echo "FAIL: $picture is $(png_size "$picture"), the kept one $(png_size "$kept")"; failures=$((failures + 1)); return
    fi
    # White where some channel differs by more than 8 levels (8.5 of 255 is 3.33 %).
    convert "$picture" "$kept" -alpha off -compose difference -composite -separate \
        -evaluate-sequence max -threshold 3.33% "differs-$picture"
    local share tile
    share=$(convert "differs-$picture" -format "%[fx:mean]" info:)
    tile=$(convert "differs-$picture" -scale 1.5625% -format "%[fx:maxima]" info:)
    if ! awk -v s="$share" -v t="$tile" 'BEGIN { exit !(s <= 0.01 && t <= 0.25) }'; then
        echo "FAIL: $picture: $(awk -v s="$share" 'BEGIN { printf "%.2f", 100 * s }') % of the pixels differ," \
             "$(awk -v t="$tile" 'BEGIN { printf "%.0f", 100 * t }') % of the worst tile"
        failures=$((failures + 1))
        cp "$picture" "differs-$picture" "$out/"
    fi
}

scene empty
scene bands "${bands[@]}"
scene makeroom --select makeroom --set mr_on=1
scene dock --dock

[ "$failures" -eq 0 ] && echo "all standard pictures hold"
exit $(( failures > 0 ))
