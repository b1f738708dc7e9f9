#include "renderdevice/EffectParameters.h"

#include <cstring>

#include "core/String.h"
#include "meta/IntrinsicTypes.h"

namespace {

constexpr const char* kNames[kEffectParameterCount] = {
    "sLightMinDistance", "sLightInvDeltaDistance", "sLightToonPriority", "sLightWrapAroundA",
    "sLightWrapAroundB", "sLightAmbientOcclusion", "sLightToonOpacity", "sLightPositionX", "sLightPositionY",
    "sLightPositionZ", "sLight0Position", "sLight1Position", "sLight0Color", "sLight1Color", "sLight2Color",
    "sLight3Color", "sLight0SpecularColor", "sLight1SpecularColor", "sLight2SpecularColor",
    "sLight3SpecularColor", "sLightColorR", "sLightColorG", "sLightColorB", "sLightSpecularColorR",
    "sLightSpecularColorG", "sLightSpecularColorB", "sLightColorCorrection", "sSHParam0", "sLightAmbientParam",
    "sShadowLightParams", "sShadowDirection", "sShadowColor", "sShadowMatrixRow0", "sShadowMatrixRow1",
    "sShadowMatrixRow2", "sShadowMatrixRow3", "sWorldMatrix", "sInvWorldMatrix", "sViewMatrix",
    "sInvViewMatrix", "sProjectionMatrix", "sInvProjectionMatrix", "sWorldViewMatrix",
    "sWorldViewProjectionMatrix", "sWorldViewProjectionMatrixPrev", "sScreenAspectRatio",
    "sTransposeWorldViewZ", "sUnprojectDepthParam", "sEnvMapMatrix0", "sEnvMapMatrix1", "sTextureMatrix0",
    "sTextureMatrix1", "sTextureMatrix2", "sLightmapMatrix", "sShadowmapMatrix", "sCameraPosition",
    "sBackbufferParams", "sCameraParams", "sViewport", "sFogParams", "sClipPlane",
    "sScreenSpaceUVDepthScaling", "sScreenSpaceUVScaling", "sScreenSpaceUVTranslation", "sDiffuseMap",
    "sSpecularMap", "sNormalMap", "sReflectionMap", "sLightMap", "sStaticShadowMap", "sDetailMap",
    "sDetailNormalMap", "sBumpLightmapLookup", "sCartoonLightingMap", "sOutlineDiscontinuityMap",
    "sDynamicLightMap", "sBeckmannLookup", "sRandomLookup", "sSubsurfaceScatteringMap", "sDebugMipUsageMap",
    "sMovieTex0", "sMovieTex1", "sMovieTex2", "sRenderTargetMap", "sDepthBufferMap", "sGaussX1Map",
    "sGaussX2Map", "sGaussX3Map", "sGaussX4Map", "sDepthOfFieldMap", "sTempTextureMap", "sGlowMap",
    "sShadowMap", "sGBuffer0Map", "sLinearDepthMap", "sLinearDepthQuarterMap", "sBlurredLinearDepthMap",
    "sSMAAEdges", "sSMAABlend", "sSMAAAreaLookup", "sSMAASearchLookup", "sOcclusionMap",
    "sOcclusionQuarterMap", "sFxaaConsole360TexExpBiasNegOne", "sFxaaConsole360TexExpBiasNegTwo",
    "sVelocityMap", "sVelocityMapPrev", "sTextureSize0", "sObjectScale", "sMaterialVertexParams",
    "sMaterialPixelParams", "sMaterialSpecularParams0", "sMaterialSpecularParams1", "sMaterialBumpScale",
    "sMaterialBumpOffset", "sMaterialDetailBumpScale", "sMaterialDetailBumpOffset", "sMaterialShadowIntensity",
    "sMaterialSilhouetteColor", "sMaterialSilhouetteInvertColor", "sMaterialSilhouetteParams", "sFogColor",
    "sSubsurfaceScatteringParameters", "sColorPlaneColor", "sTonemapParams", "sAmbientOcclusionParams",
    "sLightmapParams", "sVertexColorParams", "sAlphaParams", "sMaterialShadowColor", "sDepthOfFieldFar",
    "sDepthOfFieldNear", "sDepthOfFieldFarRamp", "sDepthOfFieldNearRamp", "sGlowIntensity", "levelsWhite",
    "levelsBlack", "levelsIntensity", "levelsSatR", "levelsSatG", "levelsSatB", "levelsSatRGB",
    "sDimSelectionIntensity", "sDeltaU", "sDeltaV", "sFXCameraParameters", "sFXAmbientOcclusionParams",
    "sScreenSpaceDepth", "sFxaaConsoleRcpFrameOpt", "sFxaaConsoleRcpFrameOpt2", "sFxaaConsole360RcpFrameOpt2",
    "sFxaaConsole360ConstDir", "sRadialBlurParam0", "sRadialBlurParam1", "sMotionBlurScale",
    "sMotionBlurIntensity", "sSHParam123", "sSHParam45678", "sSkinningMatrices", "sShadowPCFKernel",
    "sViewFrustumCorners", "sScreenSpaceCorners",
};

struct IdRange {
    int32_t first, last;
};

using Ranges = std::initializer_list<IdRange>;

constexpr K3EffectParameters SetOf(Ranges ranges) {
    K3EffectParameters set;
    for (const IdRange& r : ranges)
        for (int32_t id = r.first; id <= r.last; ++id) set.mParameters[id / 32] |= 1u << (id % 32);
    return set;
}

struct TypeTable {
    int32_t types[kEffectParameterCount]{};
};

constexpr TypeTable MakeTypes() {
    TypeTable t;
    const auto fill = [&t](int32_t type, Ranges ranges) {
        for (const IdRange& r : ranges)
            for (int32_t id = r.first; id <= r.last; ++id) t.types[id] = type;
    };
    fill(eEffectParameterType_Scalar, {{45, 45}, {61, 62}, {117, 117}, {130, 144}, {147, 147}, {154, 155}});
    fill(eEffectParameterType_Vector4, {{0, 35}, {46, 60}, {63, 63}, {107, 116}, {118, 129}, {145, 146},
                                        {148, 153}, {156, 161}});
    fill(eEffectParameterType_Matrix4, {{36, 44}});
    fill(eEffectParameterType_Texture, {{64, 106}});
    return t;
}

constexpr TypeTable kTypes = MakeTypes();

// Counts of ids 156..161 per platform; iPhone skins 28 bones instead of 64 (three rows each).
using ArrayCounts = int32_t[ePlatform_Count][kEffectParameterArrayCount];
constexpr int32_t kDefaultCounts[kEffectParameterArrayCount] = {3, 5, 3 * 64, 2, 4, 4};
constexpr int32_t kIPhoneCounts[kEffectParameterArrayCount] = {3, 5, 3 * 28, 2, 4, 4};

struct CountTable {
    ArrayCounts counts{};
};

CountTable MakeCounts() {
    CountTable t;
    for (int32_t p = 0; p < ePlatform_Count; ++p)
        for (int32_t i = 0; i < kEffectParameterArrayCount; ++i)
            t.counts[p][i] = (p == ePlatform_iPhone ? kIPhoneCounts : kDefaultCounts)[i];
    return t;
}

// Adjustable at run time (SetEffectParameterArrayCount*), so not a constant.
CountTable gCounts = MakeCounts();

const K3EffectParameters kGroups[kEffectParameterGroupCount] = {
    SetOf({{36, 44}, {46, 49}, {55, 60}, {121, 121}, {160, 160}}),
    SetOf({{108, 108}, {158, 158}}),
    SetOf({{109, 120}, {122, 125}, {128, 129}, {134, 134}}),
    SetOf({{45, 45}, {50, 54}, {61, 74}, {76, 76}, {78, 82}, {107, 107}}),
    SetOf({{0, 28}, {126, 127}, {156, 157}}),
    SetOf({{29, 35}, {92, 92}, {159, 159}}),
    SetOf({{75, 75}, {77, 77}, {83, 91}, {93, 106}, {130, 133}, {135, 155}, {161, 161}}),
};

const K3EffectParameters kSets[eEffectParameterSet_Count] = {
    SetOf({{130, 133}}),
    SetOf({{0, 9}, {12, 19}, {26, 26}}),
    SetOf({{111, 112}}),
    SetOf({{148, 151}}),
    SetOf({{0, 191}}),
};

bool ValidId(int32_t id) { return id >= 0 && id < kEffectParameterCount; }
bool ArrayId(int32_t id) { return id >= kEffectParameterFirstArray && id < kEffectParameterCount; }
bool ValidPlatform(int32_t platform) { return platform >= 0 && platform < ePlatform_Count; }

int32_t FindInRange(const char* name, int32_t first, int32_t last) {
    for (int32_t id = first; id <= last; ++id)
        if (std::strcmp(kNames[id], name) == 0) return id;
    return -1;
}

} // namespace

