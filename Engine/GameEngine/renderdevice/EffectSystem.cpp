#include "renderdevice/EffectSystem.h"

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "renderdevice/DeviceEffectDriver.h"
#include "renderdevice/EffectParameters.h"
#include "renderdevice/K3EffectBinary.h"
#include "renderdevice/K3RenderStateBlock.h"
#include "renderdevice/RenderDevice.h"
#include "resource/ObjCacheMgr.h"

namespace {


// Sources under the screen-space folder are written with it; one backslash each.
#define GE_SSFX(file) "ScreenSpaceFX\\" file

constexpr EffectTypeInfo kTypes[kEffectTypeCount] = {
    {"Mesh", "NormalMap3Lights.fx", nullptr, 0x7FFFF, 0x01FF, 1},
    {"Movie", "Movie.fx", nullptr, 0x00003, 0x0000, 1},
    {"SceneSimple", "SceneSimple.fx", nullptr, 0x00403, 0x2000, 1},
    {"SceneSimple_Texture", "SceneSimple.fx", "DIFFUSE_TEXTURE", 0x00403, 0x2000, 1},
    {"ScenePreZ", "ScenePreZ.fx", nullptr, 0x00003, 0x0180, 1},
    {"SceneGlowAlphaBlend", "SceneGlow.fx", "GLOW_ALPHABLEND", 0x00003, 0x0000, 0},
    {"SceneGlowAlphaTest", "SceneGlow.fx", "GLOW_ALPHATEST", 0x00003, 0x0000, 0},
    {"SceneGlow", "SceneGlow.fx", nullptr, 0x00003, 0x0000, 0},
    {"SceneShadowMap", "SceneShadowMap.fx", nullptr, 0x00403, 0x0000, 1},
    {"SceneShadowMapAlpha", "SceneShadowMap.fx", "SHADOWMAP_ALPHATEST", 0x00403, 0x0000, 1},
    {"SceneGBuffer", "SceneGBuffer.fx", nullptr, 0x00203, 0x0800, 0},
    {"SceneGBufferAlphaTest", "SceneGBuffer.fx", "GBUFFER_ALPHATEST", 0x00203, 0x0800, 0},
    {"SceneToonOutline", "SceneToonOutline.fx", nullptr, 0x30003, 0x01C0, 1},
    {"SceneToonOutline2", "SceneToonOutline2.fx", nullptr, 0x30003, 0x01E0, 1},
    {"SceneToonOutline2_GBuffer", "SceneGBuffer.fx", "CARTOON_OUTLINE2", 0x00003, 0x0000, 0},
    {"SceneDepthOfField", "SceneDepthOfField.fx", nullptr, 0x00003, 0x0000, 0},
    {"FX_Glow", GE_SSFX("FullScreenGlow.fx"), nullptr, 0x00000, 0x0000, 0},
    {"FX_DepthOfField", GE_SSFX("FullScreenDepthOfField.fx"), nullptr, 0x00000, 0x0000, 0},
    {"FX_DimSelection", GE_SSFX("FullScreenDimSelection.fx"), nullptr, 0x00000, 0x0000, 0},
    {"FX_GaussianBlurX1", GE_SSFX("FullScreenGaussianBlur.fx"), nullptr, 0x00000, 0x0200, 0},
    {"FX_GaussianBlurX2", GE_SSFX("FullScreenGaussianBlurX2.fx"), nullptr, 0x00000, 0x0000, 0},
    {"FX_GaussianBlurX3", GE_SSFX("FullScreenGaussianBlurX3.fx"), nullptr, 0x00000, 0x0000, 0},
    {"FX_GaussianBlurX4", GE_SSFX("FullScreenGaussianBlurX4.fx"), nullptr, 0x00000, 0x0000, 0},
    {"FX_Levels", GE_SSFX("FullScreenLevels.fx"), nullptr, 0x00000, 0x0000, 1},
    {"DynamicLightMap", "NormalMap3Lights.fx", "DIFFUSE_LIGHT_ONLY", 0x00407, 0x0030, 0},
    {"SceneDepthOfFieldAlphaTest", "SceneDepthOfFieldAlphaTest.fx", nullptr, 0x00003, 0x0000, 0},
    {"FX_RadialBlur", GE_SSFX("FullScreenRadialBlur.fx"), nullptr, 0x00000, 0x0000, 0},
    {"FX_MotionBlur", GE_SSFX("FullScreenMotionBlur.fx"), nullptr, 0x00000, 0x0000, 0},
    {"SceneVelocity", "SceneVelocity.fx", nullptr, 0x00003, 0x0000, 0},
    {"SceneVelocityAlpha", "SceneVelocityAlpha.fx", nullptr, 0x00003, 0x0000, 0},
    {"FX_SSAO", GE_SSFX("FullScreenSSAO.fx"), nullptr, 0x00000, 0x0000, 0},
    {"FX_FXAA", GE_SSFX("FullScreenFXAA.fx"), nullptr, 0x00000, 0x0000, 1},
    {"FX_SMAA_EdgeDetect", GE_SSFX("FullScreenSMAA.fx"), "SMAA_EDGE_DETECT", 0x00000, 0x0000, 0},
    {"FX_SMAA_BlendWeight", GE_SSFX("FullScreenSMAA.fx"), "SMAA_BLEND_WEIGHT", 0x00000, 0x0000, 0},
    {"FX_SMAA_Final", GE_SSFX("FullScreenSMAA.fx"), "SMAA_NEIGHBORHOOD_BLENDING", 0x00000, 0x0000, 0},
    {"FX_CreateLinearDepth", GE_SSFX("FullScreenCreateLinearDepth.fx"), nullptr, 0x00000, 0x0000, 1},
    {"FX_DownSampleDepth", GE_SSFX("FullScreenDownSampleDepth.fx"), nullptr, 0x00000, 0x0000, 0},
    {"FX_OcclusionUpSample", GE_SSFX("FullScreenOcclusionUpSample.fx"), nullptr, 0x00000, 0x0000, 0},
    {"FX_OcclusionFilter", GE_SSFX("FullScreenOcclusionFilter.fx"), nullptr, 0x00000, 0x1000, 0},
    {"FX_Null", GE_SSFX("FullScreenNull.fx"), nullptr, 0x00000, 0x0000, 1},
    {"FX_Copy", GE_SSFX("FullScreenCopy.fx"), nullptr, 0x00000, 0x0000, 1},
    {"DirectionalLightShadow", "DirectionalLightShadow.fx", nullptr, 0x00000, 0x1400, 1},
    {"CascadeLightShadow", "DirectionalLightShadow.fx", "CASCADE_SHADOW", 0x00000, 0x1400, 1},
    {"LastCascadeLightShadow", "DirectionalLightShadow.fx", "LAST_CASCADE_SHADOW", 0x00000, 0x1400, 1},
    {"DebugMipUsage_Tool", "DebugMipUsage_Tool.fx", nullptr, 0x00003, 0x0000, 0},
};

#undef GE_SSFX

struct Suffix {
    uint32_t bit;
    const char* text;
};

// In the order they are appended; "_SKN" is handled with "_1SKN" (one of the two).
constexpr Suffix kFeatureSuffixes[] = {
    {0x00004, "_BMP"}, {0x00020, "_ENV"}, {0x00008, "_SCM"}, {0x00010, "_LGT"}, {0x00800, "_SDW"},
    {0x00040, "_SSS"}, {0x00080, "_DTL"}, {0x01000, "_TDTL"}, {0x02000, "_TOON"}, {0x04000, "_TENV"},
    {0x00100, "_DBMP"}, {0x00200, "_OUT"}, {0x00400, "_VCOL"}, {0x08000, "_SSUV"}, {0x10000, "_CC"},
    {0x20000, "_TONE"}, {0x40000, "_SDTL"},
};

constexpr Suffix kVarianceSuffixes[] = {
    {0x0001, "_VNDL"}, {0x0008, "_V1L"}, {0x0002, "_VNSL"}, {0x0004, "_VNSH"}, {0x0040, "_FOG"},
    {0x0080, "_A"},    {0x0100, "_ATST"}, {0x0200, "_DPT"}, {0x2000, "_CLP"},  {0x0400, "_PCF"},
    {0x0800, "_DEPTH"}, {0x1000, "_SHARP"}, {0x0010, "_AO"}, {0x0020, "_SHDW"},
};

constexpr uint32_t kStateCrcSeed = 0x4B95F516u;
constexpr int32_t kInitialRenderQualityLevel = 9;

struct EffectSystemState {
    int32_t quality = eEffectQuality_High;
    int32_t renderQualityLevel = kInitialRenderQualityLevel;
    uint32_t stateCrc = 0;
    K3EffectManagerImpl* manager = nullptr;
    EffectManagerFactory factory = nullptr;
};

EffectSystemState gEffects;

bool HasShaderModel3() { return RenderDevice::HasCap(eRenderCap_ShaderModel3); }

void ReportManagerFailure() {
    if (ConsoleBase* console = GetEngineConsole())
        console->WriteMessage(0, "Render", "The effect manager could not be initialised; no effects are available.\n");
}

} // namespace

