// The scene render driver's own decisions: the camera stability test with its motion-blur
// back-off, the main scene's pass mask and the pass groups' targets and clear colours.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "render/AfterEffectState.h"
#include "renderdevice/K3RenderTarget.h"
#include "renderdevice/RenderDevice.h"
#include "renderdevice/ScreenTargets.h"
#include "render/SceneRenderDriver.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/support/ModuleWorld.h"
#include "renderdevice/support/FakeDeviceRig.h"

namespace {

class SceneRenderStabilityTest : public scenetest::ModuleWorld {
protected:
    void SetUp() override {
        ModuleWorld::SetUp();
        Camera::RegisterModule();
        ASSERT_TRUE(Camera::CreateModuleProperties(Ptr<ResourceConcreteLocation>(mGame)));
        ResetAfterEffectStateForTest();
        mRoom = MakeScene("room.scene");
    }
    void TearDown() override {
        mRoom->SetActiveCamera(nullptr);
        ResetAfterEffectStateForTest();
        ModuleWorld::TearDown();
    }
    // Places a camera of no agent: its transform is what the test gives it.
    static void Place(Camera& camera, const Vector3& position, float yawDegrees) {
        Quaternion q;
        q.SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), yawDegrees * std::numbers::pi_v<float> / 180.0f);
        camera.mTransform = Transform(q, position);
        camera.mbTransformDirty = false;
    }
    Scene* mRoom = nullptr;
    SceneRenderCameraStability mDriver;
};

TEST_F(SceneRenderStabilityTest, NoCameraOrANewCameraIsUnstableThenTheSameOneIsStable) {
    EXPECT_FALSE(mDriver.Test(1.0f / 30.0f)); // no camera
    Camera a, b;
    Place(a, Vector3(0, 0, 0), 0);
    Place(b, Vector3(0, 0, 0), 0);
    mRoom->SetActiveCamera(&a);
    EXPECT_FALSE(mDriver.Test(1.0f / 30.0f));
    EXPECT_TRUE(mDriver.Test(1.0f / 30.0f));
    mRoom->SetActiveCamera(&b);
    EXPECT_FALSE(mDriver.Test(1.0f / 30.0f));
    // The new camera became the reference where it stands, so it is stable at once.
    EXPECT_TRUE(mDriver.Test(1.0f / 30.0f));
    // A hidden scene has no camera the test reads; the camera counts as new afterwards.
    mRoom->SetHidden(true);
    EXPECT_FALSE(mDriver.Test(1.0f / 30.0f));
    mRoom->SetHidden(false);
    EXPECT_FALSE(mDriver.Test(1.0f / 30.0f));
    EXPECT_TRUE(mDriver.Test(1.0f / 30.0f));
}

TEST_F(SceneRenderStabilityTest, MovementAndRotationAgainstTheLastFrame) {
    Camera camera;
    camera.mFXMotionBlurMovementThreshold = 2.0f;
    camera.mFXMotionBlurRotationThreshold = -12.0f; // its magnitude counts
    mRoom->SetActiveCamera(&camera);
    Place(camera, Vector3(0, 0, 0), 0);
    ASSERT_FALSE(mDriver.Test(1.0f / 30.0f));
    // 1 - cos 12 degrees is about 0.0219; a yaw of a degrees turns by 1 - cos a.
    struct Case {
        const char* what;
        Vector3 position;
        float yaw;
        float step;
        bool movementOn, rotationOn;
        bool stable;
    } const cases[] = {
        {"still", {0, 0, 0}, 0, 1.0f / 30, true, true, true},
        {"moved by its threshold", {2, 0, 0}, 0, 1.0f / 30, true, true, true},
        {"moved beyond it from the last frame", {4.5f, 0, 0}, 0, 1.0f / 30, true, true, false},
        {"the same move with the test off", {7.0f, 0, 0}, 0, 1.0f / 30, false, true, true},
        {"turned 10 degrees in 1/30 s", {7.0f, 0, 0}, 10, 1.0f / 30, true, true, true},
        {"turned 14 more degrees in 1/30 s", {7.0f, 0, 0}, 24, 1.0f / 30, true, true, false},
        {"the same turn in 1/10 s", {7.0f, 0, 0}, 38, 1.0f / 10, true, true, true},
        {"a fast turn with the test off", {7.0f, 0, 0}, 78, 1.0f / 30, true, false, true},
        {"turned beyond 90 degrees", {7.0f, 0, 0}, 178, 10.0f, true, true, false},
        {"a paused clock judges a turn as made in 1/30 s", {7.0f, 0, 0}, 192, 0.0f, true, true, false},
        {"", {7.0f, 0, 0}, 200, 0.0f, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera.mFXMotionBlurMovementThresholdActive = c.movementOn;
        camera.mFXMotionBlurRotationThresholdActive = c.rotationOn;
        Place(camera, c.position, c.yaw);
        EXPECT_EQ(mDriver.Test(c.step), c.stable);
    }
}

TEST_F(SceneRenderStabilityTest, DelayedMotionBlurCountsOneFrameAndIsConsumed) {
    Agent* agent = mRoom->CreateAgent("cam", ModuleClass("cls_cam.prop", eModuleFile_Camera), Vector3(),
                                      Quaternion(), false);
    ASSERT_TRUE(agent);
    Camera* camera = agent->mpNode->GetObjData<Camera>(Symbol(), false);
    ASSERT_TRUE(camera);
    mRoom->SetActiveCamera(camera);
    ASSERT_FALSE(mDriver.Test(1.0f / 30.0f));
    ASSERT_TRUE(mDriver.Test(1.0f / 30.0f));
    SetKey(agent, "FX Delay Motion Blur", true);
    ASSERT_TRUE(camera->IsFXMotionBlurDelayed());
    EXPECT_FALSE(mDriver.Test(1.0f / 30.0f));
    PropertySet::ProcessPendingChanges();
    EXPECT_FALSE(camera->IsFXMotionBlurDelayed());
    EXPECT_TRUE(mDriver.Test(1.0f / 30.0f));
}

TEST_F(SceneRenderStabilityTest, AnUnstableFrameHoldsMotionBlurBackForTenFrames) {
    std::vector<int32_t> counts;
    std::vector<bool> blurKept;
    const bool frames[] = {false, true, true, true, true, true, true, true, true, true, true, true, false, true};
    for (bool stable : frames) {
        mDriver.NoteFrame(stable);
        SetAfterEffectFlag(eAfterEffect_MotionBlur | eAfterEffect_Glow, true);
        mDriver.HoldBackMotionBlur();
        counts.push_back(mDriver.GetMotionBlurBackOff());
        blurKept.push_back(TestAfterEffectFlag(eAfterEffect_MotionBlur));
        EXPECT_TRUE(TestAfterEffectFlag(eAfterEffect_Glow));
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 10, 9}));
    EXPECT_EQ(blurKept, (std::vector<bool>{false, false, false, false, false, false, false, false, false, false,
                                           true, true, false, false}));
    mDriver.Reset();
    EXPECT_EQ(mDriver.GetMotionBlurBackOff(), 0);
}

