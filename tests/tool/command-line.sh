#!/usr/bin/env bash
# The zarvo-eq command end to end, as a new user meets it: every subcommand works; every bad
# argument gets one line naming the problem, exit status 2 and no output file; no file is ever
# destroyed (an output that is an input or another output, a device, a pipe, a folder that cannot
# take it); the command says what happened (a cut-short input, NaN, settings on an unused band,
# a renamed track); the audio types people have go in and out, also through pipes; a signal leaves
# no session region and no file behind.
set -u
tool="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# A session region and a home of our own: a DAW's instances and the user's presets stay apart.
export KELTO_LINK_NAME="zarvo-tool-test-$$" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
failures=0
passes=0

fail() { # what failed; the captured standard error follows
    echo "FAIL: $*"; cat "$work/err.txt"; failures=$((failures + 1))
}

check() { # name, then the command; the command must succeed
    local name="$1"; shift
    if "$@" >"$work/out.txt" 2>"$work/err.txt"; then passes=$((passes + 1))
    else fail "$name (exit $?)"; fi
}

refused() { # name, expected text in the error, then the whole command: exit 2, one line, no output
    local name="$1" expected="$2"; shift 2
    rm -f refused.wav
    "$@" >"$work/out.txt" 2>"$work/err.txt"
    local status=$?
    local lines; lines=$(wc -l <"$work/err.txt")
    if [ "$status" -ne 2 ] || [ "$lines" -ne 1 ] || ! grep -q -- "$expected" "$work/err.txt" || [ -e refused.wav ] \
       || ls -a | grep -q partial; then
        fail "$name: status $status, stderr:"
    else passes=$((passes + 1)); fi
}

refuses() { # name, expected text in the error, then the tool's arguments
    local name="$1" expected="$2"; shift 2
    refused "$name" "$expected" "$tool" "$@"
}

warns() { # name, expected warning, then the tool's arguments: succeeds and says it, once
    local name="$1" expected="$2"; shift 2
    if ! "$tool" "$@" >"$work/out.txt" 2>"$work/err.txt"; then fail "$name (exit $?)"
    elif [ "$(grep -c -- "$expected" "$work/err.txt")" -ne 1 ]; then fail "$name: expected \"$expected\" once"
    else passes=$((passes + 1)); fi
}

le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }

# A WAV file of 100 frames of 16-bit silence with the given channel count.
silent_wav() { # file, channels
    local bytes=$((100 * 2 * $2))
    { printf RIFF; le32 $((36 + bytes)); printf 'WAVEfmt '; le32 16; le16 1; le16 "$2"; le32 48000
      le32 $((48000 * 2 * $2)); le16 $((2 * $2)); le16 16; printf data; le32 "$bytes"; head -c "$bytes" /dev/zero; } >"$1"
}

# ---- every command works ----------------------------------------------------------------------
check "demo writes its files" "$tool" demo demo
cp "$work/out.txt" "$work/demo.txt"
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

# ---- help and version -------------------------------------------------------------------------
check "help command" sh -c "\"$tool\" help | grep -q -- '--save-state' && \"$tool\" help | grep -q -- '--source NAME=SOURCE'"
check "help for a command is its --help" sh -c "[ \"\$(\"$tool\" help render)\" = \"\$(\"$tool\" render --help)\" ]"
check "version and commit" sh -c "\"$tool\" --version | grep -Eq '^zarvo-eq [0-9]+\.[0-9]+\.[0-9]+ \(commit ([0-9a-f]{7,}|unknown)\)\$'"

# ---- presets: the documents folder ------------------------------------------------------------
check "no presets says so and names the folder" \
    sh -c "\"$tool\" preset list | grep -qx 'no presets in $HOME/Documents/Zarvo/EQ/Presets'"
check "save a preset" "$tool" preset save "Bass Cut" --set b0_used=1 --set b0_type=3 --set b0_freq=90
check "preset in the documents folder" test -s "$HOME/Documents/Zarvo/EQ/Presets/Bass Cut.kelto"
check "preset list" sh -c "\"$tool\" preset list | grep -q 'Bass Cut.kelto'"
check "XDG_DOCUMENTS_DIR is honoured" env XDG_DOCUMENTS_DIR="$work/docs" "$tool" preset save Wide
check "preset under XDG_DOCUMENTS_DIR" test -s "$work/docs/Zarvo/EQ/Presets/Wide.kelto"
check "render with preset and save state" "$tool" render demo/demo-mix.wav p.wav --preset "$HOME/Documents/Zarvo/EQ/Presets/Bass Cut.kelto" --save-state saved.state
check "render with state" "$tool" render demo/demo-mix.wav s.wav --state saved.state --save-state again.state
check "state round trip is byte-identical" cmp saved.state again.state

