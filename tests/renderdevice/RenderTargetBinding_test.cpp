// Target binding on the fake device: target sets, the depth-only colour surfaces, clears,
// the viewport cache, the target stack, the back buffer and the device's wrappers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "renderdevice/K3RenderTarget.h"
#include "renderdevice/support/FakeDeviceRig.h"

namespace {

namespace d3d = plat::d3d9;

class RenderTargetBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.Start());
        a = K3RenderTargetPool::Acquire(64, 32, 1);
        b = K3RenderTargetPool::Acquire(128, 64, 1);
        depth = K3RenderTargetPool::Acquire(64, 32, 6);
        ASSERT_TRUE(a && b && depth);
        Calls().clear();
    }
    void TearDown() override { rig.Stop(); }
    std::vector<std::string>& Calls() { return rig.State().calls; }
    std::vector<std::string> Viewports() { return rig.State().CallsStartingWith("SetViewport"); }
    std::vector<std::string> Clears() { return rig.State().CallsStartingWith("Clear"); }
    static RenderTargetSet Set(K3RenderTarget* colour, K3RenderTarget* depthTarget) {
        RenderTargetSet s;
        s.SetColorTarget(colour, 0);
        s.SetDepthTarget(depthTarget);
        return s;
    }
    // A target around a depth-stencil surface of the format, made by the test.
    K3RenderTarget* DepthOfFormat(uint32_t format) {
        std::unique_ptr<d3d::Surface> surface;
        EXPECT_EQ(RenderDevice::GetDevice()->CreateDepthStencilSurface(64, 32, format, surface), d3d::kOk);
        auto target = std::make_unique<K3RenderTarget>();
        target->InitWrapper(eRenderTarget_DepthStencil);
        target->mTexture.WrapSurface(surface.get());
        surfaces.push_back(std::move(surface));
        targets.push_back(std::move(target));
        return targets.back().get();
    }

    test::FakeDeviceRig rig;
    K3RenderTarget *a = nullptr, *b = nullptr, *depth = nullptr;
    std::vector<std::unique_ptr<d3d::Surface>> surfaces;
    std::vector<std::unique_ptr<K3RenderTarget>> targets;
};

TEST_F(RenderTargetBindingTest, SetsTakeTheLargestSizeAndAnEmptySetBindsNothing) {
    RenderTargetSet set;
    set.SetColorTarget(a, 0);
    set.SetColorTarget(b, 1);
    set.SetColorTarget(a, 4); // no such index
    EXPECT_EQ(set.mWidth, 128);
    EXPECT_EQ(set.mHeight, 64);
    EXPECT_EQ(RenderTargetSet(a).mWidth, 64);

    RenderTargetSet flat = Set(a, depth);
    flat.mHeight = 0;
    RenderTargetSet narrow = Set(a, depth);
    narrow.mWidth = 0;
    const RenderViewport before = RenderDevice::GetCurrentViewport();
    for (const RenderTargetSet& s : {RenderTargetSet(), flat, narrow}) {
        RenderDevice::SetRenderTargets(s, ClearParams::All(1, 0, 0, 1));
        RenderDevice::PushRenderTargets(s, ClearParams::All(1, 0, 0, 1));
    }
    std::vector<std::string> deviceCalls;
    for (const std::string& c : Calls())
        if (c.rfind("Set", 0) == 0 || c.rfind("Clear", 0) == 0 || c.rfind("Create", 0) == 0) deviceCalls.push_back(c);
    EXPECT_TRUE(deviceCalls.empty());
    EXPECT_EQ(RenderDevice::GetCurrentViewport(), before);
}

