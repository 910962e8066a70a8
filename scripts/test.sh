#!/usr/bin/env bash
# Installs what is missing, builds zimvel and runs every test: the unit and window tests
# (offscreen), the crash test (50 kills of a saving driver), the end-to-end tests (each starts
# its own Xvfb), then the same suite again built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and last each fuzz target of the readers for 30 seconds.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs=2

"$src/scripts/deps.sh" test

run_suite() {
    local dir="$1"; shift
    cmake -S "$src" -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j"$jobs"
    (cd "$dir" && ctest --output-on-failure -j"$jobs")
}

echo "== zimvel tests"
run_suite "$src/build-test" -DCMAKE_BUILD_TYPE=Debug

echo "== zimvel tests with AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$src/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_suite "$src/build-asan" -DCMAKE_BUILD_TYPE=Debug -DZIMVEL_SANITIZE=ON -DZIMVEL_BENCHMARKS=OFF

echo "== zimvel fuzz targets, 30 seconds each"
"$src/scripts/fuzz.sh" 30
