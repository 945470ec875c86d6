#!/usr/bin/env bash
# The Standalone on JACK, checked from outside. A JACK server of our own (the dummy driver, no
# sound card) under its own name; the Standalone under a virtual display with a HOME of its own (no
# saved settings) and a session link of its own:
#   - with no device chosen it starts on JACK: the client "Zarvo EQ" has the input ports in_1,
#     in_2 (connected to the server's capture ports), the sidechain ports in_3, in_4 (left for the
#     user) and the output ports out_1, out_2 (connected to the playback ports);
#   - audio flows through it: its status on the link is renewed block after block at the server's
#     rate;
#   - SIGTERM ends it cleanly (exit status 0), leaving no JACK client behind, with the JACK setup
#     saved and not marked as the user's choice;
#   - a setup the user chose is kept: with the choice marked in the settings (JACK's playback
#     without capture), the Standalone starts on that and not on its own choice.
# Exit status 77 (skipped) when jackd, jack_lsp or xvfb-run is not installed.
#
# usage: jack.sh STANDALONE ZARVO_EQ
set -euo pipefail
standalone=$1 tool=$2

if [[ -z "${JACK_TEST_DISPLAY_UP:-}" ]]; then
    for program in jackd jack_lsp xvfb-run jq; do
        if ! command -v "$program" >/dev/null; then
            echo "SKIPPED: $program is not installed (scripts/setup-machine installs it)"
            exit 77
        fi
    done
    JACK_TEST_DISPLAY_UP=1 exec xvfb-run -a -s "-screen 0 1900x1000x24" bash "$0" "$@"
fi

work=$(mktemp -d)
server="zarvo-eq-test-$$"
export JACK_DEFAULT_SERVER=$server JACK_NO_START_SERVER=1 KELTO_LINK_NAME="zarvo-eq-jack-test-$$"
client="Zarvo EQ"
jackd_pid="" standalone_pid=""

cleanup() {
    for pid in $standalone_pid $jackd_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    echo "--- jackd:" >&2; cat "$work/jackd.log" >&2 || true
    for log in "$work"/standalone-*.log; do echo "--- $log:" >&2; cat "$log" >&2; done
    exit 1
}

# Polls a command for up to 30 s.
wait_for() {
    local what=$1; shift
    for _ in $(seq 300); do
        "$@" && return 0
        sleep 0.1
    done
    fail "$what within 30 s"
}

ports() { jack_lsp -s "$server" 2>/dev/null; }
our_ports() { ports | grep "^$client:" | sort || true; }
instance() { "$tool" link --json | jq -c ".instances[] | select(.pid == $standalone_pid)"; }
has_instance() { [[ -n $(instance 2>/dev/null) ]]; }
editor_open() { [[ $(instance | jq -r .editorOpen) == true ]]; }
status_time() { instance | jq -r '.statusPublishedAt // 0'; }

# Each HOME has an ALSA device of its own (a null device in ~/.asoundrc) that JUCE would start on
# by itself, sound card or not: starting on JACK is the Standalone's own choice.
start_standalone() { # name: a HOME of its own under work/
    mkdir -p "$work/home-$1"
    cat >"$work/home-$1/.asoundrc" <<'ALSA'
pcm.zarvo_test_null {
    type null
    hint { show on description "Discards what it plays" }
}
ALSA
    HOME="$work/home-$1" "$standalone" >"$work/standalone-$1.log" 2>&1 &
    standalone_pid=$!
}

# Stops it as a desktop's session would, and waits for it to go.
terminate_standalone() {
    kill -TERM "$standalone_pid"
    local status=0
    for _ in $(seq 100); do
        kill -0 "$standalone_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$standalone_pid" 2>/dev/null && fail "the Standalone still runs 10 s after SIGTERM"
    wait "$standalone_pid" || status=$?
    standalone_pid=""
    ((status == 0)) || fail "the Standalone ended with status $status after SIGTERM"
}

