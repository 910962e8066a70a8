#!/bin/bash
# Imports and housekeeping, end to end: a sequence import of a capture folder made here, a
# slide copy of two clipboard pictures put there with xclip, a picture file moved into folder 1,
# a stored picture replaced by another file, and the clean-up of the program folder and of a
# chosen directory. Each window is photographed once.

TEST_NAME=e2e-housekeeping
. "$(dirname "$0")/e2e_lib.sh"

# Client positions (the middle of each control) in the main window.
SEQUENCE=(404 48)
SLIDE_COPY=(412 216)
DELETE=(468 216)
LOAD=(404 112)
REPLACE=(496 56)
CONTINUE=(496 80)
MAIN_DIR1=(556 200)
MAIN_FILE1=(556 250)
MOVE=(556 376)
EXIT=(332 12)
# The sequence window.
SEQ_COUNT_FIRST=(180 46) # the first line of the count list
SEQ_DIR1=(388 160)
SEQ_FILE1=(388 240)
SEQ_START=(392 372)
SEQ_EXIT=(24 56)
SEQ_PICTURE_SURFACE=(10 90) # Picture1's drawing surface, 285 x 237
# The slide-copy window.
SLIDE_COPY_BUTTON=(244 12)
SLIDE_EXIT=(124 12)
# The clean-up window.
DEL_YES=(48 36)
DEL_OTHER=(48 68)
DEL_DIR1=(88 190)
DEL_FILE1=(88 230)
DEL_START=(32 332)
DEL_DELETE=(32 380)

# The user's home, where the browsing lists start: a capture folder of 16 PNG frames
# (640 x 496 mosaics of their own seed each), pictures to move in, a folder of grabs to clean.
export HOME=$WORK/home
mkdir -p "$HOME/cap" "$HOME/pics" "$HOME/grab/sub"
for k in $(seq 16); do
    "$PIC" mosaic "$HOME/cap/$(printf 'cap%04d.png' "$k")" "$((k + 20))" || fail "cannot draw frame $k"
done
"$PIC" mosaic "$WORK/slide1.png" 3 || fail "cannot draw slide 1"
"$PIC" mosaic "$WORK/slide2.png" 4 || fail "cannot draw slide 2"
"$PIC" mosaic "$HOME/pics/movie.png" 7 || fail "cannot draw the picture to move"
"$PIC" mosaic "$HOME/pics/new.png" 9 || fail "cannot draw the new picture"
cp "$HOME/pics/movie.png" "$WORK/movie.png"
cp "$HOME/pics/new.png" "$WORK/new.png"
for name in cap0001.bmp cap0002.BMP old.pre notes.txt .hidden.bmp sub/inner.bmp; do
    printf 'grab' >"$HOME/grab/$name"
done

start_xvfb
start_program

# window_id TITLE: the visible window of that title.
window_id() {
    timeout 15 xdotool search --sync --onlyvisible --name "^$1\$" | head -n1
}

# click_in WINDOW X Y [X Y ...]: left clicks at client coordinates of WINDOW.
click_in() {
    local win=$1 args=()
    shift
    while [ $# -ge 2 ]; do
        args+=(mousemove --window "$win" "$1" "$2" click 1)
        shift 2
    done
    xdotool "${args[@]}" || fail "xdotool could not click"
}

# type_in WINDOW X Y KEYS...: a click into a list, then typed text or named keys.
type_in() {
    local win=$1 x=$2 y=$3
    shift 3
    click_in "$win" "$x" "$y"
    [ "$(xdotool getwindowfocus)" = "$win" ] || xdotool windowfocus --sync "$win"
    local item
    for item in "$@"; do
        case $item in
        Return | Down | Up) xdotool key "$item" ;;
        *) xdotool type --delay 30 "$item" ;;
        esac
        sleep 0.2
    done
}

