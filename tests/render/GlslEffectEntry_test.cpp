// The project's effect variant: its stored form, the fixed register layout, the effects it
// makes and the entries it refuses.
#include <gtest/gtest.h>

#include <set>

#include "render/support/GlslEffectFixture.h"
#include "support/HeapGauge.h"

namespace {

using namespace glsltest;

class GlslEffectEntryTest : public GlslEffectFixture {
protected:
    // Two passes, sampler states (one of them for a constant id), a second variance.
    static K3EffectBinaryDataGlsl* RichEntry(uint32_t variance) {
        K3EffectBinaryDataGlsl::Pass first = GlslPass({36, 66, 59, 64}, {59, 121, 70, 65, 64}, 0x9, 0x83);
        first.mStateBlock.SetField(eRenderState_CullMode, 2);
        first.mStateMask.mData = {0x10, 0, 0x4};
        K3EffectBinaryDataGlsl::Pass second = GlslPass({158, 108}, {}, 0x2, 0x19);
        second.mFragmentProgram = "";
        K3EffectBinaryDataGlsl* e = NewGlslEntry({first, second}, variance);
        e->mSamplerState = {{64, K3SamplerStateBlock(0x2), K3SamplerStateBlock(0xF)},
                            {20, K3SamplerStateBlock(0x1), K3SamplerStateBlock(0x1)},
                            {107, K3SamplerStateBlock(0x1), K3SamplerStateBlock(0x1)}};
        return e;
    }
    // The binary's main section with entry and nothing else.
    std::vector<uint8_t> OneEntryMain(const ByteBuilder& entry) {
        ByteBuilder main = BinaryHeader(GetEffectStateCrc(), 1, 16, 0, 0, 1);
        main.Block(ByteBuilder().Sym("K3EffectBinaryDataGlsl").Bytes(entry.Get()));
        return main.Get();
    }
};

TEST_F(GlslEffectEntryTest, FixedLayoutKeepsEveryGroupContiguousWithinTheBanks) {
    std::set<int32_t> taken;
    int32_t next = 0;
    for (int32_t g = 0; g < kEffectParameterGroupCount; ++g) {
        for (int32_t id = 0; id < kEffectParameterCount; ++id) {
            if (!GetEffectParameterGroup(g).Contains(id)) continue;
            const int32_t r = EffectFixedRegister(id);
            if (GetEffectParameterType(id) == eEffectParameterType_Texture) {
                EXPECT_EQ(r, -1) << id;
                continue;
            }
            // Each group continues where the previous id ended: no gap, no overlap.
            EXPECT_EQ(r, next) << "id " << id;
            next = r + GetEffectParameterRegisterCount(id, ePlatform_PC);
        }
    }
    EXPECT_LE(next, kEffectConstantRegisters);
    EXPECT_EQ(EffectFixedRegister(36), 0);
    EXPECT_EQ(EffectFixedRegister(37), 4);
    EXPECT_EQ(EffectFixedRegister(108), 51);
    EXPECT_EQ(EffectFixedRegister(109), 244);
    EXPECT_EQ(EffectFixedRegister(130), 321);
    EXPECT_EQ(next, 350);
    EXPECT_EQ(EffectFixedRegister(-1), -1);
    EXPECT_EQ(EffectFixedRegister(162), -1);
}

TEST_F(GlslEffectEntryTest, TheEffectMapDescribesItsElements) {
    Map<uint32_t, K3Effect*> map;
    MetaClassDescription* element = map.GetElementDescription();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetNameSymbol(), Symbol("K3Effect*"));
}

TEST_F(GlslEffectEntryTest, WriteReadWriteIsByteIdentical) {
    K3EffectBinary binary(16, 0x5, 1);
    binary.AddData(RichEntry(0x40));
    binary.AddData(NewGlslEntry({GlslPass({36}, {121})}, 0x2000, ePlatform_iPhone));
    std::vector<uint8_t> first;
    ASSERT_EQ(WriteBinary(binary, first), eMetaOp_Succeed);

    K3EffectBinary back;
    ASSERT_EQ(ReadBinary(back, SplitStream(first).main), eMetaOp_Succeed);
    ASSERT_EQ(back.GetDataList().GetCount(), 2);
    auto* entry = dynamic_cast<K3EffectBinaryDataGlsl*>(back.GetDataList().GetHead());
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->mPasses.size(), 2u);
    EXPECT_EQ(entry->mVariance, 0x40u);
    EXPECT_EQ(entry->mPasses[0].mVertexProgram, String(kGlslVertexText));
    EXPECT_EQ(entry->mPasses[0].mFragmentParameters, (std::vector<uint8_t>{59, 121, 70, 65, 64}));
    EXPECT_EQ(entry->mPasses[0].mStateMask.mData, (std::array<uint32_t, 3>{0x10, 0, 0x4}));
    EXPECT_EQ(entry->mPasses[1].mFragmentProgram, String(""));
    ASSERT_EQ(entry->mSamplerState.size(), 3u);
    EXPECT_EQ(entry->mSamplerState[0].mStateMask.mData, 0xFu);

    std::vector<uint8_t> second;
    ASSERT_EQ(WriteBinary(back, second), eMetaOp_Succeed);
    EXPECT_EQ(second, first);
}

