#!/bin/bash
# The Linux station road, end to end: the play box's menu follows a receive folder; a PNG
# movie picture copied into it, as the SSTV program saves one, is cut into frames and played by
# itself; the movie is exported as an animated GIF through the same menu and read back by
# ImageMagick. A flood of 150 pictures: the newest is played, the others counted in the title,
# and "stop following" and "exit" act within a frame's pause. Prints the time from the picture landing
# to its frames being written, and from "exit" to the program's end.

TEST_NAME=e2e-station
. "$(dirname "$0")/e2e_lib.sh"

PLAY_BOX=(80 100)
EXIT=(332 12)

# A window that closes while xdotool looks through the windows (the menu going as the dialog
# comes) ends that search with an X error: it is simply looked for again, for 15 s at most.
window_id() {
    local id="" deadline=$((SECONDS + 15))
    while [ -z "$id" ] && [ "$SECONDS" -lt "$deadline" ]; do
        id=$(timeout 5 xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
        [ -n "$id" ] || sleep 0.2
    done
    echo "$id"
}
# menu_item N: right-click the play box and take the menu's Nth item.
menu_item() {
    click_right "${PLAY_BOX[@]}"
    sleep 0.3
    local keys=() i
    for i in $(seq "$1"); do keys+=(Down); done
    xdotool key "${keys[@]}" Return
}
click_right() {
    xdotool mousemove --window "$WID" "$1" "$2" click 3 || fail "xdotool could not click"
}
# answer_file_dialog TITLE PATH: types PATH into the file chooser and accepts it.
answer_file_dialog() {
    local dialog
    dialog=$(window_id "$1")
    [ -n "$dialog" ] || fail "no \"$1\" dialog"
    xdotool windowfocus --sync "$dialog"
    xdotool key ctrl+a
    xdotool type --delay 5 "$2"
    xdotool key Return
    gone() { [ -z "$(xdotool search --onlyvisible --name "^$1\$")" ]; }
    wait_for 10 gone "$1" || fail "the \"$1\" dialog did not close"
}

RX=$WORK/rx_sstv
mkdir -p "$RX"
"$PIC" mosaic "$WORK/mosaic.png" 6 || fail "cannot draw the mosaic"
start_xvfb
start_program

step "follow a receive folder from the play box's menu"
menu_item 2
answer_file_dialog 'Follow receive folder' "$RX"
following() { xdotool getwindowname "$WID" | grep -q "following $RX"; }
wait_for 5 following || fail "the title does not say what is followed: $(xdotool getwindowname "$WID")"

step "a movie picture landing in the folder is cut and played by itself"
cp "$WORK/mosaic.png" "$RX/PD120_20261212_214501.png"
landed=$(date +%s%N)
wait_for 10 frames_written || fail "the picture in the receive folder was not processed"
expect_frames 6
first=$(stat -c %.9Y "$(frame_path 1)" | tr -d .)
echo "frames written $(((first - landed) / 1000000)) ms after the picture landed"
wait_for 20 clip_holds "$(frame_path 16)" || fail "the movie was not played (clipboard)"
shot "$OUTDIR/$TEST_NAME.png" && echo "screenshot: $OUTDIR/$TEST_NAME.png"

step "a picture of another size is passed over"
convert -size 320x256 xc:blue "$WORK/small.png"
before=$(stat -c %Y.%N "$(frame_path 1)")
cp "$WORK/small.png" "$RX/small.png"
sleep 1
[ "$(stat -c %Y.%N "$(frame_path 1)")" = "$before" ] || fail "a 320 x 256 picture was processed"
[ -z "$(xdotool search --onlyvisible --name '^zimvel$')" ] || fail "a message was shown for it"

step "export the movie as an animated GIF"
menu_item 6
answer_file_dialog 'Export movie as GIF' "$WORK/movie.gif"
gif_written() { [ -s "$WORK/movie.gif" ]; }
wait_for 10 gif_written || fail "no GIF was written"
frames=$(identify "$WORK/movie.gif" | wc -l)
[ "$frames" -eq 16 ] || fail "the GIF holds $frames frames, not 16"

step "150 pictures landing at once: the newest is played, the others counted in the title"
"$PIC" mosaic "$WORK/flood.png" 7 || fail "cannot draw the mosaic"
"$PIC" mosaic "$WORK/newest.png" 8 || fail "cannot draw the mosaic"
for i in $(seq -w 1 149); do cp "$WORK/flood.png" "$RX/PD120_flood_$i.png"; done
cp "$WORK/newest.png" "$RX/PD120_flood_150.png"
passed_over() { xdotool getwindowname "$WID" | grep -q "older pictures\? passed over"; }
wait_for 30 passed_over || fail "the title does not count the pictures passed over: $(xdotool getwindowname "$WID")"
newest_cut() { "$PIC" frame "$(frame_path 16)" 16 8 2>/dev/null; }
wait_for 30 newest_cut || fail "the newest picture of the flood was not cut into frames"
echo "title: $(xdotool getwindowname "$WID")"
[ -z "$(xdotool search --onlyvisible --name '^zimvel$')" ] || fail "a message box was shown"

step "stop following during the flood's movie: the title is the plain one at once"
started=$(now_ms)
menu_item 2
not_following() { [ "$(xdotool getwindowname "$WID")" = "ZIMVEL MOVIE" ]; }
wait_for 10 not_following || fail "following did not stop: $(xdotool getwindowname "$WID")"
echo "following stopped $(($(now_ms) - started)) ms after the menu was opened"

step "exit ends the program within a frame's pause"
started=$(now_ms)
click "${EXIT[@]}"
wait_for 10 program_ended || fail "the program did not end after exit"
ended=$(now_ms)
expect_exit
echo "the program ended $((ended - started)) ms after exit"
[ $((ended - started)) -lt 1000 ] || fail "the program took $((ended - started)) ms to end after exit"

echo "PASS"