# answer_box KEYS...: the next message box or input prompt (caption "zimvel") gets KEYS.
answer_box() {
    local box
    box=$(window_id zimvel)
    [ -n "$box" ] || fail "no message box appeared"
    [ "$(xdotool getwindowfocus)" = "$box" ] || xdotool windowfocus --sync "$box"
    local item
    for item in "$@"; do
        case $item in
        Return) xdotool key Return ;;
        *) xdotool type --delay 30 "$item" ;;
        esac
    done
    box_closed() { [ -z "$(xdotool search --onlyvisible --name '^zimvel$')" ]; }
    wait_for 10 box_closed || fail "the message box did not close"
}

# photo WINDOW NAME: a screenshot of the window, kept beside the test's output.
photo() {
    timeout 10 "$IMPORT" -window "$1" "$OUTDIR/$2.png" 2>/dev/null || fail "no screenshot of $2"
    echo "screenshot: $OUTDIR/$2.png"
}

step "sequence: 16 pictures from cap0001.png"
click "${SEQUENCE[@]}"
SEQ=$(window_id 'zimvel seqential order')
[ -n "$SEQ" ] || fail "the sequence window did not show"
type_in "$SEQ" "${SEQ_COUNT_FIRST[@]}" Down # "1 picture", then "16 pictures"
type_in "$SEQ" "${SEQ_DIR1[@]}" cap Return
type_in "$SEQ" "${SEQ_FILE1[@]}" cap0001
click_in "$SEQ" "${SEQ_START[@]}"
answer_box Return # the parts of the name
answer_box Return # "finished 3"
for k in $(seq 16); do
    "$PIC" same "$(frame_path "$k")" "$HOME/cap/$(printf 'cap%04d.png' "$k")" ||
        fail "frame $k is not cap$(printf '%04d' "$k").png"
done
[ ! -e "$(frame_path 17)" ] || fail "a 17th frame was written"
# The window shows the last picture copied (its top-left corner).
shot_seq() {
    timeout 10 "$IMPORT" -window "$SEQ" "$WORK/seq.png" 2>/dev/null &&
        "$PIC" region "$WORK/seq.png" "${SEQ_PICTURE_SURFACE[@]}" "$HOME/cap/cap0016.png" 0 0 280 230 >/dev/null 2>&1
}
wait_for 10 shot_seq || fail "the sequence window does not show the last picture"
photo "$SEQ" e2e-sequence
click_in "$SEQ" "${SEQ_EXIT[@]}"
wait_for 10 bash -c "[ -z \"\$(xdotool search --onlyvisible --name '^zimvel seqential order\$')\" ]" ||
    fail "exit did not hide the sequence window"

step "slide copy: two clipboard pictures become 001.bmp and 002.bmp"
click "${SLIDE_COPY[@]}"
SLIDE=$(window_id 'zimvel slideshow copy')
[ -n "$SLIDE" ] || fail "the slide-copy window did not show"
main_hidden() { [ -z "$(xdotool search --onlyvisible --name '^ZIMVEL MOVIE$')" ]; }
wait_for 10 main_hidden || fail "the main window stays visible during the slide copy"
expect_bytes "$HOMEDIR/file5" ' 0\r\n'
clip_put "$WORK/slide1.png"
click_in "$SLIDE" "${SLIDE_COPY_BUTTON[@]}"
counter_is() { [ "$(cat "$HOMEDIR/file5" 2>/dev/null)" = "$(printf "$1")" ]; }
wait_for 10 counter_is ' 1\r\n' || fail "the first copy did not count 1"
clip_put "$WORK/slide2.png"
click_in "$SLIDE" "${SLIDE_COPY_BUTTON[@]}"
wait_for 10 counter_is ' 2\r\n' || fail "the second copy did not count 2"
"$PIC" same "$(frame_path 1)" "$WORK/slide1.png" || fail "001.bmp is not the first slide"
"$PIC" same "$(frame_path 2)" "$WORK/slide2.png" || fail "002.bmp is not the second slide"
"$PIC" same "$(frame_path 3)" "$HOME/cap/cap0003.png" || fail "003.bmp was touched"
photo "$SLIDE" e2e-slidecopy
click_in "$SLIDE" "${SLIDE_EXIT[@]}"
WID=$(window_id 'ZIMVEL MOVIE')
[ -n "$WID" ] || fail "exit did not bring the main window back"

