// Effect types and their names, request resolution, effect quality, the effect state
// checksum and the effect system's life with the render device.
#include <gtest/gtest.h>

#include <cstring>

#include "renderdevice/EffectParameters.h"
#include "render/support/EffectFixture.h"

using namespace effecttest;

namespace {

struct TypeRow {
    int32_t type;
    const char* name;
    const char* source;
    const char* define;
    uint32_t features, variance;
    int32_t limit;
};

const TypeRow kTypeRows[] = {
    {0, "Mesh", "NormalMap3Lights.fx", nullptr, 0x7FFFF, 0x01FF, 1},
    {1, "Movie", "Movie.fx", nullptr, 0x00003, 0x0000, 1},
    {2, "SceneSimple", "SceneSimple.fx", nullptr, 0x00403, 0x2000, 1},
    {3, "SceneSimple_Texture", "SceneSimple.fx", "DIFFUSE_TEXTURE", 0x00403, 0x2000, 1},
    {4, "ScenePreZ", "ScenePreZ.fx", nullptr, 0x00003, 0x0180, 1},
    {5, "SceneGlowAlphaBlend", "SceneGlow.fx", "GLOW_ALPHABLEND", 0x00003, 0x0000, 0},
    {6, "SceneGlowAlphaTest", "SceneGlow.fx", "GLOW_ALPHATEST", 0x00003, 0x0000, 0},
    {7, "SceneGlow", "SceneGlow.fx", nullptr, 0x00003, 0x0000, 0},
    {8, "SceneShadowMap", "SceneShadowMap.fx", nullptr, 0x00403, 0x0000, 1},
    {9, "SceneShadowMapAlpha", "SceneShadowMap.fx", "SHADOWMAP_ALPHATEST", 0x00403, 0x0000, 1},
    {10, "SceneGBuffer", "SceneGBuffer.fx", nullptr, 0x00203, 0x0800, 0},
    {11, "SceneGBufferAlphaTest", "SceneGBuffer.fx", "GBUFFER_ALPHATEST", 0x00203, 0x0800, 0},
    {12, "SceneToonOutline", "SceneToonOutline.fx", nullptr, 0x30003, 0x01C0, 1},
    {13, "SceneToonOutline2", "SceneToonOutline2.fx", nullptr, 0x30003, 0x01E0, 1},
    {14, "SceneToonOutline2_GBuffer", "SceneGBuffer.fx", "CARTOON_OUTLINE2", 0x00003, 0x0000, 0},
    {15, "SceneDepthOfField", "SceneDepthOfField.fx", nullptr, 0x00003, 0x0000, 0},
    {16, "FX_Glow", "ScreenSpaceFX\\FullScreenGlow.fx", nullptr, 0x00000, 0x0000, 0},
    {17, "FX_DepthOfField", "ScreenSpaceFX\\FullScreenDepthOfField.fx", nullptr, 0x00000, 0x0000, 0},
    {18, "FX_DimSelection", "ScreenSpaceFX\\FullScreenDimSelection.fx", nullptr, 0x00000, 0x0000, 0},
    {19, "FX_GaussianBlurX1", "ScreenSpaceFX\\FullScreenGaussianBlur.fx", nullptr, 0x00000, 0x0200, 0},
    {20, "FX_GaussianBlurX2", "ScreenSpaceFX\\FullScreenGaussianBlurX2.fx", nullptr, 0x00000, 0x0000, 0},
    {21, "FX_GaussianBlurX3", "ScreenSpaceFX\\FullScreenGaussianBlurX3.fx", nullptr, 0x00000, 0x0000, 0},
    {22, "FX_GaussianBlurX4", "ScreenSpaceFX\\FullScreenGaussianBlurX4.fx", nullptr, 0x00000, 0x0000, 0},
    {23, "FX_Levels", "ScreenSpaceFX\\FullScreenLevels.fx", nullptr, 0x00000, 0x0000, 1},
    {24, "DynamicLightMap", "NormalMap3Lights.fx", "DIFFUSE_LIGHT_ONLY", 0x00407, 0x0030, 0},
    {25, "SceneDepthOfFieldAlphaTest", "SceneDepthOfFieldAlphaTest.fx", nullptr, 0x00003, 0x0000, 0},
    {26, "FX_RadialBlur", "ScreenSpaceFX\\FullScreenRadialBlur.fx", nullptr, 0x00000, 0x0000, 0},
    {27, "FX_MotionBlur", "ScreenSpaceFX\\FullScreenMotionBlur.fx", nullptr, 0x00000, 0x0000, 0},
    {28, "SceneVelocity", "SceneVelocity.fx", nullptr, 0x00003, 0x0000, 0},
    {29, "SceneVelocityAlpha", "SceneVelocityAlpha.fx", nullptr, 0x00003, 0x0000, 0},
    {30, "FX_SSAO", "ScreenSpaceFX\\FullScreenSSAO.fx", nullptr, 0x00000, 0x0000, 0},
    {31, "FX_FXAA", "ScreenSpaceFX\\FullScreenFXAA.fx", nullptr, 0x00000, 0x0000, 1},
    {32, "FX_SMAA_EdgeDetect", "ScreenSpaceFX\\FullScreenSMAA.fx", "SMAA_EDGE_DETECT", 0x00000, 0x0000, 0},
    {33, "FX_SMAA_BlendWeight", "ScreenSpaceFX\\FullScreenSMAA.fx", "SMAA_BLEND_WEIGHT", 0x00000, 0x0000, 0},
    {34, "FX_SMAA_Final", "ScreenSpaceFX\\FullScreenSMAA.fx", "SMAA_NEIGHBORHOOD_BLENDING", 0x00000, 0x0000, 0},
    {35, "FX_CreateLinearDepth", "ScreenSpaceFX\\FullScreenCreateLinearDepth.fx", nullptr, 0x00000, 0x0000, 1},
    {36, "FX_DownSampleDepth", "ScreenSpaceFX\\FullScreenDownSampleDepth.fx", nullptr, 0x00000, 0x0000, 0},
    {37, "FX_OcclusionUpSample", "ScreenSpaceFX\\FullScreenOcclusionUpSample.fx", nullptr, 0x00000, 0x0000, 0},
    {38, "FX_OcclusionFilter", "ScreenSpaceFX\\FullScreenOcclusionFilter.fx", nullptr, 0x00000, 0x1000, 0},
    {39, "FX_Null", "ScreenSpaceFX\\FullScreenNull.fx", nullptr, 0x00000, 0x0000, 1},
    {40, "FX_Copy", "ScreenSpaceFX\\FullScreenCopy.fx", nullptr, 0x00000, 0x0000, 1},
    {41, "DirectionalLightShadow", "DirectionalLightShadow.fx", nullptr, 0x00000, 0x1400, 1},
    {42, "CascadeLightShadow", "DirectionalLightShadow.fx", "CASCADE_SHADOW", 0x00000, 0x1400, 1},
    {43, "LastCascadeLightShadow", "DirectionalLightShadow.fx", "LAST_CASCADE_SHADOW", 0x00000, 0x1400, 1},
    {44, "DebugMipUsage_Tool", "DebugMipUsage_Tool.fx", nullptr, 0x00003, 0x0000, 0},
};

class EffectSystemTest : public EffectFixture {
protected:
    // A device without shader model 3 (vertex shaders 2.0).
    void MakeDeviceWithoutShaderModel3() {
        d3d::FakeProfile p = d3d::FakeProfile::Capable();
        p.caps.VertexShaderVersion = d3d::VertexShaderVersion(2, 0);
        p.hardwareCaps = p.caps;
        MakeDevice(p);
    }
};

TEST_F(EffectSystemTest, TheTypeTableMatches) {
    ASSERT_EQ(std::size(kTypeRows), size_t(kEffectTypeCount));
    for (const TypeRow& row : kTypeRows) {
        SCOPED_TRACE(row.name);
        const EffectTypeInfo* info = GetEffectTypeInfo(row.type);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->mpName, row.name);
        EXPECT_STREQ(info->mpSourceFile, row.source);
        if (row.define) EXPECT_STREQ(info->mpDefine, row.define);
        else EXPECT_EQ(info->mpDefine, nullptr);
        EXPECT_EQ(info->mFeatureMask, row.features);
        EXPECT_EQ(info->mVarianceMask, row.variance);
        EXPECT_EQ(info->mQualityLimit, row.limit);
    }
    EXPECT_EQ(GetEffectTypeInfo(-1), nullptr);
    EXPECT_EQ(GetEffectTypeInfo(45), nullptr);
}

