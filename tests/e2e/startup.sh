#!/bin/bash
# Starting the real program where it cannot or must not run: a display that does not answer
# ends it with a clear message and status 1 (never the toolkit's abort); a second start on the
# same program folder says another zimvel is running there and ends with status 1, leaving the
# first alone; the lock of a killed program is taken over by the next start.

TEST_NAME=e2e-startup
. "$(dirname "$0")/e2e_lib.sh"

step "a display that does not answer"
free=90
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do
    free=$((free + 1))
done
rc=0
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY=":$free" timeout 30 "$PROGRAM" \
    >"$WORK/nodisplay.log" 2>&1 || rc=$?
[ "$rc" -eq 1 ] || { cat "$WORK/nodisplay.log"; fail "the program ended with status $rc, not 1"; }
grep -q "zimvel: the display :$free does not answer" "$WORK/nodisplay.log" ||
    { cat "$WORK/nodisplay.log"; fail "no clear message for a display that does not answer"; }
! grep -q "Reinstalling" "$WORK/nodisplay.log" || fail "the toolkit's abort message came"

step "no display at all"
rc=0
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u DISPLAY timeout 30 "$PROGRAM" \
    >"$WORK/unset.log" 2>&1 || rc=$?
[ "$rc" -eq 1 ] && grep -q "zimvel: no display found" "$WORK/unset.log" ||
    { cat "$WORK/unset.log"; fail "no clear message without a display (status $rc)"; }

start_xvfb
start_program

# second_start: starts the program folder's program once more; its process id in SECOND.
second_start() {
    (cd "$WORK" && exec "$HOMEDIR/zimvel") >"$WORK/second.log" 2>&1 &
    SECOND=$!
    CLIP_PIDS+=("$SECOND") # stopped with the rest on every way out
}

step "a second start on the same program folder is refused"
second_start
BOX=$(timeout 30 xdotool search --sync --onlyvisible --name '^zimvel$' | head -n1)
[ -n "$BOX" ] || fail "the second start showed no message"
timeout 10 "$IMPORT" -window root "$OUTDIR/$TEST_NAME-second.png" 2>/dev/null &&
    echo "screenshot: $OUTDIR/$TEST_NAME-second.png"
[ "$(xdotool search --onlyvisible --name '^ZIMVEL MOVIE$' | wc -l)" -eq 1 ] ||
    fail "a second main window showed"
xdotool windowactivate --sync "$BOX" key --window "$BOX" Return 2>/dev/null ||
    xdotool key --window "$BOX" Return
second_ended() { ! kill -0 "$SECOND" 2>/dev/null; }
wait_for 20 second_ended || fail "the second start did not end after its message"
rc=0
wait "$SECOND" || rc=$?
[ "$rc" -eq 1 ] || fail "the second start ended with status $rc, not 1"
program_running || fail "the first program ended"

step "the lock of a killed program is taken over"
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null
APP_PID=
[ -e "$HOMEDIR/.zimvel.lock" ] || fail "the killed program left no lock file"
(cd "$WORK" && exec "$HOMEDIR/zimvel") >"$WORK/app.log" 2>&1 &
APP_PID=$!
WID=$(timeout 30 xdotool search --sync --onlyvisible --name '^ZIMVEL MOVIE$' | head -n1)
[ -n "$WID" ] || fail "the start after the kill showed no main window"
program_running || fail "the start after the kill ended"
echo "PASS"
