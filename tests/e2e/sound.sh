#!/bin/bash
# The transmitter's sound-card road, end to end: a private PulseAudio with a null sink and
# hamlib's dummy rig behind a rigctld, both started here. The sender sends a PD120 picture to
# the system's default device for a few seconds while parec records the sink's monitor; the
# recording holds the VIS of PD120, and rigctl reports the push-to-talk keyed during the sending
# and released after it.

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
    pulseaudio -k 2>/dev/null
    wait 2>/dev/null
}
trap 'status=$?; stop_sound; (exit $status); cleanup' EXIT

step "a PulseAudio with a null sink"
pulseaudio -n --daemonize=yes --exit-idle-time=-1 --disallow-exit \
    -L module-native-protocol-unix -L "module-null-sink sink_name=zsink" \
    >"$WORK/pulse.log" 2>&1 || fail "pulseaudio did not start: $(cat "$WORK/pulse.log")"
default_sink_is_null() { pactl info 2>/dev/null | grep -q 'Default Sink: zsink'; }
wait_for 10 default_sink_is_null ||
    fail "the null sink is not the default"

step "hamlib's dummy rig behind a rigctld"
PORT=$((20000 + RANDOM % 20000))
rigctld -m 1 -P RIG -t "$PORT" >"$WORK/rig.log" 2>&1 &
RIG_PID=$!
rig_answers() { rigctl -m 2 -r "127.0.0.1:$PORT" t >/dev/null 2>&1; }
wait_for 10 rig_answers || fail "rigctld does not answer"
[ "$(rigctl -m 2 -r 127.0.0.1:$PORT t)" = 0 ] || fail "the rig is keyed before the sending"

step "sending for four seconds while the monitor is recorded"
parec -d zsink.monitor --file-format=wav "$WORK/rec.wav" &
PAREC_PID=$!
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
exit 0
