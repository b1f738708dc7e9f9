// The screen parameter group: the block's key and variance, and what its handler binds and
// writes from the frame's screen targets, after-effect state and published values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "render/AfterEffectState.h"
#include "renderdevice/BuiltInRenderResources.h"
#include "renderdevice/K3RenderTarget.h"
#include "render/ParamBlocks.h"
#include "render/ScreenParameters.h"
#include "renderdevice/ScreenTargets.h"
#include "render/support/GlslEffectFixture.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/Scene.h"
#include "scene/SceneRenderSeam.h"

namespace {

using namespace glsltest;

void ScreenTestRenderSize(int32_t& w, int32_t& h) {
    w = 1280;
    h = 720;
}

std::vector<float> ScreenRegister(int32_t id, int32_t index = 0) {
    const float* r = GetEffectConstantBanks().mVertex[EffectFixedRegister(id) + index];
    return std::vector<float>(r, r + 4);
}

class ScreenParametersTest : public GlslEffectFixture {
protected:
    void SetUp() override {
        GlslEffectFixture::SetUp();
        CameraHost host;
        host.getRenderSize = &ScreenTestRenderSize;
        SetCameraHost(&host);
        ResetAfterEffectStateForTest();
        RenderPostEffectGlobals::Get() = RenderPostEffectGlobals();
        SetScreenFrameTime(0.0f);
    }
    void TearDown() override {
        SetScreenFrameTime(0.0f);
        RenderPostEffectGlobals::Get() = RenderPostEffectGlobals();
        ResetAfterEffectStateForTest();
        SetCameraHost(nullptr);
        GlslEffectFixture::TearDown();
    }
    // One pass reading the ids as vertex constants.
    std::unique_ptr<K3GlslEffect> ConstantsEffect(std::vector<uint8_t> ids) {
        auto effect = Make(NewGlslEntry({GlslPass(std::move(ids), {}, 0x40)}));
        effect->BeginPass(0);
        return effect;
    }
};

TEST_F(ScreenParametersTest, ADefaultBlockHashesItsDepthAndRectangleAndWritesItsCorners) {
    ScreenParams p;
    p.UpdateHash();
    ParamHash h;
    for (float f : {1.0f, -1.0f, -1.0f, 1.0f, 1.0f}) h.Feed(f);
    h.Feed(0u);
    EXPECT_EQ(p.mKey, h.Get());

    auto effect = ConstantsEffect({147, 161});
    SetScreenParameters(*effect, effect->GetPass(0)->mUsedParameters, &p, nullptr);
    EXPECT_EQ(ScreenRegister(147)[0], 1.0f);
    EXPECT_EQ(ScreenRegister(161, 0), (std::vector<float>{-1, -1, 0, 0}));
    EXPECT_EQ(ScreenRegister(161, 1), (std::vector<float>{-1, 1, 0, 0}));
    EXPECT_EQ(ScreenRegister(161, 2), (std::vector<float>{1, 1, 0, 0}));
    EXPECT_EQ(ScreenRegister(161, 3), (std::vector<float>{1, -1, 0, 0}));

    // Not-a-number depths hash by their bits and upload as given.
    ScreenParams odd;
    odd.SetScreenDepth(std::numeric_limits<float>::quiet_NaN());
    odd.UpdateHash();
    EXPECT_NE(odd.mKey, p.mKey);
    SetScreenParameters(*effect, effect->GetPass(0)->mUsedParameters, &odd, &p);
    EXPECT_TRUE(std::isnan(ScreenRegister(147)[0]));
}

TEST_F(ScreenParametersTest, TheVarianceFollowsTheDeviceAndTheChain) {
    const struct {
        const char* what;
        std::set<uint32_t> unsupported;
        int32_t rootType;
        uint32_t variance;
    } rows[] = {
        {"INTZ, no shadow-map depth", {d3d::kFmtD16}, 0, 0},
        {"neither", {d3d::kFmtD16, d3d::kFmtINTZ}, 0, kEffectVarianceDepthTexture},
        {"both", {}, 0, kEffectVariancePcf},
        {"in a depth-of-field chain", {d3d::kFmtD16}, kScreenDepthOfFieldEffectType, kEffectVarianceDepthOfFieldChain},
        {"another chain", {d3d::kFmtD16}, 16, 0},
    };
    for (const auto& row : rows) {
        d3d::FakeProfile profile = d3d::FakeProfile::Capable();
        profile.unsupportedFormats = row.unsupported;
        MakeDevice(profile);
        SetAfterEffectRootType(row.rootType);
        ScreenParams p;
        p.UpdateHash();
        EXPECT_EQ(p.mVariance, row.variance) << row.what;
    }
}

TEST_F(ScreenParametersTest, TexturesComeFromTheBlockTheSlotsOrTheWhiteTexture) {
    BuiltInRenderResources::Create();
    ResetScreenTargets();
    ASSERT_TRUE(EnsureScreenTarget(0));
    ASSERT_TRUE(EnsureScreenTarget(1));
    ASSERT_EQ(GetScreenTargetForRead(12), nullptr);
    ASSERT_EQ(GetScreenTargetForRead(14), nullptr);
    K3Texture depth, earlier;
    MakeFilled(depth, eSurface_ARGB8, 4, 4, 1);
    MakeFilled(earlier, eSurface_ARGB8, 4, 4, 1);

    // Sampler stages in id order: 75, 83, 84, 97.
    auto effect = Make(NewGlslEntry({GlslPass({}, {75, 83, 84, 97}, 0x40)}));
    effect->BeginPass(0);
    ASSERT_TRUE(effect->SetTextureParameter(97, &earlier));
    ScreenParams withDepth, plain;
    withDepth.mpDepthTexture = &depth;
    withDepth.UpdateHash();
    plain.UpdateHash();
    EXPECT_NE(withDepth.mKey, plain.mKey);

    ASSERT_EQ(depth.miLastWaitFrame, -1);
    SetScreenParameters(*effect, effect->GetPass(0)->mUsedParameters, &withDepth, nullptr);
    // Every bound texture was waited on first.
    EXPECT_EQ(depth.miLastWaitFrame, K3Texture::GetFrameStamp());
    EXPECT_EQ(BuiltInRenderResources::GetWhiteTexture()->miLastWaitFrame, K3Texture::GetFrameStamp());
    EXPECT_EQ(GetEffectStageTexture(0), BuiltInRenderResources::GetWhiteTexture());
    EXPECT_EQ(GetEffectStageTexture(1), &GetScreenTargetForRead(0)->mTexture);
    EXPECT_EQ(GetEffectStageTexture(2), &depth); // even though slot 1 has a target
    EXPECT_EQ(GetEffectStageTexture(3), &earlier);
    SetScreenParameters(*effect, effect->GetPass(0)->mUsedParameters, &plain, &withDepth);
    EXPECT_EQ(GetEffectStageTexture(2), &GetScreenTargetForRead(1)->mTexture);

    // A depth target's texture goes into the block; a null target changes nothing.
    K3RenderTarget* target = GetScreenTargetForRead(1);
    plain.SetDepthTexture(target);
    EXPECT_EQ(plain.mpDepthTexture, &target->mTexture);
    plain.SetDepthTexture(nullptr);
    EXPECT_EQ(plain.mpDepthTexture, &target->mTexture);
    effect->UnbindAll();
    ShutdownScreenTargets();
    BuiltInRenderResources::Release();
}

TEST_F(ScreenParametersTest, ConstantsOfTheFrame) {
    auto effect = ConstantsEffect({130, 131, 132, 133, 135, 136, 137, 142, 143, 144, 148, 149, 150, 151, 152,
                                   153, 154, 155});
    const K3EffectParameters& used = effect->GetPass(0)->mUsedParameters;
    RenderPostEffectGlobals& post = RenderPostEffectGlobals::Get();
    post.mRadialBlurInnerRadius = post.mRadialBlurOuterRadius = 0.25f;
    post.mRadialBlurTint = Color(0.1f, 0.2f, 0.3f, 0.9f);
    post.mRadialBlurTintIntensity = 0.5f;
    post.mMotionBlurIntensity = 1.0f;
    post.mLevels[0] = 0.1f, post.mLevels[1] = 0.8f, post.mLevels[2] = 1.5f;
    ScreenParams p;
    p.UpdateHash();
    SetScreenParameters(*effect, used, &p, nullptr);

    // No after-effect camera: fall-offs of 0 give ramps of 10.
    EXPECT_EQ(ScreenRegister(130)[0], 0.0f);
    EXPECT_FLOAT_EQ(ScreenRegister(132)[0], 10.0f);
    EXPECT_FLOAT_EQ(ScreenRegister(133)[0], 10.0f);
    EXPECT_FLOAT_EQ(ScreenRegister(135)[0], 0.8f);
    EXPECT_FLOAT_EQ(ScreenRegister(136)[0], 0.1f);
    EXPECT_FLOAT_EQ(ScreenRegister(137)[0], 1.5f);
    EXPECT_EQ(ScreenRegister(152), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.5f}));
    EXPECT_FLOAT_EQ(ScreenRegister(153)[1], 1000000.0f);
    EXPECT_FLOAT_EQ(ScreenRegister(154)[0], 1.0f); // frame time 0
    EXPECT_FLOAT_EQ(ScreenRegister(155)[0], 0.9f);
    const std::vector<float> rcp2 = ScreenRegister(149);
    const float expected[4] = {-2.0f / 1280, -2.0f / 720, 2.0f / 1280, 2.0f / 720};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(rcp2[size_t(i)], expected[i]);
    EXPECT_EQ(ScreenRegister(151), (std::vector<float>{1, -1, 0.25f, -0.25f}));

    SetScreenFrameTime(1.0f / 30.0f);
    SetScreenParameters(*effect, used, &p, nullptr);
    EXPECT_FLOAT_EQ(ScreenRegister(154)[0], 0.5f);

    // The dim amount and texel deltas go on every call, also with nothing used.
    SetSelectionDimAmount(0.25f);
    SetScreenTexelPair(1.0f / 640, 1.0f / 360);
    post.mLevels[1] = 0.5f;
    SetScreenParameters(*effect, K3EffectParameters(), &p, nullptr);
    EXPECT_EQ(ScreenRegister(142)[0], 0.25f);
    EXPECT_FLOAT_EQ(ScreenRegister(143)[0], 1.0f / 640);
    EXPECT_FLOAT_EQ(ScreenRegister(144)[0], 1.0f / 360);
    EXPECT_FLOAT_EQ(ScreenRegister(135)[0], 0.8f); // unused: left alone
}