TEST_F(RenderTargetBindingTest, NoColourAtIndexZeroBindsOneDummySurfacePerSize) {
    RenderDevice::SetRenderTargets(Set(nullptr, depth), ClearParams::None());
    RenderDevice::SetRenderTargets(Set(nullptr, depth), ClearParams::None());
    const std::string nullFormat = "0x4C4C554E";
    EXPECT_EQ(rig.State().CallsStartingWith("CreateRenderTarget"),
              std::vector<std::string>{"CreateRenderTarget 64 32 " + nullFormat + " 0 0 0"});
    EXPECT_EQ(rig.State().CallsStartingWith("SetRenderTarget 0"),
              (std::vector<std::string>(2, "SetRenderTarget 0 64x32 " + nullFormat)));
    EXPECT_EQ(rig.State().renderTargets[0], RenderDevice::GetDepthOnlyColorSurface(64, 32));
    EXPECT_EQ(RenderDevice::GetCurrentColorTarget(0), nullptr);

    RenderTargetSet wide;
    wide.SetDepthTarget(depth);
    wide.mWidth = 200;
    RenderDevice::SetRenderTargets(wide, ClearParams::None());
    EXPECT_EQ(RenderDevice::GetDepthOnlyColorSurfaceCount(), 2);
    EXPECT_EQ(rig.State().surfacesAlive, 2);

    // A refused surface binds nothing at 0 and is not pooled.
    rig.State().results["CreateRenderTarget"].push_back(d3d::kOutOfVideoMemory);
    EXPECT_EQ(RenderDevice::GetDepthOnlyColorSurface(10, 10), nullptr);
    EXPECT_EQ(RenderDevice::GetDepthOnlyColorSurfaceCount(), 2);

    RenderDevice::ReleaseDepthOnlyColorSurfaces();
    EXPECT_EQ(RenderDevice::GetDepthOnlyColorSurfaceCount(), 0);
    EXPECT_EQ(rig.State().surfacesAlive, 0);
    EXPECT_EQ(rig.State().renderTargets[0], nullptr); // an ended surface is unbound
}

struct BindingStencilRow {
    uint32_t format;
    uint32_t flags; // for a clear of colour, depth and stencil
};

TEST_F(RenderTargetBindingTest, StencilIsClearedOnlyOnStencilFormats) {
    const BindingStencilRow rows[] = {
        {d3d::kFmtD16, 3}, {d3d::kFmtD24X8, 3}, {d3d::kFmtD24S8, 7}, {d3d::kFmtD24FS8, 7}, {d3d::kFmtINTZ, 7},
    };
    for (const BindingStencilRow& row : rows) {
        SCOPED_TRACE(row.format);
        K3RenderTarget* d = DepthOfFormat(row.format);
        Calls().clear();
        RenderDevice::SetRenderTargets(Set(a, d), ClearParams::All(0, 0, 0, 0, 0.5f, 3));
        RenderDevice::Clear(ClearParams::All(0, 0, 0, 0, 0.5f, 3));
        const std::string line = "Clear " + std::to_string(row.flags) + " 0x00000000 0.5 3";
        EXPECT_EQ(Clears(), (std::vector<std::string>{line, line}));
    }
    // Without a depth target only colour is cleared; depth alone without colour is 2.
    Calls().clear();
    RenderDevice::SetRenderTargets(Set(a, nullptr), ClearParams::All(0, 0, 0, 0));
    RenderDevice::Clear(ClearParams::All(0, 0, 0, 0));
    ClearParams depthOnly = ClearParams::All(0, 0, 0, 0);
    depthOnly.mbClearColor = false;
    RenderDevice::SetRenderTargets(Set(a, depth), depthOnly);
    RenderDevice::SetRenderTargets(Set(a, depth), ClearParams::None());
    RenderDevice::Clear(ClearParams::None());
    EXPECT_EQ(Clears(), (std::vector<std::string>{"Clear 1 0x00000000 1 0", "Clear 1 0x00000000 1 0",
                                                  "Clear 6 0x00000000 1 0"}));
}

struct BindingPackRow {
    float r, g, b, a;
    uint32_t argb;
};

