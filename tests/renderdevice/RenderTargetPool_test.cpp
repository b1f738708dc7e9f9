// Render targets and the temporary pool on the fake device: reuse, ageing, the kinds
// table, depth-stencil surfaces for depth formats without a texture format, and refused
// creations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderdevice/K3RenderTarget.h"
#include "renderdevice/K3RenderResource.h"
#include "resource/ObjCacheMgr.h"
#include "renderdevice/support/FakeDeviceRig.h"

namespace {

namespace d3d = plat::d3d9;

class RenderTargetPoolTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig.Start()); }
    void TearDown() override { rig.Stop(); }
    void Restart(const d3d::FakeProfile& profile) {
        rig.Stop();
        ASSERT_TRUE(rig.Start(profile));
    }
    static std::vector<K3RenderTarget*> Pool() {
        std::vector<K3RenderTarget*> out;
        for (K3RenderTarget* t = K3RenderTargetPool::GetOldest(); t; t = K3RenderTargetPool::GetNext(t)) out.push_back(t);
        return out;
    }
    test::FakeDeviceRig rig;
};

TEST_F(RenderTargetPoolTest, TargetsOfOneSizeAndKindAreDistinctInAFrameAndReusedAfterRelease) {
    K3RenderTarget* a = K3RenderTargetPool::Acquire(64, 32, 1);
    K3RenderTarget* b = K3RenderTargetPool::Acquire(64, 32, 1);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    K3RenderTarget* other = K3RenderTargetPool::Acquire(64, 32, 2); // another kind is another target
    EXPECT_TRUE(other && other != a && other != b);
    EXPECT_TRUE(K3RenderTargetPool::Release(a));
    EXPECT_TRUE(K3RenderTargetPool::Release(b));
    EXPECT_TRUE(K3RenderTargetPool::Release(other));
    EXPECT_TRUE(K3RenderTargetPool::EndFrame());

    ++test::FakeDeviceRig::sFrame;
    rig.State().calls.clear();
    K3RenderTarget* c = K3RenderTargetPool::Acquire(64, 32, 1);
    K3RenderTarget* d = K3RenderTargetPool::Acquire(64, 32, 1);
    EXPECT_EQ(c, a); // oldest first
    EXPECT_EQ(d, b);
    EXPECT_TRUE(rig.State().CallsStartingWith("CreateTexture").empty());
    EXPECT_EQ(c->mLastUse, test::FakeDeviceRig::sFrame);
    EXPECT_EQ(K3RenderTargetPool::GetCount(), 3);
}

TEST_F(RenderTargetPoolTest, FreeTargetsAgeOutAfterTenFramesOrAtAnyLaterAgeAll) {
    const int32_t f = test::FakeDeviceRig::sFrame;
    K3RenderTarget* t = K3RenderTargetPool::Acquire(16, 16, 1);
    ASSERT_TRUE(t);
    ASSERT_TRUE(K3RenderTargetPool::Release(t));
    test::FakeDeviceRig::sFrame = f + 9;
    EXPECT_TRUE(K3RenderTargetPool::EndFrame());
    EXPECT_EQ(K3RenderTargetPool::GetCount(), 1);
    test::FakeDeviceRig::sFrame = f + 10;
    EXPECT_TRUE(K3RenderTargetPool::EndFrame());
    EXPECT_EQ(K3RenderTargetPool::GetCount(), 0);
    EXPECT_EQ(rig.TexturesMadeSinceStart(), 0);

    // AgeAll, also as the object cache's spare-buffer release: not in the frame it was
    // taken, in any later one.
    t = K3RenderTargetPool::Acquire(16, 16, 1);
    ASSERT_TRUE(K3RenderTargetPool::Release(t));
    K3RenderTargetPool::AgeAll();
    EXPECT_EQ(K3RenderTargetPool::GetCount(), 1);
    ++test::FakeDeviceRig::sFrame;
    K3RenderResource::DeviceMemory().ReleaseSpareBuffers(0);
    EXPECT_EQ(K3RenderTargetPool::GetCount(), 0);
}

