#!/bin/bash
# The command line, end to end: the real program run with no display in reach (DISPLAY,
# WAYLAND_DISPLAY and QT_QPA_PLATFORM unset) splits a mosaic, assembles the frames again, cuts a
# zoom movie and exports a GIF, and refuses a missing input with one line that names it; names
# in Latin-1 reach the file system as given, "--" ends the options, the picture readers'
# warnings stay off stderr, and encode says what it wrote and never writes into a FIFO, over its
# own picture or under another ending; decodes a recording, its progress shown on a terminal
# only. Then
# the window cuts the same mosaic with "PROCESS RX PIC." and its frames are compared with the
# command line's byte for byte, and the command line runs from the program folder while the
# window holds the folder's lock.

TEST_NAME=e2e-cli
. "$(dirname "$0")/e2e_lib.sh"

PROCESS=(416 12)
EXIT=(332 12)

command -v convert >/dev/null 2>&1 || skip "convert (ImageMagick) is not installed"
command -v identify >/dev/null 2>&1 || skip "identify (ImageMagick) is not installed"

# A program folder of its own for the command line: nothing may appear in it.
mkdir "$WORK/bin"
cp "$PROGRAM" "$WORK/bin/zimvel"
CLI=$WORK/bin/zimvel

# run_cli [PROGRAM] ARGS...: the command line without any display; stdout in $WORK/out, stderr
# in $WORK/err, its status in $RC.
run_cli() {
    RC=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$CLI" "$@" >"$WORK/out" 2>"$WORK/err" ||
        RC=$?
}

# expect_done: the last run succeeded and said nothing on stderr.
expect_done() {
    [ "$RC" -eq 0 ] || fail "status $RC: $(cat "$WORK/err")"
    [ ! -s "$WORK/err" ] || fail "stderr: $(cat "$WORK/err")"
}

# expect_refused TEXT: the last run failed with exactly one line on stderr, and it holds TEXT.
expect_refused() {
    [ "$RC" -ne 0 ] || fail "status 0 where a refusal was due"
    [ "$(wc -l <"$WORK/err")" -eq 1 ] || fail "stderr holds more or less than one line: $(cat "$WORK/err")"
    grep -qF -- "$1" "$WORK/err" || fail "stderr does not name $1: $(cat "$WORK/err")"
    [ ! -s "$WORK/out" ] || fail "stdout: $(cat "$WORK/out")"
}

frames_16="001.bmp 002.bmp 003.bmp 004.bmp 005.bmp 006.bmp 007.bmp 008.bmp 009.bmp 010.bmp 011.bmp 012.bmp 013.bmp 014.bmp 015.bmp 016.bmp"

"$PIC" mosaic "$WORK/mosaic.png" 5 || fail "cannot draw the mosaic"
convert -size 320x256 -depth 8 gradient:yellow-navy "$WORK/still.png" || fail "cannot draw the still"
mkdir "$WORK/split" "$WORK/zoom" "$WORK/empty"

step "--help and --version, without a display"
run_cli --help
expect_done
grep -q "zimvel split PICTURE DIR" "$WORK/out" || fail "the help does not show split"
run_cli --version
expect_done
grep -qE '^zimvel [0-9]+(\.[0-9]+)+$' "$WORK/out" || fail "the version reads '$(cat "$WORK/out")'"

step "split: the sixteen frames of the mosaic"
run_cli split "$WORK/mosaic.png" "$WORK/split"
expect_done
[ "$(listing "$WORK/split")" = "$frames_16" ] || fail "split wrote: $(listing "$WORK/split")"
for k in $(seq 16); do
    "$PIC" frame "$(printf '%s/split/%03d.bmp' "$WORK" "$k")" "$k" 5 || fail "frame $k is wrong"
done

step "assemble: the frames give the mosaic back, as BMP and as PNG"
run_cli assemble "$WORK/split" "$WORK/tx.bmp"
expect_done
"$PIC" same "$WORK/tx.bmp" "$WORK/mosaic.png" || fail "the assembled BMP is not the mosaic"
# The program's BMP: 24 bits a pixel, a 54-byte header, rows without padding at this width.
[ "$(od -An -tu2 -j28 -N2 "$WORK/tx.bmp" | tr -d ' ')" = 24 ] || fail "tx.bmp is not 24 bits a pixel"
[ "$(stat -c %s "$WORK/tx.bmp")" -eq $((54 + 640 * 496 * 3)) ] || fail "tx.bmp is $(stat -c %s "$WORK/tx.bmp") bytes"
run_cli assemble "$WORK/split" "$WORK/tx.png"
expect_done
[ "$(identify -format '%m' "$WORK/tx.png")" = PNG ] || fail "tx.png is not a PNG"
"$PIC" same "$WORK/tx.png" "$WORK/mosaic.png" || fail "the assembled PNG is not the mosaic"
[ "$(listing "$WORK/split")" = "$frames_16" ] || fail "assemble left $(listing "$WORK/split")"

