#pragma once
// The engine's fine clock: nanoseconds of a clock that never jumps (CLOCK_MONOTONIC).
#include <cstdint>

namespace plat {

// Nanoseconds since an arbitrary start; only differences mean anything.
uint64_t MonotonicNanoseconds();
// The same clock read cheaply, to the kernel's tick (a few milliseconds): for limits of
// seconds checked on every call.
uint64_t MonotonicCoarseNanoseconds();

}  // namespace plat
