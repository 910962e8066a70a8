#!/usr/bin/env bash
# Builds the libFuzzer targets of the program's readers with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (fuzz/), and runs each for the given number of seconds from its
# seed corpus in fuzz/corpus/<target>. The corpus a run grows stays in build-fuzz/corpus; a
# crashing input is saved in build-fuzz/artifacts/<target>/ and fails the run.
#   scripts/fuzz.sh [seconds] [target...]     (default: 30 seconds; picture, index, items, receiver)
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-30}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(picture index items)
[ $# -gt 0 ] || targets+=(receiver) # the SSTV receiver, fed any sound
[ $# -gt 0 ] || targets+=(recording) # and by default the recording reader
build="$src/build-fuzz"

cmake -S "$src/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$src/fuzz/lsan.supp" # the sound libraries' own leaks
# Two targets at a time, one a core; each one's log is shown when it fails.
run_target() {
    local target=$1
    local corpus="$build/corpus/$target"
    local artifacts="$build/artifacts/$target"
    mkdir -p "$corpus" "$artifacts"
    # New inputs go to the first corpus directory; the seeds in the repository stay as they are.
    if ! "$build/fuzz_$target" "$corpus" "$src/fuzz/corpus/$target" \
        -max_total_time="$seconds" -max_len=16384 -timeout=20 -rss_limit_mb=3072 \
        -artifact_prefix="$artifacts/" -print_final_stats=1 2>"$build/fuzz_$target.log"; then
        tail -n 60 "$build/fuzz_$target.log" >&2
        echo "fuzz_$target failed: see $build/fuzz_$target.log and $artifacts" >&2
        return 1
    fi
}
failed=0
running=()
finish_one() {
    local pid=${running[0]}
    running=("${running[@]:1}")
    wait "$pid" || failed=1
}
for target in "${targets[@]}"; do
    echo "== fuzz_$target for $seconds s"
    run_target "$target" &
    running+=($!)
    [ ${#running[@]} -lt 2 ] || finish_one
done
while [ ${#running[@]} -gt 0 ]; do
    finish_one
done
for target in "${targets[@]}"; do
    echo "-- fuzz_$target"
    grep -E "^stat::number_of_executed_units|^Done|^#[0-9]+.*DONE" "$build/fuzz_$target.log" || true
done
exit "$failed"
