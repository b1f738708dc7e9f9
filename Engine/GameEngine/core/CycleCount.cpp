#include "core/CycleCount.h"

#include "Platform/MonotonicClock.h"

uint64_t GetCycleCount() { return plat::MonotonicNanoseconds(); }

long double GetSecondsPerCycle() { return 1e-9L; }