TEST_F(EffectSystemTest, BinaryNamesAreTypeResolvedFeaturesAndQuality) {
    const struct {
        int32_t type;
        uint32_t features;
        int32_t quality;
        const char* name; // null: an empty handle
    } rows[] = {
        {16, 0, 1, nullptr},                      // FX_Glow has no low-quality binary
        {16, 0, 0, "FX_Glow_QHi.k3fxb"},
        {0, 0x3, 0, "Mesh_1SKN_QHi.k3fxb"},       // "_1SKN" in place of "_SKN"
        {0, 0x1, 1, "Mesh_SKN_QLo.k3fxb"},
        {0, 0x2, 0, "Mesh_QHi.k3fxb"},            // resolved before naming
        {0, 0x995, 0, "Mesh_SKN_BMP_LGT_SDW_DTL_DBMP_QHi.k3fxb"},
        {23, 0x7, 1, "FX_Levels_QLo.k3fxb"},      // no features on the type
        {2, 0x401, 1, "SceneSimple_SKN_VCOL_QLo.k3fxb"},
        {45, 0, 0, nullptr},
        {0, 0x1, 2, nullptr},                     // above every limit
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.type << " " << r.features << " " << r.quality);
        Handle<K3EffectBinary> h = GetEffectBinaryHandleAtQuality(r.type, r.features, r.quality);
        if (!r.name) {
            EXPECT_TRUE(h.IsEmpty());
            continue;
        }
        ASSERT_FALSE(h.IsEmpty());
        EXPECT_EQ(h.GetObjectName(), Symbol(r.name));
        EXPECT_EQ(h.GetObjectClass(), GetMetaClassDescription<K3EffectBinary>());
    }
    // The current quality is the default one.
    ASSERT_EQ(SetEffectQuality(1), 1);
    EXPECT_EQ(GetEffectBinaryHandle(0, 0x1).GetObjectName(), Symbol("Mesh_SKN_QLo.k3fxb"));
    EXPECT_TRUE(GetEffectBinaryHandle(16, 0).IsEmpty());
}