const EffectTypeInfo* GetEffectTypeInfo(int32_t type) {
    return type >= 0 && type < kEffectTypeCount ? &kTypes[type] : nullptr;
}

void AppendFeatureSuffixes(Symbol& symbol, uint32_t features) {
    if (features & eEffectFeature_OneBoneSkinning) symbol.Concat("_1SKN");
    else if (features & eEffectFeature_Skinning) symbol.Concat("_SKN");
    for (const Suffix& s : kFeatureSuffixes)
        if (features & s.bit) symbol.Concat(s.text);
}

std::string EffectFeatureSuffixText(uint32_t features) {
    std::string text;
    if (features & eEffectFeature_OneBoneSkinning) text += "_1SKN";
    else if (features & eEffectFeature_Skinning) text += "_SKN";
    for (const Suffix& s : kFeatureSuffixes)
        if (features & s.bit) text += s.text;
    return text;
}

const char* EffectQualitySuffixText(int32_t quality) {
    return quality == eEffectQuality_High ? "_QHi" : quality == eEffectQuality_Low ? "_QLo" : "";
}

void AppendVarianceSuffixes(Symbol& symbol, uint32_t variance) {
    for (const Suffix& s : kVarianceSuffixes)
        if (variance & s.bit) symbol.Concat(s.text);
}

