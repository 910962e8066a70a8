#!/bin/bash
# The sound-card road, end to end: a private PulseAudio with a null sink and hamlib's dummy rig
# behind a rigctld, both started here.
# - The sender sends a PD120 picture to the system's default device for a few seconds while
#   parec records the sink's monitor; the recording holds the VIS of PD120, and rigctl reports
#   the push-to-talk keyed during the sending and released after it.
# - A sound played beside a busy loop on both cores sounds to its last sample, or says it ran dry.
# - The push-to-talk is released in every way a sending can end: SIGTERM, SIGHUP, SIGINT, a crash
#   (SIGSEGV) and a kill (SIGKILL) of the sending program, the sound server killed; a rig daemon
#   killed mid-send is said, never taken for a release.
# - Listening survives the sound server: lost when it is killed, back when it is started again.

TEST_NAME=e2e-sound
. "$(dirname "$0")/e2e_lib.sh"

AIR=$OUTDIR/zimvel_e2e_air
[ -x "$AIR" ] || { echo "no sender at $AIR" >&2; exit 2; }
for tool in pulseaudio pactl parec rigctld rigctl; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done

# A sound server of this test's own, found through its own runtime folder.
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export PULSE_RUNTIME_PATH=$XDG_RUNTIME_DIR/pulse
export HOME=$WORK/home
mkdir -p "$HOME"
stop_sound() {
    [ -n "${PAREC_PID:-}" ] && kill "$PAREC_PID" 2>/dev/null
    [ -n "${RIG_PID:-}" ] && kill "$RIG_PID" 2>/dev/null
    [ -n "${AIR_PID:-}" ] && kill -KILL "$AIR_PID" 2>/dev/null
    [ -n "${LISTEN_PID:-}" ] && kill -KILL "$LISTEN_PID" 2>/dev/null
    for pid in ${BUSY_PIDS:-}; do kill "$pid" 2>/dev/null; done
    pulseaudio -k 2>/dev/null
    wait 2>/dev/null
}
trap 'status=$?; stop_sound; (exit $status); cleanup' EXIT

step "a PulseAudio with a null sink"
default_sink_is_null() { pactl info 2>/dev/null | grep -q 'Default Sink: zsink'; }
start_pulse() {
    pulseaudio -n --daemonize=yes --exit-idle-time=-1 --disallow-exit \
        -L module-native-protocol-unix -L "module-null-sink sink_name=zsink" \
        >"$WORK/pulse.log" 2>&1 || fail "pulseaudio did not start: $(cat "$WORK/pulse.log")"
    wait_for 10 default_sink_is_null || fail "the null sink is not the default"
}
pulse_gone() { ! pactl info >/dev/null 2>&1; }
start_pulse

step "hamlib's dummy rig behind a rigctld"
PORT=$((20000 + RANDOM % 20000))
rigctld -m 1 -P RIG -t "$PORT" >"$WORK/rig.log" 2>&1 &
RIG_PID=$!
rig_answers() { rigctl -m 2 -r "127.0.0.1:$PORT" t >/dev/null 2>&1; }
wait_for 10 rig_answers || fail "rigctld does not answer"
[ "$(rigctl -m 2 -r 127.0.0.1:$PORT t)" = 0 ] || fail "the rig is keyed before the sending"

# The recorder counts once the server shows its stream: a sound started before is not recorded.
# It asks for small fragments: with its default ones the first second of a sound can be missing
# from the recording (seen here with paplay too).
recording() { pactl list short source-outputs 2>/dev/null | grep -q .; }

step "sending for four seconds while the monitor is recorded"
parec --latency-msec=20 -d zsink.monitor --file-format=wav "$WORK/rec.wav" &
PAREC_PID=$!
wait_for 10 recording || fail "parec does not record"
sleep 0.5
"$AIR" send 4 "127.0.0.1:$PORT" >"$WORK/air.out" 2>"$WORK/air.err" &
AIR_PID=$!
wait_for 10 grep -q sending "$WORK/air.out" || fail "the sender did not start: $(cat "$WORK/air.err")"
sleep 1.5
KEYED=$(rigctl -m 2 -r 127.0.0.1:$PORT t)
wait "$AIR_PID" || fail "the sender failed: $(cat "$WORK/air.err")"
[ "$KEYED" = 1 ] || fail "rigctl reported the push-to-talk as $KEYED while sending"
[ "$(rigctl -m 2 -r 127.0.0.1:$PORT t)" = 0 ] || fail "the push-to-talk was not released"
sleep 0.5
kill "$PAREC_PID"
wait "$PAREC_PID" 2>/dev/null
PAREC_PID=

step "the recording holds the VIS of PD120"
VIS=$("$AIR" find-vis "$WORK/rec.wav") || fail "no VIS found: $(cat "$WORK/air.err")"
[ "$VIS" = 95 ] || fail "the VIS read $VIS, not 95"
grep -q '^end=stopped .* release=ok$' "$WORK/air.out" || fail "the stop was reported as: $(cat "$WORK/air.out")"