TEST(SceneRenderPassMasks, MainMaskByQualityChainsAndFlags) {
    struct Case {
        bool high, chains;
        uint32_t flags;
        uint32_t mask;
    } const cases[] = {
        {false, true, 0x7F, 26},      // low quality: only passes 1, 3 and 4
        {false, false, 0, 26},
        {true, false, 0, 26 | 0x4},   // no chains to run: the scene is drawn whole
        {true, true, 0, 25 | 0x4},
        {true, true, eAfterEffect_MotionBlur, 25 | 0x4 | 0x20},
        {true, true, eAfterEffect_Glow, 25 | 0x4 | 0x140},
        {true, true, eAfterEffect_Glow | eAfterEffect_SelectionDim, 25 | 0x4 | 0x200},
        {true, true, eAfterEffect_SelectionDim, 25 | 0x4 | 0x200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SceneRenderMainPassMask(c.high, c.chains, c.flags), c.mask)
            << c.high << " " << c.chains << " " << c.flags;
}

TEST(SceneRenderPassMasks, GroupsTargetsAndClears) {
    // No group draws pass 9 (dimming): its instances are gathered for the dim effect only.
    uint32_t all = 0;
    for (int32_t g = 0; g < kScenePassGroupCount; ++g) {
        const uint32_t m = GetScenePassGroup(g, false, true).passMask;
        EXPECT_EQ(all & m, 0u) << g;
        all |= m;
    }
    EXPECT_EQ(all & 0x200u, 0u);
    EXPECT_EQ(all, 0x1u | 0x20 | 0x4 | 0x140 | 0x18);
    struct Case {
        int32_t group;
        bool intz, high;
        int32_t first, second;
    } const cases[] = {
        {0, false, true, 8, 9}, {0, true, true, 8, -1}, {0, false, false, -1, -1},
        {1, false, true, 18, -1}, {2, true, true, 14, -1}, {3, false, true, 7, -1}, {4, false, false, 0, -1},
    };
    for (const Case& c : cases) {
        const ScenePassGroup g = GetScenePassGroup(c.group, c.intz, c.high);
        EXPECT_EQ(g.colourSlots[0], c.first) << c.group << c.intz << c.high;
        EXPECT_EQ(g.colourSlots[1], c.second) << c.group << c.intz << c.high;
    }
    const Color glow(0.2f, 0.4f, 0.6f, 0.8f), background(0.1f, 0.3f, 0.5f, 1.0f);
    EXPECT_EQ(ScenePassGroupClearColor(0, glow, background), Color(0, 0, 0, 0));
    EXPECT_EQ(ScenePassGroupClearColor(2, glow, background), Color(0, 0, 0, 0));
    EXPECT_EQ(ScenePassGroupClearColor(3, glow, background), Color(0.2f, 0.4f, 0.6f, 0.0f));
    EXPECT_EQ(ScenePassGroupClearColor(4, glow, background), background);
}

const CameraHost kPassGroupHost = [] {
    CameraHost h;
    h.getRenderSize = [](int32_t& w, int32_t& hh) {
        w = 320;
        hh = 180;
    };
    return h;
}();

class ScenePassGroupBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetCameraHost(&kPassGroupHost);
        ASSERT_TRUE(rig.Start());
        ClearScreenTargetsWritten();
        rig.State().calls.clear();
    }
    void TearDown() override {
        rig.Stop();
        SetCameraHost(nullptr);
    }
    static std::vector<int32_t> Written() {
        std::vector<int32_t> out;
        for (int32_t slot = 0; slot < kScreenTargetCount; ++slot)
            if (IsScreenTargetWritten(slot)) out.push_back(slot);
        return out;
    }
    test::FakeDeviceRig rig;
};

