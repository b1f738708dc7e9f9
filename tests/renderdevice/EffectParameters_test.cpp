// The shader parameter id space: names, kinds, sizes, groups, named sets, name look-up and
// the id-set type, against tables written out here independently of the engine's.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/String.h"
#include "renderdevice/EffectParameters.h"

namespace {

const char* const kExpectedNames[162] = {
    "sLightMinDistance", "sLightInvDeltaDistance", "sLightToonPriority", "sLightWrapAroundA",
    "sLightWrapAroundB", "sLightAmbientOcclusion", "sLightToonOpacity", "sLightPositionX",
    "sLightPositionY", "sLightPositionZ", "sLight0Position", "sLight1Position", "sLight0Color",
    "sLight1Color", "sLight2Color", "sLight3Color", "sLight0SpecularColor", "sLight1SpecularColor",
    "sLight2SpecularColor", "sLight3SpecularColor", "sLightColorR", "sLightColorG", "sLightColorB",
    "sLightSpecularColorR", "sLightSpecularColorG", "sLightSpecularColorB", "sLightColorCorrection",
    "sSHParam0", "sLightAmbientParam", "sShadowLightParams", "sShadowDirection", "sShadowColor",
    "sShadowMatrixRow0", "sShadowMatrixRow1", "sShadowMatrixRow2", "sShadowMatrixRow3", "sWorldMatrix",
    "sInvWorldMatrix", "sViewMatrix", "sInvViewMatrix", "sProjectionMatrix", "sInvProjectionMatrix",
    "sWorldViewMatrix", "sWorldViewProjectionMatrix", "sWorldViewProjectionMatrixPrev",
    "sScreenAspectRatio", "sTransposeWorldViewZ", "sUnprojectDepthParam", "sEnvMapMatrix0",
    "sEnvMapMatrix1", "sTextureMatrix0", "sTextureMatrix1", "sTextureMatrix2", "sLightmapMatrix",
    "sShadowmapMatrix", "sCameraPosition", "sBackbufferParams", "sCameraParams", "sViewport", "sFogParams",
    "sClipPlane", "sScreenSpaceUVDepthScaling", "sScreenSpaceUVScaling", "sScreenSpaceUVTranslation",
    "sDiffuseMap", "sSpecularMap", "sNormalMap", "sReflectionMap", "sLightMap", "sStaticShadowMap",
    "sDetailMap", "sDetailNormalMap", "sBumpLightmapLookup", "sCartoonLightingMap",
    "sOutlineDiscontinuityMap", "sDynamicLightMap", "sBeckmannLookup", "sRandomLookup",
    "sSubsurfaceScatteringMap", "sDebugMipUsageMap", "sMovieTex0", "sMovieTex1", "sMovieTex2",
    "sRenderTargetMap", "sDepthBufferMap", "sGaussX1Map", "sGaussX2Map", "sGaussX3Map", "sGaussX4Map",
    "sDepthOfFieldMap", "sTempTextureMap", "sGlowMap", "sShadowMap", "sGBuffer0Map", "sLinearDepthMap",
    "sLinearDepthQuarterMap", "sBlurredLinearDepthMap", "sSMAAEdges", "sSMAABlend", "sSMAAAreaLookup",
    "sSMAASearchLookup", "sOcclusionMap", "sOcclusionQuarterMap", "sFxaaConsole360TexExpBiasNegOne",
    "sFxaaConsole360TexExpBiasNegTwo", "sVelocityMap", "sVelocityMapPrev", "sTextureSize0", "sObjectScale",
    "sMaterialVertexParams", "sMaterialPixelParams", "sMaterialSpecularParams0",
    "sMaterialSpecularParams1", "sMaterialBumpScale", "sMaterialBumpOffset", "sMaterialDetailBumpScale",
    "sMaterialDetailBumpOffset", "sMaterialShadowIntensity", "sMaterialSilhouetteColor",
    "sMaterialSilhouetteInvertColor", "sMaterialSilhouetteParams", "sFogColor",
    "sSubsurfaceScatteringParameters", "sColorPlaneColor", "sTonemapParams", "sAmbientOcclusionParams",
    "sLightmapParams", "sVertexColorParams", "sAlphaParams", "sMaterialShadowColor", "sDepthOfFieldFar",
    "sDepthOfFieldNear", "sDepthOfFieldFarRamp", "sDepthOfFieldNearRamp", "sGlowIntensity", "levelsWhite",
    "levelsBlack", "levelsIntensity", "levelsSatR", "levelsSatG", "levelsSatB", "levelsSatRGB",
    "sDimSelectionIntensity", "sDeltaU", "sDeltaV", "sFXCameraParameters", "sFXAmbientOcclusionParams",
    "sScreenSpaceDepth", "sFxaaConsoleRcpFrameOpt", "sFxaaConsoleRcpFrameOpt2",
    "sFxaaConsole360RcpFrameOpt2", "sFxaaConsole360ConstDir", "sRadialBlurParam0", "sRadialBlurParam1",
    "sMotionBlurScale", "sMotionBlurIntensity", "sSHParam123", "sSHParam45678", "sSkinningMatrices",
    "sShadowPCFKernel", "sViewFrustumCorners", "sScreenSpaceCorners",
};

struct Range {
    int32_t first, last;
};

std::set<int32_t> Ids(std::initializer_list<Range> ranges) {
    std::set<int32_t> ids;
    for (const Range& r : ranges)
        for (int32_t id = r.first; id <= r.last; ++id) ids.insert(id);
    return ids;
}

std::set<int32_t> Members(const K3EffectParameters& set) {
    std::set<int32_t> ids;
    for (int32_t id = 0; id < 192; ++id)
        if (set.mParameters[id / 32] & (1u << (id % 32))) ids.insert(id);
    return ids;
}

K3EffectParameters SetOf(std::initializer_list<int32_t> ids) {
    K3EffectParameters set;
    for (int32_t id : ids) set.Set(id);
    return set;
}

TEST(EffectParameterTable, NamesAndTypesMatchTheTable) {
    InitEffectParameterTables();
    const struct {
        int32_t type;
        std::set<int32_t> ids;
    } types[] = {
        {1, Ids({{45, 45}, {61, 62}, {117, 117}, {130, 144}, {147, 147}, {154, 155}})},
        {2, Ids({{0, 35}, {46, 60}, {63, 63}, {107, 116}, {118, 129}, {145, 146}, {148, 153}, {156, 161}})},
        {3, Ids({{36, 44}})},
        {4, Ids({{64, 106}})},
    };
    for (int32_t id = 0; id < kEffectParameterCount; ++id) {
        SCOPED_TRACE(id);
        EXPECT_STREQ(GetEffectParameterName(id), kExpectedNames[id]);
        int32_t expected = 0;
        for (const auto& t : types)
            if (t.ids.count(id)) expected = t.type;
        EXPECT_NE(expected, 0);
        EXPECT_EQ(GetEffectParameterType(id), expected);
    }
    EXPECT_EQ(GetEffectParameterName(-1), nullptr);
    EXPECT_EQ(GetEffectParameterName(162), nullptr);
    EXPECT_EQ(GetEffectParameterType(162), 0);
}

TEST(EffectParameterTable, SizesFollowTypeAndPlatformCount) {
    InitEffectParameterTables();
    const struct {
        int32_t id, platform, bytes, registers;
    } rows[] = {
        {158, ePlatform_PC, 3072, 192},     {158, ePlatform_iPhone, 1344, 84}, {158, ePlatform_Android, 3072, 192},
        {36, ePlatform_PC, 64, 4},          {45, ePlatform_PC, 4, 1},          {64, ePlatform_PC, 4, 1},
        {0, ePlatform_PC, 16, 1},           {156, ePlatform_PC, 48, 3},        {157, ePlatform_iPhone, 80, 5},
        {159, ePlatform_Vita, 32, 2},       {160, ePlatform_None, 64, 4},      {161, ePlatform_All, 64, 4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "id " << r.id << " platform " << r.platform);
        EXPECT_EQ(GetEffectParameterByteSize(r.id, r.platform), r.bytes);
        EXPECT_EQ(GetEffectParameterRegisterCount(r.id, r.platform), r.registers);
    }
    const int32_t typeSizes[][3] = {{0, 0, 0}, {1, 4, 4}, {2, 16, 16}, {3, 64, 16}, {4, 4, 4}, {5, 0, 0}};
    for (const auto& t : typeSizes) {
        EXPECT_EQ(GetEffectParameterTypeSize(t[0]), t[1]) << t[0];
        EXPECT_EQ(GetEffectParameterTypeAlignment(t[0]), t[2]) << t[0];
    }
}

TEST(EffectParameterTable, ArrayCountsChangeOnlyForArrayIds) {
    InitEffectParameterTables();
    SetEffectParameterArrayCountForPlatform(ePlatform_Mac, 158, 3 * 32);
    EXPECT_EQ(GetEffectParameterArrayCount(158, ePlatform_Mac), 96);
    EXPECT_EQ(GetEffectParameterArrayCount(158, ePlatform_PC), 192);
    SetEffectParameterArrayCount(159, 7);
    for (int32_t p = 0; p < ePlatform_Count; ++p) EXPECT_EQ(GetEffectParameterArrayCount(159, p), 7) << p;
    // Not an array: stays at one.
    SetEffectParameterArrayCount(36, 9);
    EXPECT_EQ(GetEffectParameterArrayCount(36, ePlatform_PC), 1);
    SetEffectParameterArrayCountForPlatform(ePlatform_Mac, 158, 192);
    SetEffectParameterArrayCount(159, 2);
}

TEST(EffectParameterTable, SevenDisjointGroupsAndTheNamedSets) {
    InitEffectParameterTables();
    const std::set<int32_t> groups[] = {
        Ids({{36, 44}, {46, 49}, {55, 60}, {121, 121}, {160, 160}}),
        Ids({{108, 108}, {158, 158}}),
        Ids({{109, 120}, {122, 125}, {128, 129}, {134, 134}}),
        Ids({{45, 45}, {50, 54}, {61, 74}, {76, 76}, {78, 82}, {107, 107}}),
        Ids({{0, 28}, {126, 127}, {156, 157}}),
        Ids({{29, 35}, {92, 92}, {159, 159}}),
        Ids({{75, 75}, {77, 77}, {83, 91}, {93, 106}, {130, 133}, {135, 155}, {161, 161}}),
    };
    std::set<int32_t> seen;
    for (int32_t g = 0; g < kEffectParameterGroupCount; ++g) {
        EXPECT_EQ(Members(GetEffectParameterGroup(g)), groups[g]) << g;
        for (int32_t id : groups[g]) EXPECT_TRUE(seen.insert(id).second) << "id " << id << " in two groups";
    }
    EXPECT_EQ(Members(GetEffectParameterGroup(7)), std::set<int32_t>{});

    EXPECT_EQ(Members(GetEffectParameterSet(eEffectParameterSet_DepthOfField)), Ids({{130, 133}}));
    EXPECT_EQ(Members(GetEffectParameterSet(eEffectParameterSet_Light)), Ids({{0, 9}, {12, 19}, {26, 26}}));
    EXPECT_EQ(Members(GetEffectParameterSet(eEffectParameterSet_Specular)), Ids({{111, 112}}));
    EXPECT_EQ(Members(GetEffectParameterSet(eEffectParameterSet_Fxaa)), Ids({{148, 151}}));
    EXPECT_EQ(Members(GetEffectParameterSet(eEffectParameterSet_All)), Ids({{0, 191}}));
}

TEST(EffectParameterTable, GroupMaskNamesEveryGroupTheSetTouches) {
    const struct {
        std::initializer_list<int32_t> ids;
        uint32_t mask;
    } rows[] = {
        {{36, 158}, 0x3}, {{}, 0x0}, {{45}, 0x8}, {{0, 29, 75}, 0x70}, {{121, 108, 134, 64, 27, 159, 161}, 0x7F},
        {{162, 191}, 0x0}, // bits without a parameter
    };
    for (const auto& r : rows) EXPECT_EQ(GetParameterGroupMask(SetOf(r.ids)), r.mask) << r.mask;
}

TEST(EffectParameterTable, FindByNameTriesTheSamplerPrefixFirst) {
    const struct {
        const char* name;
        int32_t id;
    } rows[] = {
        {"sDiffuseMap", 64},
        {"Sampler_sDiffuseMap", 64},
        {"Sampler_sVelocityMapPrev", 106},
        {"Sampler_sWorldMatrix", -1}, // not a texture, and the whole name is no parameter
        {"sdiffusemap", -1},
        {"sampler_sDiffuseMap", -1},
        {"sWorldMatrix", 36},
        {"sScreenSpaceCorners", 161},
        {"sLightMinDistance", 0},
        {"levelsSatRGB", 141},
        {"Sampler_", -1},
        {"", -1},
        {"sDiffuseMap ", -1},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(FindEffectParameterByName(String(r.name)), r.id) << r.name;
        EXPECT_EQ(FindEffectParameterByName(r.name), r.id) << r.name;
    }
    EXPECT_EQ(FindEffectParameterByName(static_cast<const char*>(nullptr)), -1);
}

TEST(EffectParameterTable, AnisotropicFilteringOnlyForTheFiveMaterialMaps) {
    const std::set<int32_t> expected = {64, 65, 66, 70, 71};
    for (int32_t id = -1; id <= kEffectParameterCount; ++id)
        EXPECT_EQ(IsEffectParameterAnisotropic(id), expected.count(id) == 1) << id;
}

TEST(EffectParameterSet, SetOperations) {
    K3EffectParameters a;
    EXPECT_EQ(Members(a), std::set<int32_t>{});
    a.Set(0);
    a.Set(31);
    a.Set(32);
    a.Set(191);
    a.Set(192); // outside the six words: ignored
    a.Set(-1);
    EXPECT_EQ(Members(a), (std::set<int32_t>{0, 31, 32, 191}));
    EXPECT_EQ(a.mParameters[0], 0x80000001u);
    EXPECT_EQ(a.mParameters[1], 0x1u);
    EXPECT_EQ(a.mParameters[5], 0x80000000u);
    EXPECT_TRUE(a.Contains(31));
    EXPECT_FALSE(a.Contains(30));

    K3EffectParameters b = a; // assignment copies all six words
    EXPECT_TRUE(b == a);
    b.Reset(191);
    EXPECT_TRUE(b != a);
    EXPECT_EQ(Members(b), (std::set<int32_t>{0, 31, 32}));

    K3EffectParameters c = SetOf({5, 100});
    c |= b;
    EXPECT_EQ(Members(c), (std::set<int32_t>{0, 5, 31, 32, 100}));
    EXPECT_TRUE(c.Intersects(SetOf({100})));
    EXPECT_FALSE(c.Intersects(SetOf({101})));
    c.Clear();
    EXPECT_TRUE(c == K3EffectParameters());
}

} // namespace