void K3EffectParameters::Set(int32_t id) {
    if (id >= 0 && id < kWordCount * 32) mParameters[id / 32] |= 1u << (id % 32);
}

void K3EffectParameters::Reset(int32_t id) {
    if (id >= 0 && id < kWordCount * 32) mParameters[id / 32] &= ~(1u << (id % 32));
}

bool K3EffectParameters::Contains(int32_t id) const {
    return id >= 0 && id < kWordCount * 32 && (mParameters[id / 32] & (1u << (id % 32))) != 0;
}

bool K3EffectParameters::Intersects(const K3EffectParameters& other) const {
    for (int32_t i = 0; i < kWordCount; ++i)
        if (mParameters[i] & other.mParameters[i]) return true;
    return false;
}

K3EffectParameters& K3EffectParameters::operator|=(const K3EffectParameters& other) {
    for (int32_t i = 0; i < kWordCount; ++i) mParameters[i] |= other.mParameters[i];
    return *this;
}

void K3EffectParameters::BuildMetaClass(MetaClassDescription& d) {
    // Stored as "unsigned long" words: the same layout.
    using StoredWords = SArray<MetaULong, kWordCount>;
    static_assert(sizeof(StoredWords) == sizeof(mParameters));
    GE_META_MEMBER_AS(d, K3EffectParameters, mParameters, StoredWords, 0);
}