TEST_F(EffectSystemTest, SuffixesContinueTheSymbolAsTheWholeText) {
    Symbol all;
    BuildEffectBinaryName(all, Symbol("Mesh"), 0x7FFFF, 1);
    EXPECT_EQ(all, Symbol("Mesh_1SKN_BMP_ENV_SCM_LGT_SDW_SSS_DTL_TDTL_TOON_TENV_DBMP_OUT_VCOL_SSUV_CC_TONE_SDTL_QLo"));
    Symbol noQuality;
    BuildEffectBinaryName(noQuality, Symbol("Mesh"), 0x1, 5);
    EXPECT_EQ(noQuality, Symbol("Mesh_SKN"));
    Symbol variance("x");
    AppendVarianceSuffixes(variance, 0x3FFF);
    EXPECT_EQ(variance, Symbol("x_VNDL_V1L_VNSL_VNSH_FOG_A_ATST_DPT_CLP_PCF_DEPTH_SHARP_AO_SHDW"));
    Symbol quality("q");
    AppendQualitySuffix(quality, 0);
    EXPECT_EQ(quality, Symbol("q_QHi"));
    // A name never carries the variance: the same request with any draw variance is one
    // binary.
    EXPECT_EQ(GetEffectBinaryHandleAtQuality(0, 0x1, 0).GetObjectName(), Symbol("Mesh_SKN_QHi.k3fxb"));
}