step "a sound played beside a busy loop on both cores sounds to its last sample"
BUSY_PIDS=""
for _ in 1 2; do
    (while :; do :; done) &
    BUSY_PIDS="$BUSY_PIDS $!"
done
parec --latency-msec=20 -d zsink.monitor --file-format=wav "$WORK/busy.wav" &
PAREC_PID=$!
wait_for 10 recording || fail "parec does not record"
sleep 0.5
timeout 60 "$AIR" play 4 busy >"$WORK/play.out" 2>"$WORK/play.err" || fail "the player failed: $(cat "$WORK/play.err")"
sleep 0.5
kill "$PAREC_PID"
wait "$PAREC_PID" 2>/dev/null
PAREC_PID=
for pid in $BUSY_PIDS; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
BUSY_PIDS=""
grep -q '^drained underruns=' "$WORK/play.out" || fail "the player did not drain: $(cat "$WORK/play.out")"
END=$("$AIR" find-end "$WORK/busy.wav") || fail "the recording cannot be read"
MARK=$(echo "$END" | sed -n 's/^mark=\([0-9]*\) .*/\1/p')
GAP=$(echo "$END" | sed -n 's/.* gap=\([0-9]*\)$/\1/p')
[ "${MARK:-0}" -ge 90 ] || fail "the end of the sound was cut: $END"
# A gap in the sound is allowed only when the output said it ran dry.
if grep -q '^drained underruns=0$' "$WORK/play.out"; then
    [ "${GAP:-1}" -le 20 ] || fail "the sound has a gap of $GAP ms but no underrun was reported"
fi

keyed() { [ "$(rigctl -m 2 -r 127.0.0.1:$PORT t 2>/dev/null)" = 1 ]; }
released() { [ "$(rigctl -m 2 -r 127.0.0.1:$PORT t 2>/dev/null)" = 0 ]; }
# start_send: a sending that goes on until it is ended from outside.
start_send() {
    : >"$WORK/air.out"
    "$AIR" send 0 "127.0.0.1:$PORT" >"$WORK/air.out" 2>"$WORK/air.err" &
    AIR_PID=$!
    wait_for 10 grep -q sending "$WORK/air.out" || fail "the sender did not start: $(cat "$WORK/air.err")"
    wait_for 5 keyed || fail "the push-to-talk is not keyed while sending"
}

for sig in TERM HUP INT; do
    step "SIG$sig while sending releases the push-to-talk"
    start_send
    kill -"$sig" "$AIR_PID"
    wait "$AIR_PID" || fail "the sender failed after SIG$sig: $(cat "$WORK/air.err")"
    AIR_PID=
    released || fail "the push-to-talk stayed keyed after SIG$sig"
    grep -q '^end=interrupted .* release=ok$' "$WORK/air.out" ||
        fail "SIG$sig was reported as: $(cat "$WORK/air.out")"
done

for sig in SEGV KILL; do
    step "SIG$sig of the sending program releases the push-to-talk"
    start_send
    kill -"$sig" "$AIR_PID"
    wait "$AIR_PID" 2>/dev/null
    AIR_PID=
    wait_for 5 released || fail "the push-to-talk stayed keyed after SIG$sig"
done

step "the sound server killed while sending releases the push-to-talk"
start_send
pulseaudio -k
wait "$AIR_PID" || fail "the sender failed: $(cat "$WORK/air.err")"
AIR_PID=
released || fail "the push-to-talk stayed keyed after the sound server went"
grep -q '^end=failed .* release=ok$' "$WORK/air.out" || fail "reported as: $(cat "$WORK/air.out")"
wait_for 10 pulse_gone || fail "the sound server did not end"

step "listening survives the sound server: lost when it goes, back when it returns"
start_pulse
"$AIR" listen 30 >"$WORK/listen.out" 2>"$WORK/listen.err" &
LISTEN_PID=$!
wait_for 10 grep -q listening "$WORK/listen.out" || fail "no listening: $(cat "$WORK/listen.err")"
pulseaudio -k
wait_for 10 grep -q lost "$WORK/listen.out" || fail "the lost input was not noticed"
wait_for 10 pulse_gone || fail "the sound server did not end"
start_pulse
wait_for 15 grep -q back "$WORK/listen.out" || fail "the input was not taken again"
kill "$LISTEN_PID" 2>/dev/null
wait "$LISTEN_PID" 2>/dev/null
LISTEN_PID=

step "the rig daemon killed while sending is said, not taken for a release"
"$AIR" send 2 "127.0.0.1:$PORT" >"$WORK/air.out" 2>"$WORK/air.err" &
AIR_PID=$!
wait_for 10 grep -q sending "$WORK/air.out" || fail "the sender did not start: $(cat "$WORK/air.err")"
kill "$RIG_PID"
wait "$RIG_PID" 2>/dev/null
RIG_PID=
wait "$AIR_PID"
AIR_PID=
grep -q 'release=failed$' "$WORK/air.out" || fail "a lost rig was reported as: $(cat "$WORK/air.out")"
exit 0