# ---- bad arguments ----------------------------------------------------------------------------
printf 'not audio' > text.wav
silent_wav three.wav 3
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
refuses "not audio" "is not a readable audio file" render text.wav refused.wav
refuses "three channels" "3 channels; mono or stereo only" render three.wav refused.wav
refuses "too many arguments" "unexpected argument" params extra
refuses "sidechain not audio" "is not a readable audio file" render demo/demo-mix.wav refused.wav --sidechain text.wav
refuses "session without out" "needs at least one --track and --out" session --track A=demo/pad.wav
refuses "session unknown source" "two known tracks" session --track A=demo/pad.wav --source A=B --out s
refuses "session bad set" "known track" session --track A=demo/pad.wav --set B:out_gain=1 --out s
refuses "state file missing" "cannot read state file nothing.state: no such file" render demo/demo-mix.wav refused.wav --state nothing.state
refuses "state file foreign" "is not a Zarvo EQ state" render demo/demo-mix.wav refused.wav --state text.wav
refuses "preset file bad" "cannot load preset" render demo/demo-mix.wav refused.wav --preset text.wav
refuses "empty preset name" "cannot save preset" preset save ""
refuses "unknown preset command" "unknown preset command" preset delete x
refused "standard input twice" "standard input can be" sh -c '"$0" render - refused.wav --sidechain - < demo/voice.wav' "$tool"

# ---- an output is never one of the inputs or another output, however it is spelled -------------
cp demo/voice.wav in.wav
cp demo/pad.wav prev.wav
ln -s in.wav link.wav
ln in.wav hard.wav
md5sum in.wav prev.wav >sums
while IFS='|' read -r name args; do
    # shellcheck disable=SC2086 # the arguments are words
    refuses "$name" "is the same file as" $args
    cmp -s <(md5sum in.wav prev.wav) sums || fail "$name: a file changed"
done <<'EOF'
output is the input               | render in.wav in.wav
output spelled another way        | render in.wav ./in.wav
output through a symbolic link    | render in.wav link.wav
output through a hard link        | render in.wav hard.wav
saved state is the input          | render in.wav refused.wav --save-state in.wav
saved state is the output         | render in.wav prev.wav --save-state prev.wav
output is the sidechain           | render in.wav prev.wav --sidechain prev.wav
output is the state read          | render in.wav prev.wav --state prev.wav
a stem is a track's input         | session --track prev=prev.wav --out .
EOF
refused "standard output is the input" "is the same file as" sh -c '"$0" render in.wav - >>in.wav' "$tool"
cmp -s <(md5sum in.wav prev.wav) sums || fail "standard output is the input: a file changed"

# ---- an output that is no regular file is written to, never replaced --------------------------
if [ "$(id -u)" -eq 0 ]; then
    mknod null c 1 3       # our own node of the null device: a fault must never reach /dev/null
    device="$work/null"
else
    device=/dev/null
fi
check "render into a character device" "$tool" render in.wav "$device"
check "the device is still a device" test -c "$device"
mkfifo fifo
cat fifo >from-fifo.wav &
reader=$!
check "render into a FIFO" "$tool" render in.wav fifo
for _ in $(seq 100); do kill -0 "$reader" 2>/dev/null || break; sleep 0.05; done
kill "$reader" 2>/dev/null # still waiting when nothing came
wait "$reader"
check "the FIFO is still a FIFO" test -p fifo
check "what came through the FIFO is the audio" cmp from-fifo.wav <("$tool" render in.wav - 2>/dev/null)
refuses "output is a folder" "it is a folder" render in.wav demo
if [ "$(id -u)" -eq 0 ]; then
    mknod block b 7 250
    refuses "output is a block device" "special file" render in.wav block
fi

# ---- every output is checked before the render ------------------------------------------------
touch plain
refuses "saved state under a file" "plain is not a folder" render in.wav refused.wav --save-state plain/state
if [ "$(id -u)" -ne 0 ]; then # root may write anywhere
    mkdir locked && chmod 555 locked
    refuses "saved state in a read-only folder" "permission denied" render in.wav refused.wav --save-state locked/s.state
