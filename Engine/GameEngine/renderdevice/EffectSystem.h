#pragma once
// How a draw names its shader program: an effect type (which source and job), a feature
// word (optional capabilities compiled in, each named by a suffix of the binary's
// resource name), a variance word (run-time variants inside one binary) and the effect
// quality (high or low compiled version). The static type table, the suffixes, the
// reduction of a request to a combination that exists, the effect quality, the effect
// state checksum, and the effect system's start and end with the render device. Main
// thread only.
#include <cstdint>
#include <string>

#include "core/Symbol.h"
#include "resource/Handle.h"

class K3EffectBinary;
class K3EffectManagerImpl;

constexpr int32_t kEffectTypeCount = 45;

// The first feature word.
enum EffectFeatures : uint32_t {
    eEffectFeature_Skinning = 0x00001,        // "_SKN"
    eEffectFeature_OneBoneSkinning = 0x00002, // "_1SKN"
    eEffectFeature_Bump = 0x00004,            // "_BMP"
    eEffectFeature_SpecularColorMap = 0x00008,// "_SCM"
    eEffectFeature_Lighting = 0x00010,        // "_LGT"
    eEffectFeature_EnvMap = 0x00020,          // "_ENV"
    eEffectFeature_Subsurface = 0x00040,      // "_SSS"
    eEffectFeature_Detail = 0x00080,          // "_DTL"
    eEffectFeature_DetailBump = 0x00100,      // "_DBMP"
    eEffectFeature_Outline = 0x00200,         // "_OUT"
    eEffectFeature_VertexColor = 0x00400,     // "_VCOL"
    eEffectFeature_Shadow = 0x00800,          // "_SDW"
    eEffectFeature_ToonDetail = 0x01000,      // "_TDTL"
    eEffectFeature_Toon = 0x02000,            // "_TOON"
    eEffectFeature_ToonEnv = 0x04000,         // "_TENV"
    eEffectFeature_ScreenSpaceUV = 0x08000,   // "_SSUV"
    eEffectFeature_ColorCorrection = 0x10000, // "_CC"
    eEffectFeature_Tone = 0x20000,            // "_TONE"
    eEffectFeature_SdfDetail = 0x40000,       // "_SDTL"
};

// The second feature word (variance): selects a variant inside one binary.
enum EffectVariance : uint32_t {
    eEffectVariance_NoDiffuseLight = 0x0001,  // "_VNDL"
    eEffectVariance_NoSpecularLight = 0x0002, // "_VNSL"
    eEffectVariance_NoShadow = 0x0004,        // "_VNSH"
    eEffectVariance_OneLight = 0x0008,        // "_V1L"
    eEffectVariance_AmbientOcclusion = 0x0010,// "_AO"
    eEffectVariance_Shadow = 0x0020,          // "_SHDW"
    eEffectVariance_Fog = 0x0040,             // "_FOG"
    eEffectVariance_Alpha = 0x0080,           // "_A"
    eEffectVariance_AlphaTest = 0x0100,       // "_ATST"
    eEffectVariance_Depth = 0x0200,           // "_DPT"
    eEffectVariance_PCF = 0x0400,             // "_PCF"
    eEffectVariance_DepthOnly = 0x0800,       // "_DEPTH"
    eEffectVariance_Sharp = 0x1000,           // "_SHARP"
    eEffectVariance_ClipPlane = 0x2000,       // "_CLP"
};

enum EffectQuality : int32_t { eEffectQuality_High = 0, eEffectQuality_Low = 1 };

struct EffectTypeInfo {
    const char* mpName;
    const char* mpSourceFile; // null: none
    const char* mpDefine;     // null: none; stored, never read
    uint32_t mFeatureMask;
    uint32_t mVarianceMask;
    int32_t mQualityLimit; // the largest quality a compiled binary exists for
};

// Null outside 0..44.
const EffectTypeInfo* GetEffectTypeInfo(int32_t type);

// Suffixes onto a Symbol, continuing its hash (Symbol::Concat). Variance suffixes name
// variants in reports only: they never enter a resource name.
void AppendFeatureSuffixes(Symbol& symbol, uint32_t features);
void AppendVarianceSuffixes(Symbol& symbol, uint32_t variance);
void AppendQualitySuffix(Symbol& symbol, int32_t quality);
// The same suffixes as text: the features' in order, and the quality's ("" for another).
std::string EffectFeatureSuffixText(uint32_t features);
const char* EffectQualitySuffixText(int32_t quality);
// out = base, the feature suffixes, the quality suffix.
void BuildEffectBinaryName(Symbol& out, Symbol base, uint32_t features, int32_t quality);

// Reduces a request in place to a combination the type's binaries have (drops what they
// lack; never an error).
void ResolveEffectFeatures(int32_t type, int32_t quality, uint32_t& features, uint32_t& variance);
bool IsEffectFeaturesSupported(int32_t type, int32_t quality, uint32_t features);
// True (and both words resolved) when the variance survives resolution unchanged;
// otherwise false and nothing changes.
bool IsEffectRequestSupported(int32_t type, int32_t quality, uint32_t& features, uint32_t& variance);

// 0 or 1 is stored (0 only with shader model 3, else 1) and answered; anything larger
// stores nothing and answers the current quality.
int32_t SetEffectQuality(int32_t quality);
int32_t GetEffectQuality();
// Levels 7..9 mean high quality where the device can; repeating the current level does
// nothing.
void SetEffectQualityForRenderQuality(int32_t level);
int32_t GetEffectRenderQualityLevel();
bool IsEffectQualityAvailable(int32_t quality);
const char* GetEffectTechniqueName(int32_t quality);

// The checksum of every table a compiled effect depends on; every written binary carries it.
uint32_t ComputeEffectStateCrc();
uint32_t GetEffectStateCrc();

// With the render device: true at once when the system exists (a re-creation keeps it).
bool InitEffectSystem();
// Unloads every effect binary and ends the manager; nothing without one.
void ShutdownEffectSystem();
bool IsEffectSystemInitialized();
K3EffectManagerImpl* GetEffectManager();
// What InitEffectSystem makes (null: the FXB manager); tests and tools only.
using EffectManagerFactory = K3EffectManagerImpl* (*)();
void SetEffectManagerFactory(EffectManagerFactory factory);

// Empty above the type's quality limit or without a manager; else the binary of the
// resolved request (not loaded yet). Holders fetch again when the quality changes.
Handle<K3EffectBinary> GetEffectBinaryHandle(int32_t type, uint32_t features);
Handle<K3EffectBinary> GetEffectBinaryHandleAtQuality(int32_t type, uint32_t features, int32_t quality);

// Back to the process-start state: no manager, quality 0, render level 9 (tests only).
void ResetEffectSystemForTest();
