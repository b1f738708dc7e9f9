#pragma once
// The shader parameter id space: every value a draw feeds a shader is addressed by a small
// id (0..161), never by name. Names, kinds, per-platform array counts, the seven upload
// groups, a few named sets the group handlers consult, the id-set type and the look-up of
// an id from a shader variable name. The tables are constants; InitEffectParameterTables
// stays as the start-up step that the effect system runs. Main thread only.
#include <cstdint>

#include "meta/MetaClass.h"
#include "meta/SArray.h"
#include "resource/EnumPlatformType.h"

class String;

constexpr int32_t kEffectParameterCount = 162;
constexpr int32_t kEffectParameterFirstTexture = 64;
constexpr int32_t kEffectParameterLastTexture = 106;
constexpr int32_t kEffectParameterFirstArray = 156;
constexpr int32_t kEffectParameterArrayCount = 6;
constexpr int32_t kEffectParameterGroupCount = 7;

enum EffectParameterType : int32_t {
    eEffectParameterType_None = 0,
    eEffectParameterType_Scalar = 1,
    eEffectParameterType_Vector4 = 2,
    eEffectParameterType_Matrix4 = 3,
    eEffectParameterType_Texture = 4,
};

enum EffectParameterGroup : int32_t {
    eEffectParameterGroup_Camera = 0,
    eEffectParameterGroup_Object,
    eEffectParameterGroup_Material,
    eEffectParameterGroup_Texture,
    eEffectParameterGroup_Lighting,
    eEffectParameterGroup_Shadow,
    eEffectParameterGroup_Screen,
};

// A set of parameter ids: id i is bit (i mod 32) of word (i div 32); bits 162..191 carry
// no parameter.
struct K3EffectParameters {
    static constexpr int32_t kWordCount = 6;

    void Clear() { mParameters = {}; }
    void Set(int32_t id);
    void Reset(int32_t id);
    bool Contains(int32_t id) const;
    bool Intersects(const K3EffectParameters& other) const;
    K3EffectParameters& operator|=(const K3EffectParameters& other);
    friend bool operator==(const K3EffectParameters& a, const K3EffectParameters& b) {
        return a.mParameters == b.mParameters;
    }

    SArray<uint32_t, kWordCount> mParameters;

    GE_META_CLASS("K3EffectParameters", 0);
};

// The named sets.
enum EffectParameterSet : int32_t {
    eEffectParameterSet_DepthOfField = 0,
    eEffectParameterSet_Light,
    eEffectParameterSet_Specular,
    eEffectParameterSet_Fxaa,
    eEffectParameterSet_All,
    eEffectParameterSet_Count
};

// Idempotent: the tables are fixed.
void InitEffectParameterTables();

// Null / type 0 outside 0..161.
const char* GetEffectParameterName(int32_t id);
int32_t GetEffectParameterType(int32_t id);
// 1 for every id but the six arrays (156..161), whose count depends on the platform.
int32_t GetEffectParameterArrayCount(int32_t id, int32_t platform);
int32_t GetEffectParameterByteSize(int32_t id, int32_t platform);
// The byte size in 16-byte registers, rounded up.
int32_t GetEffectParameterRegisterCount(int32_t id, int32_t platform);
int32_t GetEffectParameterTypeSize(int32_t type);
int32_t GetEffectParameterTypeAlignment(int32_t type);
// Both change array ids 156..161 only; anything else is ignored.
void SetEffectParameterArrayCount(int32_t id, int32_t count);
void SetEffectParameterArrayCountForPlatform(int32_t platform, int32_t id, int32_t count);
// Whether anisotropic filtering applies to a texture id (false for every other id).
bool IsEffectParameterAnisotropic(int32_t id);

const K3EffectParameters& GetEffectParameterGroup(int32_t group);
const K3EffectParameters& GetEffectParameterSet(EffectParameterSet set);
// Bit j set when the set shares an id with group j.
uint32_t GetParameterGroupMask(const K3EffectParameters& set);

// "Sampler_" + a texture's name finds that texture; else the whole name is compared with
// every name. Exact and case-sensitive; -1 when nothing matches.
int32_t FindEffectParameterByName(const String& name);
int32_t FindEffectParameterByName(const char* name);

// 32-bit FNV-1 steps of the effect state checksum (h = h * 16777619, then h ^= input).
namespace EffectStateHash {
constexpr uint32_t kPrime = 16777619u;
inline void FoldWord(uint32_t& h, uint32_t word) { h = (h * kPrime) ^ word; }
inline void FoldWordBytes(uint32_t& h, uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8) FoldWord(h, (word >> shift) & 0xFFu);
}
// Each character sign-extended, as the tables were first hashed.
inline void FoldText(uint32_t& h, const char* text) {
    for (; text && *text; ++text) FoldWord(h, uint32_t(int32_t(static_cast<signed char>(*text))));
}
} // namespace EffectStateHash

// Continues the checksum over names and types, the array counts and the group sets.
void HashEffectParameterTables(uint32_t& hash);
