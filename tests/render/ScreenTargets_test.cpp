// The screen target registry on the fake device: slot sizes for render areas, ping-pong,
// the transient release, texel sizes, the restart and ids outside 0..19.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/AfterEffectState.h"
#include "renderdevice/K3RenderTarget.h"
#include "renderdevice/ScreenTargets.h"
#include "renderdevice/support/FakeDeviceRig.h"

namespace {

int32_t gScreenAreaW = 800, gScreenAreaH = 450;

const CameraHost kScreenHost = [] {
    CameraHost h;
    h.getRenderSize = [](int32_t& w, int32_t& hh) {
        w = gScreenAreaW;
        hh = gScreenAreaH;
    };
    return h;
}();

class ScreenTargetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gScreenAreaW = 800;
        gScreenAreaH = 450;
        SetCameraHost(&kScreenHost);
        ASSERT_TRUE(rig.Start());
        ASSERT_NE(GetScreenTargetSlot(0), nullptr); // made at creation
    }
    void TearDown() override { rig.Stop(); }
    static std::vector<int32_t> Size(int32_t slot) {
        const ScreenTargetSlot* s = GetScreenTargetSlot(slot);
        return s ? std::vector<int32_t>{s->mWidth, s->mHeight} : std::vector<int32_t>{};
    }
    test::FakeDeviceRig rig;
};

struct ScreenAreaRow {
    int32_t w, h, k;
};

TEST_F(ScreenTargetsTest, BlurLevelsFollowTheLargerSideOfTheRenderArea) {
    const ScreenAreaRow rows[] = {
        {1920, 1080, 512}, {1028, 578, 512}, {1024, 576, 256}, {800, 450, 256}, {512, 288, 128}, {450, 515, 128},
    };
    for (const ScreenAreaRow& row : rows) {
        SCOPED_TRACE(std::to_string(row.w) + "x" + std::to_string(row.h));
        gScreenAreaW = row.w;
        gScreenAreaH = row.h;
        ResetScreenTargets();
        EXPECT_EQ(ScreenBlurSize(row.w, row.h), row.k);
        for (int32_t slot = 2, side = row.k; slot <= 5; ++slot, side /= 2)
            EXPECT_EQ(Size(slot), (std::vector<int32_t>{side, side}));
        for (int32_t slot : {0, 1, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 18, 19})
            EXPECT_EQ(Size(slot), (std::vector<int32_t>{row.w, row.h}));
        for (int32_t slot : {10, 17}) EXPECT_EQ(Size(slot), (std::vector<int32_t>{row.w / 2, row.h / 2}));
    }
    // A reset gives what the slots held back to the pool.
    ASSERT_TRUE(EnsureScreenTarget(0));
    K3RenderTarget* held = GetScreenTargetSlot(0)->mpPrimary;
    ResetScreenTargets();
    EXPECT_FALSE(held->mbInUse);
    // Primaries are taken at the slot's size and kind.
    gScreenAreaW = 801;
    gScreenAreaH = 451;
    ResetScreenTargets();
    const int32_t kinds[kScreenTargetCount] = {1, 6, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 1, 1, 8, 8, 1, 1, 10, 10};
    for (int32_t slot = 0; slot < kScreenTargetCount; ++slot) {
        SCOPED_TRACE(slot);
        const K3RenderTarget* t = GetScreenTargetForWrite(slot);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->mKind, kinds[slot]);
        EXPECT_EQ((std::vector<int32_t>{t->GetWidth(), t->GetHeight()}), Size(slot));
        EXPECT_TRUE(t->mbInUse);
    }
    EXPECT_EQ(Size(10), (std::vector<int32_t>{400, 225}));
}

TEST_F(ScreenTargetsTest, PingPongEndsOnThePrimary) {
    for (int32_t passes : {1, 2, 3, 4}) {
        SCOPED_TRACE(passes);
        ASSERT_TRUE(BeginScreenTargetPingPong(16, passes));
        const ScreenTargetSlot* s = GetScreenTargetSlot(16);
        K3RenderTarget* primary = s->mpPrimary;
        K3RenderTarget* secondary = s->mpSecondary;
        ASSERT_TRUE(primary && secondary && primary != secondary);
        EXPECT_EQ(secondary->mKind, 1);
        // Pass 0 of an even count writes the second target and reads the primary.
        EXPECT_EQ(GetScreenTargetForWrite(16), passes % 2 ? primary : secondary);
        if (passes % 2 == 0) {
            EXPECT_EQ(GetScreenTargetForRead(16), primary);
        }
        for (int32_t pass = 1; pass < passes; ++pass) {
            K3RenderTarget* written = GetScreenTargetForWrite(16);
            ASSERT_TRUE(SwapScreenTarget(16));
            EXPECT_EQ(GetScreenTargetForRead(16), written);
            EXPECT_NE(GetScreenTargetForWrite(16), written);
        }
        EXPECT_EQ(GetScreenTargetForWrite(16), primary);
        EndScreenTargetPingPong(16);
        EXPECT_EQ(s->mpSecondary, nullptr);
        EXPECT_FALSE(secondary->mbInUse);
        EXPECT_EQ(GetScreenTargetForRead(16), primary);
    }
    EXPECT_FALSE(SwapScreenTarget(16)); // no second target now
    EXPECT_FALSE(SwapScreenTarget(3));  // never had one
    // Slot 11 ping-pongs with a kind-9 target.
    ASSERT_TRUE(BeginScreenTargetPingPong(11, 2));
    EXPECT_EQ(GetScreenTargetSlot(11)->mpSecondary->mKind, 9);
}

