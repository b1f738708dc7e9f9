// The device effect's driver of the render-instance lists: installed while the effect system
// runs, and drawing sorted instances through the effect's passes on the fake device.
#include <gtest/gtest.h>

#include "renderdevice/DeviceEffectDriver.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstanceLists.h"
#include "render/support/GlslEffectFixture.h"

namespace {

using namespace glsltest;

int gDriverHandlerCalls = 0;
const void* gDriverHandlerBlock = nullptr;

void DriverCountingHandler(K3GlslEffect&, const K3EffectParameters&, const void* block, const void*) {
    ++gDriverHandlerCalls;
    gDriverHandlerBlock = block;
}

class DeviceEffectDriverTest : public GlslEffectFixture {
protected:
    void SetUp() override {
        GlslEffectFixture::SetUp();
        ReleaseRenderFrameHeap();
        gDriverHandlerCalls = 0;
        gDriverHandlerBlock = nullptr;
        SetEffectParameterGroupHandler(eEffectParameterGroup_Camera, nullptr);
        SetEffectParameterGroupHandler(eEffectParameterGroup_Material, &DriverCountingHandler);
    }
    void TearDown() override {
        ReleaseRenderFrameHeap();
        ResetEffectDeviceStateForTest();
        GlslEffectFixture::TearDown();
    }
    RenderInstance* Instance(K3Effect* effect, uint64_t key, K3VertexArray* array,
                             const RenderParamBlockHeader* material) {
        RenderInstance* r = NewRenderInstance();
        r->mpEffect = effect;
        r->mSortKey = key;
        r->mpVertexArray = array;
        r->mpParamBlocks[eEffectParameterGroup_Material] = material;
        r->GatherParamBlocks();
        return r;
    }
};

TEST_F(DeviceEffectDriverTest, TheEffectSystemInstallsItWhileItRuns) {
    ASSERT_TRUE(IsEffectSystemInitialized());
    EXPECT_EQ(&GetRenderEffectDriver(), &GetDeviceEffectDriver());
    ShutdownEffectSystem();
    EXPECT_NE(&GetRenderEffectDriver(), &GetDeviceEffectDriver());
    ASSERT_TRUE(InitEffectSystem());
    EXPECT_EQ(&GetRenderEffectDriver(), &GetDeviceEffectDriver());
}

TEST_F(DeviceEffectDriverTest, ListsDrawEveryPassOfARunWithTheInstancesRangesAndBlocks) {
    K3VertexBuffer_D3D vb;
    MakeVertexBuffer(vb, 12, {{0, 0, 3, K3VertexComponent::eVTypeFloat}});
    K3VertexArray array;
    array.SetVertexBuffer(&vb);

    // Two passes reading the material group; a second effect of one pass.
    auto twoPasses = Make(NewGlslEntry({GlslPass({109}, {}, 0x4), GlslPass({109}, {}, 0x4)}));
    auto onePass = Make(NewGlslEntry({GlslPass({109}, {}, 0x4)}));
    ASSERT_EQ(twoPasses->GetPassCount(), 2);

    RenderParamBlockHeader shared{5, 0}, other{6, 0};
    RenderInstanceLists lists;
    RenderInstance* first = Instance(twoPasses.get(), 1, &array, &shared);
    ASSERT_TRUE(first->AddDrawRange(4, 0, 1));
    ASSERT_TRUE(first->AddDrawRange(5, 3, 2)); // newest: drawn first
    RenderInstance* second = Instance(twoPasses.get(), 2, &array, &shared);
    ASSERT_TRUE(second->AddDrawRange(4, 9, 1));
    RenderInstance* third = Instance(onePass.get(), 3, &array, &other);
    ASSERT_TRUE(third->AddDrawRange(4, 12, 1));
    lists.Push(2, third);
    lists.Push(2, second);
    lists.Push(2, first);
    lists.SortPasses(1u << 2);
    ClearCalls();
    lists.DrawPasses(1u << 2);

    EXPECT_EQ(Calls("Draw"), (std::vector<std::string>{
                                 // pass 0 of the run, then pass 1, then the other effect
                                 "DrawPrimitive 5 3 2", "DrawPrimitive 4 0 1", "DrawPrimitive 4 9 1",
                                 "DrawPrimitive 5 3 2", "DrawPrimitive 4 0 1", "DrawPrimitive 4 9 1",
                                 "DrawPrimitive 4 12 1"}));
    // Equal keys apply once per pass: the applied blocks are forgotten after every pass.
    EXPECT_EQ(gDriverHandlerCalls, 3);
    EXPECT_EQ(gDriverHandlerBlock, &other);
    // Every run ends unbound.
    EXPECT_EQ(Calls("SetVertexShader null").size(), 2u);
    EXPECT_EQ(twoPasses->GetCurrentPass(), nullptr);
}

} // namespace
