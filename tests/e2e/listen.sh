#!/bin/bash
# Receiving SSTV from the sound card, end to end: a private PulseAudio with a null sink whose
# monitor, remapped as a source of its own (the toolkit lists no monitors), is the default input, a program folder whose settings say that receiving was on at
# the end of the last run, and the real program under Xvfb. The first 30 s of a PD120 picture,
# made into sound by "zimvel encode", are played into the sink, and "stop" in the receive window
# ends the picture there (the road is what this proves, not the whole picture: the receiver's own
# tests read whole pictures); the program, listening from its start, keeps it in received/ as
# PD120_<date>_<time>.png with its note beside it, and cuts it into the frames 001.bmp ..
# 016.bmp as "zimvel split" cuts that PNG.

TEST_NAME=e2e-listen
. "$(dirname "$0")/e2e_lib.sh"

for tool in pulseaudio pactl paplay; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done

step "a PulseAudio with a null sink, its monitor the default input"
start_null_sink
pactl load-module module-remap-source master=zsink.monitor source_name=zsource >/dev/null ||
    fail "the sink's monitor cannot be remapped as a source"
pactl set-default-source zsource || fail "the remapped monitor cannot be the default input"
pactl info | grep -q 'Default Source: zsource' || fail "the default input is not the monitor"

step "a PD120 picture as sound"
"$PIC" mosaic "$WORK/mosaic.png" 4 || fail "cannot draw the mosaic"
"$PROGRAM" encode "$WORK/mosaic.png" "$WORK/pd120.wav" --mode pd120 --rate 44100 ||
    fail "zimvel encode failed"

start_xvfb
# The settings of a station that was receiving when it ended.
mkdir -p "$XDG_CONFIG_HOME/zimvel"
printf '[station]\nreceiving=true\n' >"$XDG_CONFIG_HOME/zimvel/zimvel.conf"

step "the program starts listening by itself"
mkdir "$HOMEDIR"
cp "$PROGRAM" "$HOMEDIR/zimvel"
cp "$README" "$HOMEDIR/readme.txt"
(cd "$WORK" && exec "$HOMEDIR/zimvel") >"$WORK/app.log" 2>&1 &
APP_PID=$!
WID=$(timeout 30 xdotool search --sync --onlyvisible --name '^ZIMVEL MOVIE' | head -n1)
[ -n "$WID" ] || fail "the main window did not show"
receiving() { xdotool getwindowname "$WID" | grep -q ' - receiving SSTV'; }
wait_for 10 receiving || fail "the title does not say it receives: $(xdotool getwindowname "$WID")"
RXWIN=$(timeout 10 xdotool search --sync --onlyvisible --name '^Receiving SSTV$' | head -n1)
[ -n "$RXWIN" ] || fail "the receive window did not show"
RX_STOP=(51 488) # the receive window's "stop"

step "the first 30 s of the picture played into the sink, then \"stop\": received, kept and cut"
timeout 30 paplay -d zsink "$WORK/pd120.wav" &
PLAY_PID=$!
wait "$PLAY_PID" 2>/dev/null
PLAY_PID=
RX=$HOMEDIR/received
[ -z "$(ls "$RX"/PD120_*.txt 2>/dev/null)" ] || fail "a picture was kept before it ended"
xdotool mousemove --window "$RXWIN" "${RX_STOP[@]}" click 1 || fail "xdotool could not click"
kept() { ls "$RX"/PD120_*.txt >/dev/null 2>&1 && frames_written; }
wait_for 30 kept || fail "no picture was kept after \"stop\": $(ls -la "$RX" 2>&1)"
PNG=$(ls "$RX"/PD120_*.png | head -n1)
[[ "$(basename "$PNG")" =~ ^PD120_[0-9]{8}_[0-9]{6}\.png$ ]] || fail "the picture is named $PNG"
[ -s "${PNG%.png}.txt" ] || fail "no note beside $PNG"
grep -q '^mode: PD120' "${PNG%.png}.txt" || fail "the note does not name the mode"
mkdir "$WORK/cut"
"$PROGRAM" split "$PNG" "$WORK/cut" || fail "the received picture cannot be split"
for k in $(seq 16); do
    f=$(printf '%03d.bmp' "$k")
    cmp -s "$HOMEDIR/$f" "$WORK/cut/$f" || fail "frame $f is not the received picture's cell"
done
program_running || fail "the program ended"
exit 0