step "zoom: \"out\" cuts sixteen frames, growing to the whole still"
run_cli zoom "$WORK/still.png" out "$WORK/zoom"
expect_done
[ "$(listing "$WORK/zoom")" = "$frames_16" ] || fail "zoom wrote: $(listing "$WORK/zoom")"
[ "$("$PIC" size "$WORK/zoom/001.bmp")" = 160x128 ] || fail "frame 1 is $("$PIC" size "$WORK/zoom/001.bmp")"
[ "$("$PIC" size "$WORK/zoom/015.bmp")" = 300x240 ] || fail "frame 15 is $("$PIC" size "$WORK/zoom/015.bmp")"
"$PIC" same "$WORK/zoom/016.bmp" "$WORK/still.png" || fail "frame 16 is not the whole still"

step "gif: sixteen frames, their delay from the speed"
run_cli gif "$WORK/split" "$WORK/movie.gif"
expect_done
[ "$(identify "$WORK/movie.gif" | wc -l)" -eq 16 ] || fail "the GIF has $(identify "$WORK/movie.gif" | wc -l) frames"
[ "$(identify -format '%T ' "$WORK/movie.gif")" = "$(printf '8 %.0s' $(seq 16))" ] ||
    fail "delays at speed 9: $(identify -format '%T ' "$WORK/movie.gif")"
run_cli gif "$WORK/split" "$WORK/slow.gif" --speed 1
expect_done
[ "$(identify -format '%T ' "$WORK/slow.gif")" = "$(printf '65 %.0s' $(seq 16))" ] ||
    fail "delays at speed 1: $(identify -format '%T ' "$WORK/slow.gif")"

step "a missing input: one line on stderr naming it, nothing written"
run_cli split "$WORK/none.png" "$WORK/empty"
expect_refused "$WORK/none.png"
run_cli assemble "$WORK/empty" "$WORK/none.bmp"
expect_refused "$WORK/empty/001.bmp"
[ ! -e "$WORK/none.bmp" ] || fail "a failed assemble left none.bmp"
run_cli gif "$WORK/nowhere" "$WORK/none.gif"
expect_refused "$WORK/nowhere"
[ -z "$(listing "$WORK/empty")" ] || fail "a refused command left $(listing "$WORK/empty")"
run_cli spilt "$WORK/mosaic.png" "$WORK/empty"
[ "$RC" -eq 2 ] || fail "an unknown command ended with status $RC"
expect_refused "zimvel --help"

step "decode: progress as one line rewritten on a terminal, none in a log"
run_cli encode "$WORK/mosaic.png" "$WORK/whole.wav" --mode pd120 --rate 8000
expect_done
# The first 12 seconds: the VIS and the upper lines (the header names more: stderr says so).
head -c 192044 "$WORK/whole.wav" >"$WORK/night.wav"
mkdir "$WORK/decoded" "$WORK/decoded-tty"
run_cli decode "$WORK/night.wav" --out "$WORK/decoded"
[ "$RC" -eq 0 ] || fail "decode ended with status $RC: $(cat "$WORK/err")"
grep -q "night.png: PD120, incomplete" "$WORK/out" || fail "decode wrote: $(cat "$WORK/out")"
[ "$(wc -l <"$WORK/err")" -eq 1 ] || fail "stderr of decode into a file: $(cat "$WORK/err")"
grep -qF "$WORK/night.wav" "$WORK/err" || fail "stderr does not name the recording: $(cat "$WORK/err")"
! grep -q '%' "$WORK/err" || fail "progress in a log: $(cat "$WORK/err")"
command -v script >/dev/null 2>&1 || fail "script (bsdutils) is not installed"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM script -qec \
    "'$CLI' decode '$WORK/night.wav' --out '$WORK/decoded-tty' 2>&1 >/dev/null" /dev/null \
    >"$WORK/tty" || fail "decode on a terminal failed: $(cat "$WORK/tty")"
# Every progress step on one line, each after a carriage return, ending at 100%.
progress=$(grep -c '%' "$WORK/tty")
[ "$progress" -eq 1 ] || fail "progress on $progress lines: $(cat -A "$WORK/tty")"
[ "$(grep '%' "$WORK/tty" | tr -cd '\r' | wc -c)" -gt 5 ] || fail "progress not rewritten: $(cat -A "$WORK/tty")"
grep '%' "$WORK/tty" | tr '\r' '\n' | grep -v '^ *$' | tail -n 1 | grep -q "night.wav: 100% *$" ||
    fail "progress does not end at 100%: $(cat -A "$WORK/tty")"
[ "$(listing "$WORK/decoded-tty")" = "night.png night.txt" ] || fail "decode wrote $(listing "$WORK/decoded-tty")"