TEST_F(ScreenTargetsTest, GlowSubstitutionReadsSlot7ForSlot0) {
    K3RenderTarget* scene = GetScreenTargetForWrite(0);
    K3RenderTarget* glow = GetScreenTargetForWrite(7);
    SetScreenTargetGlowSubstitution(true);
    EXPECT_EQ(GetScreenTargetForRead(0), glow);
    EXPECT_EQ(GetScreenTargetForWrite(0), scene);
    SetScreenTargetGlowSubstitution(false);
    EXPECT_EQ(GetScreenTargetForRead(0), scene);
}

TEST_F(ScreenTargetsTest, TransientReleaseKeepsTheSceneSlots) {
    for (int32_t slot = 0; slot < kScreenTargetCount; ++slot) {
        ASSERT_TRUE(EnsureScreenTarget(slot));
        SetScreenTargetWritten(slot, true);
    }
    K3RenderTarget* released = GetScreenTargetSlot(12)->mpPrimary;
    ASSERT_TRUE(BeginScreenTargetPingPong(0, 2));
    ReleaseTransientScreenTargets(true);
    std::vector<int32_t> kept;
    for (int32_t slot = 0; slot < kScreenTargetCount; ++slot) {
        const ScreenTargetSlot* s = GetScreenTargetSlot(slot);
        if (s->mpPrimary) kept.push_back(slot);
        EXPECT_EQ(s->mbWritten, s->mpPrimary != nullptr) << slot;
    }
    EXPECT_EQ(kept, (std::vector<int32_t>{0, 7, 8, 9, 14, 15, 18, 19}));
    EXPECT_FALSE(released->mbInUse);
    // Slot 0 was swapped first: it now writes its primary, reading the second target.
    EXPECT_EQ(GetScreenTargetForWrite(0), GetScreenTargetSlot(0)->mpPrimary);

    // The end of a frame gives everything back; written stays.
    ReleaseScreenTargets();
    int32_t taken = 0;
    for (K3RenderTarget* t = K3RenderTargetPool::GetOldest(); t; t = K3RenderTargetPool::GetNext(t)) taken += t->mbInUse;
    EXPECT_EQ(taken, 0);
    EXPECT_TRUE(IsScreenTargetWritten(7));
    EXPECT_EQ(GetScreenTargetSlot(0)->mpSecondary, nullptr);
    ClearScreenTargetsWritten();
    EXPECT_FALSE(IsScreenTargetWritten(7));
}

TEST_F(ScreenTargetsTest, TexelSizeOfTheWriteTarget) {
    struct {
        int32_t slot;
        float x, y;
    } rows[] = {{0, 1.0f / 800, 1.0f / 450}, {3, 1.0f / 128, 1.0f / 128}, {5, 1.0f / 32, 1.0f / 32},
                {10, 1.0f / 400, 1.0f / 225}, {17, 1.0f / 400, 1.0f / 225}};
    for (const auto& row : rows) {
        SetScreenTexelSize(row.slot);
        EXPECT_FLOAT_EQ(GetScreenTexelSize().x, row.x) << row.slot;
        EXPECT_FLOAT_EQ(GetScreenTexelSize().y, row.y) << row.slot;
    }
}

TEST_F(ScreenTargetsTest, ARestartShutsTheRegistryDownAndMakesItAgainOnTheSameDevice) {
    ASSERT_TRUE(EnsureScreenTarget(0));
    ASSERT_GT(K3RenderTargetPool::GetCount(), 0);
    plat::d3d9::Device* device = RenderDevice::GetDevice();
    RenderDevice::ShutdownForRestart();
    EXPECT_EQ(GetScreenTargetSlot(0), nullptr);
    EXPECT_EQ(K3RenderTargetPool::GetCount(), 0);
    EXPECT_EQ(rig.TexturesMadeSinceStart(), 0);
    EXPECT_FALSE(EnsureScreenTarget(0));
    gScreenAreaW = 1920;
    gScreenAreaH = 1080;
    RenderDevice::RestartAfterShutdown();
    EXPECT_EQ(RenderDevice::GetDevice(), device);
    EXPECT_EQ(Size(2), (std::vector<int32_t>{512, 512}));
    EXPECT_TRUE(EnsureScreenTarget(0));
}

TEST_F(ScreenTargetsTest, IdsOutside0To19AnswerNullOrFalseAndChangeNothing) {
    const Vector2 texel(0.25f, 0.5f);
    SetScreenTexelPair(texel.x, texel.y);
    for (int32_t id : {-1, 20, 21, -1000, 1 << 30}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(GetScreenTargetSlot(id), nullptr);
        EXPECT_FALSE(EnsureScreenTarget(id));
        EXPECT_EQ(GetScreenTargetForWrite(id), nullptr);
        EXPECT_EQ(GetScreenTargetForRead(id), nullptr);
        SetScreenTargetWritten(id, true);
        EXPECT_FALSE(IsScreenTargetWritten(id));
        EXPECT_FALSE(BeginScreenTargetPingPong(id, 2));
        EXPECT_FALSE(SwapScreenTarget(id));
        EndScreenTargetPingPong(id);
        ReleaseScreenTarget(id);
        SetScreenTexelSize(id);
        EXPECT_EQ(ScreenTargetKind(id), -1);
    }
    EXPECT_EQ(K3RenderTargetPool::GetCount(), 0);
    EXPECT_EQ(GetScreenTexelSize().x, texel.x);
    EXPECT_EQ(GetScreenTexelSize().y, texel.y);
    for (int32_t slot = 0; slot < kScreenTargetCount; ++slot) EXPECT_FALSE(IsScreenTargetWritten(slot));
}

} // namespace
