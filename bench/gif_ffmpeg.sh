#!/bin/bash
# The GIF export side by side with ffmpeg's palettegen and paletteuse (one palette for the whole
# movie, dithered, as zimvel makes it): the whole process of "zimvel gif DIR FILE.gif" and of
# ffmpeg on the same photo frames (the benchmark's, written by zimvel_bench --gif-frames), 16
# and 320 frames. Runs the programs by turns N times each after one unrecorded run of each, and
# prints for each the median time to its end, the median processor time (user and system, all
# threads), the size of its GIF and the PSNR of the GIF read back against the frames.
#
#   bench/gif_ffmpeg.sh [-n N] PATH/TO/zimvel_bench [LABEL=]PATH/TO/zimvel [...]
#
# N defaults to 9. Several builds of zimvel (an earlier one beside the latest, say) are run by
# turns, so a comparison of builds sees the same load on the machine; each is reported under its
# label (zimvel, zimvel2, ... without one). ffmpeg is only measured, never a dependency: without
# it the script times zimvel alone.

set -u
usage() {
    echo "usage: $0 [-n N] PATH/TO/zimvel_bench [LABEL=]PATH/TO/zimvel [...]" >&2
    exit 2
}
runs=9
if [ "${1:-}" = "-n" ]; then
    [ $# -ge 2 ] || usage
    runs=$2
    shift 2
fi
[ $# -ge 2 ] || usage
bench=$1
shift
labels=()
programs=()
for arg in "$@"; do
    if [[ "$arg" == *=* ]]; then
        labels+=("${arg%%=*}")
        programs+=("${arg#*=}")
    else
        labels+=("zimvel$([ ${#labels[@]} -gt 0 ] && echo $((${#labels[@]} + 1)))")
        programs+=("$arg")
    fi
done
ffmpeg=$(command -v ffmpeg || true)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# One timed run: the command's time to its end and its processor time, in ms, on one line.
timed() {
    local TIMEFORMAT='%R %U %S'
    { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{printf "%.0f %.0f\n", $1 * 1000, ($2 + $3) * 1000}'
}

printf '%-8s %-10s %10s %10s %10s %8s\n' frames program "time ms" "cpu ms" "bytes" "PSNR dB"
for count in 16 320; do
    frames="$work/frames$count"
    mkdir -p "$frames"
    "$bench" --gif-frames "$frames" "$count" || exit 1
    names=("${labels[@]}")
    commands=()
    for i in "${!programs[@]}"; do
        commands+=("${programs[$i]} gif $frames $work/${labels[$i]}-$count.gif --speed 9")
    done
    if [ -n "$ffmpeg" ]; then
        names+=(ffmpeg)
        # 12.5 frames a second: speed 9's 8 hundredths a frame.
        commands+=("$ffmpeg -v error -y -framerate 12.5 -i $frames/%03d.bmp -filter_complex [0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse $work/ffmpeg-$count.gif")
    fi
    for i in "${!commands[@]}"; do
        : >"$work/times-$i"
        ${commands[$i]} >/dev/null 2>&1 || { echo "failed: ${commands[$i]}" >&2; exit 1; }
    done
    for ((run = 0; run < runs; ++run)); do
        for i in "${!commands[@]}"; do
            # shellcheck disable=SC2086 # the command's words are split on purpose
            timed ${commands[$i]} >>"$work/times-$i"
        done
    done
    for i in "${!commands[@]}"; do
        gif="$work/${names[$i]}-$count.gif"
        printf '%-8s %-10s %10s %10s %10s %8s\n' "$count" "${names[$i]}" \
            "$(cut -d' ' -f1 "$work/times-$i" | median)" \
            "$(cut -d' ' -f2 "$work/times-$i" | median)" \
            "$(stat -c %s "$gif")" "$("$bench" --gif-psnr "$frames" "$gif")"
    done
done