TEST_F(ScenePassGroupBindingTest, TheFirstGroupBindsSceneDepthAndLaterOnesKeepIt) {
    const Color glow(0.2f, 0.4f, 0.6f, 0.9f), background(0.0f, 0.0f, 1.0f, 1.0f);
    ASSERT_TRUE(BindScenePassGroupTargets(0, true, false, true, glow, background));
    EXPECT_EQ(RenderDevice::GetCurrentColorTarget(0), GetScreenTargetForRead(8));
    EXPECT_EQ(RenderDevice::GetCurrentColorTarget(1), GetScreenTargetForRead(9));
    EXPECT_EQ(RenderDevice::GetCurrentDepthTarget(), GetScreenTargetForRead(1));
    EXPECT_EQ(Written(), (std::vector<int32_t>{1, 8, 9}));
    const std::vector<std::string> first = rig.State().CallsStartingWith("Clear");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].rfind("Clear 7 0x00000000 1 0", 0), 0u) << first[0];

    rig.State().calls.clear();
    ASSERT_TRUE(BindScenePassGroupTargets(3, false, false, true, glow, background));
    EXPECT_EQ(RenderDevice::GetCurrentColorTarget(0), GetScreenTargetForRead(7));
    EXPECT_EQ(RenderDevice::GetCurrentColorTarget(1), nullptr);
    EXPECT_EQ(RenderDevice::GetCurrentDepthTarget(), GetScreenTargetForRead(1));
    EXPECT_EQ(Written(), (std::vector<int32_t>{1, 7, 8, 9}));
    // Colour only, the glow clear colour with alpha 0.
    EXPECT_EQ(rig.State().CallsStartingWith("Clear"), std::vector<std::string>{"Clear 1 0x00336699 1 0"});

    rig.State().calls.clear();
    ASSERT_TRUE(BindScenePassGroupTargets(4, false, false, true, glow, background));
    EXPECT_EQ(RenderDevice::GetCurrentColorTarget(0), GetScreenTargetForRead(0));
    EXPECT_EQ(rig.State().CallsStartingWith("Clear"), std::vector<std::string>{"Clear 1 0xFF0000FF 1 0"});
}

TEST_F(ScenePassGroupBindingTest, IntzDepthLeavesSlotNineOutAndLowQualityBindsNoGroupZero) {
    const Color none(0, 0, 0, 0);
    ASSERT_TRUE(BindScenePassGroupTargets(0, true, true, true, none, none));
    EXPECT_EQ(RenderDevice::GetCurrentColorTarget(0), GetScreenTargetForRead(8));
    EXPECT_EQ(RenderDevice::GetCurrentColorTarget(1), nullptr);
    EXPECT_EQ(Written(), (std::vector<int32_t>{1, 8}));
    ClearScreenTargetsWritten();
    rig.State().calls.clear();
    EXPECT_FALSE(BindScenePassGroupTargets(0, true, false, false, none, none));
    EXPECT_TRUE(Written().empty());
    EXPECT_TRUE(rig.State().CallsStartingWith("Clear").empty());
}

TEST_F(ScenePassGroupBindingTest, WithoutGroupsTheBackBufferOrSlotZeroForLaterRootsIsCleared) {
    const Color background(0.0f, 1.0f, 0.0f, 1.0f);
    ASSERT_TRUE(BindSceneTargetsWithoutGroups(false, background));
    EXPECT_TRUE(RenderDevice::IsBackBufferBound());
    EXPECT_TRUE(Written().empty());
    const std::vector<std::string> clears = rig.State().CallsStartingWith("Clear");
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_NE(clears[0].find(" 0xFF00FF00 1 0"), std::string::npos) << clears[0];

    // Roots wait for later scenes: slot 0 holds the picture and its first pass reads it.
    rig.State().calls.clear();
    ASSERT_TRUE(BindSceneTargetsWithoutGroups(true, background));
    EXPECT_FALSE(RenderDevice::IsBackBufferBound());
    K3RenderTarget* drawn = RenderDevice::GetCurrentColorTarget(0);
    EXPECT_EQ(RenderDevice::GetCurrentDepthTarget(), GetScreenTargetForRead(1));
    EXPECT_EQ(Written(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(GetScreenTargetForRead(0), drawn);
    EXPECT_NE(GetScreenTargetForWrite(0), drawn);
    EXPECT_EQ(rig.State().CallsStartingWith("Clear").size(), 1u);
    EndScreenTargetPingPong(0);
}

} // namespace
