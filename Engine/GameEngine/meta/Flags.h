#pragma once
// A 32-bit word of flag bits, reflected as "Flags" (member "mFlags", stored as 4 bytes).
#include <cstdint>

#include "meta/MetaClass.h"

struct Flags {
    uint32_t mFlags = 0;

    bool Test(uint32_t mask) const { return (mFlags & mask) != 0; }
    void Set(uint32_t mask) { mFlags |= mask; }
    void Clear(uint32_t mask) { mFlags &= ~mask; }

    GE_META_CLASS("Flags", MetaFlag_ValueType | MetaFlag_NoBlock);
};
