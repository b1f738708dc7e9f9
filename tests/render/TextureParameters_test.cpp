// UV transforms of the texture block and what its handler binds and sends: light maps only
// for effects that sample them, the projection's placeholders, the texture size, the
// lookups and a movie source.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Matrix4.h"
#include "renderdevice/BuiltInRenderResources.h"
#include "render/ParamBlocks.h"
#include "render/TextureParameters.h"
#include "render/support/LitEffectWorld.h"
#include "scene/Camera.h"

namespace {

class TextureParamsTest : public littest::LitEffectWorld {
protected:
    void TearDown() override {
        BuiltInRenderResources::ReleaseLookupHandles();
        LitEffectWorld::TearDown();
    }
};

TEST_F(TextureParamsTest, UVTransformsAboutTheirOrigins) {
    const Vector2 none(0.0f, 0.0f), one(1.0f, 1.0f);
    const struct {
        const char* what;
        Vector2 scale, scaleOrigin, shear, shearOrigin, translate;
        float rotation;
        Vector2 rotationOrigin, in, out;
    } rows[] = {
        {"scale about (1, 1)", {2.0f, 3.0f}, one, none, none, none, 0.0f, none, {2.0f, 2.0f}, {3.0f, 4.0f}},
        {"shear of x by y about y = 2", one, none, {0.5f, 0.0f}, {0.0f, 2.0f}, none, 0.0f, none, {0.0f, 4.0f}, {1.0f, 4.0f}},
        {"shear of y by x about x = 1", one, none, {0.0f, 2.0f}, {1.0f, 0.0f}, none, 0.0f, none, {3.0f, 0.0f}, {3.0f, 4.0f}},
        {"90 degrees about the centre", one, none, none, none, none, 90.0f, {0.5f, 0.5f}, {1.0f, 0.5f}, {0.5f, 1.0f}},
        {"translation", one, none, none, none, {0.25f, -0.5f}, 0.0f, none, {0.0f, 0.0f}, {0.25f, -0.5f}},
        {"scale, then turn, then move", {2.0f, 2.0f}, none, none, none, {1.0f, 0.0f}, 90.0f, none, {1.0f, 0.0f},
         {1.0f, 2.0f}},
    };
    for (const auto& row : rows) {
        Matrix4 m;
        BuildUVTransformMatrix(row.scale, row.rotationOrigin, m, row.translate, row.scaleOrigin, row.shear,
                               row.shearOrigin, row.rotation);
        const Vector3 p = TransformPoint(m, Vector3(row.in.x, row.in.y, 0.0f));
        EXPECT_NEAR(p.x, row.out.x, 1e-5f) << row.what;
        EXPECT_NEAR(p.y, row.out.y, 1e-5f) << row.what;
        EXPECT_NEAR(p.z, 0.0f, 1e-6f) << row.what;
    }

    // The block keeps the 2-D part; only the first transform sets the mapping.
    TextureParams b;
    b.mMapping = TextureParams::eMapping_ScreenProjection;
    b.SetUVTransform1({0.25f, -0.5f}, {2.0f, 3.0f}, none, none, none, 0.0f, none);
    EXPECT_EQ(b.mMapping, TextureParams::eMapping_ScreenProjection);
    EXPECT_EQ(std::vector<float>(b.mUVTransform1, b.mUVTransform1 + 4), (std::vector<float>{2.0f, 0.0f, 0.0f, 3.0f}));
    EXPECT_EQ(std::vector<float>(b.mUVOffset1, b.mUVOffset1 + 2), (std::vector<float>{0.25f, -0.5f}));
    b.SetUVTransform0(none, one, none, none, none, 90.0f, none);
    EXPECT_EQ(b.mMapping, TextureParams::eMapping_TexCoords);
    EXPECT_NEAR(b.mUVTransform0[1], 1.0f, 1e-6f);
    EXPECT_NEAR(b.mUVTransform0[2], -1.0f, 1e-6f);
}

TEST_F(TextureParamsTest, ALightMapBindsOnlyForAnEffectThatSamplesIt) {
    K3Texture lightMap, shadowMap, diffuse;
    DeviceTexture(lightMap, 4, 4);
    DeviceTexture(shadowMap, 4, 4);
    DeviceTexture(diffuse, 8, 2);
    TextureParams b;
    b.mpLightMap = &lightMap;
    b.mpStaticShadowMap = &shadowMap;
    b.mpDiffuseMap = &diffuse;
    b.mLightmapOffset[0] = 0.5f;
    b.mShadowmapScale[1] = 2.0f;

    // Samplers in id order: 64 (stage 0), 69 (stage 1).
    K3GlslEffect& without = Effect({53, 54, 107}, {64, 69});
    Poison(without);
    SetTextureParameters(without, Used(without), &b, nullptr);
    EXPECT_EQ(GetEffectStageTexture(0), &diffuse);
    EXPECT_EQ(GetEffectStageTexture(1), nullptr);
    EXPECT_FALSE(Sent(53) || Sent(54));
    EXPECT_EQ(Reg(107), (std::vector<float>{8.0f, 2.0f, 0.0f, 0.0f}));
    EXPECT_EQ(lightMap.miLastWaitFrame, -1);

    // Stages: 68 (0), 69 (1).
    K3GlslEffect& with = Effect({53, 54, 107}, {68, 69});
    SetTextureParameters(with, Used(with), &b, nullptr);
    EXPECT_EQ(GetEffectStageTexture(0), &lightMap);
    EXPECT_EQ(GetEffectStageTexture(1), &shadowMap);
    EXPECT_EQ(lightMap.miLastWaitFrame, K3Texture::GetFrameStamp());
    EXPECT_EQ(shadowMap.miLastWaitFrame, K3Texture::GetFrameStamp());
    EXPECT_EQ(Reg(53), (std::vector<float>{0.5f, 0.0f, 1.0f, 1.0f}));
    EXPECT_EQ(Reg(54), (std::vector<float>{0.0f, 0.0f, 1.0f, 2.0f}));
    // The diffuse map is not sampled here: no size.
    EXPECT_EQ(Reg(107), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));

