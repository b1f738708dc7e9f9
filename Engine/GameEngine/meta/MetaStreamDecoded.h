#pragma once
#include <cstdint>

// The section bytes all meta streams of the process have opened for reading so far (nested
// streams' included): what the loads' decode budgets counted. Measures that hold a reader to
// its budget take the difference across a read.
uint64_t MetaStreamDecodedBytes();