TEST_F(RenderTargetPoolTest, TakenTargetsNeverAgeAndReleaseOnlyWhatIsTaken) {
    K3RenderTarget* t = K3RenderTargetPool::Acquire(16, 16, 1);
    ASSERT_TRUE(t);
    test::FakeDeviceRig::sFrame += 50;
    EXPECT_FALSE(K3RenderTargetPool::EndFrame()); // one is taken
    K3RenderTargetPool::AgeAll();
    EXPECT_EQ(Pool(), std::vector<K3RenderTarget*>{t});
    EXPECT_TRUE(K3RenderTargetPool::Release(t));
    EXPECT_FALSE(K3RenderTargetPool::Release(t));
    EXPECT_FALSE(K3RenderTargetPool::Release(nullptr));
    EXPECT_TRUE(K3RenderTargetPool::EndFrame());
    // ReleaseAll deletes taken targets too.
    ASSERT_TRUE(K3RenderTargetPool::Acquire(8, 8, 1));
    K3RenderTargetPool::ReleaseAll();
    EXPECT_EQ(K3RenderTargetPool::GetCount(), 0);
    EXPECT_EQ(rig.TexturesMadeSinceStart(), 0);
}

struct RenderTargetKindRow {
    int32_t kind;
    int32_t format;
    uint32_t filtered;
    uint32_t renderTargetMark;
    int32_t layout;
};

TEST_F(RenderTargetPoolTest, KindsTable) {
    const RenderTargetKindRow rows[] = {
        {0, eSurface_ARGB8, 1, 0, 1},           {1, eSurface_ARGB8, 1, 1, 1},
        {2, eSurface_RGB565, 1, 1, 1},          {3, eSurface_DepthPCF16, 1, 0, 1},
        {4, eSurface_DepthPCF24, 1, 0, 1},      {5, eSurface_Depth24, 0, 0, 1},
        {6, eSurface_DepthStencil32, 0, 0, 1},  {7, eSurface_DepthStencil32, 0, 0, 2},
        {8, eSurface_RGBA16F, 1, 0, 1},         {9, eSurface_R32F, 0, 0, 1},
        {10, eSurface_RGBA16F, 1, 0, 1},        {11, eSurface_ARGB8, 1, 0, 1},
        {-1, eSurface_ARGB8, 1, 0, 1},
    };
    ASSERT_TRUE(RenderDevice::HasCap(eRenderCap_ShadowMapDepth));
    for (const RenderTargetKindRow& row : rows) {
        SCOPED_TRACE("kind " + std::to_string(row.kind));
        K3RenderTarget* t = K3RenderTargetPool::Acquire(32, 16, row.kind);
        ASSERT_TRUE(t);
        const K3Texture& tx = t->mTexture;
        EXPECT_EQ(t->mKind, row.kind);
        EXPECT_EQ(tx.mSurfaceFormat, row.format);
        EXPECT_EQ(tx.mSurfaceLayout, row.layout);
        EXPECT_EQ(tx.mResourceUsage, eResourceUsage_RenderTarget);
        EXPECT_EQ(tx.GetResourceType(), eRenderResource_RenderTarget);
        EXPECT_EQ(tx.mSamplerState.GetField(eSamplerState_AddressU), 0u);
        EXPECT_EQ(tx.mSamplerState.GetField(eSamplerState_AddressV), 0u);
        EXPECT_EQ(tx.mSamplerState.GetField(eSamplerState_Filtered), row.filtered);
        EXPECT_EQ(tx.mSamplerState.GetField(eSamplerState_RenderTarget), row.renderTargetMark);
        EXPECT_EQ(t->GetWidth(), 32);
        EXPECT_EQ(t->GetHeight(), 16);
        EXPECT_NE(t->GetSurface(), nullptr);
        EXPECT_GT(tx.GetResourceSize(), 0);
    }
}

TEST_F(RenderTargetPoolTest, ShadowKindWithoutTheDepthCapabilityIsPlainDepth16Unfiltered) {
    d3d::FakeProfile p = d3d::FakeProfile::Capable();
    p.unsupportedFormats = {d3d::kFmtD16};
    Restart(p);
    ASSERT_FALSE(RenderDevice::HasCap(eRenderCap_ShadowMapDepth));
    K3RenderTarget* t = K3RenderTargetPool::Acquire(32, 32, 3);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->mTexture.mSurfaceFormat, eSurface_Depth16);
    EXPECT_EQ(t->mTexture.mSamplerState.GetField(eSamplerState_Filtered), 0u);
}

