#!/usr/bin/env bash
# scripts/fuzz.sh NAME [SECONDS] [libFuzzer options...]
# scripts/fuzz.sh all [SECONDS] [libFuzzer options...]
# Builds the harness tests/fuzz/NAME_fuzz.cpp with clang (ASan + UBSan + libFuzzer, in
# build-fuzz) and hunts with it for SECONDS (default 60), starting from the harness's
# seeds and its checked-in corpus. New inputs collect in build-fuzz/corpus/NAME; crashes,
# hangs and memory overruns land in build-fuzz/findings/NAME (docs/fuzzing.md says what
# to do with one). Inputs stay under 64 KB, a run under 256 MB per allocation and 512 MB
# resident, and the amplification check is on (GE_FUZZ_AMPLIFY=0 turns it off): an input
# whose peak heap growth passes its harness's bound stops the run like a crash.
# "all" builds every harness, hunts with each for SECONDS (GE_FUZZ_PARALLEL at a time,
# default 2; each hunt's output in build-fuzz/findings/NAME/hunt.log) and prints a line per
# harness: executions, seconds, and what stopped it, if anything did.
set -euo pipefail
cd "$(dirname "$0")/.."
harnesses() { ls tests/fuzz/*_fuzz.cpp | sed 's|.*/||; s|_fuzz.cpp||'; }
if [ $# -lt 1 ]; then
    echo "usage: $0 NAME|all [SECONDS] [libFuzzer options...]" >&2
    echo "harnesses:" $(harnesses) >&2
    exit 2
fi
name=$1
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
[ "$name" = all ] || [ -f "tests/fuzz/${name}_fuzz.cpp" ] || { echo "no harness tests/fuzz/${name}_fuzz.cpp" >&2; exit 2; }
jobs=${GE_FUZZ_JOBS:-2}

build() {
    CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S . -B build-fuzz -DGE_SANITIZE=fuzzer \
        -DCMAKE_BUILD_TYPE=Sanitize -DGE_BUILD_TESTS=OFF -DGE_BUILD_BENCH=OFF >/dev/null
    cmake --build build-fuzz -j "$jobs" --target "$@"
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1:quarantine_size_mb=64}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export GE_FUZZ_AMPLIFY=${GE_FUZZ_AMPLIFY:-1}

# hunt NAME SECONDS [options...]: the seeds go into the working corpus first; the run then
# grows it.
hunt() {
    local name=$1 seconds=$2
    shift 2
    local work=build-fuzz/corpus/$name findings=build-fuzz/findings/$name checked=tests/fuzz/corpus/$name
    mkdir -p "$work" "$findings"
    [ -d "$checked" ] || checked=
    GE_FUZZ_SEEDS_TO=$work "build-fuzz/fuzz_${name}" -runs=0 "$work" >/dev/null 2>&1 || true
    "build-fuzz/fuzz_${name}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=512 \
        -malloc_limit_mb=256 -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" "$@" "$work" $checked
}

if [ "$name" != all ]; then
    build "fuzz_${name}"
    hunt "$name" "$seconds" "$@"
    exit
fi

names=$(harnesses)
build $(for n in $names; do echo "fuzz_$n"; done)
parallel=${GE_FUZZ_PARALLEL:-2}
for n in $names; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
    mkdir -p "build-fuzz/findings/$n"
    (hunt "$n" "$seconds" "$@" >"build-fuzz/findings/$n/hunt.log" 2>&1 || true) &
done
wait
status=0
for n in $names; do
    log=build-fuzz/findings/$n/hunt.log
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
    stop=$(grep -m1 -E '^==[0-9]+==ERROR|^fuzz (amplification|check failed)|^SUMMARY|ALARM|out-of-memory|-- leak' "$log" || true)
    [ -z "$stop" ] || status=1
    printf '%-26s %12s executions %6s s  %s\n' "$n" "${runs:-?}" "${took:-?}" "${stop:-nothing found}"
done
exit $status