TEST_F(EffectSystemTest, ResolutionWorkedByHand) {
    const struct {
        const char* step;
        int32_t type, quality;
        uint32_t features, variance, wantFeatures, wantVariance;
    } rows[] = {
        {"1 toon env keeps skinning, variance gains 0x7", 0, 0, 0x4027, 0, 0x4003, 0x7},
        {"2 screen-space uv keeps skinning, drops 0x7", 0, 1, 0x8011, 0x47, 0x8001, 0x40},
        {"3 no diffuse light drops one light and toon", 0, 1, 0x52491, 0x1FD, 0x50491, 0x1C4},
        {"4 outline needs toon", 0, 0, 0x201, 0, 0x1, 0},
        {"5 outline with toon takes over", 0, 0, 0x2245, 0x16, 0x2201, 0x6},
        {"6 bump without no-shadow keeps no-diffuse out", 0, 1, 0x5, 0x3, 0x5, 0x2},
        {"7 no specular light drops the specular map", 0, 0, 0x9, 0x2, 0x1, 0x2},
        {"8 detail bump kept with bump and detail", 0, 0, 0x185, 0, 0x185, 0},
        {"8 detail bump dropped with the sdf detail", 0, 0, 0x40185, 0, 0x40085, 0},
        {"9 subsurface needs bump", 0, 0, 0x41, 0, 0x1, 0},
        {"10 high: 0x10 brings 0x20", 0, 0, 0x1, 0x10, 0x1, 0x30},
        {"10 high: 0x20 brings 0x10", 0, 0, 0x1, 0x20, 0x1, 0x30},
        {"10 high: where the mask allows", 24, 0, 0x1, 0x10, 0x1, 0x30},
        {"10 high: the mask lacks 0x10", 13, 0, 0x1, 0x20, 0x1, 0x20},
        {"10 high: unlit subsurface without ao", 0, 0, 0x45, 0x7, 0x5, 0x7},
        {"10 high: subsurface kept with ao", 0, 0, 0x45, 0x17, 0x45, 0x37},
        {"10 high: one light dropped", 0, 0, 0x1, 0x8, 0x1, 0},
        {"10 low: env dropped beside detail bump", 0, 1, 0x1A5, 0x30, 0x185, 0},
        {"10 low: env dropped beside shadow", 0, 1, 0x831, 0, 0x811, 0},
        {"10 low: subsurface dropped without diffuse light", 0, 1, 0x45, 0x7, 0x5, 0x7},
        {"11 subsurface drops lighting, env and detail bump", 0, 0, 0x175, 0, 0x45, 0},
        {"12 shadow needs lighting", 0, 0, 0x801, 0, 0x1, 0},
        {"13 toon detail needs shadow or the shadow variance", 0, 0, 0x1091, 0, 0x91, 0},
        {"13 toon detail kept with the shadow variance", 0, 0, 0x1091, 0x20, 0x1091, 0x30},
        {"14 sdf detail needs detail", 0, 0, 0x40001, 0, 0x1, 0},
        {"15 tone needs colour correction", 12, 0, 0x20001, 0, 0x1, 0},
        {"15 tone kept with colour correction", 12, 0, 0x30001, 0, 0x30001, 0},
        {"16 one-bone skinning needs skinning", 0, 0, 0x2, 0, 0, 0},
        {"17 the type's masks", 2, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0x403, 0x2000},
        {"17 an unknown type keeps nothing", 99, 0, 0xFFFF, 0xFFFF, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.step);
        uint32_t f = r.features, v = r.variance;
        ResolveEffectFeatures(r.type, r.quality, f, v);
        EXPECT_EQ(f, r.wantFeatures) << std::hex << f;
        EXPECT_EQ(v, r.wantVariance) << std::hex << v;
    }
}

TEST_F(EffectSystemTest, SupportQueriesWriteBackOnlyAnUnchangedVariance) {
    uint32_t f = 0x4003, v = 0x7;
    EXPECT_TRUE(IsEffectRequestSupported(0, 0, f, v));
    EXPECT_EQ(f, 0x4003u);
    EXPECT_EQ(v, 0x7u);
    f = 0x4027; // features change, the variance survives: both written back
    EXPECT_TRUE(IsEffectRequestSupported(0, 0, f, v));
    EXPECT_EQ(f, 0x4003u);
    f = 0x1;
    v = 0x10; // becomes 0x30
    EXPECT_FALSE(IsEffectRequestSupported(0, 0, f, v));
    EXPECT_EQ(f, 0x1u);
    EXPECT_EQ(v, 0x10u);
    EXPECT_TRUE(IsEffectFeaturesSupported(0, 0, 0x185));
    EXPECT_FALSE(IsEffectFeaturesSupported(0, 0, 0x2));
}

