// The after effects' programs against the graph that runs them: each reads a texture for every
// slot its descriptor reads, and has the pass count its output slot allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "render/AfterEffectGraph.h"
#include "renderdevice/EffectPrograms.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/ScreenEffectPrograms.h"

namespace {

// The texture id the screen group binds each slot to.
const std::map<int32_t, int> kScreenProgramSlotTexture = {
    {0, 83},  {1, 84},  {2, 85},  {3, 86},  {4, 87},  {5, 88},  {7, 91},  {8, 93},
    {9, 94},  {10, 95}, {12, 97}, {13, 98}, {16, 101}, {17, 102}, {18, 105},
};

TEST(ScreenEffectProgramShape, EveryEffectReadsItsInputsInThePassesItsOutputAllows) {
    ASSERT_TRUE(CreateAfterEffectGraph());
    int32_t checked = 0;
    for (int32_t i = 0; i < GetAfterEffectDescriptorCount(); ++i) {
        const AfterEffectDescriptor& d = *GetAfterEffectDescriptor(i);
        if (!IsScreenEffectType(d.mEffectType)) continue;
        const EffectTypeInfo* info = GetEffectTypeInfo(d.mEffectType);
        SCOPED_TRACE(info->mpName);
        EXPECT_TRUE(HasOwnEffectPrograms(d.mEffectType));
        const int32_t output = d.mOutputs.at(0);
        const bool readsOwnOutput = std::count(d.mInputs.begin(), d.mInputs.end(), output) > 0;
        for (int32_t quality = 0; quality <= info->mQualityLimit; ++quality)
            for (uint32_t v = info->mVarianceMask;; v = (v - 1) & info->mVarianceMask) {
                K3EffectBinaryDataGlsl entry;
                ASSERT_TRUE(BuildEffectEntry(d.mEffectType, quality, 0, v, entry));
                EXPECT_EQ(entry.mVariance, v);
                const size_t passes = entry.mPasses.size();
                // Slot 0 is ping-ponged by the frame, one pass at a time; a slot read and
                // written by one effect ping-pongs inside it, which needs an even count so
                // that the first pass reads the old content.
                if (output != 0 && readsOwnOutput)
                    EXPECT_TRUE(passes >= 2 && passes % 2 == 0) << passes;
                else
                    EXPECT_EQ(passes, 1u);
                for (const K3EffectBinaryDataGlsl::Pass& pass : entry.mPasses) {
                    const std::set<int> ids(pass.mFragmentParameters.begin(), pass.mFragmentParameters.end());
                    for (int32_t slot : d.mInputs) {
                        if (slot == kAfterEffectNoSlot) continue;
                        EXPECT_TRUE(ids.count(kScreenProgramSlotTexture.at(slot))) << "slot " << slot;
                    }
                    EXPECT_EQ(pass.mStreamFlags, 0x3u); // the clip quad: position and texture coordinate
                    EXPECT_TRUE(pass.mNeededInterface & 0x40u);
                }
                ++checked;
                if (!v) break;
            }
    }
    // 19 effects, the first blur level and the occlusion filter in two variances, three
    // effects at two qualities.
    EXPECT_EQ(checked, 19 + 2 + 3);
    ReleaseAfterEffectGraph();
}

} // namespace