TEST_F(GlslEffectEntryTest, CreateEffectCopiesThePassesWithFixedRegistersAndStagesInIdOrder) {
    auto effect = Make(RichEntry(0x40));
    ASSERT_EQ(effect->GetPassCount(), 2);
    EXPECT_EQ(effect->GetEffectType(), 16);
    EXPECT_EQ(effect->GetVariance(), 0x40u);
    EXPECT_EQ(effect->GetFeatures(), 0x5u);

    const K3GlslEffect::Pass& p = *effect->GetPass(0);
    K3RenderStateBlock block = K3RenderStateBlock::GetDefault();
    block.SetField(eRenderState_CullMode, 2);
    EXPECT_EQ(p.mStateBlock, block);
    EXPECT_EQ(p.mStateMask.mData, (std::array<uint32_t, 3>{0x10, 0, 0x4}));
    EXPECT_EQ(p.mStreamMask, 0x83u);
    EXPECT_EQ(p.mNeededGroups, 0x9u);
    K3EffectParameters used;
    for (int32_t id : {36, 66, 59, 64, 121, 70, 65}) used.Set(id);
    EXPECT_EQ(p.mUsedParameters, used);
    EXPECT_EQ(p.mVertexRegisters[36], EffectFixedRegister(36));
    EXPECT_EQ(p.mVertexRegisters[59], EffectFixedRegister(59));
    EXPECT_EQ(p.mPixelRegisters[121], EffectFixedRegister(121));
    EXPECT_EQ(p.mPixelRegisters[36], -1);
    // Textures take stages in id order in each stage, whatever order the entry lists them in.
    EXPECT_EQ(p.mVertexRegisters[64], 0);
    EXPECT_EQ(p.mVertexRegisters[66], 1);
    EXPECT_EQ(p.mPixelRegisters[64], 0);
    EXPECT_EQ(p.mPixelRegisters[65], 1);
    EXPECT_EQ(p.mPixelRegisters[70], 2);
    EXPECT_NE(p.mpVertexShader, nullptr);
    EXPECT_NE(p.mpPixelShader, nullptr);

    const K3GlslEffect::Pass& q = *effect->GetPass(1);
    EXPECT_EQ(q.mVertexRanges[eEffectParameterGroup_Object].mStart, EffectFixedRegister(108));
    EXPECT_EQ(q.mVertexRanges[eEffectParameterGroup_Object].mCount, 1 + 192);
    EXPECT_EQ(q.mpPixelShader, nullptr); // no fragment text
    EXPECT_EQ(Count("CreateVertexShader"), 2);
    EXPECT_EQ(Count("CreatePixelShader"), 1);

    // Overrides: cleared, then only the texture ids of the entry.
    EXPECT_EQ(effect->GetSamplerOverrideValue(64).mData, 0x2u);
    EXPECT_EQ(effect->GetSamplerOverrideMask(64).mData, 0xFu);
    EXPECT_EQ(effect->GetSamplerOverrideMask(65).mData, 0u);
    EXPECT_EQ(effect->GetSamplerOverrideValue(106).mData, 0u);
    EXPECT_TRUE(RenderLines().empty());
}

TEST_F(GlslEffectEntryTest, AnEntryOfAnotherPlatformMakesNoEffect) {
    K3EffectBinary mac(16, 0, 0), pc(16, 0, 0);
    mac.AddData(NewGlslEntry({GlslPass({36}, {})}, 0, ePlatform_Mac));
    pc.AddData(NewGlslEntry({GlslPass({36}, {})}, 0, ePlatform_PC));
    EXPECT_EQ(mac.GetEffect(0), nullptr);
    EXPECT_NE(pc.GetEffect(0), nullptr);

    // Read back, only the entry of this platform makes an effect.
    mac.AddData(NewGlslEntry({GlslPass({36}, {})}, 0, ePlatform_PC));
    std::vector<uint8_t> bytes;
    ASSERT_EQ(WriteBinary(mac, bytes), eMetaOp_Succeed);
    K3EffectBinary back;
    ClearCalls();
    ASSERT_EQ(ReadBinary(back, SplitStream(bytes).main), eMetaOp_Succeed);
    EXPECT_EQ(back.GetDataList().GetCount(), 2);
    EXPECT_EQ(back.GetEffectList().GetCount(), 1);
    EXPECT_EQ(Count("CreateVertexShader"), 1);
}