TEST_F(EffectSystemTest, QualityFollowsTheDeviceAndTheRenderLevel) {
    ASSERT_TRUE(RenderDevice::HasCap(eRenderCap_ShaderModel3));
    EXPECT_EQ(GetEffectQuality(), 0);
    EXPECT_EQ(GetEffectRenderQualityLevel(), 9);
    EXPECT_EQ(SetEffectQuality(1), 1);
    EXPECT_EQ(SetEffectQuality(5), 1);
    EXPECT_EQ(SetEffectQuality(-1), 1);
    EXPECT_EQ(SetEffectQuality(0), 0);
    EXPECT_TRUE(IsEffectQualityAvailable(0));

    SetEffectQuality(1);
    SetEffectQualityForRenderQuality(9); // the current level: nothing
    EXPECT_EQ(GetEffectQuality(), 1);
    const int32_t levels[][2] = {{8, 0}, {3, 1}, {7, 0}, {6, 1}, {9, 0}, {0, 1}, {10, 1}};
    for (const auto& l : levels) {
        SetEffectQualityForRenderQuality(l[0]);
        EXPECT_EQ(GetEffectQuality(), l[1]) << l[0];
        EXPECT_EQ(GetEffectRenderQualityLevel(), l[0]);
    }

    MakeDeviceWithoutShaderModel3(); // the effect system starts afresh: quality 0, level 9
    EXPECT_FALSE(IsEffectQualityAvailable(0));
    EXPECT_TRUE(IsEffectQualityAvailable(1));
    SetEffectQualityForRenderQuality(9); // repeating the level does nothing, whatever the device
    EXPECT_EQ(GetEffectQuality(), 0);
    EXPECT_EQ(SetEffectQuality(0), 1);
    EXPECT_EQ(GetEffectQuality(), 1);
    EXPECT_EQ(SetEffectQuality(5), 1);
    SetEffectQualityForRenderQuality(8);
    EXPECT_EQ(GetEffectQuality(), 1);

    EXPECT_STREQ(GetEffectTechniqueName(0), "DefaultTechnique");
    EXPECT_STREQ(GetEffectTechniqueName(1), "DefaultTechnique_Medium2");
    EXPECT_STREQ(GetEffectTechniqueName(2), "Unknown");
    EXPECT_STREQ(GetEffectTechniqueName(-1), "Unknown");
}

// ---- the state checksum, from this file's own transcription

struct Fnv {
    uint32_t h = 0x4B95F516u;
    void Byte(uint32_t b) { h = (h * 16777619u) ^ b; }
    void Word(uint32_t w) {
        for (int s = 24; s >= 0; s -= 8) Byte((w >> s) & 0xFF);
    }
    void Text(const char* t) {
        for (; t && *t; ++t) Byte(uint32_t(int32_t(static_cast<signed char>(*t))));
    }
};

uint32_t TranscribedStateCrc() {
    Fnv f;
    for (const TypeRow& row : kTypeRows) {
        f.Text(row.source);
        f.Word(row.features);
        f.Word(row.variance);
        f.Word(uint32_t(row.limit));
    }
    auto typeOf = [](int32_t id) -> uint32_t {
        if (id == 45 || id == 61 || id == 62 || id == 117 || (id >= 130 && id <= 144) || id == 147 || id == 154 ||
            id == 155)
            return 1;
        if (id >= 36 && id <= 44) return 3;
        if (id >= 64 && id <= 106) return 4;
        return 2;
    };
    for (int32_t id = 0; id < 162; ++id) {
        // The names are checked against their own table in the parameter tests.
        f.Text(GetEffectParameterName(id));
        f.Word(typeOf(id));
    }
    for (int32_t platform = 0; platform < 10; ++platform)
        for (uint32_t count : {3u, 5u, platform == 7 ? 84u : 192u, 2u, 4u, 4u}) f.Word(count);
    const std::vector<std::pair<int, int>> groups[7] = {
        {{36, 44}, {46, 49}, {55, 60}, {121, 121}, {160, 160}},
        {{108, 108}, {158, 158}},
        {{109, 120}, {122, 125}, {128, 129}, {134, 134}},
        {{45, 45}, {50, 54}, {61, 74}, {76, 76}, {78, 82}, {107, 107}},
        {{0, 28}, {126, 127}, {156, 157}},
        {{29, 35}, {92, 92}, {159, 159}},
        {{75, 75}, {77, 77}, {83, 91}, {93, 106}, {130, 133}, {135, 155}, {161, 161}},
    };
    for (const auto& group : groups) {
        uint32_t words[6] = {};
        for (auto [first, last] : group)
            for (int id = first; id <= last; ++id) words[id / 32] |= 1u << (id % 32);
        for (uint32_t w : words) f.Word(w);
    }
    for (uint32_t width : {1, 1, 1, 3, 2, 1, 1, 3, 8, 1, 3, 4, 4, 4, 1, 3, 4, 4, 1, 3, 3, 3, 3, 8, 8, 8, 2, 1})
        f.Word(width);
    return f.h;
}