TEST_F(ScreenParametersTest, TheAfterEffectSceneGivesCameraValuesAndSharpShadows) {
    Scene scene;
    Camera camera;
    camera.mHFOV = 60.0f;
    camera.mFarClip = 200.0f;
    camera.mAspectRatio = 1.5f;
    camera.mDOFFar = 9.0f;
    camera.mDOFNear = 3.0f;
    camera.mDOFFarRamp = 5.0f;
    camera.mDOFNearRamp = 0.05f;
    scene.SetActiveCamera(&camera);
    scene.mRenderSettings.mAmbientOcclusionRadius = 0.75f;
    scene.mRenderSettings.mbSharpShadows = true;
    SetupAfterEffectScene(&scene);

    ScreenParams p;
    p.UpdateHash();
    EXPECT_TRUE(p.mVariance & kEffectVarianceSharpShadows);

    auto effect = ConstantsEffect({130, 131, 132, 133, 145, 146});
    SetScreenParameters(*effect, effect->GetPass(0)->mUsedParameters, &p, nullptr);
    EXPECT_EQ(ScreenRegister(130)[0], 9.0f);
    EXPECT_EQ(ScreenRegister(131)[0], 3.0f);
    EXPECT_FLOAT_EQ(ScreenRegister(132)[0], 0.2f);
    EXPECT_FLOAT_EQ(ScreenRegister(133)[0], 10.0f); // below 0.1 counts as 0.1
    float h = 0, v = 0;
    GetAfterEffectFrustumFactors(h, v);
    ASSERT_GT(h, 0.0f);
    const float a = 2.0f * std::tan(h / 2), b = 2.0f * std::tan(v / 2);
    const std::vector<float> factors = ScreenRegister(145);
    const float expected[4] = {a, b, 1.0f / (a * 200.0f * 800.0f), 1.0f / (b * 200.0f * 800.0f)};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(factors[size_t(i)], expected[i]) << i;
    EXPECT_EQ(ScreenRegister(146), (std::vector<float>{0.75f, 0, 0, 0}));
    scene.SetActiveCamera(nullptr);
    SetupAfterEffectScene(nullptr);
}

TEST_F(ScreenParametersTest, TheEffectDispatchesGroupSixToTheHandler) {
    EXPECT_EQ(GetEffectParameterGroupHandler(eEffectParameterGroup_Screen), &SetScreenParameters);
}

} // namespace