void InitEffectParameterTables() {}

const char* GetEffectParameterName(int32_t id) { return ValidId(id) ? kNames[id] : nullptr; }

int32_t GetEffectParameterType(int32_t id) { return ValidId(id) ? kTypes.types[id] : 0; }

int32_t GetEffectParameterArrayCount(int32_t id, int32_t platform) {
    if (!ArrayId(id)) return 1;
    return gCounts.counts[ValidPlatform(platform) ? platform : ePlatform_PC][id - kEffectParameterFirstArray];
}

int32_t GetEffectParameterByteSize(int32_t id, int32_t platform) {
    return GetEffectParameterTypeSize(GetEffectParameterType(id)) * GetEffectParameterArrayCount(id, platform);
}

int32_t GetEffectParameterRegisterCount(int32_t id, int32_t platform) {
    return (GetEffectParameterByteSize(id, platform) + 15) / 16;
}

int32_t GetEffectParameterTypeSize(int32_t type) {
    switch (type) {
    case eEffectParameterType_Scalar: case eEffectParameterType_Texture: return 4;
    case eEffectParameterType_Vector4: return 16;
    case eEffectParameterType_Matrix4: return 64;
    default: return 0;
    }
}

int32_t GetEffectParameterTypeAlignment(int32_t type) {
    switch (type) {
    case eEffectParameterType_Scalar: case eEffectParameterType_Texture: return 4;
    case eEffectParameterType_Vector4: case eEffectParameterType_Matrix4: return 16;
    default: return 0;
    }
}

void SetEffectParameterArrayCount(int32_t id, int32_t count) {
    for (int32_t p = 0; p < ePlatform_Count; ++p) SetEffectParameterArrayCountForPlatform(p, id, count);
}

void SetEffectParameterArrayCountForPlatform(int32_t platform, int32_t id, int32_t count) {
    if (!ArrayId(id) || !ValidPlatform(platform)) return;
    gCounts.counts[platform][id - kEffectParameterFirstArray] = count;
}

bool IsEffectParameterAnisotropic(int32_t id) {
    switch (id) {
    case 64: case 65: case 66: case 70: case 71: return true;
    default: return false;
    }
}

const K3EffectParameters& GetEffectParameterGroup(int32_t group) {
    static const K3EffectParameters kEmpty;
    return group >= 0 && group < kEffectParameterGroupCount ? kGroups[group] : kEmpty;
}

const K3EffectParameters& GetEffectParameterSet(EffectParameterSet set) {
    static const K3EffectParameters kEmpty;
    return set >= 0 && set < eEffectParameterSet_Count ? kSets[set] : kEmpty;
}

uint32_t GetParameterGroupMask(const K3EffectParameters& set) {
    uint32_t mask = 0;
    for (int32_t g = 0; g < kEffectParameterGroupCount; ++g)
        if (set.Intersects(kGroups[g])) mask |= 1u << g;
    return mask;
}

int32_t FindEffectParameterByName(const char* name) {
    if (!name) return -1;
    static constexpr char kSamplerPrefix[] = "Sampler_";
    constexpr size_t kPrefixLength = sizeof kSamplerPrefix - 1;
    if (std::strncmp(name, kSamplerPrefix, kPrefixLength) == 0) {
        const int32_t id = FindInRange(name + kPrefixLength, kEffectParameterFirstTexture, kEffectParameterLastTexture);
        if (id >= 0) return id;
    }
    return FindInRange(name, 0, kEffectParameterCount - 1);
}

int32_t FindEffectParameterByName(const String& name) { return FindEffectParameterByName(name.c_str()); }

void HashEffectParameterTables(uint32_t& hash) {
    using namespace EffectStateHash;
    for (int32_t id = 0; id < kEffectParameterCount; ++id) {
        FoldText(hash, kNames[id]);
        FoldWordBytes(hash, uint32_t(kTypes.types[id]));
    }
    for (const auto& row : gCounts.counts)
        for (int32_t count : row) FoldWordBytes(hash, uint32_t(count));
    for (const K3EffectParameters& group : kGroups)
        for (uint32_t word : group.mParameters) FoldWordBytes(hash, word);
}
