#pragma once
// Every operator new of the benchmark program is counted (BenchAllocations.cpp replaces
// them), so that a row can report what its frame allocates.
#include <cstdint>

// Bytes asked of operator new since the program started.
uint64_t BenchNewBytes();
