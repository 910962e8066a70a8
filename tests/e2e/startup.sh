#!/bin/bash
# Starting the real program where it cannot or must not run: a display that does not answer
# ends it with a clear message and status 1 (never the toolkit's abort); a second start on the
# same program folder says another zimvel is running there and ends with status 1, leaving the
# first alone; the lock of a killed program is taken over by the next start; ZIMVEL_DIR names
# the program folder, and one that is no folder ends the start with a message.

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

step "ZIMVEL_DIR names the program folder; the executable's folder stays as it was"
mkdir "$WORK/bin"
cp "$PROGRAM" "$WORK/bin/zimvel"
(cd "$WORK" && exec env ZIMVEL_DIR="$WORK/elsewhere" "$WORK/bin/zimvel") >"$WORK/named.log" 2>&1 &
NAMED=$!
CLIP_PIDS+=("$NAMED")
marker_written() { [ -f "$WORK/elsewhere/dumb" ]; }
wait_for 30 marker_written || { cat "$WORK/named.log"; fail "nothing was set up in ZIMVEL_DIR"; }
[ -d "$WORK/elsewhere/folder1" ] || fail "ZIMVEL_DIR holds $(listing "$WORK/elsewhere")"
kill -0 "$NAMED" 2>/dev/null || { cat "$WORK/named.log"; fail "the program ended"; }
kill "$NAMED"
wait "$NAMED" 2>/dev/null
[ "$(listing "$WORK/bin")" = zimvel ] || fail "the executable's folder holds $(listing "$WORK/bin")"

step "a ZIMVEL_DIR that is no folder: a message naming it, status 1, no other folder used"
printf 'not a folder' >"$WORK/plainfile"
(cd "$WORK" && exec env ZIMVEL_DIR="$WORK/plainfile" "$WORK/bin/zimvel") >"$WORK/bad.log" 2>&1 &
BAD=$!
CLIP_PIDS+=("$BAD")
BOX=$(timeout 30 xdotool search --sync --onlyvisible --name '^zimvel$' | head -n1)
[ -n "$BOX" ] || { cat "$WORK/bad.log"; fail "no message for an unusable ZIMVEL_DIR"; }
xdotool windowactivate --sync "$BOX" key --window "$BOX" Return 2>/dev/null ||
    xdotool key --window "$BOX" Return
bad_ended() { ! kill -0 "$BAD" 2>/dev/null; }
wait_for 20 bad_ended || fail "the program did not end after its message"
rc=0
wait "$BAD" || rc=$?
[ "$rc" -eq 1 ] || fail "an unusable ZIMVEL_DIR ended with status $rc, not 1"
grep -q "ZIMVEL_DIR" "$WORK/bad.log" || { cat "$WORK/bad.log"; fail "stderr does not name ZIMVEL_DIR"; }
[ "$(listing "$WORK/bin")" = zimvel ] || fail "the executable's folder holds $(listing "$WORK/bin")"
echo "PASS"