fi

# ---- session track names ----------------------------------------------------------------------
refuses "track named mix" "(the mix of the session) is the same file as" session --track mix=in.wav --track Pad=prev.wav --out names
refuses "two tracks, one file name" "is the same file as" session --track a:b=in.wav --track ab=prev.wav --out names
refuses "a name with nothing left" "leaves nothing for a file name" session --track ..=in.wav --out names
warns "a name that climbs out is cleaned, and said" 'track "../esc" is written as esc.wav' session --track ../esc=in.wav --out names
check "the cleaned stem is in the folder" test -s names/esc.wav
check "nothing hidden or outside" test ! -e names/..esc.wav -a ! -e esc.wav

# ---- the command says what happened -----------------------------------------------------------
header=$(($(stat -c %s in.wav) - 384000 * 4)) # the voice: 8 s mono float at 48 kHz
head -c $((header + 4 * 100000)) in.wav >cut.wav
warns "a cut-short file is used as far as it goes" "cut.wav is cut short: its header announces 384000 frames, it holds 100000" \
    render cut.wav cut-out.wav
check "only the frames there are rendered" test "$(stat -c %s cut-out.wav)" -eq "$(stat -c %s cut.wav)"
"$tool" render in.wav cut.aiff >/dev/null 2>&1
head -c $(($(stat -c %s cut.aiff) / 2)) cut.aiff >cut-half.aiff
warns "a cut-short AIFF file too" "cut-half.aiff is cut short" render cut-half.aiff cut-out.wav

cp in.wav nan.wav
printf '\x00\x00\xc0\x7f' | dd of=nan.wav bs=1 seek=$((header + 4 * 24000)) conv=notrunc status=none  # NaN at 0.5 s
printf '\x00\x00\x80\x7f' | dd of=nan.wav bs=1 seek=$((header + 4 * 168000)) conv=notrunc status=none # +inf at 3.5 s
warns "NaN and infinity: silenced blocks counted and placed" \
    "2 NaN or infinite samples; 2 blocks went out as silence (starting at 0.491 s, 3.499 s)" render nan.wav nan-out.wav
cp "$work/out.txt" "$work/nan.txt"
check "the input peak counts finite samples only" grep -Eq "peak in -[0-9.]+ dBFS" "$work/nan.txt"

warns "settings on an unused band" "b0_freq, b0_gain change nothing while band 0 is not in use: add --set b0_used=1" \
    render in.wav unused.wav --set b0_freq=300 --set b0_gain=12 --set b3_q=2
check "one warning per band" test "$(wc -l <"$work/err.txt")" -eq 2
check "no warning for a band in use" sh -c "\"$tool\" render in.wav used.wav --set b0_used=1 --set b0_freq=300 2>&1 >/dev/null | wc -c | grep -qx 0"
warns "a preset with an unused band" "add --set b2_used=1" preset save Unused --set b2_gain=4

check "every demo file peaks at or below -1 dBFS" \
    awk '/ wrote / { n++; if ($(NF-1) + 0 > -1.0) bad++ } END { exit !(n == 8 && bad == 0) }' "$work/demo.txt"
demo_peak=$(awk '/session-mix.wav/ { print $(NF-1) }' "$work/demo.txt")
check "a demo file measured apart peaks where the demo says" \
    sh -c "\"$tool\" render demo/session-mix.wav \"$device\" | grep -q 'peak in $demo_peak dBFS'"
# The demo's response at each band's frequency: a bell gives its gain there, a 12 dB/oct low cut
# -3 dB at its corner (each within the small pull of the other bands).
while read -r frequency expected; do
    check "demo response at $frequency Hz" awk -v f="$frequency" -v e="$expected" \
        '$1 == f && $2 == "Hz" { found = 1; d = $(NF-1) - e; ok = d < 0.2 && d > -0.2 } END { exit !(found && ok) }' "$work/demo.txt"
done <<'EOF'
30 -3.01
300 -5.0
2500 2.0
EOF

# ---- audio types, sample formats and pipes ----------------------------------------------------
# A chain through every type: each file is written from the one before, so each type is both
# written and read.
previous=in.wav
while read -r type magic; do
    check "render .${previous##*.} to .$type" "$tool" render "$previous" "type.$type"
    cp "$work/out.txt" "$work/from.txt"
    check ".${previous##*.} keeps the length" grep -q "8.00 s" "$work/from.txt"
    check ".$type is $magic" test "$(head -c 4 "type.$type")" = "$magic"
    previous="type.$type"
