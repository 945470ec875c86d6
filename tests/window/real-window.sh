#!/usr/bin/env bash
# The editor in a real window system, driven by real X input events (xdotool) and checked from
# outside through the session link (zarvo-eq link --json). Two Standalone processes share a
# private link name, each with a HOME of its own; the first one's window is driven:
#   - a double-click on the graph adds a band there, and a drag moves its frequency and gain;
#   - "m" opens the session dock; a double-click on the other track's lane makes the window edit
#     the second process's EQ: a band added and dragged there changes the second process, and
#     Ctrl+Z undoes the drag in the second process;
#   - a double-click on the own lane returns to the own EQ; the MAKE ROOM button opens the Make
#     Room page, whose source chooser lists the second track: choosing it makes the first
#     instance follow the second;
# then a host opens and closes the VST3 editor in a real window fifty times while its audio thread
# runs, and the link shows that instance processing all along.
# Every click point comes from the editor's layout at scale 1 (window-points). A picture of the
# screen after every step is kept in OUT_DIR. Exit status 77 (skipped) when there is no xdotool or
# no X server can start.
#
# usage: real-window.sh STANDALONE ZARVO_EQ WINDOW_POINTS PLUGIN_HOST VST3_BUNDLE OUT_DIR
set -euo pipefail

if [[ $# -ne 6 ]]; then
    echo "usage: real-window.sh STANDALONE ZARVO_EQ WINDOW_POINTS PLUGIN_HOST VST3_BUNDLE OUT_DIR" >&2
    exit 2
fi

# Outside: start a virtual display and run this script again inside it.
if [[ -z "${REAL_WINDOW_DISPLAY_UP:-}" ]]; then
    for program in xdotool xvfb-run Xvfb import jq; do
        if ! command -v "$program" >/dev/null; then
            echo "SKIPPED: $program is not installed (scripts/setup-machine installs it)"
            exit 77
        fi
    done
    mkdir -p "$6"
    marker="$6/.display-started"
    rm -f "$marker"
    status=0
    REAL_WINDOW_DISPLAY_UP="$marker" xvfb-run -a -s "-noreset -screen 0 2200x1800x24" bash "$0" "$@" || status=$?
    if [[ $status -ne 0 && ! -e "$marker" ]]; then
        echo "SKIPPED: no virtual X display could be started for xdotool (status $status)"
        exit 77
    fi
    exit $status
fi

if ! xdotool getdisplaygeometry >/dev/null 2>&1; then
    echo "SKIPPED: xdotool cannot reach the display $DISPLAY"
    exit 77
fi
touch "$REAL_WINDOW_DISPLAY_UP"

standalone=$1 tool=$2 points=$3 host=$4 vst3=$5 out=$6
work=$(mktemp -d)
children=()
cleanup() {
    for pid in "${children[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export KELTO_LINK_NAME="zarvo-real-window-$$"
# The Standalone takes a running JACK server; a name no server has keeps it off the user's.
export JACK_DEFAULT_SERVER="zarvo-real-window-$$" JACK_NO_START_SERVER=1
export HOME="$work/home-test"
mkdir -p "$HOME"

#--------------------------------------------------------------------------------------------------
# Steps, pictures and failures

step_name=start
step_count=0
step() {
    step_count=$((step_count + 1))
    step_name=$(printf '%02d-%s' "$step_count" "$1")
    echo "== step $step_count: $2"
}

picture() { import -window root "$out/$1.png" 2>/dev/null || true; }

fail() {
    echo "FAILED in step $step_name: $*" >&2
    picture "$step_name-failed"
    exit 1
}

passed() {
    picture "$step_name"
    echo "   ok: $*"
}

#--------------------------------------------------------------------------------------------------
# The session, read from outside

session() { "$tool" link --json; }

# The jq expression's value over the session now.
ask() { session | jq -r "$1"; }

# Waits up to 30 s (a sanitizer build starts slowly) until the jq expression is true over the session.
wait_until() {
    local what=$1 expression=$2
    for _ in $(seq 300); do
        if [[ "$(session | jq -r "$expression" 2>/dev/null)" == true ]]; then
            return 0
        fi
        sleep 0.1
    done
    fail "$what did not happen within 30 s; the session: $(session | jq -c '[.instances[] | {slot, pid, track, editorOpen, active}]')"
}

# jq: the instance of a process, by its pid.
instance() { echo "(.instances[] | select(.pid == $1))"; }

# jq: the indices of the bands in use of a process, as a sorted array.
used_bands() {
    echo "[$(instance "$1") | .parameters | to_entries[] | select(.key | test(\"^b[0-9]+_used\$\"))
           | select(.value > 0.5) | .key | ltrimstr(\"b\") | rtrimstr(\"_used\") | tonumber] | sort"
}

parameter() { ask "$(instance "$1") | .parameters[\"$2\"]"; }

# True when two numbers differ by less than a thousandth of the larger.
same_value() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d < 0) d = -d; m = (a < 0 ? -a : a); if ((b < 0 ? -b : b) > m) m = (b < 0 ? -b : b); exit !(d <= 0.001 * m + 1e-6) }'; }
greater() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

#--------------------------------------------------------------------------------------------------
# Windows and points

# window-points also defines the atoms a window manager would bring (a bare display has none, and
# JUCE's windows need them); the display keeps them, as it does not reset when a client leaves.
layout=$("$points") || fail "window-points could not lay out the editor"
eval "$layout"

# Sets EDITOR_X, EDITOR_Y: the editor's top left on the screen, from the window's geometry and the
# editor's size (the window holds the editor at its bottom, with equal borders left, right, below).
locate_editor() {
    local window=$1 width=$2 height=$3 WINDOW X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$window")"
    local border=$(((WIDTH - width) / 2))
    if ((border < 0 || border > 16 || HEIGHT < height + border)); then
        fail "window $window is $WIDTH x $HEIGHT, which does not hold a $width x $height editor"
    fi
    EDITOR_X=$((X + border))
    EDITOR_Y=$((Y + HEIGHT - border - height))
}

# Waits until the window holds an editor of the given size, then locates it.
wait_for_editor_size() {
    local window=$1 width=$2 height=$3 WINDOW X Y WIDTH HEIGHT SCREEN
    for _ in $(seq 300); do
        eval "$(xdotool getwindowgeometry --shell "$window")"
        if ((WIDTH >= width && WIDTH - width <= 32)); then
            locate_editor "$window" "$width" "$height"
            return 0
        fi
        sleep 0.1
    done
    fail "the window stayed $WIDTH wide instead of holding a $width x $height editor"
}

# The screen point of a point "x y" in the editor.
at() {
    local p=($1)
    echo "$((EDITOR_X + p[0])) $((EDITOR_Y + p[1]))"
}

# The screen point at fractions of a rectangle "x y w h" in the editor.
inside() {
    local r=($1)
    awk -v x="${r[0]}" -v y="${r[1]}" -v w="${r[2]}" -v h="${r[3]}" -v fx="$2" -v fy="$3" \
        -v ex="$EDITOR_X" -v ey="$EDITOR_Y" 'BEGIN { printf "%d %d\n", ex + x + fx * w, ey + y + fy * h }'
}

click() { xdotool mousemove --sync $1 click 1; }
double_click() { xdotool mousemove --sync $1 click --repeat 2 --delay 90 1; }

# Presses at one point, moves in small steps to another, releases there.
drag() {
    local from=($1) to=($2)
    xdotool mousemove --sync "${from[0]}" "${from[1]}" mousedown 1
    for i in $(seq 1 12); do
        xdotool mousemove --sync $((from[0] + (to[0] - from[0]) * i / 12)) $((from[1] + (to[1] - from[1]) * i / 12))
        sleep 0.02
    done
    xdotool mouseup 1
}

start_standalone() {
    local name=$1
    mkdir -p "$work/home-$name"
    HOME="$work/home-$name" "$standalone" >"$out/standalone-$name.log" 2>&1 &
    children+=($!)
}

#--------------------------------------------------------------------------------------------------
step two-windows "two Standalone processes on the private link $KELTO_LINK_NAME"
rm -f "$out"/[0-9][0-9]-*.png
start_standalone first
first=${children[-1]}
start_standalone second
second=${children[-1]}
wait_until "both editors opening" \
    "[$(instance "$first") | .editorOpen] == [true] and [$(instance "$second") | .editorOpen] == [true]"
second_slot=$(ask "$(instance "$second") | .slot")
second_track=$(ask "$(instance "$second") | .track")

first_window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$first" | head -1) ||
    fail "no window of the first Standalone"
second_window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$second" | head -1) ||
    fail "no window of the second Standalone"
timeout 5 xdotool windowmove --sync "$first_window" 0 0 || fail "the first window does not move"
timeout 5 xdotool windowmove --sync "$second_window" 0 960 || fail "the second window does not move"
wait_for_editor_size "$first_window" $PLAIN_SIZE
passed "windows $first_window and $second_window; the second track is \"$second_track\" in slot $second_slot"

#--------------------------------------------------------------------------------------------------
step add-band "a double-click on the first window's graph adds a band"
[[ "$(ask "$(used_bands "$first")")" == "[]" ]] || fail "the first instance has bands before any click"
node=$(inside "$PLAIN_GRAPH_FREE" 0.45 0.5)
xdotool windowfocus "$first_window"
double_click "$node"
wait_until "a band in the first instance" "$(used_bands "$first") | length == 1"
band=$(ask "$(used_bands "$first") | .[0]")
frequency=$(parameter "$first" "b${band}_freq")
gain=$(parameter "$first" "b${band}_gain")
passed "band $band at $frequency Hz, $gain dB"

step drag-band "a drag moves its frequency and gain"
node_xy=($node)
drag "$node" "$((node_xy[0] + 160)) $((node_xy[1] - 80))"
wait_until "the band's frequency and gain rising" \
    "$(instance "$first") | .parameters.b${band}_freq > $frequency and .parameters.b${band}_gain > $gain"
passed "now $(parameter "$first" "b${band}_freq") Hz, $(parameter "$first" "b${band}_gain") dB"

#--------------------------------------------------------------------------------------------------
step open-dock "\"m\" opens the session dock"
xdotool windowfocus "$first_window" key m
wait_for_editor_size "$first_window" $DOCK_SIZE
passed "the editor is $DOCK_SIZE"

step mix-other "a double-click on the other track's lane makes the window edit the second process"
double_click "$(at "$DOCK_LANE_2")"
# From now on the graph is the second process's EQ: a band added there appears in that process.
sleep 0.3
first_bands=$(ask "$(used_bands "$first")")
double_click "$(inside "$DOCK_GRAPH_FREE" 0.4 0.5)"
wait_until "a band in the second instance" "$(used_bands "$second") | length == 1"
[[ "$(ask "$(used_bands "$first")")" == "$first_bands" ]] || fail "the first instance's bands changed as well"
remote_band=$(ask "$(used_bands "$second") | .[0]")
remote_frequency=$(parameter "$second" "b${remote_band}_freq")
remote_gain=$(parameter "$second" "b${remote_band}_gain")
passed "band $remote_band of the second process at $remote_frequency Hz, $remote_gain dB"

step drag-other "a drag in the first window changes the second process's parameters"
remote_node=$(inside "$DOCK_GRAPH_FREE" 0.4 0.5)
remote_xy=($remote_node)
drag "$remote_node" "$((remote_xy[0] - 140)) $((remote_xy[1] + 70))"
wait_until "the second process's band moving down in frequency and gain" \
    "$(instance "$second") | .parameters.b${remote_band}_freq < $remote_frequency and .parameters.b${remote_band}_gain < $remote_gain"
passed "now $(parameter "$second" "b${remote_band}_freq") Hz, $(parameter "$second" "b${remote_band}_gain") dB"

step undo-other "Ctrl+Z in the first window undoes the drag in the second process"
xdotool windowfocus "$first_window" key ctrl+z
wait_until "the second process's band back where it was added" \
    "$(instance "$second") | (.parameters.b${remote_band}_freq - $remote_frequency | fabs) < 0.01 and (.parameters.b${remote_band}_gain - $remote_gain | fabs) < 0.01"
passed "back at $(parameter "$second" "b${remote_band}_freq") Hz, $(parameter "$second" "b${remote_band}_gain") dB"

#--------------------------------------------------------------------------------------------------
step make-room "back on the own EQ, the Make Room source chooser lists the second track"
double_click "$(at "$DOCK_LANE_1")"
sleep 0.3
click "$(at "$DOCK_MAKE_ROOM")"
wait_until "Make Room on in the first instance" "$(instance "$first") | .parameters.mr_on > 0.5"
[[ "$(parameter "$second" mr_on)" == 0 ]] || fail "the MAKE ROOM button acted on the second process"
click "$(at "$DOCK_SOURCE_CHOOSER")"
sleep 0.5
picture "$step_name-menu"
chooser=($(at "$DOCK_SOURCE_CHOOSER"))
item=($DOCK_SOURCE_ITEM)
click "$((chooser[0] + item[0])) $((chooser[1] + item[1]))"
wait_until "the first instance following the second" "$(instance "$first") | .makeRoomSource == $second_slot"
passed "the chooser's entry \"$DOCK_SOURCE_ITEM_TEXT\" is the second track; the first instance follows slot $second_slot"

#--------------------------------------------------------------------------------------------------
step editor-cycles "the VST3 editor opened and closed 50 times in a host while audio runs"
"$host" editor-cycles VST3 "$vst3" 50 >"$work/cycles.log" 2>&1 &
children+=($!)
cycles=${children[-1]}
for _ in $(seq 300); do
    [[ "$(ask "[$(instance "$cycles") | .active] == [true]")" == true ]] && break
    kill -0 "$cycles" 2>/dev/null || fail "the host ended before its audio ran: $(cat "$work/cycles.log")"
    sleep 0.1
done
[[ "$(ask "[$(instance "$cycles") | .active] == [true]")" == true ]] ||
    fail "the host's instance is not processing audio after 30 s"
published=$(ask "$(instance "$cycles") | .statusPublishedAt")
while kill -0 "$cycles" 2>/dev/null; do
    sleep 0.5
    now=$(ask "[$(instance "$cycles") | .statusPublishedAt] | first // empty")
    [[ -z "$now" ]] && break
    # The host stops its audio only after the last cycle, and says so.
    if ! greater "$now" "$published" && ! grep -q "cycles done" "$work/cycles.log"; then
        fail "the host's audio stopped publishing its status (at $now, as 0.5 s before)"
    fi
    published=$now
done
status=0
wait "$cycles" || status=$?
cat "$work/cycles.log"
((status == 0)) || fail "the editor cycles failed (status $status)"
passed "50 cycles, audio published throughout"

echo "all steps passed; pictures in $out"
