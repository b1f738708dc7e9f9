#pragma once
// The engine's fine clock. A cycle is one nanosecond of the monotonic clock, so
// GetSecondsPerCycle is constant: there is no processor counter to calibrate.
#include <cstdint>

// Cycles since an arbitrary start; only differences mean anything.
uint64_t GetCycleCount();

// Seconds per cycle (1e-9). Multiply a cycle difference by it for seconds.
long double GetSecondsPerCycle();