TEST_F(RenderTargetBindingTest, ClearColourIsEachChannelTimes255TruncatedLow8Bits) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const BindingPackRow rows[] = {
        {1, 1, 1, 1, 0xFFFFFFFF},
        {0.5f, 0.5f, 0.5f, 0.5f, 0x7F7F7F7F}, // truncated, not rounded
        {0.999f, 0.2f, 0.0f, 1.0f, 0xFFFE3300},
        {2.0f, -1.0f, 0.0f, 1.5f, 0x7EFE0100}, // 510, -255 and 382 keep their low 8 bits
        {nan, 1e30f, 0.0f, 1.0f, 0xFF000000},  // what no integer holds counts as 0
    };
    for (const BindingPackRow& row : rows) {
        EXPECT_EQ(RenderDevice::PackClearColor(row.r, row.g, row.b, row.a), row.argb);
        Calls().clear();
        ClearParams c;
        c.mRed = row.r;
        c.mGreen = row.g;
        c.mBlue = row.b;
        c.mAlpha = row.a;
        c.mbClearColor = true;
        RenderDevice::Clear(c);
        char line[64];
        std::snprintf(line, sizeof line, "Clear 1 0x%08X 1 0", row.argb);
        EXPECT_EQ(Clears(), std::vector<std::string>{line});
    }
}

TEST_F(RenderTargetBindingTest, ViewportCacheIsTheWholeSetAfterAnyBind) {
    RenderDevice::SetColorTargets(RenderTargetSet(b), ClearParams::None());
    RenderDevice::SetRenderTargets(Set(a, depth), ClearParams::None());
    RenderViewport whole;
    whole.Set(64, 32, 0, 0, 0.0f, 1.0f);
    EXPECT_EQ(RenderDevice::GetCurrentViewport(), whole);
    RenderDevice::SetViewport(whole);
    EXPECT_TRUE(Viewports().empty());
    RenderViewport part;
    part.Set(32, 16, 8, 4, 0.0f, 1.0f);
    RenderDevice::SetViewport(part);
    RenderDevice::SetViewport(part);
    d3d::Viewport same{8, 4, 32, 16, 0.0f, 1.0f};
    RenderDevice::SetViewport(same);
    EXPECT_EQ(Viewports(), std::vector<std::string>{"SetViewport 8 4 32 16"});
    // Any of the six values differing reaches the device.
    part.mMaxZ = 0.5f;
    RenderDevice::SetViewport(part);
    EXPECT_EQ(Viewports().size(), 2u);
    // A depth-only rebind resets the cache too.
    RenderDevice::BindRenderTargets(Set(nullptr, depth), ClearParams::None(), false, true, false);
    EXPECT_EQ(RenderDevice::GetCurrentViewport(), whole);
}

TEST_F(RenderTargetBindingTest, PushAndPopRestoreTargetsAndViewportWithoutClearing) {
    RenderDevice::PopRenderTargets(); // empty: nothing
    EXPECT_TRUE(Calls().empty());

    RenderDevice::SetRenderTargets(Set(a, depth), ClearParams::None());
    RenderViewport part;
    part.Set(20, 10, 4, 2, 0.0f, 1.0f);
    RenderDevice::SetViewport(part);
    RenderDevice::PushRenderTargets(Set(b, nullptr), ClearParams::All(0, 0, 1, 1));
    EXPECT_EQ(RenderDevice::GetTargetStackDepth(), 1);
    EXPECT_EQ(rig.State().renderTargets[0], b->GetSurface());
    EXPECT_EQ(rig.State().depthStencil, nullptr);
    EXPECT_EQ(Clears(), std::vector<std::string>{"Clear 1 0xFF0000FF 1 0"});

    Calls().clear();
    RenderDevice::PopRenderTargets();
    EXPECT_EQ(RenderDevice::GetTargetStackDepth(), 0);
    EXPECT_EQ(rig.State().renderTargets[0], a->GetSurface());
    EXPECT_EQ(rig.State().depthStencil, depth->GetSurface());
    EXPECT_EQ(RenderDevice::GetCurrentColorTarget(0), a);
    EXPECT_EQ(RenderDevice::GetCurrentDepthTarget(), depth);
    EXPECT_EQ(RenderDevice::GetCurrentViewport(), part);
    EXPECT_EQ(Viewports(), std::vector<std::string>{"SetViewport 4 2 20 10"});
    EXPECT_TRUE(Clears().empty());
}