TEST_F(GlslEffectEntryTest, WithoutADeviceTheEffectIsMadeOnceThereIsOne) {
    K3EffectBinary binary(16, 0, 0);
    binary.AddData(NewGlslEntry({GlslPass({36}, {121})}, 0));
    RenderDevice::Shutdown();
    EXPECT_EQ(binary.GetEffect(0), nullptr);
    EXPECT_TRUE(RenderLines().empty());
    ASSERT_TRUE(RenderDevice::Create(&mWindowTag));
    K3Effect* effect = binary.GetEffect(0);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetPassCount(), 1);
}

TEST_F(GlslEffectEntryTest, AnUnusablePassLeavesAnEffectWithoutPassesAndOneRenderLine) {
    const struct {
        const char* what;
        std::vector<uint8_t> vertexIds, fragmentIds;
        const char* refusedCall; // a device creation call answering "invalid call"
        int32_t skinningCount;   // the run-time array count of id 158
        const char* fragmentText = nullptr; // the second pass's fragment text, when given
    } rows[] = {
        {"refused vertex stage", {36}, {121}, "CreateVertexShader", 192},
        {"refused fragment stage", {36}, {121}, "CreatePixelShader", 192},
        {"id past the table", {36, 162}, {}, nullptr, 192},
        {"id far past the table", {}, {255}, nullptr, 192},
        {"seventeen textures in a stage", {}, {64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80},
         nullptr, 192},
        {"a range past the banks", {158}, {}, nullptr, 500},
        {"an unknown program library", {36}, {121}, nullptr, 192, "#define MP0 0\n#include \"mesh_elsewhere\"\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        mLines.clear();
        ClearCalls();
        if (row.refusedCall) State().results[row.refusedCall].push_back(d3d::kInvalidCall);
        SetEffectParameterArrayCount(158, row.skinningCount);
        K3EffectBinaryDataGlsl::Pass second = GlslPass(row.vertexIds, row.fragmentIds);
        if (row.fragmentText) second.mFragmentProgram = row.fragmentText;
        auto effect = Make(NewGlslEntry({GlslPass({36}, {}), second}));
        SetEffectParameterArrayCount(158, 192);
        EXPECT_EQ(effect->GetPassCount(), 0);
        EXPECT_EQ(State().shadersAlive, 0); // the first pass's shaders went too
        ASSERT_EQ(RenderLines().size(), 1u);
        EXPECT_NE(RenderLines()[0].text.find(mBinary.GetReportName().c_str()), std::string::npos);
        effect->BeginPass(0);
        EXPECT_EQ(Count("SetVertexShader"), 0);
    }
    // Seventeen is one too many: sixteen textures are fine.
    auto sixteen = Make(NewGlslEntry({GlslPass({}, {64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79})}));
    EXPECT_EQ(sixteen->GetPassCount(), 1);
}

TEST_F(GlslEffectEntryTest, CountsPastTheStoredBytesFailTheBinaryWithOneLine) {
    auto pass = [](uint32_t textLength, uint32_t idCount) {
        ByteBuilder p;
        p.U32(textLength).Chars("void").Str("").U32(1);
        for (int i = 0; i < 6; ++i) p.U32(0);
        p.U32(0).U32(idCount).U8(36).U32(0);
        return p;
    };
    auto entry = [](uint32_t passes, const ByteBuilder& p, uint32_t samplers) {
        ByteBuilder e;
        e.U32(ePlatform_PC).U32(0).U32(passes).Bytes(p.Get()).U32(samplers);
        return e;
    };
    const struct {
        const char* what;
        ByteBuilder bytes;
        bool reads;
    } rows[] = {
        {"well formed", entry(1, pass(4, 1), 0), true},
        {"pass count", entry(0x10000000, pass(4, 1), 0), false},
        {"text length", entry(1, pass(0x7FFFFFF0, 1), 0), false},
        {"id count", entry(1, pass(4, 0x40000000), 0), false},
        {"sampler-state count", entry(1, pass(4, 1), 0x20000000), false},
        {"cut short", ByteBuilder().U32(ePlatform_PC).U32(0), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        mLines.clear();
        K3EffectBinary binary;
        const std::vector<uint8_t> main = OneEntryMain(row.bytes);
        test::HeapPeak peak;
        EXPECT_EQ(ReadBinary(binary, main), row.reads ? eMetaOp_Succeed : eMetaOp_Fail);
        // Nothing is reserved for what the bytes cannot hold.
        EXPECT_LE(peak.Growth(), 1 << 20);
        EXPECT_EQ(binary.GetDataList().GetCount(), row.reads ? 1 : 0);
        ASSERT_EQ(RenderLines().size(), row.reads ? 0u : 1u);
        if (!row.reads) {
            EXPECT_NE(RenderLines()[0].text.find(binary.GetReportName().c_str()), std::string::npos);
        }
    }
}

} // namespace
