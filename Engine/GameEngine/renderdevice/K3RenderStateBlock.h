#pragma once
// The fixed-function state of one draw (depth, culling, alpha test, blending, colour
// mask, stencil, fill mode): 28 fields packed into three words, so blocks are stored,
// compared, hashed and merged as plain words. The layout follows from the width table
// alone (fields in index order, none crossing a word) and is the same in every process.
#include <array>
#include <cstdint>

#include "meta/MetaClass.h"
#include "renderdevice/BlendMode.h"

enum RenderStateField : int32_t {
    eRenderState_SlopeScaleDepthBias = 0,
    eRenderState_ZEnable,
    eRenderState_ZWriteEnable,
    eRenderState_ZFunc,        // compare code: D3DCMPFUNC - 1
    eRenderState_CullMode,     // 0 none, 1 clockwise, 2 counter-clockwise
    eRenderState_CullFlip,     // exchanges cull modes 1 and 2 when applied
    eRenderState_AlphaTestEnable,
    eRenderState_AlphaFunc,    // compare code
    eRenderState_AlphaRef,
    eRenderState_AlphaBlendEnable,
    eRenderState_BlendOp,      // 0 add, 1 subtract, 2 reverse subtract, 3 min, 4 max
    eRenderState_SrcBlend,     // blend-factor code
    eRenderState_DestBlend,
    eRenderState_ColorWriteMask, // bit 0 red ... bit 3 alpha
    eRenderState_SeparateAlphaBlendEnable,
    eRenderState_BlendOpAlpha,
    eRenderState_SrcBlendAlpha,
    eRenderState_DestBlendAlpha,
    eRenderState_StencilEnable,
    eRenderState_StencilFail,  // stencil-op code: D3DSTENCILOP - 1
    eRenderState_StencilZFail,
    eRenderState_StencilPass,
    eRenderState_StencilFunc,  // compare code
    eRenderState_StencilRef,
    eRenderState_StencilMask,
    eRenderState_StencilWriteMask,
    eRenderState_FillMode,     // 0 solid, 1 wireframe, 2 point
    eRenderState_DepthBoundsEnable,
    eRenderState_Count
};

// Codes held in the fields.
enum RenderCompareCode : uint32_t {
    eCompare_Never = 0, eCompare_Less, eCompare_Equal, eCompare_LessEqual,
    eCompare_Greater, eCompare_NotEqual, eCompare_GreaterEqual, eCompare_Always
};
enum RenderBlendFactor : uint32_t {
    eBlend_Zero = 0, eBlend_One, eBlend_SrcColor, eBlend_InvSrcColor, eBlend_SrcAlpha, eBlend_InvSrcAlpha,
    eBlend_DestAlpha, eBlend_InvDestAlpha, eBlend_DestColor, eBlend_InvDestColor, eBlend_BlendFactor
};
enum RenderBlendOp : uint32_t { eBlendOp_Add = 0, eBlendOp_Subtract, eBlendOp_RevSubtract, eBlendOp_Min, eBlendOp_Max };

struct RenderStateFieldLayout {
    uint32_t word;
    uint32_t shift;
    uint32_t mask;
};

class K3RenderStateBlock {
public:
    static constexpr int kWordCount = 3;
    // Bits of each field, in index order; hashed into the effect-state checksum.
    static constexpr std::array<uint32_t, eRenderState_Count> kFieldWidths = {
        1, 1, 1, 3, 2, 1, 1, 3, 8, 1, 3, 4, 4, 4, 1, 3, 4, 4, 1, 3, 3, 3, 3, 8, 8, 8, 2, 1};

    // Every field 0 (use GetDefault for the engine's default state).
    K3RenderStateBlock() = default;

    // The layout and the default block are fixed tables; kept as the start-up step that
    // makes sure both exist before any block is built. Idempotent.
    static void InitializeLayout();
    static const RenderStateFieldLayout& GetLayout(int32_t field);
    // Z compare less-or-equal, cull mode 1, source blend one, colour mask 15, else 0.
    static const K3RenderStateBlock& GetDefault();

    // A value wider than the field keeps only the bits that fit (never touches a
    // neighbour). An index outside 0..27 does nothing.
    void SetField(int32_t field, uint32_t value);
    // 0 for an index outside 0..27.
    uint32_t GetField(int32_t field) const;
    // Per word (base & ~mask) | (override & mask).
    static K3RenderStateBlock Merge(const K3RenderStateBlock& base, const K3RenderStateBlock& over,
                                    const K3RenderStateBlock& mask);
    // The alpha test and blending presets of a blend mode; other fields stay.
    void SetBlendMode(BlendMode mode);
    // 128 when blending reads source alpha (any of the four factors is source alpha or
    // inverse source alpha) or alpha test is on, else 0.
    uint32_t GetAlphaFlag() const;
    // Continues a 32-bit FNV-1 hash over the width table, each width as four bytes,
    // most significant first.
    static void HashLayout(uint32_t& hash);

    friend bool operator==(const K3RenderStateBlock&, const K3RenderStateBlock&) = default;

    std::array<uint32_t, kWordCount> mData{};

    // Stored as its three words (an array of "unsigned long"); made through the
    // description, a block starts as the default state.
    GE_META_CLASS("K3RenderStateBlock", 0);
};