TEST_F(RenderTargetBindingTest, ATargetDeletedWhileSavedIsForgotten) {
    RenderDevice::SetRenderTargets(Set(a, depth), ClearParams::None());
    RenderDevice::PushRenderTargets(Set(b, nullptr), ClearParams::None());
    K3RenderTargetPool::ReleaseAll(); // a, b and depth go
    EXPECT_EQ(RenderDevice::GetCurrentColorTarget(0), nullptr);
    Calls().clear();
    RenderDevice::PopRenderTargets(); // the saved set has only its size left
    EXPECT_EQ(rig.State().CallsStartingWith("SetRenderTarget 0"),
              std::vector<std::string>{"SetRenderTarget 0 64x32 0x4C4C554E"});
    EXPECT_EQ(rig.State().CallsStartingWith("SetDepthStencilSurface"),
              std::vector<std::string>{"SetDepthStencilSurface null"});
}

const CameraHost kBindingHost = [] {
    CameraHost h;
    h.hasWindow = [] { return true; };
    h.getRenderSize = [](int32_t& w, int32_t& hh) {
        w = 640;
        hh = 360;
    };
    h.getRenderOffset = [](int32_t& x, int32_t& y) {
        x = 80;
        y = 45;
    };
    return h;
}();

TEST_F(RenderTargetBindingTest, BackBufferTargetUsesTheRenderAreaAndMarksItselfBound) {
    SetCameraHost(&kBindingHost);
    RenderDevice::SetRenderTargets(Set(a, depth), ClearParams::None());
    EXPECT_FALSE(RenderDevice::IsBackBufferBound());
    Calls().clear();
    RenderDevice::SetBackBufferTarget(ClearParams::All(0, 0, 0, 1));
    EXPECT_TRUE(RenderDevice::IsBackBufferBound());
    EXPECT_EQ(rig.State().renderTargets[0], RenderDevice::GetBackBuffer());
    EXPECT_EQ(rig.State().depthStencil, RenderDevice::GetDepthSurface());
    EXPECT_EQ(Calls().back(), "SetViewport 80 45 640 360");
    EXPECT_EQ(Clears(), std::vector<std::string>{"Clear 7 0xFF000000 1 0"});
    int32_t w = 0, h = 0, x = 0, y = 0;
    RenderDevice::GetRenderSize(w, h);
    RenderDevice::GetRenderOffset(x, y);
    EXPECT_EQ((std::vector<int32_t>{w, h, x, y}), (std::vector<int32_t>{640, 360, 80, 45}));

    RenderDevice::SetColorTargets(RenderTargetSet(a), ClearParams::None());
    EXPECT_TRUE(RenderDevice::IsBackBufferBound()); // only SetRenderTargets unmarks it
    RenderDevice::SetRenderTargets(Set(a, depth), ClearParams::None());
    EXPECT_FALSE(RenderDevice::IsBackBufferBound());

    // Without a window area the whole back buffer is the render area.
    SetCameraHost(nullptr);
    Calls().clear();
    RenderDevice::SetBackBufferTarget(ClearParams::None());
    EXPECT_TRUE(Viewports().empty()); // the bind already made it the whole back buffer
    EXPECT_EQ(RenderDevice::GetCurrentViewport().mWidth, 800);
}

