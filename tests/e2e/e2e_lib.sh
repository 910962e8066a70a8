# Shared by the end-to-end scripts: a private Xvfb, a fresh program folder, the program, the
# clipboard and the mouse. Source it with the script's arguments after setting TEST_NAME:
#   PROGRAM README PICTURE_HELPER OUTPUT_DIR
# Everything started here is stopped, and the work directory removed, on every way out.

set -u

if [ $# -ne 4 ]; then
    echo "usage: $0 PROGRAM README PICTURE_HELPER OUTPUT_DIR" >&2
    exit 2
fi
PROGRAM=$1
README=$2
PIC=$3
OUTDIR=$4
IMPORT=/usr/bin/import # ImageMagick's; another "import" may come first in PATH

skip() {
    echo "SKIP: $*"
    exit 77
}
for tool in Xvfb xclip xdotool xdpyinfo timeout; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done
[ -x "$IMPORT" ] || skip "$IMPORT (ImageMagick) is not installed"
[ -x "$PROGRAM" ] || { echo "no program at $PROGRAM" >&2; exit 2; }
[ -x "$PIC" ] || { echo "no picture helper at $PIC" >&2; exit 2; }
mkdir -p "$OUTDIR"
rm -f "$OUTDIR/$TEST_NAME-failure.png" # from an earlier run

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zimvel-e2e.XXXXXX") || exit 2
HOMEDIR=$WORK/prog # the program folder: the program keeps all its data beside itself
# The operator's own program folder is not the test's: the program keeps beside itself only
# while ZIMVEL_DIR is unset.
unset ZIMVEL_DIR
XVFB_PID=
APP_PID=
WID=
CLIP_PIDS=()

cleanup() {
    local status=$?
    trap - EXIT INT TERM HUP
    if [ "$status" -ne 0 ]; then
        if [ -n "$XVFB_PID" ] && kill -0 "$XVFB_PID" 2>/dev/null; then
            timeout 10 "$IMPORT" -window root "$OUTDIR/$TEST_NAME-failure.png" 2>/dev/null &&
                echo "screen at the failure: $OUTDIR/$TEST_NAME-failure.png"
        fi
        if [ -s "$WORK/app.log" ]; then
            echo "---- program output ----"
            cat "$WORK/app.log"
        fi
        if [ -d "$HOMEDIR" ]; then
            echo "---- program folder ----"
            (cd "$HOMEDIR" && ls -laR)
        fi
    fi
    local pid
    for pid in "$APP_PID" "${CLIP_PIDS[@]}" "$XVFB_PID"; do
        [ -n "$pid" ] || continue
        kill "$pid" 2>/dev/null
        # A process that ignores TERM gets KILL after two seconds.
        for _ in $(seq 20); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$WORK"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

step() {
    echo "== $*"
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A PulseAudio of the test's own with a null sink "zsink" as its default sink, found through a
# runtime folder of its own (Xvfb's start gives the program another XDG_RUNTIME_DIR), ended with
# the test; so is the player whose process is PLAY_PID, when one is set.
start_null_sink() {
    PULSE_DIR=$WORK/pulse-runtime
    mkdir -p -m 700 "$PULSE_DIR"
    export PULSE_RUNTIME_PATH=$PULSE_DIR/pulse
    export HOME=$WORK/home
    mkdir -p "$HOME"
    trap 'status=$?; stop_null_sink; (exit $status); cleanup' EXIT
    XDG_RUNTIME_DIR=$PULSE_DIR pulseaudio -n --daemonize=yes --exit-idle-time=-1 --disallow-exit \
        -L module-native-protocol-unix -L "module-null-sink sink_name=zsink" \
        >"$WORK/pulse.log" 2>&1 || fail "pulseaudio did not start: $(cat "$WORK/pulse.log")"
    null_sink_is_default() { pactl info 2>/dev/null | grep -q 'Default Sink: zsink'; }
    wait_for 10 null_sink_is_default || fail "the null sink is not the default"
}

stop_null_sink() {
    if [ -n "${PLAY_PID:-}" ]; then
        kill "$PLAY_PID" 2>/dev/null
        wait "$PLAY_PID" 2>/dev/null
    fi
    XDG_RUNTIME_DIR=$PULSE_DIR pulseaudio -k 2>/dev/null
}

# wait_for SECONDS COMMAND...: runs COMMAND until it succeeds; fails after SECONDS.
wait_for() {
    local deadline=$(($(date +%s) + $1))
    shift
    until "$@"; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

start_xvfb() {
    # -displayfd makes Xvfb pick a free display number itself and tell it once it is ready.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    display_known() {
        kill -0 "$XVFB_PID" 2>/dev/null || { cat "$WORK/xvfb.log" >&2; fail "Xvfb did not start"; }
        [ -n "$(head -n1 "$WORK/display")" ]
    }
    wait_for 30 display_known || fail "Xvfb gave no display number"
    export DISPLAY=:$(head -n1 "$WORK/display")
    # The number comes once the server listens; a client may still be turned away for a moment
    # while another test's server starts beside it. Wait until the display answers.
    display_answers() { xdpyinfo >/dev/null 2>&1; }
    wait_for 30 display_answers || fail "Xvfb on display $DISPLAY does not answer"
    mkdir -m 0700 "$WORK/xdg-runtime"
    export XDG_RUNTIME_DIR=$WORK/xdg-runtime
    # Keep the run away from the user's own settings and caches.
    export XDG_CONFIG_HOME=$WORK/config XDG_CACHE_HOME=$WORK/cache XDG_DATA_HOME=$WORK/data
    export QT_QPA_PLATFORM=xcb
    unset WAYLAND_DISPLAY QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR \
        QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI QT_STYLE_OVERRIDE
    echo "Xvfb on display $DISPLAY"
}

program_running() {
    [ -n "$APP_PID" ] || return 1
    local state
    state=$(sed -n 's/^[0-9]* (.*) \([A-Z]\) .*/\1/p' "/proc/$APP_PID/stat" 2>/dev/null)
    [ -n "$state" ] && [ "$state" != Z ]
}

program_ended() {
    ! program_running
}

# Starts the program from a fresh program folder and waits for its main window.
start_program() {
    mkdir "$HOMEDIR"
    cp "$PROGRAM" "$HOMEDIR/zimvel"
    cp "$README" "$HOMEDIR/readme.txt"
    (cd "$WORK" && exec "$HOMEDIR/zimvel") >"$WORK/app.log" 2>&1 &
    APP_PID=$!
    WID=$(timeout 30 xdotool search --sync --onlyvisible --name '^ZIMVEL MOVIE$' | head -n1)
    [ -n "$WID" ] || fail "the main window did not show"
    program_running || fail "the program ended at start"
    local size
    size=$(xdotool getwindowgeometry "$WID" | sed -n 's/^ *Geometry: //p')
    [ "$size" = 620x448 ] || fail "the main window is $size, expected 620x448"
}

# Waits for the program to end by itself and checks it ended well.
expect_exit() {
    wait_for 30 program_ended || fail "the program did not end"
    local rc=0
    wait "$APP_PID" || rc=$?
    APP_PID=
    [ "$rc" -eq 0 ] || fail "the program ended with status $rc"
}

# click X Y [X Y ...]: left clicks at client coordinates of the main window, in one go.
click() {
    local args=()
    while [ $# -ge 2 ]; do
        args+=(mousemove --window "$WID" "$1" "$2" click 1)
        shift 2
    done
    xdotool "${args[@]}" || fail "xdotool could not click"
}

# Puts a picture file on the clipboard as image/png, owned by xclip until someone else takes
# the clipboard, and waits until the clipboard really offers it.
clip_put() {
    xclip -quiet -selection clipboard -t image/png -i "$1" >/dev/null 2>&1 &
    CLIP_PIDS+=($!)
    wait_for 15 clip_holds "$1" || fail "the clipboard did not take $1"
}

# clip_get FILE: the clipboard's image/png into FILE.
clip_get() {
    rm -f "$1"
    timeout 5 xclip -selection clipboard -o -t image/png >"$1" 2>/dev/null && [ -s "$1" ]
}

# clip_holds PICTURE: the clipboard holds the same pixels as PICTURE.
clip_holds() {
    clip_get "$WORK/clip.png" && "$PIC" same "$WORK/clip.png" "$1" 2>/dev/null
}

# shot FILE: a screenshot of the main window.
shot() {
    timeout 10 "$IMPORT" -window "$WID" "$1" 2>/dev/null
}

# shot_shows X Y PICTURE PX PY W H: the main window shows PICTURE's W x H pixels at (PX, PY)
# at client position (X, Y). Leaves the screenshot in $WORK/shot.png.
shot_shows() {
    shot "$WORK/shot.png" && "$PIC" region "$WORK/shot.png" "$1" "$2" "$3" "$4" "$5" "$6" "$7" >/dev/null 2>&1
}

# expect_shot_shows: as shot_shows, waiting for the window to repaint; fails with the reason.
expect_shot_shows() {
    wait_for 10 shot_shows "$@" || {
        "$PIC" region "$WORK/shot.png" "$1" "$2" "$3" "$4" "$5" "$6" "$7"
        fail "the window does not show $3 at ($1,$2)"
    }
}

frame_path() {
    printf '%s/%03d.bmp' "$HOMEDIR" "$1"
}

frames_written() {
    local k
    for k in $(seq 16); do
        [ -s "$(frame_path "$k")" ] || return 1
    done
}

# expect_frames SEED [SIZE ...]: 001.bmp .. 016.bmp are the frames of mosaic SEED.
expect_frames() {
    local seed=$1 k
    shift
    for k in $(seq 16); do
        "$PIC" frame "$(frame_path "$k")" "$k" "$seed" "$@" || fail "frame $k is wrong"
    done
}

# expect_bytes FILE PRINTF_FORMAT: FILE holds exactly those bytes.
expect_bytes() {
    printf "$2" >"$WORK/expected"
    cmp -s "$1" "$WORK/expected" ||
        fail "$(basename "$1") holds '$(od -An -c "$1" | tr -s ' ')', expected '$(od -An -c "$WORK/expected" | tr -s ' ')'"
}

# listing DIR: the names in DIR, hidden ones included, on one line.
listing() {
    (cd "$1" && ls -A | tr '\n' ' ' | sed 's/ $//')
}
