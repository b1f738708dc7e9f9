// The material block from a material, its mesh object and scene; the specular fit; and what
// the material handler sends, skips for a repeated block, and derives (tone map, occlusion).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/MaterialParameters.h"
#include "render/ParamBlocks.h"
#include "render/support/LitEffectWorld.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "renderdevice/ShaderParams.h"

namespace {

struct MaterialTestMaterial : ShaderParams {
    float eccentricity = 0.0f, receiveShadow = 1.0f, reflectivity = 0.0f;
    bool lightmap = false;
    float bump = 1.0f;
    float GetBumpHeight() const override { return bump; }
    float GetEccentricity() const override { return eccentricity; }
    float GetReceiveShadowIntensity() const override { return receiveShadow; }
    float GetReflectivity() const override { return reflectivity; }
    bool HasLightmap() const override { return lightmap; }
};

void MaterialTestRenderSize(int32_t& w, int32_t& h) {
    w = 800;
    h = 450;
}

class MaterialParamsTest : public littest::LitEffectWorld {
protected:
    void SetUp() override {
        LitEffectWorld::SetUp();
        mObject = ObjectOf(MeshAgent("box", Mesh("box.d3dmesh")));
        ASSERT_NE(mObject, nullptr);
    }
    MaterialParams Fill(const MaterialTestMaterial& m, bool ao = false, float alphaRef = 0.5f) {
        MaterialParams b;
        b.Setup(&m, 0.75f, alphaRef, ao, mObject);
        return b;
    }
    RenderObject_Mesh* mObject = nullptr;
};

TEST_F(MaterialParamsTest, TheSpecularShapeFollowsTheEccentricity) {
    const struct {
        float eccentricity;
        bool multiplier;
        float power;
    } rows[] = {
        {0.0f, false, 250000.0f}, // the clamp, also on a block that never computed it
        {0.5f, false, 1.0f},
        {0.25f, false, 4.0f},
        {0.5f, true, 4.0f}, // exponent multiplier 4 halves the eccentricity
    };
    for (const auto& row : rows) {
        mRoom->mRenderSettings.mbSpecularMultiplierEnabled = row.multiplier;
        mRoom->mRenderSettings.mSpecularExponentMultiplier = 4.0f;
        MaterialTestMaterial m;
        m.eccentricity = row.eccentricity;
        const MaterialParams b = Fill(m);
        EXPECT_FLOAT_EQ(b.mSpecularPower, row.power) << row.eccentricity;
        // Where x^power = 0.5.
        EXPECT_NEAR(b.mSpecularHalfPoint, std::pow(0.5, 1.0 / double(row.power)), 1e-6) << row.eccentricity;
        const auto [a, c] = FitSpecularPower(row.power, 2.0f);
        EXPECT_EQ(b.mSpecularFitA, a);
        EXPECT_EQ(b.mSpecularFitB, c);
    }
}

TEST_F(MaterialParamsTest, TheSpecularFitBalancesItsErrors) {
    EXPECT_EQ(FitSpecularPower(1.5f, 2.0f), (std::pair<float, float>{1.0f, 0.0f}));

    const auto [s, t] = FitSpecularPower(8.0f, 2.0f);
    EXPECT_FLOAT_EQ(s + t, 1.0f);
    EXPECT_GT(s, 1.0f);
    // Sample (s x + t)^2 - x^8: the largest errors on both sides of where they meet match.
    float crossing = -1.0f, below = 0.0f, above = 0.0f, previous = 0.0f;
    const int32_t steps = 20000;
    for (int32_t i = 0; i < steps; ++i) {
        const float x = float(i) / float(steps);
        const float line = std::max(0.0f, s * x + t);
        const float diff = line * line - std::pow(x, 8.0f);
        if (i > 0 && crossing < 0.0f && (diff > 0.0f) != (previous > 0.0f)) crossing = x;
        (crossing < 0.0f ? below : above) = std::max(crossing < 0.0f ? below : above, std::fabs(diff));
        previous = diff;
    }
    ASSERT_GT(crossing, 0.0f);
    EXPECT_NEAR(below, above, 1e-3f);

    // The error measure: a line that is zero below 0.5 leaves x^8 as the whole error there;
    // an exact fit has none.
    const auto [e1, e2] = MeasureSpecularFitError(8.0f, 2.0f, 2.0f, -1.0f, 0.5f);
    EXPECT_NEAR(e1, std::pow(0.5f, 8.0f), 1e-4f);
    EXPECT_GT(e2, 0.0f);
    const auto [z1, z2] = MeasureSpecularFitError(2.0f, 2.0f, 1.0f, 0.0f, 0.5f);
    EXPECT_NEAR(z1, 0.0f, 1e-6f);
    EXPECT_NEAR(z2, 0.0f, 1e-6f);
}

TEST_F(MaterialParamsTest, AlphaReferenceShadowIntensityAndSceneValues) {
    const struct {
        float in, stored;
    } alphas[] = {{0.999f, 254.0f / 255.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {0.5f, 127.0f / 255.0f}};
    MaterialTestMaterial m;
    for (const auto& row : alphas) EXPECT_FLOAT_EQ(Fill(m, false, row.in).mAlphaRef, row.stored) << row.in;

    mObject->mRecShadowsIntensity = 0.3f;
    m.receiveShadow = -1.0f;
    EXPECT_FLOAT_EQ(Fill(m).mShadowIntensity, 0.3f);
    m.receiveShadow = -0.5f;
    EXPECT_FLOAT_EQ(Fill(m).mShadowIntensity, -0.5f);

    // Occlusion: the object's values times the scene's, the light-map part only when the
    // material has a light map; nothing (intensity 0, falloff the scene's) when not enabled.
    mObject->mAmbientOcclusion = 0.5f;
    mObject->mAmbientOcclusionFalloff = 2.0f;
    mObject->mAmbientOcclusionLightmap = 0.25f;
    mRoom->mRenderSettings.mAmbientOcclusionIntensity = 4.0f;
    mRoom->mRenderSettings.mAmbientOcclusionFalloff = 3.0f;
    mRoom->mRenderSettings.mAmbientOcclusionLightmap = 2.0f;
    m.lightmap = true;
    MaterialParams b = Fill(m, true);
    EXPECT_FLOAT_EQ(b.mAOIntensity, 2.0f);
    EXPECT_FLOAT_EQ(b.mAOFalloff, 6.0f);
    EXPECT_FLOAT_EQ(b.mAOLightmap, 0.5f);
    m.lightmap = false;
    EXPECT_EQ(Fill(m, true).mAOLightmap, 0.0f);
    b = Fill(m, false);
    EXPECT_EQ(b.mAOIntensity, 0.0f);
    EXPECT_FLOAT_EQ(b.mAOFalloff, 3.0f);

    // The scene's FX colour reaches the colour plane only for an object that takes it.
    mRoom->mRenderSettings.mbFXColorEnabled = true;
    mRoom->mRenderSettings.mFXColor = Color(0.1f, 0.2f, 0.3f, 1.0f);
    mRoom->mRenderSettings.mFXColorOpacity = 0.4f;
    mObject->mbFXColorActive = false;
    EXPECT_EQ(Fill(m).mColorPlaneColor, Color(0.0f, 0.0f, 0.0f, 0.0f));
    mObject->mbFXColorActive = true;
    EXPECT_EQ(Fill(m).mColorPlaneColor, Color(0.1f, 0.2f, 0.3f, 0.4f));
}

TEST_F(MaterialParamsTest, LowQualityScalesTheSentReflectivityOnly) {
    MaterialTestMaterial m;
    m.reflectivity = 0.5f;
    MaterialParams b = Fill(m);
    b.mOutlineScale = 2.0f;
    b.UpdateHash();
    const uint32_t key = b.mKey;
    for (int32_t quality : {eEffectQuality_High, eEffectQuality_Low}) {
        SetEffectQuality(quality);
        K3GlslEffect& e = Effect({110});
        SetMaterialParameters(e, Used(e), &b, nullptr);
        const float r = quality == eEffectQuality_Low ? 0.3f : 0.5f;
        EXPECT_EQ(Reg(110), (std::vector<float>{r, r, r, 2.0f})) << quality;
        EXPECT_EQ(b.mReflectivity, 0.5f);
        b.UpdateHash();
        EXPECT_EQ(b.mKey, key);
    }
}

TEST_F(MaterialParamsTest, ARepeatedBlockStillSendsItsUnconditionalValues) {
    MaterialTestMaterial m;
    m.eccentricity = 0.5f;
    m.reflectivity = 0.5f;
    MaterialParams first = Fill(m);
    first.mSubsurfaceRadius = 1.0f;
    const MaterialParams second = first;
    const std::vector<uint8_t> ids = {109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119,
                                      120, 122, 123, 124, 125, 128, 129, 134};
    K3GlslEffect& e = Effect(ids);
    Poison(e);
    SetMaterialParameters(e, Used(e), &first, nullptr);
    for (uint8_t id : ids) EXPECT_TRUE(Sent(id)) << int(id);
    EXPECT_EQ(Reg(122), (std::vector<float>{0.55f, 0.35f, 0.3f, 1.0f}));
    EXPECT_EQ(Reg(113), (std::vector<float>{2.0f * 2.6f, 2.0f * 2.6f, 2.0f, 1.0f}));
    EXPECT_EQ(Reg(128), (std::vector<float>{0.0f, 0.0f, 0.0f, 127.0f / 255.0f}));
    Poison(e);
    SetMaterialParameters(e, Used(e), &second, &first);
    for (uint8_t id : ids) {
        const bool skipped = id == 109 || id == 110 || id == 111 || id == 112 || id == 128 || id == 122;
        EXPECT_EQ(Sent(id), !skipped) << int(id);
    }
    EXPECT_TRUE(AllFinite());
}

TEST_F(MaterialParamsTest, OutlineScaleFromTheCameraOrTheValue) {
    Camera camera;
    MaterialParams b;
    b.SetOutlineScale(&camera, false, 3.0f);
    EXPECT_EQ(b.mOutlineScale, 3.0f);
    // No render width yet: the value stands.
    SetCameraHost(nullptr);
    b.SetOutlineScale(&camera, true, 3.0f);
    EXPECT_EQ(b.mOutlineScale, 3.0f);
    CameraHost host;
    host.getRenderSize = &MaterialTestRenderSize;
    SetCameraHost(&host);
    float horizontal = 0.0f, vertical = 0.0f;
    camera.GetFieldOfView(horizontal, vertical);
    ASSERT_GT(vertical, 0.0f);
    b.SetOutlineScale(&camera, true, 3.0f);
    EXPECT_FLOAT_EQ(b.mOutlineScale, std::tan(vertical * 0.5f) * 0.5f);
    SetCameraHost(nullptr);
}

struct MaterialTestOutline : ShaderParams {
    float size = 1.0f, maxZ = 0.0f, minZ = 0.0f;
    float GetToonOutlineSize() const override { return size; }
    float GetToonMaxZ() const override { return maxZ; }
    float GetToonMinZ() const override { return minZ; }
};

// The outline thins with the screen scale at the point, whose depth the toon limits clamp.
TEST_F(MaterialParamsTest, OutlineFadeFollowsTheClampedScreenScale) {
    Camera camera;
    camera.mAspectRatio = 16.0f / 9.0f;
    camera.LookAt(Vector3(0, 0, 0), Vector3(0, 0, 1));
    float horizontal = 0.0f, vertical = 0.0f;
    camera.GetFieldOfView(horizontal, vertical);
    const float perUnit = std::tan(horizontal * 0.5f) * 0.2f; // screen scale per unit of depth
    const struct {
        float depth, size, maxZ, minZ, expectedDepth;
    } rows[] = {
        {20, 1, 0, 0, 20}, {20, 3, 0, 0, 20}, {20, 1, 8, 0, 8}, {2, 1, 0, 5, 5},
        {6, 2, 10, 4, 6},  {-20, 1, 8, 0, -8}, // behind: the clamp keeps the sign
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.depth << " size " << r.size << " max " << r.maxZ << " min " << r.minZ);
        MaterialTestOutline m;
        m.size = r.size, m.maxZ = r.maxZ, m.minZ = r.minZ;
        MaterialParams b;
        b.SetSilhouetteParams(9.0f, 1.0f, 2.0f);
        b.UpdateOutlineFade(&m, Vector3(1.5f, -0.5f, r.depth), &camera);
        EXPECT_NEAR(b.mSilhouetteFade, 1.0f - perUnit * r.expectedDepth * 5.0f * 0.006f * r.size, 1e-5f);
        EXPECT_EQ(b.mSilhouetteParam1, 0.0f);
        EXPECT_EQ(b.mSilhouetteParam2, 0.0f);
    }

    // No material or camera changes nothing; a point that is no number leaves a full outline.
    MaterialTestOutline m;
    MaterialParams b;
    b.SetSilhouetteParams(9.0f, 1.0f, 2.0f);
    b.UpdateOutlineFade(nullptr, Vector3(0, 0, 5), &camera);
    b.UpdateOutlineFade(&m, Vector3(0, 0, 5), nullptr);
    EXPECT_EQ(b.mSilhouetteFade, 9.0f);
    EXPECT_EQ(b.mSilhouetteParam2, 2.0f);
    b.UpdateOutlineFade(&m, Vector3(0, 0, std::nanf("")), &camera);
    EXPECT_EQ(b.mSilhouetteFade, 1.0f);
}

TEST_F(MaterialParamsTest, ToneMapAndOcclusionParameters) {
    const struct {
        const char* what;
        bool enabled;
        float intensity, white, black;
        std::vector<float> sent;
    } rows[] = {
        // Off: white and black 0, intensity clamped to 0.01; no curve rather than 0 / 0.
        {"off", false, 2.0f, 3.0f, 1.0f, {0.0f, 100.0f, 0.0f, 100.0f}},
        {"on", true, 2.0f, 3.0f, 1.0f, {1.75f, 3.5f - 1.75f * 3.0f, 0.0f, 0.5f}},
        {"white at black", true, 2.0f, 1.0f, 1.0f, {0.0f, 1.5f, 0.0f, 0.5f}},
    };
    for (const auto& row : rows) {
        mRoom->mRenderSettings.mbTonemapEnabled = row.enabled;
        mRoom->mRenderSettings.mTonemapIntensity = row.intensity;
        mRoom->mRenderSettings.mTonemapWhitePoint = row.white;
        mRoom->mRenderSettings.mTonemapBlackPoint = row.black;
        MaterialTestMaterial m;
        const MaterialParams b = Fill(m);
        K3GlslEffect& e = Effect({124, 125});
        SetMaterialParameters(e, Used(e), &b, nullptr);
        for (int32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(Reg(124)[i], row.sent[i]) << row.what << " " << i;
        EXPECT_TRUE(AllFinite()) << row.what;
    }
    MaterialParams b;
    b.mAOIntensity = 0.5f, b.mAOLightmap = 0.25f, b.mAOFalloff = 2.0f;
    K3GlslEffect& e = Effect({125});
    SetMaterialParameters(e, Used(e), &b, nullptr);
    EXPECT_EQ(Reg(125), (std::vector<float>{0.5f, 0.25f, 0.0f, 2.0f}));
}

} // namespace
