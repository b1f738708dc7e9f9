// What the shadow projection families' entries read and impose at every variance they reach:
// the scene depth and the map (compared in the sampler with "_PCF"), the kernel unless
// "_SHARP", the groups whose handlers fill them, a blend toward the shadow colour that leaves
// depth, stencil and culling to the pass, and the map's sampler clamped.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "renderdevice/EffectPrograms.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinaryDataGlsl.h"
#include "renderdevice/K3RenderStateBlock.h"
#include "renderdevice/K3SamplerStateBlock.h"
#include "renderdevice/ShadowEffectPrograms.h"

namespace {

TEST(ShadowEffectProgramEntries, EveryVarianceReadsWhatTheProjectionNeeds) {
    int32_t checked = 0;
    for (int32_t type : {41, 42, 43}) {
        const EffectTypeInfo* info = GetEffectTypeInfo(type);
        ASSERT_TRUE(info);
        SCOPED_TRACE(info->mpName);
        EXPECT_TRUE(IsShadowProjectionEffectType(type));
        EXPECT_TRUE(HasOwnEffectPrograms(type));
        for (int32_t quality = 0; quality <= info->mQualityLimit; ++quality)
            for (uint32_t v : {0x0u, 0x400u, 0x1000u, 0x1400u}) {
                SCOPED_TRACE(v);
                K3EffectBinaryDataGlsl entry;
                // Bits the families do not know are dropped by resolution.
                ASSERT_TRUE(BuildEffectEntry(type, quality, 0, v | 0x2040, entry));
                EXPECT_EQ(entry.mVariance, v);
                ASSERT_EQ(entry.mPasses.size(), 1u);
                const K3EffectBinaryDataGlsl::Pass& pass = entry.mPasses[0];
                const bool pcf = v & 0x400, sharp = v & 0x1000;
                const std::set<int> ids(pass.mFragmentParameters.begin(), pass.mFragmentParameters.end());
                for (int id : {29, 31, 32, 33, 34, 35, 41, 84, 92}) EXPECT_TRUE(ids.count(id)) << id;
                EXPECT_EQ(ids.count(159), sharp ? 0u : 1u);
                EXPECT_TRUE(pass.mVertexParameters.empty());
                EXPECT_EQ(pass.mStreamFlags, 0x1u); // the cells' clip-space positions
                EXPECT_EQ(pass.mNeededInterface, 0x61u); // camera, shadow, screen
                const std::string& f = pass.mFragmentProgram;
                EXPECT_EQ(f.find("sampler2DShadow s1") != std::string::npos, pcf);
                // A cascade leaves what its map does not cover to the other cascades.
                EXPECT_EQ(f.find("greaterThan(t.xy, vec2(1.0))") != std::string::npos, type != 41);

                const K3RenderStateBlock& s = pass.mStateBlock;
                const K3RenderStateBlock& m = pass.mStateMask;
                EXPECT_EQ(s.GetField(eRenderState_AlphaBlendEnable), 1u);
                EXPECT_EQ(s.GetField(eRenderState_SrcBlend), uint32_t(eBlend_SrcAlpha));
                EXPECT_EQ(s.GetField(eRenderState_DestBlend), uint32_t(eBlend_InvSrcAlpha));
                EXPECT_EQ(s.GetField(eRenderState_BlendOp), uint32_t(eBlendOp_Add));
                EXPECT_EQ(s.GetField(eRenderState_ColorWriteMask), 0x7u);
                EXPECT_EQ(s.GetField(eRenderState_ZWriteEnable), 0u);
                for (int32_t field : {eRenderState_ZEnable, eRenderState_ZFunc, eRenderState_CullMode,
                                      eRenderState_StencilEnable, eRenderState_StencilFunc, eRenderState_StencilMask,
                                      eRenderState_StencilRef, eRenderState_StencilPass, eRenderState_DepthBoundsEnable})
                    EXPECT_EQ(m.GetField(field), 0u) << "the pass's field " << field;

                ASSERT_EQ(entry.mSamplerState.size(), 1u);
                const K3EffectBinaryDataGlsl::SamplerState& sampler = entry.mSamplerState[0];
                EXPECT_EQ(sampler.mParameter, 92);
                EXPECT_EQ(sampler.mStateBlock.GetField(eSamplerState_AddressU), 0u);
                EXPECT_EQ(sampler.mStateBlock.GetField(eSamplerState_AddressV), 0u);
                EXPECT_EQ(sampler.mStateBlock.GetField(eSamplerState_Filtered), sharp ? 0u : 1u);
                EXPECT_EQ(sampler.mStateMask.GetField(eSamplerState_AddressU), 0xFu);
                EXPECT_EQ(sampler.mStateMask.GetField(eSamplerState_BorderColor), 0u);
                ++checked;
            }
    }
    EXPECT_EQ(checked, 3 * 2 * 4);
}

TEST(ShadowEffectProgramEntries, OtherTypesAreNotProjectionFamilies) {
    for (int32_t type : {-1, 0, 8, 9, 39, 40, 44, 45}) {
        EXPECT_FALSE(IsShadowProjectionEffectType(type)) << type;
        K3EffectBinaryDataGlsl entry;
        EXPECT_FALSE(BuildShadowProjectionPasses(type, 0, entry)) << type;
        EXPECT_TRUE(entry.mPasses.empty());
    }
}

} // namespace
