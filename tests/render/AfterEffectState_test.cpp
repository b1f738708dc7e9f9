// The process-wide after-effect state: the flag word, the scene data and the camera
// accessors the screen parameters read, and the after-effects switch.
#include <gtest/gtest.h>

#include <numbers>

#include "render/AfterEffectState.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/Scene.h"

namespace {

class AfterEffectStateTest : public ::testing::Test {
protected:
    void SetUp() override { ResetAfterEffectStateForTest(); }
    void TearDown() override {
        ResetAfterEffectStateForTest();
        SetCameraHost(nullptr);
    }
};

TEST_F(AfterEffectStateTest, ClearingAFlagTouchesOnlySetBits) {
    EXPECT_EQ(GetAfterEffectFlags(), 0u);
    SetAfterEffectFlag(eAfterEffect_Glow | eAfterEffect_Levels, true);
    SetAfterEffectFlag(eAfterEffect_MotionBlur, true);
    SetAfterEffectFlag(eAfterEffect_Glow | eAfterEffect_DepthOfField | eAfterEffect_SelectionDim, false);
    EXPECT_EQ(GetAfterEffectFlags(), uint32_t(eAfterEffect_Levels | eAfterEffect_MotionBlur));
    EXPECT_TRUE(TestAfterEffectFlag(eAfterEffect_Glow | eAfterEffect_Levels));
    EXPECT_FALSE(TestAfterEffectFlag(eAfterEffect_Glow | eAfterEffect_DepthOfField));
    ClearAfterEffectFlags();
    EXPECT_EQ(GetAfterEffectFlags(), 0u);
}

TEST_F(AfterEffectStateTest, AccessorsGiveZeroWithoutACamera) {
    float a = 1, b = 1, c = 1, d = 1;
    GetAfterEffectDepthOfField(a, b, c, d);
    EXPECT_EQ((std::vector<float>{a, b, c, d}), (std::vector<float>(4, 0.0f)));
    a = b = 1;
    GetAfterEffectFrustumFactors(a, b);
    EXPECT_EQ((std::vector<float>{a, b}), (std::vector<float>(2, 0.0f)));
    a = b = 1;
    GetAfterEffectClipPlanes(a, b);
    EXPECT_EQ((std::vector<float>{a, b}), (std::vector<float>(2, 0.0f)));
    EXPECT_EQ(GetAfterEffectOcclusionRadius(), 0.0f);
    EXPECT_EQ(GetAfterEffectCamera(), nullptr);
    // The start state: switch on, nothing requested, no output slot or root.
    EXPECT_TRUE(AreAfterEffectsEnabled());
    EXPECT_EQ(GetSelectionDimAmount(), 0.0f);
    EXPECT_EQ(GetAfterEffectOutputSlot(), -1);
    EXPECT_EQ(GetAfterEffectRootType(), -1);
    SetAfterEffectsEnabled(false);
    EXPECT_FALSE(AreAfterEffectsEnabled());
}

const CameraHost kAfterEffectHost = [] {
    CameraHost h;
    h.getRenderSize = [](int32_t& w, int32_t& hh) {
        w = 1600;
        hh = 800;
    };
    h.getAspectRatio = [] { return 2.0f; };
    return h;
}();

TEST_F(AfterEffectStateTest, SetupKeepsTheScenesCameraAndSettings) {
    SetCameraHost(&kAfterEffectHost);
    Scene scene;
    auto* camera = new Camera;
    camera->mHFOV = 60.0f;
    camera->mHFOVScale = 1.5f;
    camera->mNearClip = 0.25f;
    camera->mFarClip = 300.0f;
    camera->mDOFFar = 9.0f;
    camera->mDOFNear = 3.0f;
    camera->mDOFFarRamp = 5.0f;
    camera->mDOFNearRamp = 2.0f;
    scene.SetActiveCamera(camera);
    scene.mRenderSettings.mAmbientOcclusionRadius = 0.75f;
    scene.mRenderSettings.mbSharpShadows = true;
    SetupAfterEffectScene(&scene);

    EXPECT_EQ(GetAfterEffectCamera(), camera);
    EXPECT_EQ(GetAfterEffectOcclusionRadius(), 0.75f);
    EXPECT_TRUE(GetAfterEffectSharpShadows());
    float far = 0, near = 0, farRamp = 0, nearRamp = 0;
    GetAfterEffectDepthOfField(far, near, farRamp, nearRamp);
    EXPECT_EQ((std::vector<float>{far, near, farRamp, nearRamp}), (std::vector<float>{9, 3, 5, 2}));
    float h = 0, v = 0;
    GetAfterEffectFrustumFactors(h, v);
    const float vertical = 60.0f * 1.5f * std::numbers::pi_v<float> / 240.0f;
    EXPECT_FLOAT_EQ(v, vertical);
    EXPECT_FLOAT_EQ(h, vertical * 2.0f); // the render area's aspect: the camera has none
    camera->mAspectRatio = 1.25f;
    GetAfterEffectFrustumFactors(h, v);
    EXPECT_FLOAT_EQ(h, vertical * 1.25f);
    GetAfterEffectClipPlanes(near, far);
    EXPECT_EQ((std::vector<float>{near, far}), (std::vector<float>{0.25f, 300.0f}));

    // A camera that dies reads as none; so does a forgotten one.
    scene.SetActiveCamera(nullptr);
    delete camera;
    EXPECT_EQ(GetAfterEffectCamera(), nullptr);
    EXPECT_EQ(GetAfterEffectOcclusionRadius(), 0.0f);
    Camera kept;
    scene.SetActiveCamera(&kept);
    SetupAfterEffectScene(&scene);
    EXPECT_EQ(GetAfterEffectCamera(), &kept);
    ClearAfterEffectCamera();
    EXPECT_EQ(GetAfterEffectCamera(), nullptr);
    SetupAfterEffectScene(nullptr);
    EXPECT_FALSE(GetAfterEffectSharpShadows());
}

} // namespace
