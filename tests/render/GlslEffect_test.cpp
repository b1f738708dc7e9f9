// The device effect on the fake device: banks and dirty flags, group ranges and uploads,
// group caches, texture and sampler caches, draws and unbinding.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "render/support/GlslEffectFixture.h"

namespace {

using namespace glsltest;

const float* GlslVertexRegister(int32_t r) { return GetEffectConstantBanks().mVertex[r]; }
const float* GlslPixelRegister(int32_t r) { return GetEffectConstantBanks().mPixel[r]; }

// Counts a group handler's calls and remembers the blocks of the last one.
struct GlslHandlerSeen {
    int calls = 0;
    const void* block = nullptr;
    const void* previous = nullptr;
};
GlslHandlerSeen gGlslHandlerSeen;

void GlslCountingHandler(K3GlslEffect& effect, const K3EffectParameters&, const void* block, const void* previous) {
    ++gGlslHandlerSeen.calls;
    gGlslHandlerSeen.block = block;
    gGlslHandlerSeen.previous = previous;
    const float v[4] = {1, 2, 3, 4};
    effect.SetVectorParameter(109, v); // sMaterialVertexParams, group 2
}

class GlslEffectTest : public GlslEffectFixture {
protected:
    void SetUp() override {
        GlslEffectFixture::SetUp();
        gGlslHandlerSeen = GlslHandlerSeen{};
    }
    // One pass: world (vertex), fog (both stages), fog colour (pixel), diffuse and
    // reflection maps (pixel), material vertex parameters (vertex); groups 0 and 2.
    std::unique_ptr<K3GlslEffect> MakeBasic(uint32_t needed = 0x5, uint32_t streams = 0x1) {
        auto effect = Make(NewGlslEntry({GlslPass({36, 59, 109}, {59, 121, 64, 67}, needed, streams)}));
        effect->BeginPass(0);
        return effect;
    }
};

TEST_F(GlslEffectTest, SettersWriteTheBanksOfTheStagesThatUseTheId) {
    auto effect = MakeBasic();
    const float fog[4] = {5, 6, 7, 8};
    ASSERT_TRUE(effect->SetVectorParameter(59, fog));
    EXPECT_EQ(std::memcmp(GlslVertexRegister(EffectFixedRegister(59)), fog, 16), 0);
    EXPECT_EQ(std::memcmp(GlslPixelRegister(EffectFixedRegister(59)), fog, 16), 0);
    EXPECT_TRUE(GetEffectConstantBanks().mbVertexDirty);
    EXPECT_TRUE(GetEffectConstantBanks().mbPixelDirty);

    // Only the pixel stage reads the fog colour.
    ResetEffectDeviceStateForTest();
    effect->BeginPass(0);
    ASSERT_TRUE(effect->SetFloatParameter(121, 0.5f));
    EXPECT_FALSE(GetEffectConstantBanks().mbVertexDirty);
    EXPECT_TRUE(GetEffectConstantBanks().mbPixelDirty);
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_EQ(std::memcmp(GlslPixelRegister(EffectFixedRegister(121)), half, 16), 0);

    // An id the pass does not use, or no id at all: false, nothing written or flagged.
    ResetEffectDeviceStateForTest();
    effect->BeginPass(0);
    const EffectConstantBanks before = GetEffectConstantBanks();
    Matrix4 m;
    EXPECT_FALSE(effect->SetVectorParameter(0, fog));
    EXPECT_FALSE(effect->SetMatrixParameter(37, m));
    EXPECT_FALSE(effect->SetVectorParameter(-1, fog));
    EXPECT_FALSE(effect->SetVectorParameter(400, fog));
    EXPECT_EQ(std::memcmp(&before, &GetEffectConstantBanks(), sizeof before), 0);

    // A matrix fills four registers in memory order; an array count of 0 still flags.
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = float(i);
    ASSERT_TRUE(effect->SetMatrixParameter(36, m));
    EXPECT_EQ(std::memcmp(GlslVertexRegister(EffectFixedRegister(36)), &m.m[0][0], 64), 0);
    ResetEffectDeviceStateForTest();
    effect->BeginPass(0);
    EXPECT_TRUE(effect->SetMatrixArrayParameter(36, 0, &m));
    EXPECT_TRUE(GetEffectConstantBanks().mbVertexDirty);
}

TEST_F(GlslEffectTest, GroupRangesRunFromTheLowestRegisterToTheEndOfTheHighest) {
    K3GlslEffect::Pass pass;
    pass.mVertexRegisters[59] = 3;  // vector
    pass.mVertexRegisters[36] = 10; // matrix: 10..13
    pass.mVertexRegisters[64] = 0;  // a texture's sampler stage is no register
    pass.mVertexRegisters[108] = 20;
    pass.mPixelRegisters[121] = 7;
    ASSERT_TRUE(K3GlslEffect::ComputeGroupRanges(pass, ePlatform_PC));
    EXPECT_EQ(pass.mVertexRanges[0].mStart, 3);
    EXPECT_EQ(pass.mVertexRanges[0].mCount, 11);
    EXPECT_EQ(pass.mVertexRanges[1].mStart, 20);
    EXPECT_EQ(pass.mVertexRanges[1].mCount, 1);
    EXPECT_EQ(pass.mVertexRanges[3].mCount, 0); // the texture group holds only the sampler
    EXPECT_EQ(pass.mPixelRanges[0].mStart, 7);
    EXPECT_EQ(pass.mPixelRanges[0].mCount, 1);

    const struct {
        int32_t id, reg;
        bool fits;
    } rows[] = {{36, 508, true}, {36, 509, false}, {158, 320, true}, {158, 321, false},
                {64, 15, true},  {64, 16, false},  {59, 511, true}};
    for (const auto& row : rows) {
        K3GlslEffect::Pass p;
        p.mPixelRegisters[size_t(row.id)] = row.reg;
        EXPECT_EQ(K3GlslEffect::ComputeGroupRanges(p, ePlatform_PC), row.fits) << row.id << " at " << row.reg;
    }
}

TEST_F(GlslEffectTest, UploadsOnlyTheSelectedRangeOfADirtyBank) {
    auto effect = MakeBasic();
    const float fog[4] = {1, 2, 3, 4};
    ASSERT_TRUE(effect->SetVectorParameter(59, fog));
    ClearCalls();
    // Group 1 is empty in both stages: nothing goes, and the flags stay.
    effect->BeginParameterGroup(eEffectParameterGroup_Object);
    effect->UploadParameterGroup();
    EXPECT_TRUE(Calls("Set").empty());
    EXPECT_TRUE(GetEffectConstantBanks().mbVertexDirty);
    EXPECT_TRUE(GetEffectConstantBanks().mbPixelDirty);

    effect->BeginParameterGroup(eEffectParameterGroup_Camera);
    effect->UploadParameterGroup();
    const K3GlslEffect::Pass& p = *effect->GetPass(0);
    const auto& v = p.mVertexRanges[0];
    const auto& q = p.mPixelRanges[0];
    EXPECT_EQ(v.mStart, EffectFixedRegister(36));
    EXPECT_EQ(v.mCount, EffectFixedRegister(59) - EffectFixedRegister(36) + 1);
    EXPECT_EQ(q.mStart, EffectFixedRegister(59));
    EXPECT_EQ(q.mCount, EffectFixedRegister(121) - EffectFixedRegister(59) + 1);
    EXPECT_EQ(Calls("Set"), (std::vector<std::string>{
                                 "SetVertexShaderConstantF " + std::to_string(v.mStart) + " " + std::to_string(v.mCount),
                                 "SetPixelShaderConstantF " + std::to_string(q.mStart) + " " + std::to_string(q.mCount)}));
    EXPECT_EQ(std::memcmp(&State().pixelConstants[size_t(EffectFixedRegister(59)) * 4], fog, 16), 0);
    EXPECT_FALSE(GetEffectConstantBanks().mbVertexDirty);
    EXPECT_FALSE(GetEffectConstantBanks().mbPixelDirty);
}

TEST_F(GlslEffectTest, GroupsApplyOnlyWhenTheirKeyChanges) {
    SetEffectParameterGroupHandler(eEffectParameterGroup_Material, &GlslCountingHandler);
    SetEffectParameterGroupHandler(eEffectParameterGroup_Camera, nullptr);
    auto effect = MakeBasic();
    int a = 0, b = 0;
    K3EffectDraw draw;
    draw.mpParameterBlocks[2] = &a;
    draw.mParameterKeys[2] = 7;
    draw.mpParameterBlocks[0] = &a;
    draw.mParameterKeys[0] = 7;
    const K3EffectParameters& used = effect->GetPass(0)->mUsedParameters;

    EXPECT_FALSE(effect->ApplyParameterGroups(draw, used, 0));
    EXPECT_EQ(gGlslHandlerSeen.calls, 0);

    ClearCalls();
    EXPECT_TRUE(effect->ApplyParameterGroups(draw, used, 0x5));
    EXPECT_EQ(gGlslHandlerSeen.calls, 1);
    EXPECT_EQ(gGlslHandlerSeen.previous, nullptr);
    // The handler's value went up with its group's vertex range; the unset camera handler
    // uploaded nothing.
    EXPECT_EQ(Calls("SetVertexShaderConstantF"),
              std::vector<std::string>{"SetVertexShaderConstantF " + std::to_string(EffectFixedRegister(109)) + " 1"});

    // Same key, another block: not applied again.
    draw.mpParameterBlocks[2] = &b;
    EXPECT_FALSE(effect->ApplyParameterGroups(draw, used, 0x5));
    EXPECT_EQ(gGlslHandlerSeen.calls, 1);

    draw.mParameterKeys[2] = 8;
    EXPECT_TRUE(effect->ApplyParameterGroups(draw, used, 0x5));
    EXPECT_EQ(gGlslHandlerSeen.calls, 2);
    EXPECT_EQ(gGlslHandlerSeen.block, &b);
    EXPECT_EQ(gGlslHandlerSeen.previous, &a);

    // After the loop's clear the next draw has no previous block.
    ClearEffectParameterGroupCaches();
    EXPECT_TRUE(effect->ApplyParameterGroups(draw, used, 0x4));
    EXPECT_EQ(gGlslHandlerSeen.previous, nullptr);
}

TEST_F(GlslEffectTest, DrawMergesStateBindsStreamsOnceAndDrawsEveryBatch) {
    K3VertexBuffer_D3D vb;
    MakeVertexBuffer(vb, 20, {{0, 0, 3, K3VertexComponent::eVTypeFloat}, {1, 12, 2, K3VertexComponent::eVTypeFloat}});
    K3IndexBuffer_D3D ib;
    ASSERT_TRUE(ib.Create(12, K3IndexBuffer::eFormatIndex16, 0));
    K3VertexArray array;
    array.SetVertexBuffer(&vb);
    array.SetIndexBuffer(&ib);

    auto effect = Make(NewGlslEntry({GlslPass({36}, {}, 0, 0x3)}));
    K3GlslEffect::Pass& pass = const_cast<K3GlslEffect::Pass&>(*effect->GetPass(0));
    pass.mStateBlock.SetField(eRenderState_CullMode, 2);
    pass.mStateBlock.SetField(eRenderState_AlphaBlendEnable, 1);
    pass.mStateMask = K3RenderStateBlock();
    pass.mStateMask.SetField(eRenderState_CullMode, 3);
    effect->BeginPass(0);

    const K3EffectBatch batches[] = {{6, 2, 4}, {0, 1, 5}};
    K3EffectDraw draw;
    draw.mStateBlock.SetField(eRenderState_ZWriteEnable, 0);
    draw.mStateBlock.SetField(eRenderState_CullMode, 1);
    draw.mpBatches = batches;
    draw.mBatchCount = 2;
    draw.mpVertexArray = &array;
    draw.mMinIndex = 3;
    draw.mMaxIndex = 9;

    // Masked fields from the pass, the others from the draw: with that block already
    // applied, the draw sets no render state.
    K3RenderStateBlock merged = draw.mStateBlock;
    merged.SetField(eRenderState_CullMode, 2);
    ASSERT_NE(merged, draw.mStateBlock);
    RenderDevice::ApplyRenderStateBlock(merged);
    ClearCalls();
    effect->Draw(draw);
    EXPECT_TRUE(Calls("SetRenderState").empty());

    const std::string vbTag = d3d::FakeObjectTag(vb.GetDeviceBuffer());
    const std::string ibTag = d3d::FakeObjectTag(ib.GetDeviceBuffer());
    const auto bindings = CallsOf({"SetVertexDeclaration", "SetStreamSource", "SetIndices"});
    ASSERT_EQ(bindings.size(), 3u);
    EXPECT_NE(bindings[0], "SetVertexDeclaration null");
    EXPECT_EQ(bindings[1], "SetStreamSource 0 " + vbTag + " 0 20");
    EXPECT_EQ(bindings[2], "SetIndices " + ibTag);
    EXPECT_EQ(Calls("Draw"), (std::vector<std::string>{"DrawIndexedPrimitive 4 0 3 7 6 2",
                                                        "DrawIndexedPrimitive 5 0 3 7 0 1"}));

    ClearCalls();
    effect->Draw(draw);
    EXPECT_TRUE(CallsOf({"SetVertexDeclaration", "SetStreamSource", "SetIndices"}).empty());
    EXPECT_EQ(Calls("Draw").size(), 2u);

    // Without an index buffer the batches draw unindexed.
    K3VertexArray plain;
    plain.SetVertexBuffer(&vb);
    draw.mpVertexArray = &plain;
    ClearCalls();
    effect->Draw(draw);
    EXPECT_EQ(Calls("SetIndices"), std::vector<std::string>{"SetIndices null"});
    EXPECT_EQ(Calls("Draw"), (std::vector<std::string>{"DrawPrimitive 4 6 2", "DrawPrimitive 5 0 1"}));

    // Unbinding releases the streams bound since the last unbind.
    ClearCalls();
    effect->UnbindAll();
    EXPECT_EQ(State().calls, (std::vector<std::string>{"SetVertexShader null", "SetPixelShader null", "SetIndices null",
                                                       "SetVertexDeclaration null", "SetStreamSource 0 null 0 0"}));
    ClearCalls();
    effect->Draw(draw);
    EXPECT_EQ(Calls("SetStreamSource").size(), 1u);
}

TEST_F(GlslEffectTest, TexturesAndSamplerStatesAreSetOnlyOnChange) {
    K3Texture first, second, third;
    MakeFilled(first, eSurface_ARGB8, 4, 4, 1);
    MakeFilled(second, eSurface_ARGB8, 4, 4, 1);
    MakeFilled(third, eSurface_ARGB8, 4, 4, 1);
    third.mSamplerState.SetField(eSamplerState_AddressU, 0);
    auto effect = MakeBasic();
    const std::string stage = "SetSamplerState " + std::to_string(0) + " ";
    auto every = [&](uint32_t minFilter) {
        return std::vector<std::string>{
            "SetTexture 0 #",
            stage + std::to_string(d3d::kSampAddressU) + " " + std::to_string(RenderDevice::GetAddressMode(1)),
            stage + std::to_string(d3d::kSampAddressV) + " " + std::to_string(RenderDevice::GetAddressMode(1)),
            stage + std::to_string(d3d::kSampBorderColor) + " 0",
            stage + std::to_string(d3d::kSampMinFilter) + " " + std::to_string(minFilter),
            stage + std::to_string(d3d::kSampMipFilter) + " " + std::to_string(d3d::kFilterLinear),
            stage + std::to_string(d3d::kSampMagFilter) + " " + std::to_string(d3d::kFilterLinear)};
    };
    auto seen = [&] {
        std::vector<std::string> out = CallsOf({"SetTexture", "SetSamplerState"});
        for (std::string& line : out)
            if (line.rfind("SetTexture 0 #", 0) == 0) line = "SetTexture 0 #";
        return out;
    };
    ASSERT_TRUE(RenderDevice::HasCap(eRenderCap_Anisotropic));

    ClearCalls();
    ASSERT_TRUE(effect->SetTextureParameter(64, &first));
    EXPECT_EQ(Calls("SetTexture"),
              std::vector<std::string>{"SetTexture 0 " + d3d::FakeObjectTag(first.GetDeviceTexture())});
    EXPECT_EQ(seen(), every(d3d::kFilterAnisotropic));
    EXPECT_EQ(effect->GetBoundSamplerMask(), 0x1u);

    ClearCalls();
    effect->SetTextureParameter(64, &first);
    EXPECT_TRUE(State().calls.empty());

    ClearCalls();
    effect->SetTextureParameter(64, &second);
    EXPECT_EQ(seen(), std::vector<std::string>{"SetTexture 0 #"});

    // Only the field that changed.
    ClearCalls();
    effect->SetTextureParameter(64, &third);
    EXPECT_EQ(seen(), (std::vector<std::string>{"SetTexture 0 #", stage + std::to_string(d3d::kSampAddressU) + " " +
                                                                      std::to_string(RenderDevice::GetAddressMode(0))}));

    // After unbinding every state is set again; a texture id without the anisotropic flag
    // filters linearly.
    effect->UnbindAll();
    EXPECT_EQ(effect->GetBoundSamplerMask(), 0u);
    const struct {
        int32_t id;
        uint32_t minFilter;
    } rows[] = {{64, d3d::kFilterAnisotropic}, {67, d3d::kFilterLinear}};
    for (const auto& row : rows) {
        auto other = Make(NewGlslEntry({GlslPass({}, {uint8_t(row.id)})}));
        other->BeginPass(0);
        ClearCalls();
        ASSERT_TRUE(other->SetTextureParameter(row.id, &second));
        EXPECT_EQ(seen(), every(row.minFilter)) << row.id;
        other->UnbindAll();
    }
    EXPECT_FALSE(effect->SetTextureParameter(65, &first)); // not used by the pass
}

TEST_F(GlslEffectTest, ForcedSamplerBitsMergeIntoTheTexturesWord) {
    auto* entry = NewGlslEntry({GlslPass({}, {64})});
    // Force point sampling and a clamped U on the diffuse map.
    K3SamplerStateBlock value, mask;
    mask.SetField(eSamplerState_Filtered, 1);
    mask.SetField(eSamplerState_AddressU, 3);
    entry->mSamplerState = {{64, value, mask}};
    auto effect = Make(entry);
    effect->BeginPass(0);
    K3Texture t;
    MakeFilled(t, eSurface_ARGB8, 4, 4, 1);
    ClearCalls();
    effect->SetTextureParameter(64, &t);
    const std::string stage = "SetSamplerState 0 ";
    EXPECT_EQ(Calls(stage + std::to_string(d3d::kSampAddressU)),
              std::vector<std::string>{stage + std::to_string(d3d::kSampAddressU) + " " +
                                       std::to_string(RenderDevice::GetAddressMode(0))});
    EXPECT_EQ(Calls(stage + std::to_string(d3d::kSampMinFilter)),
              std::vector<std::string>{stage + std::to_string(d3d::kSampMinFilter) + " " +
                                       std::to_string(d3d::kFilterPoint)});
}

TEST_F(GlslEffectTest, ATextureNotYetOnTheDeviceIsBoundOnceItArrives) {
    auto effect = MakeBasic();
    K3Texture t;
    ClearCalls();
    effect->SetTextureParameter(64, &t);
    EXPECT_EQ(State().calls, std::vector<std::string>{"SetTexture 0 null"});
    EXPECT_EQ(effect->GetBoundSamplerMask(), 0u);
    EXPECT_EQ(GetEffectStageTexture(0), nullptr);

    MakeFilled(t, eSurface_ARGB8, 4, 4, 1);
    ClearCalls();
    effect->SetTextureParameter(64, &t);
    EXPECT_EQ(Calls("SetTexture"), std::vector<std::string>{"SetTexture 0 " + d3d::FakeObjectTag(t.GetDeviceTexture())});
    EXPECT_EQ(effect->GetBoundSamplerMask(), 0x1u);
    EXPECT_EQ(GetEffectStageTexture(0), &t);
}

TEST_F(GlslEffectTest, AnObjectAtTheAddressOfADestroyedOneIsBoundAnew) {
    auto effect = MakeBasic();
    alignas(K3Texture) unsigned char textureRoom[sizeof(K3Texture)];
    auto* t = new (textureRoom) K3Texture;
    MakeFilled(*t, eSurface_ARGB8, 4, 4, 1);
    effect->SetTextureParameter(64, t);
    t->~K3Texture();
    t = new (textureRoom) K3Texture;
    MakeFilled(*t, eSurface_ARGB8, 4, 4, 1);
    ClearCalls();
    effect->SetTextureParameter(64, t);
    EXPECT_EQ(Calls("SetTexture"), std::vector<std::string>{"SetTexture 0 " + d3d::FakeObjectTag(t->GetDeviceTexture())});
    t->~K3Texture();

    K3VertexBuffer_D3D vb;
    MakeVertexBuffer(vb, 12, {{0, 0, 3, K3VertexComponent::eVTypeFloat}});
    alignas(K3VertexArray) unsigned char arrayRoom[sizeof(K3VertexArray)];
    auto* array = new (arrayRoom) K3VertexArray;
    array->SetVertexBuffer(&vb);
    const K3EffectBatch batch{0, 1, 4};
    K3EffectDraw draw;
    draw.mpBatches = &batch;
    draw.mBatchCount = 1;
    draw.mpVertexArray = array;
    effect->Draw(draw);
    array->~K3VertexArray();
    array = new (arrayRoom) K3VertexArray;
    array->SetVertexBuffer(&vb);
    ClearCalls();
    effect->Draw(draw);
    EXPECT_EQ(Calls("SetStreamSource").size(), 1u);
    // A change of the array's buffers binds again too.
    array->SetVertexBuffer(&vb);
    ClearCalls();
    effect->Draw(draw);
    EXPECT_EQ(Calls("SetStreamSource").size(), 1u);
    array->~K3VertexArray();
}

} // namespace