void AppendQualitySuffix(Symbol& symbol, int32_t quality) {
    if (quality == eEffectQuality_High) symbol.Concat("_QHi");
    else if (quality == eEffectQuality_Low) symbol.Concat("_QLo");
}

void BuildEffectBinaryName(Symbol& out, Symbol base, uint32_t features, int32_t quality) {
    out = base;
    AppendFeatureSuffixes(out, features);
    AppendQualitySuffix(out, quality);
}

void ResolveEffectFeatures(int32_t type, int32_t quality, uint32_t& features, uint32_t& variance) {
    const EffectTypeInfo* info = GetEffectTypeInfo(type);
    const uint32_t featureMask = info ? info->mFeatureMask : 0;
    const uint32_t varianceMask = info ? info->mVarianceMask : 0;
    const uint32_t s = features & 0x3; // the skinning bits as asked, before masking
    uint32_t f = features & featureMask;
    uint32_t v = variance & varianceMask;
    // 1, 2: toon and screen-space environment shading keep only skinning.
    if (f & 0x4000) { f = s | 0x4000; v |= 0x7; }
    if (f & 0x8000) { f = s | 0x8000; v &= ~0x7u; }
    // 3 .. 5
    if (v & 0x1) { v &= ~0x8u; f &= ~0x2000u; }
    if (!(f & 0x2000) && !(f & 0x4000)) f &= ~0x200u;
    if (f & (0x2000 | 0x200)) {
        f &= ~0x40u;
        if (f & 0x200) f = s | 0x2200;
        v &= ~0x10u;
    }
    // 6 .. 9
    if (!(v & 0x2) || ((f & 0x4) && !(v & 0x4))) v &= ~0x1u;
    if (v & 0x2) f &= ~0x8u;
    if (!((f & 0x4) && (f & 0x80) && !(f & 0x40000))) f &= ~0x100u;
    if (!(f & 0x4)) f &= ~0x40u;
    // 10: the quality's own rules.
    if (quality == eEffectQuality_High) {
        if (v & 0x30) v |= 0x30;
        if ((v & 0x1) && (v & 0x4) && !(v & 0x10)) f &= ~0x40u;
        v &= ~0x8u;
    } else {
        if ((f & 0x20) && (f & 0x100)) f &= ~0x20u;
        if (v & 0x1) f &= ~0x40u;
        if ((f & 0x20) && (f & 0x800)) f &= ~0x20u;
        v &= ~0x30u;
    }
    // 11 .. 16
    if (f & 0x40) f &= ~0x130u;
    if (!(f & 0x10)) f &= ~0x800u;
    if (!(f & 0x80) || (!(f & 0x800) && !(v & 0x20))) f &= ~0x1000u;
    if (!(f & 0x80)) f &= ~0x40000u;
    if ((f & 0x20000) && !(f & 0x10000)) f &= ~0x20000u;
    if (!(f & 0x1)) f &= ~0x2u;
    // 17: what the steps added survives only where the type has it.
    features = f & featureMask;
    variance = v & varianceMask;
}

