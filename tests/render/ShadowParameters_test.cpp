// The shadow group's handler: the matrix from view space into the shadow map, the fade
// terms, the light direction in view space, colour, map and PCF taps.
#include <gtest/gtest.h>

#include <cmath>

#include "renderdevice/EffectParameters.h"
#include "render/ParamBlocks.h"
#include "render/ShadowParameters.h"
#include "render/support/LitEffectWorld.h"
#include "scene/Camera.h"

namespace {

// The group's ids, checked by name below.
enum : uint8_t {
    kShadowLightParamsId = 29, kShadowDirectionId = 30, kShadowColorId = 31, kShadowRow0Id = 32,
    kShadowMapId = 92, kShadowKernelId = 159,
};

class ShadowParametersTest : public littest::LitEffectWorld {
protected:
    void SetUp() override {
        LitEffectWorld::SetUp();
        // The view camera at (1, 2, 3) facing +z; the light camera 10 above the origin looking
        // down through an 8 x 8 window from depth 1 to 21.
        mView.mHFOV = 60.0f, mView.mAspectRatio = 1.0f, mView.mNearClip = 1.0f, mView.mFarClip = 100.0f;
        mView.LookAt(Vector3(1, 2, 3), Vector3(1, 2, 4));
        mLight.LookAt(Vector3(0, 10, 0), Vector3(0, 0, 0));
        mLight.SetOrthographic(-4.0f, 4.0f, 4.0f, -4.0f, 1.0f, 21.0f);
        mBlock.SetViewCamera(&mView);
        mBlock.SetLightCamera(&mLight);
        mBlock.SetDepthBias(0.125f);
        mBlock.SetBorderTexels(1.0f);
    }
    // Where the rows sent map a view-space point.
    static Vector3 Mapped(const Vector3& viewPoint) {
        float out[3];
        for (int j = 0; j < 3; ++j)
            out[j] = viewPoint.x * Reg(kShadowRow0Id)[j] + viewPoint.y * Reg(kShadowRow0Id + 1)[j] +
                     viewPoint.z * Reg(kShadowRow0Id + 2)[j] + Reg(kShadowRow0Id + 3)[j];
        return Vector3(out[0], out[1], out[2]);
    }
    Camera mView, mLight;
    ShadowParams mBlock;
};

TEST_F(ShadowParametersTest, TheIdsAreTheGroupsNames) {
    EXPECT_STREQ(GetEffectParameterName(kShadowLightParamsId), "sShadowLightParams");
    EXPECT_STREQ(GetEffectParameterName(kShadowDirectionId), "sShadowDirection");
    EXPECT_STREQ(GetEffectParameterName(kShadowColorId), "sShadowColor");
    EXPECT_STREQ(GetEffectParameterName(kShadowRow0Id + 3), "sShadowMatrixRow3");
    EXPECT_STREQ(GetEffectParameterName(kShadowMapId), "sShadowMap");
    EXPECT_STREQ(GetEffectParameterName(kShadowKernelId), "sShadowPCFKernel");
    EXPECT_EQ(GetEffectParameterGroupHandler(eEffectParameterGroup_Shadow), &SetShadowParameters);
}

// A point straight below the light lands in the map's centre at depth 0.45 less the bias;
// one at the window's edge lands on the inner texels' edge, which for a missing map (width
// 1) is mirrored to 0.
TEST_F(ShadowParametersTest, TheShadowMatrixTakesViewSpaceIntoTheMap) {
    K3Texture map;
    DeviceTexture(map, 512, 512);
    const Vector3 centre(0, 0, 0);
    const Vector3 edge = TransformPoint(mLight.GetViewMatrix().Inverse(), Vector3(4, -2, -10));
    const struct {
        K3Texture* map;
        float edgeU;
        float edgeV;
    } cases[] = {
        {&map, 511.0f / 512.0f, 0.75f * 510.0f / 512.0f + 1.0f / 512.0f},
        {nullptr, 0.0f, 0.25f}, // width 1: u' = 1 - u
    };
    for (const auto& c : cases) {
        mBlock.SetShadowMap(c.map);
        K3GlslEffect& e = Effect({kShadowRow0Id, kShadowRow0Id + 1, kShadowRow0Id + 2, kShadowRow0Id + 3});
        SetShadowParameters(e, Used(e), &mBlock, nullptr);
        const Vector3 mid = Mapped(TransformPoint(mView.GetViewMatrix(), centre));
        EXPECT_NEAR(mid.x, 0.5f, 1e-5f);
        EXPECT_NEAR(mid.y, 0.5f, 1e-5f);
        EXPECT_NEAR(mid.z, 0.45f - 0.125f, 1e-5f);
        const Vector3 side = Mapped(TransformPoint(mView.GetViewMatrix(), edge));
        EXPECT_NEAR(side.x, c.edgeU, 1e-5f) << (c.map ? "map" : "no map");
        EXPECT_NEAR(side.y, c.edgeV, 1e-5f) << (c.map ? "map" : "no map");
    }
}

TEST_F(ShadowParametersTest, LightParamsColourAndMap) {
    K3Texture map;
    DeviceTexture(map, 512, 512);
    mBlock.SetShadowColor(Color(0.25f, 0.5f, 0.75f, 0.5f));
    mBlock.SetFadeScale(0.75f);
    const struct {
        K3Texture* map;
        float start, end;
        std::vector<float> params;
    } cases[] = {
        {nullptr, 2.0f, 10.0f, {1.0f, 2.0f, 0.125f, 0.75f}},
        {&map, 5.0f, 5.001f, {1.0f / 512.0f, 5.0f, 100.0f, 0.75f}}, // a fade shorter than 0.01
        {&map, 5.0f, 3.0f, {1.0f / 512.0f, 5.0f, 100.0f, 0.75f}},   // or reversed
    };
    for (const auto& c : cases) {
        mBlock.SetShadowMap(c.map);
        mBlock.SetFadeRange(c.start, c.end);
        K3GlslEffect& e = Effect({kShadowLightParamsId, kShadowColorId}, {kShadowMapId});
        SetShadowParameters(e, Used(e), &mBlock, nullptr);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(Reg(kShadowLightParamsId)[i], c.params[i], 1e-4f) << i;
        EXPECT_EQ(Reg(kShadowColorId), (std::vector<float>{0.25f, 0.5f, 0.75f, 0.5f}));
        EXPECT_EQ(GetEffectStageTexture(0), c.map);
    }
}

// The light camera looks along world +x. Seen from a view camera facing +z, world +x is
// view -x; from one facing +x it is view -z (view space looks down -z). The constant
// points back toward the light.
TEST_F(ShadowParametersTest, TheLightDirectionIsNegatedInViewSpace) {
    mLight.LookAt(Vector3(-10, 0, 0), Vector3(0, 0, 0));
    const struct {
        Vector3 viewTarget;
        std::vector<float> want;
    } cases[] = {
        {Vector3(1, 2, 4), {1.0f, 0.0f, 0.0f, 1.0f}},
        {Vector3(2, 2, 3), {0.0f, 0.0f, 1.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        mView.LookAt(Vector3(1, 2, 3), c.viewTarget);
        K3GlslEffect& e = Effect({kShadowDirectionId});
        SetShadowParameters(e, Used(e), &mBlock, nullptr);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(Reg(kShadowDirectionId)[i], c.want[i], 1e-5f) << i;
    }
}

TEST_F(ShadowParametersTest, ThePCFKernelIsInUnitsOfA1024Map) {
    K3Texture map;
    DeviceTexture(map, 512, 512);
    const float r = 0.375f / 1024.0f;
    const std::vector<float> first = {0.0f, r, -2 * r, std::cos(3.14159265f / 2) * 2 * r};
    const std::vector<float> second = {0.0f, -3 * r, 4 * r, 0.0f};
    for (K3Texture* m : {static_cast<K3Texture*>(nullptr), &map}) {
        mBlock.SetShadowMap(m);
        K3GlslEffect& e = Effect({kShadowKernelId});
        SetShadowParameters(e, Used(e), &mBlock, nullptr);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(Reg(kShadowKernelId, 0)[i], first[i], 1e-9f) << i;
            EXPECT_NEAR(Reg(kShadowKernelId, 1)[i], second[i], 1e-9f) << i;
        }
    }
}

// Only what the pass uses is sent: an effect reading the colour alone leaves the matrix
// rows and light params untouched.
TEST_F(ShadowParametersTest, UnusedIdsAreNotSent) {
    K3GlslEffect& e = Effect({kShadowColorId, kShadowLightParamsId, kShadowRow0Id});
    Poison(e);
    K3GlslEffect& only = Effect({kShadowColorId});
    SetShadowParameters(only, Used(only), &mBlock, nullptr);
    EXPECT_EQ(Reg(kShadowLightParamsId)[0], littest::kLitPoison);
    EXPECT_EQ(Reg(kShadowRow0Id)[0], littest::kLitPoison);
    EXPECT_EQ(Reg(kShadowColorId)[0], 0.0f);
}

} // namespace
