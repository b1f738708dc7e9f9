#!/usr/bin/env bash
# Installs what is missing, builds from nothing and runs the tests: every test under
# AddressSanitizer + UndefinedBehaviorSanitizer; the plain optimised build (benchmarks
# too) runs the tests that start the program and the picture tests (which draw through
# Mesa's llvmpipe under Xvfb); the tests labelled "threads" run once more under
# ThreadSanitizer. Ninja builds; each CTest test runs one GoogleTest suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
export GTEST_COLOR=no
# intercept_tls_get_addr=0: tests/app/support/ProgramRun.h says why.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run() { # dir, sanitizer, build type, target, ctest args...
    local dir=$1 san=$2 type=$3 target=$4; shift 4
    # Ninja schedules the whole tree at once; a folder made by another generator starts over.
    if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
        rm -rf "$dir"
    fi
    cmake -S . -B "$dir" -G Ninja -DGE_SANITIZE="$san" -DCMAKE_BUILD_TYPE="$type" \
        -DGE_BUILD_BENCH=$([ -z "$san" ] && echo ON || echo OFF) >/dev/null
    cmake --build "$dir" -j "$jobs" --target "$target"
    # Each CTest test is one test suite; its case count comes from the build's .counts files.
    cat "$dir"/tests/*.counts "$dir"/*.counts 2>/dev/null | sed 's/^/count /' >>"$log" || true
    ctest --test-dir "$dir" -j "$jobs" --timeout 300 "$@" 2>&1 | tee -a "$log" || status=1
}
run build-asan address Sanitize all
run build-optimised "" Optimised optimised_tests -L 'program|pictures'
run build-tsan thread Sanitize threads_tests -L threads
# One closing line over the three runs, in test cases (a suite counts its cases; a check
# that is not a test program counts one).
awk '$1 == "count" { n[$2] = $3; next }
     match($0, /Test +#[0-9]+: [^ ]+ /) {
         split(substr($0, RSTART, RLENGTH), f, ": "); name = f[2]; sub(/ +$/, "", name)
         c = (name in n) ? n[name] : 1; runs++
         if ($0 ~ /Passed/) passed += c; else { failed += c; bad++ }
     }
     END { printf "tests: %d passed, %d failed (%d CTest tests, %d failed)\n", passed, failed, runs, bad }' "$log"
exit $status