TEST_F(RenderTargetPoolTest, DepthKindWithoutATextureFormatGetsADepthStencilSurface) {
    d3d::FakeProfile p = d3d::FakeProfile::Capable();
    p.unsupportedFormats = {d3d::kFmtINTZ, d3d::kFmtDF16, d3d::kFmtDF24};
    Restart(p);
    ASSERT_EQ(RenderDevice::GetSurfaceFormat(eSurface_Depth24), 0u);
    rig.State().calls.clear();
    K3RenderTarget* t = K3RenderTargetPool::Acquire(40, 20, 5);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->mTexture.GetDeviceTexture(), nullptr);
    ASSERT_NE(t->GetSurface(), nullptr);
    EXPECT_EQ(t->GetSurface()->GetFormat(), uint32_t(d3d::kFmtD24X8));
    EXPECT_TRUE(rig.State().CallsStartingWith("CreateTexture").empty());
    EXPECT_EQ(rig.State().CallsStartingWith("CreateDepthStencilSurface"),
              std::vector<std::string>{"CreateDepthStencilSurface 40 20 0x4D"});
    EXPECT_EQ(rig.State().surfacesAlive, 1);
    K3RenderTargetPool::ReleaseAll();
    EXPECT_EQ(rig.State().surfacesAlive, 0);
}

// The object cache's heap gauge is read by MakeRoom; it writes a line into the device's record.
struct RenderTargetRoomGauge final : ResourceHeapGauge {
    d3d::FakeState* state = nullptr;
    uint32_t GetBudget() override {
        state->Log("MakeRoom");
        return 1u << 30;
    }
    uint32_t GetBytesInUse() override { return 0; }
};

TEST_F(RenderTargetPoolTest, EveryCreationMakesRoomFirst) {
    RenderTargetRoomGauge gauge;
    gauge.state = &rig.State();
    ResourceRuntimeHooks::SetHeapGauge(&gauge);
    auto* cache = new ObjCacheMgr;
    rig.State().calls.clear();
    ASSERT_TRUE(K3RenderTargetPool::Acquire(8, 8, 1));
    ASSERT_TRUE(K3RenderTargetPool::Acquire(8, 8, 1));
    std::vector<std::string> seen;
    for (const std::string& c : rig.State().calls) {
        const std::string what = c.substr(0, 13);
        if ((c == "MakeRoom" || what == "CreateTexture") && (seen.empty() || seen.back() != what)) seen.push_back(what);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"MakeRoom", "CreateTexture", "MakeRoom", "CreateTexture"}));
    delete cache;
    ResourceRuntimeHooks::SetHeapGauge(nullptr);
}

TEST_F(RenderTargetPoolTest, RefusedOrEmptyCreationsGiveNullAndLeaveThePoolAlone) {
    K3RenderTarget* kept = K3RenderTargetPool::Acquire(8, 8, 1);
    ASSERT_TRUE(kept);
    rig.State().results["CreateTexture"].push_back(d3d::kInvalidCall);
    EXPECT_EQ(K3RenderTargetPool::Acquire(64, 64, 1), nullptr);
    rig.State().calls.clear();
    EXPECT_EQ(K3RenderTargetPool::Acquire(0, 64, 1), nullptr);
    EXPECT_EQ(K3RenderTargetPool::Acquire(64, 0, 6), nullptr);
    EXPECT_EQ(K3RenderTargetPool::Acquire(-4, 8, 1), nullptr);
    EXPECT_TRUE(rig.State().CallsStartingWith("CreateTexture").empty());
    EXPECT_EQ(Pool(), std::vector<K3RenderTarget*>{kept});
    EXPECT_EQ(rig.TexturesMadeSinceStart(), 1);
    EXPECT_EQ(K3RenderResource::GetResourceSizeByType(eRenderResource_RenderTarget), kept->mTexture.GetResourceSize());
}

} // namespace
