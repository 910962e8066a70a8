#!/bin/bash
# The receive road, end to end: a received mosaic on the clipboard, "PROCESS RX PIC." cuts it
# into frames 001.bmp .. 016.bmp, "play" shows them and leaves the last frame on the
# clipboard, and "exit" clicked while a movie plays ends the program within a frame's pause.

TEST_NAME=e2e-receive
. "$(dirname "$0")/e2e_lib.sh"

# Client positions (the middle of each control).
PROCESS=(416 12)
PLAY=(180 12)
EXIT=(332 12)
PLAY_BOX=(8 40) # 160 x 124, shows frames unscaled at normal size

"$PIC" mosaic "$WORK/mosaic.png" 1 || fail "cannot draw the mosaic"
start_xvfb
start_program

step "PROCESS RX PIC. cuts the clipboard's mosaic into 16 frames"
clip_put "$WORK/mosaic.png"
click "${PROCESS[@]}"
wait_for 20 frames_written || fail "frames 001.bmp to 016.bmp were not written"
expect_frames 1
[ ! -e "$(frame_path 17)" ] || fail "a 17th frame was written"

step "play ends with frame 16 on the clipboard and in the play box"
click "${PLAY[@]}"
wait_for 20 clip_holds "$(frame_path 16)" ||
    fail "after playback the clipboard does not hold frame 16 ($("$PIC" size "$WORK/clip.png" 2>&1))"
[ "$("$PIC" size "$WORK/clip.png")" = 160x124 ] || fail "the clipboard picture is not 160 x 124"
"$PIC" frame "$WORK/clip.png" 16 1 || fail "the clipboard picture is not frame 16"
expect_shot_shows "${PLAY_BOX[@]}" "$(frame_path 16)" 0 0 160 124
cp "$WORK/shot.png" "$OUTDIR/$TEST_NAME.png"
echo "screenshot: $OUTDIR/$TEST_NAME.png"

step "a click on exit during playback ends the program within a frame's pause"
# Speed 9 pauses 75 ms after each of the 16 frames: the movie takes at least 1.2 s.
started=$(now_ms)
click "${PLAY[@]}" "${EXIT[@]}"
wait_for 15 program_ended || fail "the exit click made during playback was lost"
ended=$(now_ms)
expect_exit
echo "the program ended $((ended - started)) ms after the clicks"
[ $((ended - started)) -lt 1000 ] ||
    fail "the program ended $((ended - started)) ms after the clicks: exit waited for the movie"

echo "PASS"
