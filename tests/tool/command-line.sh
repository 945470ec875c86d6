#!/usr/bin/env bash
# The zarvo-eq command: every subcommand works end to end, and every bad argument gets one line
# naming the problem, exit status 2 and no output file.
set -u
tool="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
passes=0

check() { # name, then the command; the command must succeed
    local name="$1"; shift
    if "$@" >"$work/out.txt" 2>"$work/err.txt"; then passes=$((passes + 1))
    else echo "FAIL: $name (exit $?)"; cat "$work/err.txt"; failures=$((failures + 1)); fi
}

refuses() { # name, expected text in the error, then the arguments
    local name="$1" expected="$2"; shift 2
    rm -f refused.wav
    "$tool" "$@" >"$work/out.txt" 2>"$work/err.txt"
    local status=$?
    local lines; lines=$(wc -l <"$work/err.txt")
    if [ "$status" -ne 2 ] || [ "$lines" -ne 1 ] || ! grep -q -- "$expected" "$work/err.txt" || [ -e refused.wav ] \
       || ls -a | grep -q partial; then
        echo "FAIL: $name: status $status, stderr:"; cat "$work/err.txt"; failures=$((failures + 1))
    else passes=$((passes + 1)); fi
}

check "demo writes its files" "$tool" demo demo
check "demo input exists" test -s demo/demo-mix.wav
check "demo output exists" test -s demo/demo-mix-eq.wav

check "render a stereo file" "$tool" render demo/demo-mix.wav out.wav --set out_gain=-6 --set b0_used=1 --block 300
cp "$work/out.txt" "$work/summary.txt"
check "render summary" grep -q "48000 Hz, 2 ch" "$work/summary.txt"
check "render output exists" test -s out.wav
check "render with oversampling keeps length" "$tool" render demo/demo-mix.wav os.wav --set oversample=2 --latency trim
check "same size after trimming" test "$(stat -c %s os.wav)" -eq "$(stat -c %s demo/demo-mix.wav)"
check "render keeps latency" "$tool" render demo/demo-mix.wav keep.wav --set oversample=1 --latency keep
check "params lists 383" sh -c "\"$tool\" params | wc -l | grep -qx 383"
check "params tab-separated" sh -c "\"$tool\" params | sed -n 361p | grep -q \"^360	out_gain	Output Gain	float	-30..30	0	dB	0.0 dB\$\""
check "help" "$tool" render --help
check "sidechain render" "$tool" render demo/pad.wav duck.wav --sidechain demo/voice.wav --set mr_on=1
check "session render" "$tool" session --track Vocal=demo/voice.wav --track Pad=demo/pad.wav --source Pad=Vocal --out session
check "session stems and mix" test -s session/Vocal.wav -a -s session/Pad.wav -a -s session/mix.wav
check "link listing" "$tool" link

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
check "save a preset" "$tool" preset save "Bass Cut" --set b0_used=1 --set b0_type=3 --set b0_freq=90
check "preset in the documents folder" test -s "$HOME/Documents/Zarvo/EQ/Presets/Bass Cut.kelto"
check "preset list" sh -c "\"$tool\" preset list | grep -q 'Bass Cut.kelto'"
check "render with preset and save state" "$tool" render demo/demo-mix.wav p.wav --preset "$HOME/Documents/Zarvo/EQ/Presets/Bass Cut.kelto" --save-state saved.state
check "render with state" "$tool" render demo/demo-mix.wav s.wav --state saved.state --save-state again.state
check "state round trip is byte-identical" cmp saved.state again.state

printf 'not audio' > text.wav
refuses "unknown command" "unknown command" mix
refuses "missing output" "missing argument" render demo/demo-mix.wav
refuses "unknown parameter" "unknown parameter ID \"nope\"" render demo/demo-mix.wav refused.wav --set nope=1
refuses "value does not parse" "is not a number" render demo/demo-mix.wav refused.wav --set out_gain=loud
refuses "value out of range" "outside" render demo/demo-mix.wav refused.wav --set out_gain=99
refuses "choice not whole" "whole number" render demo/demo-mix.wav refused.wav --set oversample=1.5
refuses "set without equals" "ID=VALUE" render demo/demo-mix.wav refused.wav --set out_gain
refuses "bad block" "--block" render demo/demo-mix.wav refused.wav --block 0
refuses "bad latency mode" "--latency" render demo/demo-mix.wav refused.wav --latency maybe
refuses "unknown option" "unknown option --fast" render demo/demo-mix.wav refused.wav --fast
refuses "missing input" "no such file" render missing.wav refused.wav
refuses "not a wav" "is not a WAV file" render text.wav refused.wav
refuses "too many arguments" "unexpected argument" params extra
refuses "sidechain not wav" "is not a WAV file" render demo/demo-mix.wav refused.wav --sidechain text.wav
refuses "session without out" "needs at least one --track and --out" session --track A=demo/pad.wav
refuses "session unknown source" "two known tracks" session --track A=demo/pad.wav --source A=B --out s
refuses "session bad set" "known track" session --track A=demo/pad.wav --set B:out_gain=1 --out s
thirty_three=(); for t in $(seq 1 33); do thirty_three+=(--track "T$t=demo/pad.wav"); done
refuses "session beyond the link's 32 slots" "at most 32 tracks, not 33" session "${thirty_three[@]}" --source T33=T1 --out s
refuses "state file missing" "cannot read state file" render demo/demo-mix.wav refused.wav --state nothing.state
refuses "state file foreign" "is not a Zarvo EQ state" render demo/demo-mix.wav refused.wav --state text.wav
refuses "preset file bad" "cannot load preset" render demo/demo-mix.wav refused.wav --preset text.wav
refuses "empty preset name" "cannot save preset" preset save ""
refuses "unknown preset command" "unknown preset command" preset delete x

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