echo "== a JACK server of our own: $server (dummy driver, 48 kHz, 256 frames)"
jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
wait_for "the JACK server did not answer" eval 'ports | grep -q "^system:capture_1$"'
echo "   ok: $(ports | tr '\n' ' ')"

echo "== the Standalone with no saved settings starts on JACK"
start_standalone fresh
wait_for "the Standalone did not register its JACK ports" eval '[[ $(our_ports | wc -l) -ge 6 ]]'
expected=$(printf "$client:%s\n" in_1 in_2 in_3 in_4 out_1 out_2 | sort)
[[ "$(our_ports)" == "$expected" ]] || fail "its ports are: $(our_ports | tr '\n' ' ')"
# jack_lsp -c: each port, then what it is connected to, indented.
connections=$(jack_lsp -s "$server" -c)
connected_to() { awk -v port="$1" '$0 == port { on = 1; next } /^[^ \t]/ { on = 0 } on { sub(/^[ \t]+/, ""); print }' <<<"$connections"; }
properties=$(jack_lsp -s "$server" -p)
is_port() { grep -A1 -x "$client:$1" <<<"$properties" | grep -q "properties: $2,"; }
for port in in_1 in_2 in_3 in_4; do is_port "$port" input || fail "$port is not an input port"; done
for port in out_1 out_2; do is_port "$port" output || fail "$port is not an output port"; done
[[ $(connected_to "$client:in_1") == system:capture_1 && $(connected_to "$client:in_2") == system:capture_2 ]] ||
    fail "the input is not connected to the capture ports: $connections"
[[ $(connected_to "$client:out_1") == system:playback_1 && $(connected_to "$client:out_2") == system:playback_2 ]] ||
    fail "the output is not connected to the playback ports: $connections"
[[ -z $(connected_to "$client:in_3")$(connected_to "$client:in_4") ]] || fail "the sidechain ports are connected: $connections"
echo "   ok: $(our_ports | sed "s/^$client://" | tr '\n' ' ')(in_3, in_4 the sidechain, unconnected)"

echo "== audio flows through it"
wait_for "the instance did not appear on the link $KELTO_LINK_NAME" has_instance
wait_for "the instance's status was never published" eval '[[ $(status_time) -gt 0 ]]'
first=$(status_time)
sleep 1
second=$(status_time)
rate=$(instance | jq -r .sampleRate)
[[ $second -gt $first ]] || fail "its status was not renewed in a second ($first, then $second)"
[[ $(instance | jq -r .active) == true ]] || fail "the instance does not say it processes audio"
[[ $rate == 48000 ]] || fail "it runs at $rate Hz, not the server's 48000"
echo "   ok: status renewed over $(( (second - first) / 1000 )) ms at $rate Hz"

echo "== SIGTERM ends it cleanly"
terminate_standalone
ports | grep -q "^$client:" && fail "its ports are still there: $(our_ports | tr '\n' ' ')"
settings="$work/home-fresh/.config/Zarvo EQ.settings"
grep -q 'deviceType="JACK"' "$settings" || fail "the JACK setup was not saved: $(cat "$settings")"
grep -q audioDeviceChosenByUser "$settings" && fail "the setup it started on is marked as the user's choice"
echo "   ok: exit status 0, no JACK client left, the setup saved"

echo "== a setup the user chose is kept"
# The user's choice: JACK's playback without capture. Left to itself the Standalone takes both.
mkdir -p "$work/home-chosen/.config"
cat >"$work/home-chosen/.config/Zarvo EQ.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioDeviceChosenByUser" val="1"/>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName=""/>
  </VALUE>
</PROPERTIES>
SETTINGS
start_standalone chosen
wait_for "the instance did not appear on the link" has_instance
# The audio device is set up before the editor opens.
wait_for "the editor did not open" editor_open
expected=$(printf "$client:%s\n" out_1 out_2)
[[ "$(our_ports)" == "$expected" ]] || fail "the user's setup was not kept: its ports are $(our_ports | tr '\n' ' ')"
terminate_standalone
echo "   ok: only the output ports, as chosen"
echo "all steps passed"
