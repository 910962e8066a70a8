#!/bin/bash
# The picture library, end to end: "save" stores two received mosaics in folder 1, a click on a
# thumbnail cuts its picture into frames and puts it on the clipboard, "ZOOM" shows it full
# size and a click on it goes back, and "F" then "f1" empties folder 1 once the operator says
# Yes (and not when the answer is the default No).

TEST_NAME=e2e-library
. "$(dirname "$0")/e2e_lib.sh"

# Client positions (the middle of each control).
SAVE=(280 12)
ZOOM=(228 12)
RESET_MENU=(84 12) # "F"
RESET_1=(500 8)    # "f1", enabled by "F"
PICTURE1=(88 292)
PICTURE2=(248 292)
FULL_PICTURE=(300 200) # inside the full-size picture while ZOOM shows it
# The thumbnail boxes have a 2-pixel border and show the top-left 156 x 116 of a thumbnail.
PICTURE1_SURFACE=(10 234)
PICTURE2_SURFACE=(170 234)
# The full-size box sits at (8, 0) with a 2-pixel border; the window shows 600 x 440 of it.
FULL_SURFACE=(10 2)

FOLDER=$HOMEDIR/folder1

"$PIC" mosaic "$WORK/first.png" 1 || fail "cannot draw the first mosaic"
"$PIC" mosaic "$WORK/second.png" 5 || fail "cannot draw the second mosaic"
start_xvfb
start_program

count_is() {
    [ "$(cat "$HOMEDIR/file1b" 2>/dev/null)" = "$(printf "$1")" ]
}

step "save stores two pictures in folder 1"
clip_put "$WORK/first.png"
click "${SAVE[@]}"
wait_for 20 count_is ' 1\r\n' || fail "the first save did not count 1 picture"
clip_put "$WORK/second.png"
click "${SAVE[@]}"
wait_for 20 count_is ' 2\r\n' || fail "the second save did not count 2 pictures"
# The index is written after the pictures; wait for the last index file as well.
wait_for 10 grep -q 02.jpg "$HOMEDIR/file1d" || fail "file1d does not name 02.jpg"

expect_bytes "$HOMEDIR/file1b" ' 2\r\n'
expect_bytes "$HOMEDIR/file1c" '01.bmp\r\n02.bmp\r\n'
expect_bytes "$HOMEDIR/file1d" '01.jpg\r\n02.jpg\r\n'
[ "$(listing "$FOLDER")" = "01.bmp 01.jpg 02.bmp 02.jpg" ] ||
    fail "folder1 holds: $(listing "$FOLDER")"
"$PIC" thumb "$FOLDER/01.bmp" 1 || fail "01.bmp is not the first picture's thumbnail"
"$PIC" thumb "$FOLDER/02.bmp" 5 || fail "02.bmp is not the second picture's thumbnail"
# The full-size pictures are BMP data under a .jpg name: the very pixels received.
"$PIC" same "$FOLDER/01.jpg" "$WORK/first.png" || fail "01.jpg is not the first picture"
"$PIC" same "$FOLDER/02.jpg" "$WORK/second.png" || fail "02.jpg is not the second picture"
for k in 2 3 4; do
    [ ! -s "$HOMEDIR/file$k"b ] || fail "a save into folder 1 counted pictures in folder $k"
done

step "the strip shows both thumbnails"
expect_shot_shows "${PICTURE1_SURFACE[@]}" "$FOLDER/01.bmp" 0 0 156 116
expect_shot_shows "${PICTURE2_SURFACE[@]}" "$FOLDER/02.bmp" 0 0 156 116
cp "$WORK/shot.png" "$OUTDIR/$TEST_NAME.png"
echo "screenshot: $OUTDIR/$TEST_NAME.png"

step "a click on the second thumbnail cuts the second picture into frames"
frames_written && fail "frames were written before any thumbnail was clicked"
click "${PICTURE2[@]}"
wait_for 20 frames_written || fail "a thumbnail click wrote no frames 001.bmp to 016.bmp"
# Saving draws the thumbnail in the work box at 164 x 124, and the work box's size is the
# frame size: frames cut after a save in the same session are that wide.
expect_frames 5 160x124 164x124
echo "frames are $("$PIC" size "$(frame_path 1)")"
wait_for 10 clip_holds "$WORK/second.png" ||
    fail "the clipboard does not hold the second picture ($("$PIC" size "$WORK/clip.png" 2>&1))"
[ "$("$PIC" size "$WORK/clip.png")" = 640x496 ] || fail "the clipboard picture is not 640 x 496"

step "ZOOM shows the picture full size; a click on it goes back"
click "${ZOOM[@]}"
expect_shot_shows "${FULL_SURFACE[@]}" "$WORK/second.png" 0 0 600 440
cp "$WORK/shot.png" "$OUTDIR/e2e-zoom.png"
echo "screenshot: $OUTDIR/e2e-zoom.png"
click "${FULL_PICTURE[@]}"
expect_shot_shows "${PICTURE1_SURFACE[@]}" "$FOLDER/01.bmp" 0 0 156 116
shot_shows "${FULL_SURFACE[@]}" "$WORK/second.png" 0 0 600 440 &&
    fail "the full-size picture still shows after a click on it"

# reset_folder1 KEYS: "F", "f1", then KEYS in the confirmation box.
reset_folder1() {
    click "${RESET_MENU[@]}" "${RESET_1[@]}"
    local box
    box=$(timeout 15 xdotool search --sync --onlyvisible --name '^DELET FOLDER$' | head -n1)
    [ -n "$box" ] || fail "no DELET FOLDER box after F, f1"
    [ "$(xdotool getwindowfocus)" = "$box" ] || xdotool windowfocus --sync "$box"
    xdotool key "$@"
    box_closed() { [ -z "$(xdotool search --onlyvisible --name '^DELET FOLDER$')" ]; }
    wait_for 10 box_closed || fail "the DELET FOLDER box did not close on $*"
}

step "F, f1 and the default answer (No) keep folder 1"
reset_folder1 Return
# The answer is acted on before the program turns back to its event loop, where it answers
# clipboard requests: once the clipboard is read, a wrong reset would have happened.
clip_holds "$WORK/second.png" || fail "the clipboard lost the second picture"
expect_bytes "$HOMEDIR/file1b" ' 2\r\n'
[ "$(listing "$FOLDER")" = "01.bmp 01.jpg 02.bmp 02.jpg" ] ||
    fail "after No folder1 holds: $(listing "$FOLDER")"

step "F, f1 and Yes empty folder 1"
reset_folder1 alt+y
folder1_reset() {
    [ "$(listing "$FOLDER")" = "emty.bmp emty.jpg emty.pre" ] || return 1
    local f
    for f in "$HOMEDIR"/file1{a,b,c,d} "$FOLDER"/emty.{bmp,jpg,pre}; do
        [ -f "$f" ] && [ ! -s "$f" ] || return 1
    done
}
wait_for 10 folder1_reset || {
    ls -la "$HOMEDIR"/file1? "$FOLDER"
    fail "folder 1 was not reset: it holds $(listing "$FOLDER")"
}

step "exit"
click 332 12
expect_exit

echo "PASS"