done <<'EOF'
wav RIFF
aiff FORM
flac fLaC
w64 riff
caf caff
ogg OggS
opus OggS
EOF
check "read .opus back" "$tool" render type.opus from-opus.wav
cp "$work/out.txt" "$work/from.txt"
check ".opus keeps the length" grep -q "8.00 s" "$work/from.txt"
check "FLAC to FLAC" "$tool" render type.flac flac-again.flac
check "FLAC to FLAC is FLAC" test "$(head -c 4 flac-again.flac)" = fLaC

# WAV format chunk: size, format tag (1 = PCM, 65534 = extensible), bits, and the extensible
# sub-format (1 = PCM, 3 = float). Float WAV carries the extended chunk that readers expect.
while read -r format chunk tag bits sub; do
    check "render --format $format" "$tool" render in.wav "format-$format.wav" --format "$format"
    check "WAV --format $format header" test "$(od -An -tu4 -j16 -N4 "format-$format.wav" | tr -d ' ') \
$(od -An -tu2 -j20 -N2 "format-$format.wav" | tr -d ' ') $(od -An -tu2 -j34 -N2 "format-$format.wav" | tr -d ' ') \
$(od -An -tu2 -j44 -N2 "format-$format.wav" | tr -d ' ')" = "$chunk $tag $bits $sub"
done <<'EOF'
pcm16  16 1     16 0
pcm24  40 65534 24 1
pcm32  40 65534 32 1
float  40 65534 32 3
double 40 65534 64 3
EOF
check "the default is float WAV" cmp type.wav format-float.wav
check "FLAC is 24-bit by default" sh -c "\"$tool\" render in.wav default.flac | grep -q '(FLAC, 24-bit)'"

check "standard input to standard output" sh -c '"$0" render - - <in.wav >piped.wav' "$tool"
check "a pipe gives the same bytes as files" cmp piped.wav type.wav
check "through real pipes" sh -c 'cat in.wav | "$0" render - - | cat >piped-twice.wav' "$tool"
check "through real pipes, the same bytes" cmp piped-twice.wav type.wav

refuses "unknown extension" "cannot tell the file type of refused.xyz" render in.wav refused.xyz
refuses "unknown sample format" "--format takes pcm16, pcm24, pcm32, float or double" render in.wav refused.wav --format pcm8
refuses "FLAC cannot hold float" "FLAC cannot hold float samples" render in.wav refused.flac --format float
refuses "Vorbis has no sample format" "has no sample format to choose" render in.wav refused.ogg --format pcm16
refuses "preset from standard input" "--preset takes a preset file" render in.wav refused.wav --preset -

# ---- a signal stops the command cleanly -------------------------------------------------------
# The render is stopped in the middle: it must leave its session region and write nothing.
stops_cleanly() { # signal, expected exit status, region (PID for the tool's process id), output, then arguments
    local signal="$1" expected="$2" region="$3" output="$4"; shift 4
    "$tool" "$@" >"$work/out.txt" 2>"$work/err.txt" &
    local pid=$!
    region="/dev/shm/${region//PID/$pid}"
    local tries=0
    while [ ! -e "$region" ] && [ "$tries" -lt 200 ]; do sleep 0.05; tries=$((tries + 1)); done
    local seen=no
    [ -e "$region" ] && seen=yes
    sleep 0.3
    kill "-$signal" "$pid"
    wait "$pid"
    local status=$?
    if [ "$seen" != yes ] || [ "$status" -ne "$expected" ] || [ -e "$region" ] || [ -e "$output" ] \
       || ls -a | grep -q partial || ! grep -qx "zarvo-eq: interrupted" "$work/err.txt"; then
        fail "SIG$signal stops $1: region seen $seen, status $status, region left: $([ -e "$region" ] && echo yes || echo no)"
    else passes=$((passes + 1)); fi
}
stops_cleanly INT 130 "$KELTO_LINK_NAME" stopped.wav render in.wav stopped.wav --realtime
stops_cleanly TERM 143 "zarvo-eq-session-PID" stopped session --track V=in.wav --track P=prev.wav --source P=V \
    --out stopped --block 1

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
