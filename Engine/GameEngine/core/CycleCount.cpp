#include "core/CycleCount.h"

#include "Platform/PlatformClock.h"

uint64_t GetCycleCount() { return Platform::MonotonicNanoseconds(); }

long double GetSecondsPerCycle() { return 1e-9L; }