bool IsEffectFeaturesSupported(int32_t type, int32_t quality, uint32_t features) {
    uint32_t f = features, v = 0;
    ResolveEffectFeatures(type, quality, f, v);
    return f == features;
}

bool IsEffectRequestSupported(int32_t type, int32_t quality, uint32_t& features, uint32_t& variance) {
    uint32_t f = features, v = variance;
    ResolveEffectFeatures(type, quality, f, v);
    if (v != variance) return false;
    features = f;
    variance = v;
    return true;
}

int32_t SetEffectQuality(int32_t quality) {
    if (quality != eEffectQuality_High && quality != eEffectQuality_Low) return gEffects.quality;
    gEffects.quality = (quality == eEffectQuality_High && !HasShaderModel3()) ? eEffectQuality_Low : quality;
    return gEffects.quality;
}

int32_t GetEffectQuality() { return gEffects.quality; }

void SetEffectQualityForRenderQuality(int32_t level) {
    if (level == gEffects.renderQualityLevel) return;
    const bool high = level >= 7 && level <= 9 && HasShaderModel3();
    gEffects.quality = high ? eEffectQuality_High : eEffectQuality_Low;
    gEffects.renderQualityLevel = level;
}

int32_t GetEffectRenderQualityLevel() { return gEffects.renderQualityLevel; }

bool IsEffectQualityAvailable(int32_t quality) { return quality != eEffectQuality_High || HasShaderModel3(); }

const char* GetEffectTechniqueName(int32_t quality) {
    switch (quality) {
    case eEffectQuality_High: return "DefaultTechnique";
    case eEffectQuality_Low: return "DefaultTechnique_Medium2";
    default: return "Unknown";
    }
}

uint32_t ComputeEffectStateCrc() {
    using namespace EffectStateHash;
    uint32_t h = kStateCrcSeed;
    for (const EffectTypeInfo& t : kTypes) {
        FoldText(h, t.mpSourceFile);
        FoldWordBytes(h, t.mFeatureMask);
        FoldWordBytes(h, t.mVarianceMask);
        FoldWordBytes(h, uint32_t(t.mQualityLimit));
    }
    HashEffectParameterTables(h);
    K3RenderStateBlock::HashLayout(h);
    return h;
}

uint32_t GetEffectStateCrc() { return gEffects.stateCrc; }

bool InitEffectSystem() {
    if (gEffects.manager) return true;
    InitEffectParameterTables();
    K3RenderStateBlock::InitializeLayout();
    gEffects.stateCrc = ComputeEffectStateCrc();
    K3EffectManagerImpl* manager = gEffects.factory ? gEffects.factory() : new K3EffectManagerFXBImpl;
    if (!manager || !manager->Initialize()) {
        ReportManagerFailure();
        delete manager;
        return false;
    }
    gEffects.manager = manager;
    SetRenderEffectDriver(&GetDeviceEffectDriver());
    return true;
}

void ShutdownEffectSystem() {
    if (!gEffects.manager) return;
    if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance())
        cache->UnloadAllOfClass(GetMetaClassDescription<K3EffectBinary>());
    delete gEffects.manager;
    gEffects.manager = nullptr;
    SetRenderEffectDriver(nullptr);
}

bool IsEffectSystemInitialized() { return gEffects.manager != nullptr; }

K3EffectManagerImpl* GetEffectManager() { return gEffects.manager; }

void SetEffectManagerFactory(EffectManagerFactory factory) { gEffects.factory = factory; }

Handle<K3EffectBinary> GetEffectBinaryHandle(int32_t type, uint32_t features) {
    return GetEffectBinaryHandleAtQuality(type, features, gEffects.quality);
}

Handle<K3EffectBinary> GetEffectBinaryHandleAtQuality(int32_t type, uint32_t features, int32_t quality) {
    const EffectTypeInfo* info = GetEffectTypeInfo(type);
    if (!info || quality > info->mQualityLimit || !gEffects.manager) return Handle<K3EffectBinary>();
    uint32_t variance = 0;
    ResolveEffectFeatures(type, quality, features, variance);
    return gEffects.manager->GetEffectBinaryHandle(type, features, quality);
}

void ResetEffectSystemForTest() {
    delete gEffects.manager;
    gEffects = EffectSystemState{};
    SetRenderEffectDriver(nullptr);
}
