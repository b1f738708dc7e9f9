#pragma once
// The version record of a type: what a meta stream stores to tell whether the stored
// layout of the type still matches this build. Only the name Symbol and the CRC are
// stored; the size and mark serve the running program.
#include <cstdint>

#include "core/Symbol.h"

struct SerializedVersionInfo {
    Symbol mTypeSymbol;
    uint32_t mSize = 0;
    uint8_t mbFilled = 0;    // set to 1 once operation 21 filled the record
    uint32_t mVersionCrc = 0; // running CRC-32 operation 21 folds into
};
