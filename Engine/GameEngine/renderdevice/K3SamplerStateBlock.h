#pragma once
// A texture's sampling state (addressing, filtering, border colour) in one word; every
// texture carries one and binding the texture applies it. Fixed layout.
#include <cstdint>

#include "meta/MetaClass.h"

enum SamplerStateField : int32_t {
    eSamplerState_AddressU = 0,  // 0 clamp, 1 wrap, 2 border
    eSamplerState_AddressV,
    eSamplerState_Filtered,      // 1 linear (or anisotropic), 0 point
    eSamplerState_BorderColor,   // 0 transparent black, 1 opaque white
    eSamplerState_RenderTarget,  // set on colour render targets; not read when binding
    eSamplerState_Count
};

struct SamplerStateFieldLayout {
    uint32_t shift;
    uint32_t mask;
};

class K3SamplerStateBlock {
public:
    static constexpr uint32_t kDefaultWord = 0x111; // wrap, wrap, filtered

    // Every field 0 (use GetDefault for the default sampling).
    K3SamplerStateBlock() = default;
    explicit K3SamplerStateBlock(uint32_t word) : mData(word) {}

    // The layout is a fixed table; kept as the start-up step. Idempotent.
    static void InitializeLayout() {}
    static const SamplerStateFieldLayout& GetLayout(int32_t field);
    static K3SamplerStateBlock GetDefault() { return K3SamplerStateBlock(kDefaultWord); }

    // As for render-state blocks: a too-wide value keeps the bits that fit; an index out
    // of range sets nothing and reads 0.
    void SetField(int32_t field, uint32_t value);
    uint32_t GetField(int32_t field) const;
    static K3SamplerStateBlock Merge(const K3SamplerStateBlock& base, const K3SamplerStateBlock& over,
                                     const K3SamplerStateBlock& mask);

    friend bool operator==(const K3SamplerStateBlock&, const K3SamplerStateBlock&) = default;

    uint32_t mData = 0;

    // Stored as its one word, in a block.
    GE_META_CLASS("K3SamplerStateBlock", 0);
};
