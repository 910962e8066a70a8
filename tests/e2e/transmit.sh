#!/bin/bash
# The transmit road, end to end: frames cut from a received mosaic, "assemble", "start": the
# TX picture is saved as 006x.bmp and offered on the clipboard as PNG and as BMP; a click on it
# shows the clipboard message and closes the window. Then a zoom movie from a 320 x 256 still
# put on the clipboard with xclip, the frame resize and the help text.

TEST_NAME=e2e-transmit
. "$(dirname "$0")/e2e_lib.sh"

# Client positions (the middle of each control) in the main window.
PROCESS=(416 12)
INFO=(132 12)
ASSEMBLE=(404 80)
MKMOVIE=(584 68)
RESIZE=(404 136)
# In "ZIMVEL TX PICTURE": "start", and a point on the TX picture.
TX_START=(100 492)
TX_PICTURE=(320 200)
# In "ZIMVEL ZOOM MOVIE": "zoom out from center" (Command10) and the preview.
ZOOM_OUT=(164 124)
PREVIEW=(350 20)

# window_id TITLE: the visible window of that exact title.
window_id() {
    timeout 15 xdotool search --sync --onlyvisible --name "^$1\$" | head -n1
}
window_gone() {
    [ -z "$(xdotool search --onlyvisible --name "^$1\$")" ]
}
# click_in WINDOW X Y: a left click at client coordinates of another window.
click_in() {
    xdotool mousemove --window "$1" "$2" "$3" click 1 || fail "xdotool could not click"
}
# answer_box KEY: the message box (caption "zimvel") takes KEY and closes.
answer_box() {
    local box
    box=$(window_id zimvel)
    [ -n "$box" ] || fail "no message box"
    [ "$(xdotool getwindowfocus)" = "$box" ] || xdotool windowfocus --sync "$box"
    xdotool key "$1"
    wait_for 10 window_gone zimvel || fail "the message box did not close"
}
# clip_type TYPE FILE: the clipboard's content of that type into FILE.
clip_type() {
    rm -f "$2"
    timeout 5 xclip -selection clipboard -o -t "$1" >"$2" 2>/dev/null && [ -s "$2" ]
}

"$PIC" mosaic "$WORK/mosaic.png" 3 || fail "cannot draw the mosaic"
convert -size 320x256 gradient:red-blue "$WORK/still.png" || fail "cannot draw the still"
start_xvfb
start_program

step "frames from a received mosaic"
clip_put "$WORK/mosaic.png"
click "${PROCESS[@]}"
wait_for 20 frames_written || fail "frames 001.bmp to 016.bmp were not written"

step "assemble, start: 006x.bmp and the clipboard hold the TX picture"
click "${ASSEMBLE[@]}"
TX=$(window_id 'ZIMVEL TX PICTURE')
[ -n "$TX" ] || fail "the TX picture window did not open"
click_in "$TX" "${TX_START[@]}"
tx_saved() { [ -s "$HOMEDIR/006x.bmp" ]; }
wait_for 10 tx_saved || fail "006x.bmp was not written"
[ "$("$PIC" size "$HOMEDIR/006x.bmp")" = 640x496 ] || fail "006x.bmp is not 640 x 496"
"$PIC" same "$HOMEDIR/006x.bmp" "$WORK/mosaic.png" || fail "the TX picture is not the movie's mosaic"
clip_type image/png "$WORK/tx.png" || fail "the clipboard offers no image/png"
"$PIC" same "$WORK/tx.png" "$HOMEDIR/006x.bmp" || fail "the clipboard's PNG is not the TX picture"
clip_type image/bmp "$WORK/tx.bmp" || fail "the clipboard offers no image/bmp"
"$PIC" same "$WORK/tx.bmp" "$HOMEDIR/006x.bmp" || fail "the clipboard's BMP is not the TX picture"
timeout 10 "$IMPORT" -window "$TX" "$OUTDIR/$TEST_NAME-tx.png" 2>/dev/null &&
    echo "screenshot: $OUTDIR/$TEST_NAME-tx.png"

step "a click on the TX picture: the clipboard message, then the window closes"
click_in "$TX" "${TX_PICTURE[@]}"
answer_box Return
wait_for 10 window_gone 'ZIMVEL TX PICTURE' || fail "the TX picture window stayed open"

step "a zoom movie from a 320 x 256 still on the clipboard"
clip_put "$WORK/still.png"
click "${MKMOVIE[@]}"
ZM=$(window_id 'ZIMVEL ZOOM MOVIE')
[ -n "$ZM" ] || fail "the zoom movie window did not open"
click_in "$ZM" "${ZOOM_OUT[@]}"
zoom_written() { [ "$("$PIC" size "$(frame_path 1)" 2>/dev/null)" = 160x128 ] &&
    [ "$("$PIC" size "$(frame_path 16)" 2>/dev/null)" = 320x256 ]; }
wait_for 10 zoom_written || fail "the zoom movie's frames were not written"
[ "$("$PIC" size "$(frame_path 15)")" = 300x240 ] || fail "frame 15 is not 300 x 240"
"$PIC" same "$(frame_path 16)" "$WORK/still.png" || fail "frame 16 is not the whole still"
timeout 10 "$IMPORT" -window "$ZM" "$OUTDIR/$TEST_NAME-zoom.png" 2>/dev/null &&
    echo "screenshot: $OUTDIR/$TEST_NAME-zoom.png"
click_in "$ZM" "${PREVIEW[@]}"
wait_for 10 window_gone 'ZIMVEL ZOOM MOVIE' || fail "a click on the preview did not close the window"

step "resize brings the sixteen frames to 160 x 124"
click "${RESIZE[@]}"
answer_box Return
for k in $(seq 16); do
    [ "$("$PIC" size "$(frame_path "$k")")" = 160x124 ] || fail "frame $k was not resized"
done

step "info shows the help text"
click "${INFO[@]}"
sleep 0.5
shot "$OUTDIR/$TEST_NAME-info.png" && echo "screenshot: $OUTDIR/$TEST_NAME-info.png"
window_gone zimvel || fail "info showed a message: the help text was not found"

echo "PASS"
