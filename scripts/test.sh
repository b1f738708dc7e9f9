#!/usr/bin/env bash
# Installs what is missing, builds from nothing and runs the tests: every test under
# AddressSanitizer + UndefinedBehaviorSanitizer (g++); the program's own build
# (scripts/program-build.sh: the folder and settings of scripts/run.sh, benchmarks too)
# runs the tests that start the program and the picture tests (which draw through Mesa's
# llvmpipe under Xvfb); a clang build runs the tests labelled "threads" under
# ThreadSanitizer and compiles each header and source file a change can have broken on its
# own. Ninja builds; each
# CTest test runs one GoogleTest suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/program-build.sh
jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
export GTEST_COLOR=no
# intercept_tls_get_addr=0: tests/app/support/ProgramRun.h says why.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

times=""
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
build_and_test() { # dir, targets (one word, spaces between), ctest args...
    local dir=$1 targets=$2 start=$SECONDS; shift 2
    # shellcheck disable=SC2086 # the targets are words
    if ! cmake --build "$dir" -j "$jobs" --target $targets; then
        echo "test.sh: building $targets in $dir failed; its tests do not run" | tee -a "$log" >&2
        status=1
        return 0
    fi
    local built=$SECONDS
    # Each CTest test is one test suite; its case count comes from the build's .counts files.
    cat "$dir"/tests/*.counts "$dir"/*.counts 2>/dev/null | sed 's/^/count /' >>"$log" || true
    ctest --test-dir "$dir" -j "$jobs" --timeout 300 "$@" 2>&1 | tee -a "$log" || status=1
    # Where the time goes, for docs/build-layout.md's tables.
    times+="test.sh: $dir: building $((built - start)) s, testing $((SECONDS - built)) s"$'\n'
}

ge_fresh_folder build-asan g++
CC=gcc CXX=g++ cmake -S . -B build-asan -G Ninja -DGE_SANITIZE=address -DCMAKE_BUILD_TYPE=Sanitize \
    -DGE_BUILD_BENCH=OFF >/dev/null
build_and_test build-asan all

ge_configure_program_build
build_and_test "$GE_PROGRAM_BUILD" optimised_tests -L 'program|pictures'

# The self-containment check compiles the headers and source files a change since its last
# whole run can have broken (scripts/alone-files.sh).
alone=$(bash scripts/alone-files.sh)
if [ "$alone" = all ]; then
    alone_args=(-DGE_ALONE_ALL=ON -DGE_ALONE_FILES=)
else
    alone_args=(-DGE_ALONE_ALL=OFF "-DGE_ALONE_FILES=$alone")
fi
ge_fresh_folder build-tsan clang++
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DGE_SANITIZE=thread -DCMAKE_BUILD_TYPE=Sanitize \
    -DGE_BUILD_BENCH=OFF "${alone_args[@]}" >/dev/null
build_and_test build-tsan "threads_tests alone_check" -L threads

# One closing line over the three runs, in test cases (a suite counts its cases; a check
# that is not a test program counts one).
awk '$1 == "count" { n[$2] = $3; next }
     match($0, /Test +#[0-9]+: [^ ]+ /) {
         split(substr($0, RSTART, RLENGTH), f, ": "); name = f[2]; sub(/ +$/, "", name)
         c = (name in n) ? n[name] : 1; runs++
         if ($0 ~ /Passed/) passed += c; else { failed += c; bad++ }
     }
     END { printf "tests: %d passed, %d failed (%d CTest tests, %d failed)\n", passed, failed, runs, bad }' "$log"
printf '%s' "$times"
exit $status
