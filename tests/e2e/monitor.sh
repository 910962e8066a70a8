#!/bin/bash
# Receiving what the PC itself plays (a web SDR in the browser), end to end: a private
# PulseAudio whose only device is a null sink, so that the only source is the sink's monitor.
# The inputs offered name it "Monitor of Null Output"; it delivers the sound played into the
# sink; and the real program, told to receive from the system's default input, listens to it
# instead of saying that there is no sound input: the start of a PD120 picture played into the
# sink is received, the title naming it.

TEST_NAME=e2e-monitor
. "$(dirname "$0")/e2e_lib.sh"

AIR=$OUTDIR/zimvel_e2e_air
[ -x "$AIR" ] || { echo "no sound tool at $AIR" >&2; exit 2; }
for tool in pulseaudio pactl paplay; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done

step "a PulseAudio with a null sink and nothing else"
start_null_sink
monitor_is_default() { pactl info 2>/dev/null | grep -q 'Default Source: zsink.monitor'; }
wait_for 10 monitor_is_default || fail "the sink's monitor is not the default source"

step "the sink's monitor is offered by the name a ham knows"
timeout 10 "$AIR" inputs >"$WORK/inputs" 2>"$WORK/inputs.err" ||
    fail "the inputs cannot be listed: $(cat "$WORK/inputs.err")"
grep -q "^zsink.monitor	Monitor of Null Output$" "$WORK/inputs" ||
    fail "the monitor is not offered: $(cat "$WORK/inputs")"

step "the start of a PD120 picture as sound, 12 seconds at 8000 Hz"
"$PIC" mosaic "$WORK/mosaic.png" 4 || fail "cannot draw the mosaic"
"$PROGRAM" encode "$WORK/mosaic.png" "$WORK/pd120.wav" --mode pd120 --rate 8000 ||
    fail "zimvel encode failed"
# The samples after the 44-byte header, as raw 16-bit mono.
tail -c +45 "$WORK/pd120.wav" | head -c $((8000 * 2 * 12)) >"$WORK/pd120.raw"
play_into_sink() {
    paplay -d zsink --raw --rate=8000 --channels=1 --format=s16le "$WORK/pd120.raw" &
    PLAY_PID=$!
}

step "the monitor, chosen by its id, delivers what the sink plays"
play_into_sink
# A null sink plays in long blocks: the first sound may take a second to come.
timeout 20 "$AIR" read-input zsink.monitor 5 >"$WORK/listen" 2>"$WORK/listen.err" ||
    fail "the monitor cannot be listened to: $(cat "$WORK/listen.err")"
kill "$PLAY_PID" 2>/dev/null
wait "$PLAY_PID" 2>/dev/null
PLAY_PID=
read -r RATE SAMPLES PEAK <"$WORK/listen"
[ "$SAMPLES" -gt "$RATE" ] || fail "the monitor delivered $SAMPLES samples in 5 s at $RATE Hz"
[ "$PEAK" -gt 3000 ] || fail "the monitor's sound peaks at $PEAK: the signal is not in it"
grep -qx 'Monitor of Null Output' "$WORK/listen" || fail "the input is named $(tail -n1 "$WORK/listen")"

start_xvfb
# The settings of a station that was receiving from the default input when it ended.
mkdir -p "$XDG_CONFIG_HOME/zimvel"
printf '[station]\nreceiving=true\n' >"$XDG_CONFIG_HOME/zimvel/zimvel.conf"

step "the program listens to the monitor when it is the default input"
mkdir "$HOMEDIR"
cp "$PROGRAM" "$HOMEDIR/zimvel"
cp "$README" "$HOMEDIR/readme.txt"
(cd "$WORK" && exec "$HOMEDIR/zimvel") >"$WORK/app.log" 2>&1 &
APP_PID=$!
WID=$(timeout 30 xdotool search --sync --onlyvisible --name '^ZIMVEL MOVIE' | head -n1)
[ -n "$WID" ] || fail "the main window did not show"
receiving() { xdotool getwindowname "$WID" | grep -q ' - receiving SSTV'; }
wait_for 10 receiving || fail "the title does not say it receives: $(xdotool getwindowname "$WID")"
[ -n "$(timeout 10 xdotool search --sync --onlyvisible --name '^Receiving SSTV$' | head -n1)" ] ||
    fail "the receive window did not show"

step "what the sink plays is received: the title names the picture coming in"
# A picture whose sound stops waits out the rest of its time (a fade is not its end): the start
# of one is enough to show that the monitor is heard.
play_into_sink
picture_coming() { xdotool getwindowname "$WID" | grep -q ' - receiving a PD120 picture'; }
wait_for 40 picture_coming || fail "no picture is received: $(xdotool getwindowname "$WID")"
wait "$PLAY_PID" 2>/dev/null
PLAY_PID=
program_running || fail "the program ended"
exit 0
