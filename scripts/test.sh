#!/usr/bin/env bash
# Installs what is missing, builds from nothing and runs the tests: every test under
# AddressSanitizer + UndefinedBehaviorSanitizer; the plain optimised build (benchmarks
# too) runs the tests that start the program and the picture tests (which draw through
# Mesa's llvmpipe under Xvfb); the tests labelled "threads" run once more under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
export GTEST_COLOR=no
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run() { # dir, sanitizer, build type, target, ctest args...
    local dir=$1 san=$2 type=$3 target=$4; shift 4
    cmake -S . -B "$dir" -DGE_SANITIZE="$san" -DCMAKE_BUILD_TYPE="$type" \
        -DGE_BUILD_BENCH=$([ -z "$san" ] && echo ON || echo OFF) >/dev/null
    cmake --build "$dir" -j "$jobs" --target "$target"
    ctest --test-dir "$dir" -j "$jobs" --timeout 300 "$@" 2>&1 | tee -a "$log" || status=1
}
run build-asan address Sanitize all
run build-optimised "" Optimised all -L 'program|pictures'
run build-tsan thread Sanitize threads_tests -L threads
# One closing line over the three runs.
awk '/tests passed, [0-9]+ tests failed out of/ { total += $NF; failed += $4 }
     END { printf "tests: %d passed, %d failed\n", total - failed, failed }' "$log"
exit $status
