#!/bin/bash
# Start-up time: from exec to the main window being mapped, for zimvel and for a minimal Qt
# program that shows an empty window of the same size (620 x 448). Builds the minimal program
# and the clock (startup_clock.cpp) with the system's compiler, starts a private Xvfb without a
# window manager, starts the programs by turns N times each after one unrecorded start of
# each, and prints every time and the medians in milliseconds: the time to the window being
# mapped, and the processor time the program had used by then (which a busy machine disturbs
# less).
#
#   bench/startup.sh [-n N] [LABEL=]PATH/TO/zimvel [[LABEL=]PATH/TO/zimvel ...]
#
# N defaults to 15. Several builds of zimvel (an earlier one beside the latest, say) are started
# by turns with the minimal program, so a comparison of builds sees the same load on the
# machine; each is reported under its label (zimvel, zimvel2, ... without one).
#
# zimvel runs from a copy in a fresh program folder, so it keeps its data there; the unrecorded
# first start sets the store up, and the recorded ones start as an operator's daily start does
# (the lock file a killed run leaves is removed first, as a program that ends by "exit" removes
# it).
#
# A desktop session has a D-Bus session bus, and Qt's accessibility bridge asks it for the
# accessibility bus as soon as a control gets its text; the script starts a private session bus
# for the runs. SESSION_BUS=0 leaves it out, as a bare Xvfb has none: libdbus then tries to
# start one (a fork and failed execs of dbus-launch) inside the first caption's setting.
# STRACE=1 prints the files each program opens at start instead of timing it.

set -u
usage() {
    echo "usage: $0 [-n N] [LABEL=]PATH/TO/zimvel [[LABEL=]PATH/TO/zimvel ...]" >&2
    exit 2
}
RUNS=15
if [ "${1:-}" = -n ]; then
    [ $# -ge 2 ] || usage
    RUNS=$2
    shift 2
fi
[ $# -ge 1 ] || usage
HERE=$(cd "$(dirname "$0")" && pwd)
NAMES=(minimal)
PROGRAMS=()
for arg in "$@"; do
    label=zimvel
    [ ${#PROGRAMS[@]} -gt 0 ] && label=zimvel$((${#PROGRAMS[@]} + 1))
    program=$arg
    if [[ "$arg" == *=* ]]; then
        label=${arg%%=*}
        program=${arg#*=}
    fi
    [ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }
    [[ "$label" =~ ^[A-Za-z0-9_-]+$ ]] && [[ " ${NAMES[*]} " != *" $label "* ]] ||
        { echo "a label is letters, digits, - and _, once, and not minimal: $label" >&2; exit 2; }
    NAMES+=("$label")
    PROGRAMS+=("$program")
done
for tool in Xvfb c++ pkg-config; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed" >&2; exit 2; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zimvel-startup.XXXXXX") || exit 2
XVFB_PID=
BUS_PID=
cleanup() {
    [ -n "$BUS_PID" ] && kill "$BUS_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM HUP

c++ -O2 -std=c++20 -o "$WORK/startup_clock" "$HERE/startup_clock.cpp" $(pkg-config --cflags --libs xcb) ||
    exit 2
c++ -O2 -std=c++20 -fPIC -o "$WORK/minimal.program" "$HERE/startup_minimal.cpp" \
    $(pkg-config --cflags --libs Qt6Widgets) || exit 2

# Each zimvel in a program folder of its own, named by its label.
mkdir -p "$WORK/runtime"
chmod 700 "$WORK/runtime"
for i in "${!PROGRAMS[@]}"; do
    folder=$WORK/programs/${NAMES[$((i + 1))]}
    mkdir -p "$folder"
    cp "${PROGRAMS[$i]}" "$folder/zimvel"
    readme=$(dirname "$(readlink -f "${PROGRAMS[$i]}")")/readme.txt
    [ -f "$readme" ] && cp "$readme" "$folder/"
done
program() { [ "$1" = minimal ] && echo "$WORK/minimal.program" || echo "$WORK/programs/$1/zimvel"; }

# -displayfd: Xvfb picks a free display number and writes it once it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do
    [ -s "$WORK/display" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || { cat "$WORK/xvfb.log" >&2; exit 2; }
    sleep 0.1
done
[ -s "$WORK/display" ] || { echo "Xvfb gave no display number" >&2; exit 2; }
export DISPLAY=":$(head -n1 "$WORK/display")" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK/runtime"
unset WAYLAND_DISPLAY QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
unset DBUS_SESSION_BUS_ADDRESS
if [ "${SESSION_BUS:-1}" = 1 ]; then
    command -v dbus-daemon >/dev/null 2>&1 || { echo "dbus-daemon is not installed" >&2; exit 2; }
    BUS=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1) || exit 2
    DBUS_SESSION_BUS_ADDRESS=$(echo "$BUS" | sed -n 1p)
    BUS_PID=$(echo "$BUS" | sed -n 2p)
    export DBUS_SESSION_BUS_ADDRESS
fi

clock() {
    rm -f "$WORK"/programs/*/.zimvel.lock
    "$WORK/startup_clock" 620 448 "$@"
}

if [ "${STRACE:-0}" = 1 ]; then
    command -v strace >/dev/null 2>&1 || { echo "strace is not installed" >&2; exit 2; }
    for name in "${NAMES[@]}"; do
        clock "$(program "$name")" >/dev/null || exit 1 # warm
        clock strace -f -e trace=openat -o "$WORK/trace" "$(program "$name")" >/dev/null || exit 1
        echo "== $name: $(grep -vc ENOENT "$WORK/trace") files opened," \
            "$(grep -c ENOENT "$WORK/trace") names not found"
        grep -v ENOENT "$WORK/trace" | sed -n 's/.*openat([^"]*"\([^"]*\)".*/\1/p' | sort |
            uniq -c | sort -rn | head -40
    done
    exit 0
fi

for name in "${NAMES[@]}"; do
    clock "$(program "$name")" >/dev/null || exit 1
    : >"$WORK/$name.times"
done
LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
for _ in $(seq "$RUNS"); do
    for name in "${NAMES[@]}"; do
        clock "$(program "$name")" >>"$WORK/$name.times" || exit 1
    done
done

# median FILE COLUMN
median() { sort -n -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
    print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "ms to the window mapped / processor ms:"
for name in "${NAMES[@]}"; do
    echo "  $name:" $(awk '{ printf "%s/%s ", $1, $2 }' "$WORK/$name.times")
done
echo "medians of $RUNS starts (session bus: ${SESSION_BUS:-1}; load average before:" \
    "$LOAD_BEFORE, after: $(cut -d' ' -f1-3 /proc/loadavg)):"
MIN_WALL=$(median "$WORK/minimal.times" 1)
MIN_CPU=$(median "$WORK/minimal.times" 2)
for name in "${NAMES[@]}"; do
    wall=$(median "$WORK/$name.times" 1)
    cpu=$(median "$WORK/$name.times" 2)
    printf '  %-8s mapped after %7s ms (%s x minimal), processor %6s ms (%s x minimal)\n' \
        "$name" "$wall" "$(ratio "$wall" "$MIN_WALL")" "$cpu" "$(ratio "$cpu" "$MIN_CPU")"
done