step "load, then move movie.png into folder 1"
click "${LOAD[@]}"
type_in "$WID" "${MAIN_DIR1[@]}" pics Return
type_in "$WID" "${MAIN_FILE1[@]}" movie
photo "$WID" e2e-load
click "${MOVE[@]}"
count_is() { [ "$(cat "$HOMEDIR/file1b" 2>/dev/null)" = "$(printf "$1")" ]; }
wait_for 20 count_is ' 1\r\n' || fail "the move did not count 1 picture in folder 1"
wait_for 10 grep -q 01.jpg "$HOMEDIR/file1d" || fail "file1d does not name 01.jpg"
[ ! -e "$HOME/pics/movie.png" ] || fail "movie.png is still in its directory"
cmp -s "$HOMEDIR/folder1/01.jpg" "$WORK/movie.png" || fail "01.jpg is not movie.png's bytes"
[ "$("$PIC" size "$HOMEDIR/folder1/01.bmp")" = 156x120 ] || fail "01.bmp is not a 156 x 120 thumbnail"
expect_bytes "$HOMEDIR/file1c" '01.bmp\r\n'
[ "$(listing "$HOMEDIR/folder1")" = "01.bmp 01.jpg" ] || fail "folder1 holds: $(listing "$HOMEDIR/folder1")"

step "replace picture 01 by new.png"
click "${REPLACE[@]}"
answer_box Return # how the replace goes on
type_in "$WID" "${MAIN_FILE1[@]}" new
click "${CONTINUE[@]}"
answer_box 01 Return
replaced() { cmp -s "$HOMEDIR/folder1/01.jpg" "$WORK/new.png"; }
wait_for 20 replaced || fail "01.jpg is not new.png's bytes"
[ ! -e "$HOME/pics/new.png" ] || fail "new.png is still in its directory"
"$PIC" thumb "$HOMEDIR/folder1/01.bmp" 9 || fail "01.bmp is not new.png's thumbnail"
expect_bytes "$HOMEDIR/file1b" ' 1\r\n'
expect_bytes "$HOMEDIR/file1d" '01.jpg\r\n'
[ "$(listing "$HOMEDIR/folder1")" = "01.bmp 01.jpg" ] || fail "folder1 holds: $(listing "$HOMEDIR/folder1")"

step "delete: yes cleans the program folder"
click "${DELETE[@]}"
DEL=$(window_id 'ZIMVEL DELETE')
[ -n "$DEL" ] || fail "the clean-up window did not show"
click_in "$DEL" "${DEL_YES[@]}"
answer_box Return # "deleting complete"
[ -z "$(cd "$HOMEDIR" && ls | grep -i '\.bmp$' | grep -v '^emty\.bmp$')" ] ||
    fail "bitmaps are left in the program folder: $(listing "$HOMEDIR")"
[ -f "$HOMEDIR/emty.bmp" ] && [ ! -s "$HOMEDIR/emty.bmp" ] && [ -f "$HOMEDIR/emty.pre" ] ||
    fail "the placeholders are missing"
[ "$(listing "$HOMEDIR/folder1")" = "01.bmp 01.jpg" ] || fail "folder1 was touched"

step "delete: other, grab, start, delete"
click_in "$DEL" "${DEL_OTHER[@]}"
type_in "$DEL" "${DEL_DIR1[@]}" grab Return
type_in "$DEL" "${DEL_FILE1[@]}" notes
click_in "$DEL" "${DEL_START[@]}"
answer_box Return # "deleting all bmp files in .../grab/*.bmp"
photo "$DEL" e2e-delete
click_in "$DEL" "${DEL_DELETE[@]}"
answer_box Return # "deleting complete"
grab_clean() { [ "$(listing "$HOME/grab")" = ".hidden.bmp emty.bmp emty.pre notes.txt sub" ]; }
wait_for 10 grab_clean || fail "grab holds: $(listing "$HOME/grab")"
[ -f "$HOME/grab/sub/inner.bmp" ] || fail "a file in a subdirectory was deleted"
ls "$HOME/cap" | grep -q cap0016.png || fail "the capture folder was touched"

step "exit"
click "${EXIT[@]}"
expect_exit

echo "PASS"
