#include <gtest/gtest.h>

#include "renderdevice/BlendMode.h"
#include "renderdevice/K3RenderStateBlock.h"
#include "renderdevice/K3SamplerStateBlock.h"

namespace {

TEST(RenderStateBlock, LayoutPlacesFieldsWithoutCrossingWords) {
    K3RenderStateBlock::InitializeLayout();
    const auto& f12 = K3RenderStateBlock::GetLayout(eRenderState_DestBlend);
    EXPECT_EQ(f12.word, 1u);
    EXPECT_EQ(f12.shift, 0u);
    const auto& f22 = K3RenderStateBlock::GetLayout(eRenderState_StencilFunc);
    EXPECT_EQ(f22.word, 2u);
    EXPECT_EQ(f22.shift, 0u);
    uint32_t word2 = 0;
    for (int i = 0; i < eRenderState_Count; ++i) {
        const auto& f = K3RenderStateBlock::GetLayout(i);
        if (f.word == 2) word2 |= f.mask;
    }
    EXPECT_EQ(word2, (1u << 30) - 1);
    // A few positions from the table, and the masks of every field tile their words.
    EXPECT_EQ(K3RenderStateBlock::GetLayout(eRenderState_SrcBlend).shift, 25u);
    EXPECT_EQ(K3RenderStateBlock::GetLayout(eRenderState_StencilPass).shift, 27u);
    EXPECT_EQ(K3RenderStateBlock::GetLayout(eRenderState_FillMode).mask, 3u << 27);
    EXPECT_EQ(K3RenderStateBlock::GetLayout(eRenderState_DepthBoundsEnable).shift, 29u);
}

TEST(RenderStateBlock, DefaultsOfBothBlocks) {
    const K3RenderStateBlock& d = K3RenderStateBlock::GetDefault();
    for (int i = 0; i < eRenderState_Count; ++i) {
        uint32_t want = 0;
        if (i == eRenderState_ZFunc) want = 3;
        if (i == eRenderState_CullMode) want = 1;
        if (i == eRenderState_SrcBlend) want = 1;
        if (i == eRenderState_ColorWriteMask) want = 15;
        EXPECT_EQ(d.GetField(i), want) << "field " << i;
    }
    EXPECT_EQ(K3SamplerStateBlock::GetDefault().mData, 0x111u);
    EXPECT_EQ(K3SamplerStateBlock::GetDefault().GetField(eSamplerState_AddressU), 1u);
    EXPECT_EQ(K3SamplerStateBlock::GetDefault().GetField(eSamplerState_Filtered), 1u);
}

TEST(RenderStateBlock, SetFieldMasksATooWideValueToItsField) {
    K3RenderStateBlock b;
    b.SetField(eRenderState_CullMode, 0xFF); // 2 bits wide, between fields 3 and 5
    EXPECT_EQ(b.GetField(eRenderState_CullMode), 3u);
    EXPECT_EQ(b.GetField(eRenderState_ZFunc), 0u);
    EXPECT_EQ(b.GetField(eRenderState_CullFlip), 0u);
    b.SetField(eRenderState_AlphaRef, 0x1AB);
    EXPECT_EQ(b.GetField(eRenderState_AlphaRef), 0xABu);
    b.SetField(eRenderState_Count, 1);
    b.SetField(-1, 1);
    EXPECT_EQ(b.GetField(eRenderState_Count), 0u);

    K3SamplerStateBlock s;
    s.SetField(eSamplerState_Filtered, 3);
    EXPECT_EQ(s.mData, 1u << 8);
}

TEST(RenderStateBlock, MergeTakesMaskedBitsFromTheOverride) {
    K3RenderStateBlock base = K3RenderStateBlock::GetDefault();
    K3RenderStateBlock over;
    over.mData = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    K3RenderStateBlock zero, ones;
    ones.mData = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    EXPECT_EQ(K3RenderStateBlock::Merge(base, over, zero), base);
    EXPECT_EQ(K3RenderStateBlock::Merge(base, over, ones), over);
    K3RenderStateBlock mask;
    mask.SetField(eRenderState_AlphaRef, 0xFF);
    const K3RenderStateBlock m = K3RenderStateBlock::Merge(base, over, mask);
    EXPECT_EQ(m.GetField(eRenderState_AlphaRef), 0xFFu);
    EXPECT_EQ(m.GetField(eRenderState_ZFunc), 3u);

    K3SamplerStateBlock sb(0x111), so(0x2222), sm(0xF0);
    EXPECT_EQ(K3SamplerStateBlock::Merge(sb, so, sm).mData, 0x121u);
}

struct BlendRow {
    BlendMode mode;
    uint32_t alphaTest, alphaFunc, alphaRef, blend, op, src, dest; // 99: kept
};

TEST(RenderStateBlock, SetBlendModePresets) {
    constexpr uint32_t K = 99;
    const BlendRow rows[] = {
        {eBlendMode_Alpha, 0, K, K, 1, 0, 4, 5},
        {eBlendMode_AlphaAlphaTest, 1, 4, 127, 1, 0, 4, 5},
        {eBlendMode_AlphaTest, 1, 4, 127, 0, K, K, K},
        {eBlendMode_InvAlphaTest, 1, 3, 127, 0, K, K, K},
        {eBlendMode_Add, 0, K, K, 1, 0, 1, 1},
        {eBlendMode_Multiply, 0, K, K, 1, 0, 8, 0},
        {eBlendMode_InvMultiply, 0, K, K, 1, 0, 0, 3},
        {eBlendMode_AlphaAdd, 0, K, K, 1, 0, 4, 1},
        {eBlendMode_AlphaSubtract, 0, K, K, 1, 2, 4, 1},
        {eBlendMode_AlphaInvAlphaTest, 1, 3, 127, 1, 0, 4, 5},
        {eBlendMode_AddAlphaTest, 1, 4, 127, 1, 0, 1, 1},
        {eBlendMode_AddInvAlphaTest, 1, 3, 127, 1, 0, 1, 1},
        {eBlendMode_MultiplyAlphaTest, 1, 4, 127, 1, 0, 8, 0},
        {eBlendMode_MultiplyInvAlphaTest, 1, 3, 127, 1, 0, 8, 0},
        {eBlendMode_Default, 0, K, K, 0, K, K, K},
        {eBlendMode_Normal, 0, K, K, 0, K, K, K},
        {BlendMode(15), 0, K, K, 0, K, K, K},
        {BlendMode(-7), 0, K, K, 0, K, K, K},
    };
    for (const BlendRow& r : rows) {
        // From all ones, so a kept field shows its all-ones value.
        K3RenderStateBlock b;
        b.mData = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        b.SetBlendMode(r.mode);
        auto want = [](uint32_t v, uint32_t kept) { return v == 99 ? kept : v; };
        SCOPED_TRACE(int(r.mode));
        EXPECT_EQ(b.GetField(eRenderState_AlphaTestEnable), r.alphaTest);
        EXPECT_EQ(b.GetField(eRenderState_AlphaFunc), want(r.alphaFunc, 7));
        EXPECT_EQ(b.GetField(eRenderState_AlphaRef), want(r.alphaRef, 255));
        EXPECT_EQ(b.GetField(eRenderState_AlphaBlendEnable), r.blend);
        EXPECT_EQ(b.GetField(eRenderState_BlendOp), want(r.op, 7));
        EXPECT_EQ(b.GetField(eRenderState_SrcBlend), want(r.src, 15));
        EXPECT_EQ(b.GetField(eRenderState_DestBlend), want(r.dest, 15));
        // Nothing else moves.
        EXPECT_EQ(b.GetField(eRenderState_StencilRef), 255u);
        EXPECT_EQ(b.GetField(eRenderState_SrcBlendAlpha), 15u);
    }
}

TEST(RenderStateBlock, AdjustBlendModeForAlpha) {
    struct Row {
        BlendMode in;
        bool a, b;
        BlendMode out;
    } rows[] = {
        {eBlendMode_Default, false, false, eBlendMode_Normal},
        {eBlendMode_Default, true, false, eBlendMode_Alpha},
        {eBlendMode_Normal, false, true, eBlendMode_Alpha},
        {eBlendMode_Normal, false, false, eBlendMode_Normal},
        {eBlendMode_Add, false, true, eBlendMode_AlphaAdd},
        {eBlendMode_Add, false, false, eBlendMode_Add},
        {eBlendMode_Multiply, true, true, eBlendMode_Multiply},
        {BlendMode(-3), true, false, BlendMode(-3)},
        {BlendMode(-3), false, false, BlendMode(-3)},
    };
    for (const Row& r : rows) EXPECT_EQ(AdjustBlendModeForAlpha(r.in, r.a, r.b), r.out) << int(r.in) << r.a << r.b;
}

TEST(RenderStateBlock, AlphaFlag) {
    K3RenderStateBlock b = K3RenderStateBlock::GetDefault();
    EXPECT_EQ(b.GetAlphaFlag(), 0u);
    b.SetBlendMode(eBlendMode_Alpha);
    EXPECT_EQ(b.GetAlphaFlag(), 128u);
    b = K3RenderStateBlock::GetDefault();
    b.SetBlendMode(eBlendMode_AlphaTest);
    EXPECT_EQ(b.GetAlphaFlag(), 128u);
    b = K3RenderStateBlock::GetDefault();
    b.SetBlendMode(eBlendMode_Add);
    EXPECT_EQ(b.GetAlphaFlag(), 0u);
    // Only the separate alpha factor reads source alpha.
    b.SetField(eRenderState_DestBlendAlpha, eBlend_InvSrcAlpha);
    EXPECT_EQ(b.GetAlphaFlag(), 128u);
    // Factors reading alpha do not count while blending is off.
    b.SetField(eRenderState_AlphaBlendEnable, 0);
    EXPECT_EQ(b.GetAlphaFlag(), 0u);
}

TEST(RenderStateBlock, HashLayoutFeedsEachWidthAsFourBytesMostSignificantFirst) {
    uint32_t want = 0x811C9DC5u;
    for (uint32_t w : K3RenderStateBlock::kFieldWidths) {
        const uint8_t bytes[4] = {0, 0, 0, uint8_t(w)};
        for (uint8_t byte : bytes) {
            want *= 16777619u;
            want ^= byte;
        }
    }
    uint32_t h = 0x811C9DC5u;
    K3RenderStateBlock::HashLayout(h);
    EXPECT_EQ(h, want);
    // It continues the given hash.
    uint32_t a = 1, b = 2;
    K3RenderStateBlock::HashLayout(a);
    K3RenderStateBlock::HashLayout(b);
    EXPECT_NE(a, b);
}

} // namespace