TEST_F(EffectSystemTest, StateCrcCoversTheTablesAndNothingElse) {
    const uint32_t expected = TranscribedStateCrc(); // no names or defines of effect types in it
    EXPECT_EQ(ComputeEffectStateCrc(), expected);
    EXPECT_EQ(GetEffectStateCrc(), expected);
    // A hashed entry that can change at run time: an array count.
    SetEffectParameterArrayCountForPlatform(ePlatform_Wii, 160, 5);
    EXPECT_NE(ComputeEffectStateCrc(), expected);
    SetEffectParameterArrayCountForPlatform(ePlatform_Wii, 160, 4);
    EXPECT_EQ(ComputeEffectStateCrc(), expected);
    // The checksum is taken at start-up and kept.
    EXPECT_EQ(GetEffectStateCrc(), expected);
}

// ---- the system's life

int gFactoryCalls = 0;
bool gManagerStarts = false;

class TestManager final : public K3EffectManagerFXBImpl {
public:
    bool Initialize() override { return gManagerStarts; }
    K3Effect* CreateEffect(int32_t type, int32_t, uint32_t, uint32_t variance) override {
        return type == 1 && variance == 0 ? new CountedEffect(nullptr) : nullptr;
    }
};

K3EffectManagerImpl* MakeTestManager() {
    ++gFactoryCalls;
    return new TestManager;
}

TEST_F(EffectSystemTest, StartsOnceAndAFailedStartIsTriedAgain) {
    K3EffectManagerImpl* manager = GetEffectManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(dynamic_cast<K3EffectManagerFXBImpl*>(manager), nullptr);
    // A re-creation (device reset) keeps it.
    RenderDevice::RequestReset();
    ASSERT_EQ(RenderDevice::ResetIfNeeded(), 1);
    EXPECT_EQ(GetEffectManager(), manager);
    EXPECT_TRUE(InitEffectSystem());

    ASSERT_TRUE(RenderDevice::Shutdown());
    EXPECT_FALSE(IsEffectSystemInitialized());
    gFactoryCalls = 0;
    gManagerStarts = false;
    SetEffectManagerFactory(&MakeTestManager);
    mLines.clear();
    ASSERT_TRUE(RenderDevice::Create(&mWindowTag)); // the device goes on without effects
    EXPECT_FALSE(IsEffectSystemInitialized());
    EXPECT_EQ(gFactoryCalls, 1);
    std::vector<SeenLine> lines = RenderLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 0);
    EXPECT_TRUE(GetEffectBinaryHandleAtQuality(0, 0, 0).IsEmpty());
    EXPECT_FALSE(InitEffectSystem());
    EXPECT_EQ(gFactoryCalls, 2);
    EXPECT_EQ(RenderLines().size(), 2u);

    gManagerStarts = true;
    RenderDevice::RequestReset();
    ASSERT_EQ(RenderDevice::ResetIfNeeded(), 1);
    EXPECT_EQ(gFactoryCalls, 3);
    EXPECT_TRUE(IsEffectSystemInitialized());
    EXPECT_EQ(RenderLines().size(), 2u);

    // The manager's own effects come before the binary's variants.
    K3EffectBinary movie(1, 0, 0);
    movie.AddData(NewTestEntry(ePlatform_PC, 0x0, 100));
    K3Effect* effect = movie.GetEffect(0);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetBinary(), nullptr); // the manager's
    EXPECT_EQ(movie.GetResourceSize(), 0);
    EXPECT_EQ(movie.GetEffectList().GetCount(), 1);
    SetEffectManagerFactory(nullptr);
}

TEST_F(EffectSystemTest, ShutdownUnloadsEveryBinary) {
    K3EffectBinary a(0, 0x1, 0), b(16, 0, 0);
    a.AddData(NewTestEntry(ePlatform_PC, 0, 10));
    PutBinary("Mesh_SKN_QHi.k3fxb", a);
    PutBinary("FX_Glow_QHi.k3fxb", b);
    Handle<K3EffectBinary> ha = GetEffectBinaryHandleAtQuality(0, 0x1, 0), hb = GetEffectBinaryHandleAtQuality(16, 0, 0);
    ASSERT_NE(ha.GetObject(), nullptr);
    ASSERT_NE(hb.GetObject(), nullptr);
    EXPECT_EQ(gLives.made, 1);
    ASSERT_TRUE(RenderDevice::Shutdown());
    EXPECT_EQ(ha.GetHandleObjectInfo()->GetObject(), nullptr);
    EXPECT_EQ(hb.GetHandleObjectInfo()->GetObject(), nullptr);
    EXPECT_EQ(gLives.ended, 1);
    EXPECT_EQ(GetEffectManager(), nullptr);
    ShutdownEffectSystem(); // again: nothing
}

} // namespace