step "names as the bytes given: a picture and a folder named in Latin-1"
pic_latin1=$'caf\xe9.png'
dir_latin1=$'d\xe9j\xe0'
cp "$WORK/mosaic.png" "$WORK/$pic_latin1"
mkdir "$WORK/$dir_latin1"
run_cli split "$WORK/$pic_latin1" "$WORK/$dir_latin1"
expect_done
[ "$(listing "$WORK/$dir_latin1")" = "$frames_16" ] || fail "split into a Latin-1 folder wrote: $(listing "$WORK/$dir_latin1")"
printf 'no picture' >"$WORK/vid"$'\xe9'"o.png"
run_cli split "$WORK/vid"$'\xe9'"o.png" "$WORK/empty"
expect_refused "$WORK/vid"
! grep -q /proc/ "$WORK/err" || fail "the message names the stand-in: $(cat "$WORK/err")"

step "-- ends the options: a file named -x.png"
cp "$WORK/mosaic.png" "$WORK/-x.png"
mkdir "$WORK/dash"
RC=0
(cd "$WORK" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$CLI" split -- -x.png dash \
    >"$WORK/out" 2>"$WORK/err") || RC=$?
expect_done
[ "$(listing "$WORK/dash")" = "$frames_16" ] || fail "split -- -x.png wrote: $(listing "$WORK/dash")"

step "a damaged picture that still reads: no word from the picture readers on stderr"
# A PNG whose text chunk fails its checksum: libpng warns and reads on.
convert "$WORK/mosaic.png" -set comment received "$WORK/noted.png" || fail "cannot draw the picture"
python3 - "$WORK/noted.png" <<'PY' || fail "cannot damage the picture"
import sys
p = sys.argv[1]
b = bytearray(open(p, 'rb').read())
i = b.find(b'tEXt')
b[i + 6] ^= 0x20
open(p, 'wb').write(b)
PY
mkdir "$WORK/noted"
run_cli split "$WORK/noted.png" "$WORK/noted"
[ ! -s "$WORK/err" ] || fail "stderr: $(cat "$WORK/err")"

step "encode: one line on stdout; its help; never into a FIFO or over its own picture"
run_cli encode --help
expect_done
grep -q "zimvel encode PICTURE" "$WORK/out" || fail "encode --help shows: $(cat "$WORK/out")"
! grep -q "zimvel split" "$WORK/out" || fail "encode --help shows the other commands"
run_cli encode "$WORK/mosaic.png" "$WORK/pd120.wav" --mode pd120 --rate 8000
expect_done
grep -qE "^$WORK/pd120.wav: PD120, [0-9]+\.[0-9] s at 8000 Hz\$" "$WORK/out" ||
    fail "encode said: $(cat "$WORK/out")"
mkfifo "$WORK/fifo.wav"
RC=0
timeout 30 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$CLI" encode "$WORK/mosaic.png" \
    "$WORK/fifo.wav" --mode pd120 --rate 8000 >"$WORK/out" 2>"$WORK/err" || RC=$?
expect_refused "$WORK/fifo.wav"
[ -p "$WORK/fifo.wav" ] || fail "the FIFO was replaced"
cp "$WORK/mosaic.png" "$WORK/own.png"
ln "$WORK/own.png" "$WORK/own.wav"
run_cli encode "$WORK/own.png" "$WORK/own.wav" --mode pd120 --rate 8000
expect_refused "$WORK/own.wav"
cmp -s "$WORK/own.png" "$WORK/mosaic.png" || fail "encode destroyed its own picture"
run_cli encode "$WORK/mosaic.png" "$WORK/out.mp3" --mode pd120
expect_refused "$WORK/out.mp3"
[ ! -e "$WORK/out.mp3" ] || fail "encode wrote out.mp3"

step "the command line leaves its program folder alone: no lock, no picture folders"
[ "$(listing "$WORK/bin")" = zimvel ] || fail "the program folder holds $(listing "$WORK/bin")"

step "the window's PROCESS RX PIC. writes the same frames, byte for byte"
start_xvfb
start_program
clip_put "$WORK/mosaic.png"
click "${PROCESS[@]}"
wait_for 20 frames_written || fail "frames 001.bmp to 016.bmp were not written"
for k in $(seq 16); do
    cmp -s "$(frame_path "$k")" "$(printf '%s/split/%03d.bmp' "$WORK" "$k")" ||
        fail "frame $k of the window differs from the command line's"
done

step "the command line runs from the program folder while the window holds its lock"
before=$(listing "$HOMEDIR")
CLI=$HOMEDIR/zimvel
mkdir "$WORK/beside"
run_cli split "$WORK/mosaic.png" "$WORK/beside"
expect_done
[ "$(listing "$WORK/beside")" = "$frames_16" ] || fail "split beside the window wrote: $(listing "$WORK/beside")"
[ "$(listing "$HOMEDIR")" = "$before" ] || fail "the program folder changed: $(listing "$HOMEDIR")"
program_running || fail "the window ended"

click "${EXIT[@]}"
expect_exit

echo "PASS"