TEST_F(RenderTargetBindingTest, EndSceneForgetsTheTargets) {
    ASSERT_TRUE(RenderDevice::BeginScene());
    RenderDevice::SetRenderTargets(Set(a, depth), ClearParams::None());
    EXPECT_EQ(RenderDevice::GetCurrentTarget(), a->GetSurface());
    RenderDevice::EndScene();
    EXPECT_EQ(RenderDevice::GetCurrentColorTarget(0), nullptr);
    EXPECT_EQ(RenderDevice::GetCurrentDepthTarget(), nullptr);
    EXPECT_EQ(RenderDevice::GetCurrentWidth(), 0);
    EXPECT_EQ(RenderDevice::GetCurrentTarget(), nullptr);
}

TEST_F(RenderTargetBindingTest, WrappersAreMadeAtCreationAndResetAndDeletedAtShutdown) {
    auto check = [] {
        const K3RenderTarget* back = RenderDevice::GetBackBufferTarget();
        const K3RenderTarget* dep = RenderDevice::GetDepthTarget();
        ASSERT_TRUE(back && dep);
        EXPECT_EQ(back->mKind, 0);
        EXPECT_EQ(dep->mKind, 6);
        EXPECT_EQ(back->GetSurface(), RenderDevice::GetBackBuffer());
        EXPECT_EQ(dep->GetSurface(), RenderDevice::GetDepthSurface());
        for (const K3RenderTarget* t : {back, dep}) {
            EXPECT_EQ(t->mTexture.mSurfaceLayout, 2);
            EXPECT_EQ(t->mTexture.mResourceUsage, eResourceUsage_RenderTarget);
            EXPECT_EQ(t->mTexture.GetResourceSize(), 0);
            EXPECT_EQ(t->mTexture.mSamplerState.GetField(eSamplerState_AddressU), 0u);
            EXPECT_EQ(t->mTexture.mSamplerState.GetField(eSamplerState_Filtered), 1u);
            EXPECT_EQ(t->mTexture.mSamplerState.GetField(eSamplerState_RenderTarget), 1u);
        }
        EXPECT_EQ(back->GetWidth(), 800);
        EXPECT_EQ(RenderDevice::GetCurrentColorTarget(0), back);
        EXPECT_EQ(RenderDevice::GetCurrentDepthTarget(), dep);
        EXPECT_TRUE(RenderDevice::IsBackBufferBound());
    };
    check();
    RenderDevice::SetRenderTargets(Set(a, depth), ClearParams::None());
    RenderDevice::PushRenderTargets(Set(b, nullptr), ClearParams::None());
    RenderDevice::RequestReset();
    Calls().clear();
    ASSERT_EQ(RenderDevice::ResetIfNeeded(), 1);
    check();
    EXPECT_EQ(RenderDevice::GetTargetStackDepth(), 0);
    EXPECT_EQ(K3RenderTargetPool::GetCount(), 0); // a reset empties the pool
    const std::vector<std::string> bind = {"SetDepthStencilSurface 800x450 0x4B", "SetRenderTarget 0 800x450 0x16",
                                           "SetRenderTarget 1 null", "SetRenderTarget 2 null",
                                           "SetRenderTarget 3 null", "Clear 7 0x00000000 1 0"};
    ASSERT_GE(Calls().size(), bind.size());
    EXPECT_EQ(std::vector<std::string>(Calls().end() - long(bind.size()), Calls().end()), bind);

    ASSERT_TRUE(RenderDevice::Shutdown());
    EXPECT_EQ(RenderDevice::GetBackBufferTarget(), nullptr);
    EXPECT_EQ(RenderDevice::GetDepthTarget(), nullptr);
    EXPECT_EQ(RenderDevice::GetCurrentColorTarget(0), nullptr);
}

} // namespace

namespace {

// A process that ends with the device's wrappers still bound (no shutdown) frees them
// among the statics at exit; nothing they reach may be gone by then.
TEST(RenderTargetsAtExit, AProcessEndingWithTargetsBoundExitsClean) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto* rig = new test::FakeDeviceRig; // kept: the backend outlives the exit
            if (!rig->Start()) std::_Exit(3);
            RenderDevice::SetBackBufferTarget(ClearParams::None());
            if (!RenderDevice::IsBackBufferBound()) std::_Exit(4);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