    // Applied again: the matrices are skipped, the size is sent every time.
    Poison(with);
    SetTextureParameters(with, Used(with), &b, &b);
    EXPECT_FALSE(Sent(53) || Sent(54));
    EXPECT_TRUE(Sent(107));
}

TEST_F(TextureParamsTest, ProjectionPlaceholdersGiveWayToTheTransforms) {
    Agent* agent = MeshAgent("box", Mesh("box.d3dmesh"));
    Camera camera;
    camera.mTransform.mTrans = Vector3(0.0f, 0.0f, -5.0f);
    camera.mAspectRatio = 1.5f;
    TextureParams b;
    b.SetUVTransform0({0.25f, 0.5f}, {2.0f, 3.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, 0.0f, {0.0f, 0.0f});
    b.mUVOffset1[0] = 0.75f;
    b.SetScreenProjection(&camera, agent, 2.0f, 0.5f, Vector3(0.0f, 1.0f, 0.0f), false);
    ASSERT_EQ(b.mMapping, TextureParams::eMapping_ScreenProjection);
    K3GlslEffect& e = Effect({45, 50, 51, 52, 61, 62, 63});
    SetTextureParameters(e, Used(e), &b, nullptr);
    EXPECT_EQ(Reg(50), (std::vector<float>{2.0f, 0.0f, 0.0f, 3.0f}));
    EXPECT_EQ(Reg(51), (std::vector<float>{0.25f, 0.5f, 0.75f, 0.0f}));
    EXPECT_EQ(Reg(61)[0], 1.0f);
    EXPECT_EQ(Reg(62)[0], 0.5f);
    EXPECT_EQ(Reg(45)[0], 2.0f);
    EXPECT_TRUE(AllFinite());
}

TEST_F(TextureParamsTest, LookupsOnlyWhenSampledAndNothingForAMovie) {
    TextureParams b;
    b.mMovieSource = 1;
    BuiltInRenderResources::ReleaseLookupHandles();
    K3GlslEffect& plain = Effect({107}, {64, 68, 80, 81, 82});
    SetTextureParameters(plain, Used(plain), &b, nullptr);
    for (int32_t stage = 0; stage < 5; ++stage) EXPECT_EQ(GetEffectStageTexture(stage), nullptr) << stage;
    EXPECT_TRUE(BuiltInRenderResources::Get().mhLookups[BuiltInRenderResources::eLookup_Beckmann].IsEmpty());
    EXPECT_TRUE(BuiltInRenderResources::Get().mhLookups[BuiltInRenderResources::eLookup_BumpLightmap].IsEmpty());

    K3GlslEffect& lit = Effect({}, {68, 72, 76});
    SetTextureParameters(lit, Used(lit), &b, nullptr);
    EXPECT_FALSE(BuiltInRenderResources::Get().mhLookups[BuiltInRenderResources::eLookup_Beckmann].IsEmpty());
    EXPECT_FALSE(BuiltInRenderResources::Get().mhLookups[BuiltInRenderResources::eLookup_BumpLightmap].IsEmpty());
}

} // namespace
