#!/usr/bin/env bash
# scripts/fuzz.sh NAME [SECONDS] [libFuzzer options...]
# Builds the harness tests/fuzz/NAME_fuzz.cpp with clang (ASan + UBSan + libFuzzer, in
# build-fuzz) and hunts with it for SECONDS (default 60), starting from the harness's
# seeds and its checked-in corpus. New inputs collect in build-fuzz/corpus/NAME; crashes,
# hangs and memory overruns land in build-fuzz/findings/NAME (docs/fuzzing.md says what
# to do with one). Inputs stay under 64 KB, a run under 256 MB per allocation and 512 MB
# resident, and the amplification check is on (GE_FUZZ_AMPLIFY=0 turns it off): an input
# whose peak heap growth passes its harness's bound stops the run like a crash.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
    echo "usage: $0 NAME [SECONDS] [libFuzzer options...]" >&2
    echo "harnesses:" $(ls tests/fuzz/*_fuzz.cpp | sed 's|.*/||; s|_fuzz.cpp||') >&2
    exit 2
fi
name=$1
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
[ -f "tests/fuzz/${name}_fuzz.cpp" ] || { echo "no harness tests/fuzz/${name}_fuzz.cpp" >&2; exit 2; }
jobs=${GE_FUZZ_JOBS:-2}

CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S . -B build-fuzz -DGE_SANITIZE=fuzzer \
    -DCMAKE_BUILD_TYPE=Sanitize -DGE_BUILD_TESTS=OFF -DGE_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target "fuzz_${name}"

work=build-fuzz/corpus/$name
findings=build-fuzz/findings/$name
mkdir -p "$work" "$findings"
checked=tests/fuzz/corpus/$name
[ -d "$checked" ] || checked=
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1:quarantine_size_mb=64}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export GE_FUZZ_AMPLIFY=${GE_FUZZ_AMPLIFY:-1}
# The seeds go into the working corpus first; the run then grows it.
GE_FUZZ_SEEDS_TO=$work "build-fuzz/fuzz_${name}" -runs=0 "$work" >/dev/null 2>&1 || true
exec "build-fuzz/fuzz_${name}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=512 \
    -malloc_limit_mb=256 -max_len=65536 -artifact_prefix="$findings/" "$@" "$work" $checked
