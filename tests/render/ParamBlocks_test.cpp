// Parameter blocks of groups 2 to 5: the hash, what each block's key covers, the variance
// bits, the texture setters' fallbacks and the defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "renderdevice/BuiltInRenderResources.h"
#include "render/ParamBlocks.h"
#include "renderdevice/RenderFrameHeap.h"
#include "scene/Camera.h"
#include "scene/LightInstance.h"
#include "renderdevice/support/TextureFixture.h"

namespace {

uint32_t ParamBlockHashOf(std::initializer_list<uint32_t> words) {
    ParamHash h;
    for (uint32_t w : words) h.Feed(w);
    return h.Get();
}

uint32_t ParamBlockBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

TEST(ParamHashFeeding, ValuesGoMostSignificantByteFirstAndFloatsByTheirBits) {
    // Multiply, then XOR, once per byte: 0, 0, 0, then 1.
    uint32_t expected = ParamHash::kStart;
    for (uint32_t b : {0u, 0u, 0u, 1u}) expected = (expected * 16777619u) ^ b;
    EXPECT_EQ(ParamBlockHashOf({1u}), expected);
    EXPECT_NE(ParamBlockHashOf({1u}), ParamBlockHashOf({0x01000000u}));
    EXPECT_EQ(ParamHash().Get(), 0x811C9DC5u);

    // NaNs and infinities hash by their bit patterns, without a trap.
    const float quiet = std::numeric_limits<float>::quiet_NaN();
    uint32_t otherBits = ParamBlockBits(quiet) | 1u;
    float other;
    std::memcpy(&other, &otherBits, 4);
    for (float f : {quiet, other, std::numeric_limits<float>::infinity(), -0.0f}) {
        ParamHash h;
        h.Feed(f);
        EXPECT_EQ(h.Get(), ParamBlockHashOf({ParamBlockBits(f)}));
    }
    ParamHash a, b;
    a.Feed(quiet);
    b.Feed(other);
    EXPECT_NE(a.Get(), b.Get());
}

class ParamBlocksTest : public texturetest::TextureFixture {
protected:
    void SetUp() override {
        TextureFixture::SetUp();
        BuiltInRenderResources::Create();
        ASSERT_NE(BuiltInRenderResources::GetWhiteTexture(), nullptr);
        ASSERT_NE(BuiltInRenderResources::GetBlackTexture(), nullptr);
    }
    void TearDown() override {
        ReleaseRenderFrameHeap();
        BuiltInRenderResources::Release();
        TextureFixture::TearDown();
    }
    // A block with two lights, a matrix and colours; options as given.
    void Fill(ShadingParams& p, uint32_t options) {
        p.mWorldToObject.m[3][0] = 2.0f;
        p.mLights[0] = {&mLightA, 0.5f};
        p.mLights[1] = {&mLightB, 0.25f};
        p.mDiffuseScale = Color(0.5f, 0.5f, 0.5f, 1.0f);
        p.mSH[0] = Color(0.1f, 0.2f, 0.3f, 1.0f);
        p.mOptions = options;
    }
    LightInstance mLightA{nullptr}, mLightB{nullptr};
};

TEST_F(ParamBlocksTest, ShadingKeysCoverWhatTheOptionsSelect) {
    ShadingParams first, second;
    Fill(first, 0);
    Fill(second, 0);
    first.UpdateHash();
    second.UpdateHash();
    EXPECT_NE(first.mKey, 0u);
    EXPECT_EQ(first.mKey, second.mKey); // whoever owns them
    EXPECT_EQ(first.mVariance, second.mVariance);

    // Without directional SH, c1..c8 do not count and the variance says so.
    const uint32_t key = first.mKey;
    first.mSH[4] = Color(9, 9, 9, 9);
    first.mSpecularScale = Color(3, 3, 3, 3); // no specular option either
    first.UpdateHash();
    EXPECT_EQ(first.mKey, key);
    EXPECT_TRUE(first.mVariance & kEffectVarianceNoVertexSH);
    first.mOptions = ShadingParams::eOption_DirectionalSH | ShadingParams::eOption_SpecularLight;
    first.UpdateHash();
    second.mOptions = first.mOptions;
    second.UpdateHash();
    EXPECT_NE(first.mKey, second.mKey);

    // A light of weight 0 is hashed but not active.
    ShadingParams one, swapped;
    Fill(one, 0);
    Fill(swapped, 0);
    one.mLights[1].mWeight = 0.0f;
    swapped.mLights[1] = {&mLightA, 0.0f};
    one.UpdateHash();
    swapped.UpdateHash();
    EXPECT_EQ(one.mVariance & kEffectVarianceOneLight, kEffectVarianceOneLight);
    EXPECT_NE(one.mKey, swapped.mKey);
    EXPECT_EQ(first.mVariance & kEffectVarianceOneLight, 0u); // two active lights

    const struct {
        uint32_t options, variance;
    } rows[] = {
        {0x0, 0x8 | 0x1 | 0x2 | 0x4},
        {0x4, 0x8 | 0x2 | 0x4},
        {0x8, 0x8 | 0x1 | 0x4},
        {0x10, 0x8 | 0x1 | 0x2},
        {0x20, 0x8 | 0x10 | 0x1 | 0x2 | 0x4},
        {0x3, 0x8 | 0x1 | 0x2 | 0x4}, // the caller's bits ask nothing themselves
        {0x3C, 0x8 | 0x10},
    };
    for (const auto& row : rows) {
        ShadingParams p;
        p.mOptions = row.options;
        p.UpdateHash();
        EXPECT_EQ(p.mVariance, row.variance) << std::hex << row.options;
    }
}

TEST_F(ParamBlocksTest, ShadingResetKeepsKeyVarianceAndOptions) {
    ShadingParams p;
    Fill(p, 0x7);
    p.mKey = 11;
    p.mVariance = 22;
    p.Reset(Color(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(p.mKey, 11u);
    EXPECT_EQ(p.mVariance, 22u);
    EXPECT_EQ(p.mOptions, 0x7u);
    EXPECT_EQ(p.mSH[0], Color(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(p.mSH[1], Color(0, 0, 0, 0));
    EXPECT_EQ(p.mLights[0].mpLight, nullptr);
    EXPECT_EQ(p.mWorldToObject.m[3][0], 0.0f);
    EXPECT_EQ(p.mWorldToObject.m[0][0], 0.0f);
    EXPECT_EQ(p.mVertexColorScale, Color(0, 0, 0, 0));
}

TEST_F(ParamBlocksTest, MaterialKeysLeaveTheShadowColourOutAndAskForAOFromTheLightmapTerm) {
    MaterialParams p;
    p.UpdateHash();
    EXPECT_EQ(p.mVariance, 0u);
    const uint32_t key = p.mKey;
    p.mShadowColor = Color(1, 0, 0, 1);
    p.mSpecularPower = 7.0f;
    p.UpdateHash();
    EXPECT_EQ(p.mKey, key);
    p.mToonShadeStep = 0.5f; // the last field fed
    p.UpdateHash();
    EXPECT_NE(p.mKey, key);

    const struct {
        float lightmap;
        uint32_t variance;
    } rows[] = {{0.0f, 0}, {1e-6f, 0}, {2e-6f, kEffectVarianceAmbientOcclusion}, {-1.0f, 0}};
    for (const auto& row : rows) {
        MaterialParams m;
        m.mAOLightmap = row.lightmap;
        m.UpdateHash();
        EXPECT_EQ(m.mVariance, row.variance) << row.lightmap;
    }
    MaterialParams s;
    s.SetSilhouetteParams(3, 4, 5);
    EXPECT_EQ(s.mSilhouetteFade, 3.0f);
    EXPECT_EQ(s.mSilhouetteParam2, 5.0f);
}

TEST_F(ParamBlocksTest, TextureKeysFeedTheTransformsOrTheProjectionByMapping) {
    Camera camera;
    TextureParams coords, projected;
    projected.SetScreenProjection(&camera, nullptr, 1.5f, 2.0f, Vector3(1, 2, 3), true);
    EXPECT_EQ(projected.mMapping, 1u);
    EXPECT_EQ(projected.mProjPoint[3], 1.0f);
    coords.UpdateHash();
    projected.UpdateHash();
    EXPECT_EQ(coords.mVariance, 0u);
    const uint32_t coordsKey = coords.mKey, projectedKey = projected.mKey;

    // Each block ignores what its mapping does not use.
    coords.mProjScale = 9.0f;
    projected.mUVTransform0[1] = 9.0f;
    projected.SetLightmapTransform(Vector2(1, 1), Vector2(2, 2));
    coords.UpdateHash();
    projected.UpdateHash();
    EXPECT_EQ(coords.mKey, coordsKey);
    EXPECT_EQ(projected.mKey, projectedKey);

    coords.SetShadowmapTransform(Vector2(0, 0), Vector2(1, 0.5f));
    projected.mbProjUseDepth = false;
    coords.UpdateHash();
    projected.UpdateHash();
    EXPECT_NE(coords.mKey, coordsKey);
    EXPECT_NE(projected.mKey, projectedKey);
}

TEST_F(ParamBlocksTest, TextureSettersFallBackToBuiltInTextures) {
    K3Texture loaded, unloaded;
    MakeFilled(loaded, eSurface_ARGB8, 4, 4, 1);
    ASSERT_EQ(unloaded.GetDeviceTexture(), nullptr);
    K3Texture* white = BuiltInRenderResources::GetWhiteTexture();
    K3Texture* black = BuiltInRenderResources::GetBlackTexture();
    using Setter = void (TextureParams::*)(K3Texture*);
    const struct {
        const char* what;
        Setter set;
        K3Texture* TextureParams::*slot;
        bool checks;
        K3Texture* fallback;
    } rows[] = {
        {"diffuse", &TextureParams::SetDiffuseMap, &TextureParams::mpDiffuseMap, true, black},
        {"normal", &TextureParams::SetNormalMap, &TextureParams::mpNormalMap, false, black},
        {"specular", &TextureParams::SetSpecularMap, &TextureParams::mpSpecularMap, true, white},
        {"reflection", &TextureParams::SetReflectionMap, &TextureParams::mpReflectionMap, true, black},
        {"light map", &TextureParams::SetLightMap, &TextureParams::mpLightMap, true, black},
        {"static shadow", &TextureParams::SetStaticShadowMap, &TextureParams::mpStaticShadowMap, true, black},
        {"detail", &TextureParams::SetDetailMap, &TextureParams::mpDetailMap, true, black},
        {"detail normal", &TextureParams::SetDetailNormalMap, &TextureParams::mpDetailNormalMap, false, black},
        {"toon lookup", &TextureParams::SetToonLookupMap, &TextureParams::mpToonLookupMap, true, white},
        {"subsurface", &TextureParams::SetSubsurfaceMap, &TextureParams::mpSubsurfaceMap, true, white},
    };
    for (const auto& row : rows) {
        TextureParams p;
        (p.*row.set)(nullptr);
        EXPECT_EQ(p.*row.slot, row.fallback) << row.what;
        (p.*row.set)(&unloaded);
        EXPECT_EQ(p.*row.slot, row.checks ? row.fallback : &unloaded) << row.what;
        (p.*row.set)(&loaded);
        EXPECT_EQ(p.*row.slot, &loaded) << row.what;
    }

    TextureParams p;
    p.SetToonLookupIndex(0);
    EXPECT_EQ(p.mpToonLookupMap, white);
    p.SetToonLookupIndex(3);
    ASSERT_NE(p.mpToonLookupMap, nullptr);
    EXPECT_EQ(p.mpToonLookupMap, BuiltInRenderResources::GetToonTexture(3));
    EXPECT_NE(p.mpToonLookupMap, white);

    // The movie and the diffuse map exclude each other.
    p.SetDiffuseMap(&loaded);
    p.SetMovieSource(42);
    EXPECT_EQ(p.mpDiffuseMap, nullptr);
    EXPECT_EQ(p.mMovieSource, 42u);
    p.SetDiffuseMap(nullptr);
    EXPECT_EQ(p.mMovieSource, 0u);
    EXPECT_EQ(p.mpDiffuseMap, black);
}

TEST_F(ParamBlocksTest, ShadowBlocksStartZeroAndFeedTheirFieldsInOrder) {
    ShadowParams* p = GetRenderFrameHeap().New<ShadowParams>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->mKey, 0u);
    EXPECT_EQ(p->mVariance, 0u);
    EXPECT_EQ(p->mpShadowMap, nullptr);
    EXPECT_EQ(p->mpViewCamera, nullptr);
    EXPECT_EQ(p->mpLightCamera, nullptr);
    EXPECT_EQ(p->mShadowColor, Color(0, 0, 0, 0));
    for (float f : {p->mFadeScale, p->mFadeStart, p->mFadeEnd, p->mDepthBias, p->mBorderTexels}) EXPECT_EQ(f, 0.0f);

    Camera view, light;
    K3Texture map;
    p->SetViewCamera(&view);
    p->SetLightCamera(&light);
    p->SetShadowMap(&map);
    p->SetFadeScale(1.0f);
    p->SetFadeRange(2.0f, 3.0f);
    p->SetDepthBias(4.0f);
    p->SetShadowColor(Color(5, 6, 7, 8));
    p->SetBorderTexels(9.0f);
    p->UpdateHash();
    const uint32_t expected = ParamBlockHashOf(
        {view.mObjectId.Get(), light.mObjectId.Get(), map.mObjectId.Get(), ParamBlockBits(1), ParamBlockBits(2),
         ParamBlockBits(3), ParamBlockBits(4), ParamBlockBits(5), ParamBlockBits(6), ParamBlockBits(7),
         ParamBlockBits(8), ParamBlockBits(9)});
    EXPECT_EQ(p->mKey, expected);
    EXPECT_EQ(p->mVariance, 0u);

    // Frame-heap placements come out as their constructors make them.
    ShadingParams* shading = GetRenderFrameHeap().New<ShadingParams>();
    TextureParams* texture = GetRenderFrameHeap().New<TextureParams>();
    ASSERT_TRUE(shading && texture);
    EXPECT_EQ(shading->mVertexColorScale, Color(1, 1, 1, 1));
    EXPECT_EQ(shading->mWorldToObject.m[2][2], 1.0f);
    EXPECT_EQ(texture->mUVTransform1[3], 1.0f);
    EXPECT_EQ(texture->mLightmapScale[0], 1.0f);
}

} // namespace
