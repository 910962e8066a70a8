#!/usr/bin/env bash
# Installs what is missing, builds zimvel and runs every test: the unit and window tests
# (offscreen), the crash tests (a saving, moving or replacing driver killed again and again), the
# end-to-end tests (each starts its own Xvfb) and the package test; then the unit and window
# tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer (only the libraries and
# those tests are built there); and last each fuzz target of the readers for 30 seconds.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs=2

# How long each stage took, printed at the end (also when a stage fails).
stages=()
stage_began=$SECONDS
stage_name="installing what is missing"
next_stage() {
    stages+=("$(printf '%5d s  %s' $((SECONDS - stage_began)) "$stage_name")")
    stage_began=$SECONDS
    stage_name=$1
    echo "== $1"
}
print_times() {
    local status=$?
    stages+=("$(printf '%5d s  %s' $((SECONDS - stage_began)) "$stage_name")")
    echo "== time each stage took"
    printf '%s\n' "${stages[@]}"
    printf '%5d s  in all\n' "$SECONDS"
    exit "$status"
}
trap print_times EXIT

"$src/scripts/deps.sh" test

next_stage "zimvel tests: building"
cmake -S "$src" -B "$src/build-test" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$src/build-test" -j"$jobs"
next_stage "zimvel tests: running"
(cd "$src/build-test" && ctest --output-on-failure -j"$jobs")

next_stage "zimvel unit and window tests with AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$src/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cmake -S "$src" -B "$src/build-asan" -DCMAKE_BUILD_TYPE=Debug -DZIMVEL_SANITIZE=ON \
    -DZIMVEL_BENCHMARKS=OFF >/dev/null
cmake --build "$src/build-asan" -j"$jobs" --target tests_unit tests_window
(cd "$src/build-asan" && ctest --output-on-failure -j"$jobs" -L '^(unit|window)$')

next_stage "zimvel fuzz targets, 30 seconds each, two at a time"
"$src/scripts/fuzz.sh" 30
