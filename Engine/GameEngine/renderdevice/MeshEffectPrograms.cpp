#include "renderdevice/MeshEffectPrograms.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "renderdevice/EffectParameters.h"
#include "renderdevice/EffectProgramPass.h"
#include "renderdevice/EffectSystem.h"

namespace {

enum MeshPassType : int32_t {
    eMeshPassMesh = 0,
    eMeshPassPreZ = 4,
    eMeshPassGlowBlend = 5,
    eMeshPassGlowTest = 6,
    eMeshPassGlow = 7,
    eMeshPassShadowMap = 8,
    eMeshPassShadowMapAlpha = 9,
    eMeshPassGBuffer = 10,
    eMeshPassGBufferTest = 11,
    eMeshPassOutline = 12,
    eMeshPassOutline2 = 13,
    eMeshPassOutline2GBuffer = 14,
    eMeshPassDepthOfField = 15,
    eMeshPassDynamicLightMap = 24,
    eMeshPassDepthOfFieldTest = 25,
    eMeshPassVelocity = 28,
    eMeshPassVelocityAlpha = 29,
};

// Parameter ids the mesh programs read, with the macro name the library addresses them by.
struct MeshProgramRegister {
    uint8_t id;
    const char* macro;
};
constexpr MeshProgramRegister kMeshProgramRegisters[] = {
    {0, "R_LIGHT_A"},         {1, "R_LIGHT_B"},        {3, "R_WRAP_A"},          {4, "R_WRAP_B"},
    {7, "R_LIGHT_X"},         {8, "R_LIGHT_Y"},        {9, "R_LIGHT_Z"},         {20, "R_LIGHT_R"},
    {21, "R_LIGHT_G"},        {22, "R_LIGHT_BL"},      {23, "R_SPEC_R"},         {24, "R_SPEC_G"},
    {25, "R_SPEC_B"},         {26, "R_LIGHT_CC"},      {27, "R_SH0"},            {28, "R_AMBIENT"},
    {36, "R_WORLD"},          {42, "R_WV"},            {43, "R_WVP"},            {44, "R_WVP_PREV"},
    {46, "R_VIEW_Z"},         {48, "R_ENV0"},          {49, "R_ENV1"},           {53, "R_LIGHTMAP_M"},
    {54, "R_SHADOWMAP_M"},    {55, "R_CAMERA"},        {56, "R_BACKBUFFER"},     {57, "R_CAMERA_PARAMS"},
    {59, "R_FOG"},            {62, "R_SSUV_SCALE"},    {63, "R_SSUV_MOVE"},      {109, "R_MAT_VERTEX"},
    {110, "R_MAT_PIXEL"},     {111, "R_MAT_SPEC"},     {113, "R_BUMP_SCALE"},    {114, "R_BUMP_OFFSET"},
    {115, "R_DBUMP_SCALE"},   {116, "R_DBUMP_OFFSET"}, {118, "R_SILHOUETTE"},    {120, "R_SILHOUETTE_P"},
    {121, "R_FOG_COLOR"},     {122, "R_SSS"},          {124, "R_TONE"},          {125, "R_AO"},
    {126, "R_LIGHTMAP_P"},    {128, "R_ALPHA"},        {134, "R_GLOW"},          {156, "R_SH123"},
    {157, "R_SH45678"},       {158, "R_BONES"},
};

// Textures by id, with the macro naming their sampler stage.
constexpr MeshProgramRegister kMeshProgramSamplers[] = {
    {64, "S_DIFFUSE"},   {65, "S_SPECULAR"},   {66, "S_NORMAL"},      {67, "S_REFLECTION"},
    {68, "S_LIGHTMAP"},  {69, "S_STATIC_SHADOW"}, {70, "S_DETAIL"},   {71, "S_DETAIL_NORMAL"},
    {73, "S_TOON"},      {78, "S_SSS"},        {101, "S_OCCLUSION"},
};

// The switches a stage text can set, one bit each (two words of 30): the stored text carries
// the words, the library turns each set bit back into its define.
enum MeshProgramFlag : int32_t {
    eMeshFlag_SKIN,
    eMeshFlag_ONE_BONE,
    eMeshFlag_VCOL,
    eMeshFlag_NEED_NORMAL,
    eMeshFlag_NEED_TANGENT,
    eMeshFlag_NEED_UV0,
    eMeshFlag_NEED_UV2,
    eMeshFlag_NEED_UV3,
    eMeshFlag_NEED_UV4,
    eMeshFlag_NEED_OBJECT_POSITION,
    eMeshFlag_NEED_VIEW_DEPTH,
    eMeshFlag_NEED_VIEW_NORMAL,
    eMeshFlag_NEED_CLIP,
    eMeshFlag_EXTRUDE,
    eMeshFlag_F_DLM,
    eMeshFlag_F_VELOCITY,
    eMeshFlag_F_MESH,
    eMeshFlag_F_PREZ,
    eMeshFlag_F_GLOW,
    eMeshFlag_F_GLOW_TEST,
    eMeshFlag_F_GLOW_BLEND,
    eMeshFlag_F_GBUFFER,
    eMeshFlag_F_OUTLINE_GBUFFER,
    eMeshFlag_F_OUTLINE,
    eMeshFlag_OUTLINE_TEXTURED,
    eMeshFlag_F_DOF,
    eMeshFlag_ALPHA,
    eMeshFlag_ATST,
    eMeshFlag_BMP,
    eMeshFlag_DBMP,
    eMeshFlag_DTL,
    eMeshFlag_TDTL,
    eMeshFlag_SDTL,
    eMeshFlag_NEED_LIGHT,
    eMeshFlag_NO_SH,
    eMeshFlag_NO_DIFFUSE,
    eMeshFlag_NO_SPECULAR,
    eMeshFlag_ONE_LIGHT,
    eMeshFlag_CC,
    eMeshFlag_TOON,
    eMeshFlag_SCM,
    eMeshFlag_SDW,
    eMeshFlag_SHDW,
    eMeshFlag_FOG,
    eMeshFlag_TONE,
    eMeshFlag_SSUV,
    eMeshFlag_TENV,
    eMeshFlag_ENV,
    eMeshFlag_OUT,
    eMeshFlag_LGT,
    eMeshFlag_AO,
    eMeshFlag_SSS,
    eMeshFlag_DEPTH,
};
constexpr const char* kMeshProgramFlags[] = {
    "SKIN", "ONE_BONE", "VCOL", "NEED_NORMAL", "NEED_TANGENT", "NEED_UV0", "NEED_UV2", "NEED_UV3", "NEED_UV4",
    "NEED_OBJECT_POSITION", "NEED_VIEW_DEPTH", "NEED_VIEW_NORMAL", "NEED_CLIP", "EXTRUDE", "F_DLM", "F_VELOCITY",
    "F_MESH", "F_PREZ", "F_GLOW", "F_GLOW_TEST", "F_GLOW_BLEND", "F_GBUFFER", "F_OUTLINE_GBUFFER", "F_OUTLINE",
    "OUTLINE_TEXTURED", "F_DOF", "ALPHA", "ATST", "BMP", "DBMP", "DTL", "TDTL", "SDTL", "NEED_LIGHT", "NO_SH",
    "NO_DIFFUSE", "NO_SPECULAR", "ONE_LIGHT", "CC", "TOON", "SCM", "SDW", "SHDW", "FOG", "TONE", "SSUV", "TENV",
    "ENV", "OUT", "LGT", "AO", "SSS", "DEPTH",
};
constexpr int32_t kMeshProgramFlagCount = int32_t(sizeof kMeshProgramFlags / sizeof kMeshProgramFlags[0]);
constexpr int32_t kMeshProgramFlagsPerWord = 30;
static_assert(kMeshProgramFlagCount <= 2 * kMeshProgramFlagsPerWord);
static_assert(kMeshProgramFlagCount == eMeshFlag_DEPTH + 1);

// One stage of a pass being planned: the switches its text sets and the ids it reads.
struct MeshStagePlan {
    uint32_t flags[2] = {0, 0};
    std::vector<uint8_t> ids;

    void Define(MeshProgramFlag flag) { flags[flag / kMeshProgramFlagsPerWord] |= 1u << (flag % kMeshProgramFlagsPerWord); }
    void Read(std::initializer_list<uint8_t> list) {
        for (uint8_t id : list)
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    // The stage text: the switch words and the textures read (bit k: the k-th of
    // kMeshProgramSamplers), then the library, which derives the rest.
    std::string Text(const char* library) {
        std::sort(ids.begin(), ids.end());
        uint32_t samplers = 0;
        for (uint8_t id : ids)
            for (size_t k = 0; k < std::size(kMeshProgramSamplers); ++k)
                if (kMeshProgramSamplers[k].id == id) samplers |= 1u << k;
        std::string t = "#define MP0 " + std::to_string(flags[0]) + "\n#define MP1 " + std::to_string(flags[1]) +
                        "\n#define MS " + std::to_string(samplers) + "\n";
        return t + "#include \"" + library + "\"\n";
    }
};

// The library's head: registers by name, the switches and sampler stages from the words.
std::string MeshProgramLibraryHead() {
    std::string t;
    for (const MeshProgramRegister& r : kMeshProgramRegisters)
        t += std::string("#define ") + r.macro + " " + ProgramRegister(r.id) + "\n";
    for (int32_t i = 0; i < kMeshProgramFlagCount; ++i)
        t += "#if ((MP" + std::to_string(i / kMeshProgramFlagsPerWord) + " >> " +
             std::to_string(i % kMeshProgramFlagsPerWord) + ") & 1) != 0\n#define " + kMeshProgramFlags[i] +
             "\n#endif\n";
    // A texture's stage is the count of textures read before it (stages go in id order).
    std::string before = "0";
    for (size_t k = 0; k < std::size(kMeshProgramSamplers); ++k) {
        t += "#if ((MS >> " + std::to_string(k) + ") & 1) != 0\n";
        for (size_t stage = 0; stage <= k; ++stage)
            t += std::string(stage ? "#elif " : "#if ") + "(" + before + ") == " + std::to_string(stage) +
                 "\n#define " + kMeshProgramSamplers[k].macro + " s" + std::to_string(stage) + "\n";
        t += "#endif\n#endif\n";
        before += " + ((MS >> " + std::to_string(k) + ") & 1)";
    }
    return t;
}

// ---- the shared libraries

const char* const kMeshVertexLibrary = R"(#define MAT4(r) mat4(vc[r], vc[(r) + 1], vc[(r) + 2], vc[(r) + 3])
layout(location = 0) in vec4 aPosition;
#if defined(SKIN) || defined(ONE_BONE)
layout(location = 2) in vec4 aBlendIndices;
vec3 BonePoint(int r, vec4 p) { return vec3(dot(p, vc[r]), dot(p, vc[r + 1]), dot(p, vc[r + 2])); }
vec3 BoneDirection(int r, vec3 d) { return vec3(dot(d, vc[r].xyz), dot(d, vc[r + 1].xyz), dot(d, vc[r + 2].xyz)); }
int BoneRegister(float index) { return R_BONES + 3 * int(index + 0.5); }
#endif
#ifdef SKIN
layout(location = 1) in vec4 aBlendWeight;
#endif
#ifdef NEED_NORMAL
layout(location = 3) in vec4 aNormal;
out vec3 vNormal;
#endif
#ifdef NEED_TANGENT
layout(location = 14) in vec4 aTangent;
out vec4 vTangent;
#endif
#ifdef NEED_UV0
layout(location = 6) in vec4 aTexCoord0;
out vec2 vUv0;
#endif
#ifdef NEED_UV2
layout(location = 8) in vec4 aTexCoord2;
out vec2 vUvLight;
#endif
#ifdef NEED_UV3
layout(location = 9) in vec4 aTexCoord3;
out vec2 vUvDetail;
#endif
#ifdef NEED_UV4
layout(location = 10) in vec4 aTexCoord4;
out vec2 vUvShadow;
#endif
#ifdef VCOL
layout(location = 4) in vec4 aColor0;
out vec4 vColor;
#endif
#ifdef NEED_OBJECT_POSITION
out vec3 vObjectPosition;
#endif
#ifdef NEED_VIEW_DEPTH
out float vViewDepth;
#endif
#ifdef NEED_VIEW_NORMAL
out vec3 vViewNormal;
#endif
#ifdef NEED_CLIP
out vec4 vClip;
#endif
#ifdef F_VELOCITY
out vec4 vClipPrevious;
#endif
void main() {
    vec4 p = vec4(aPosition.xyz, 1.0);
#ifdef NEED_NORMAL
    vec3 n = aNormal.xyz;
#endif
#ifdef NEED_TANGENT
    vec3 t = aTangent.xyz;
#endif
#ifdef ONE_BONE
    int b0 = BoneRegister(aBlendIndices.x);
    p = vec4(BonePoint(b0, p), 1.0);
#ifdef NEED_NORMAL
    n = BoneDirection(b0, n);
#endif
#ifdef NEED_TANGENT
    t = BoneDirection(b0, t);
#endif
#endif
#ifdef SKIN
    vec4 w = vec4(aBlendWeight.xyz, 1.0 - aBlendWeight.x - aBlendWeight.y - aBlendWeight.z);
    int b[4] = int[4](BoneRegister(aBlendIndices.x), BoneRegister(aBlendIndices.y), BoneRegister(aBlendIndices.z),
                      BoneRegister(aBlendIndices.w));
    vec3 sp = vec3(0.0);
#ifdef NEED_NORMAL
    vec3 sn = vec3(0.0);
#endif
#ifdef NEED_TANGENT
    vec3 st = vec3(0.0);
#endif
    for (int i = 0; i < 4; ++i) {
        sp += BonePoint(b[i], p) * w[i];
#ifdef NEED_NORMAL
        sn += BoneDirection(b[i], n) * w[i];
#endif
#ifdef NEED_TANGENT
        st += BoneDirection(b[i], t) * w[i];
#endif
    }
    p = vec4(sp, 1.0);
#ifdef NEED_NORMAL
    n = sn;
#endif
#ifdef NEED_TANGENT
    t = st;
#endif
#endif
#ifdef EXTRUDE
    // The outline hull: pushed out along the normal by the outline scale at the vertex's
    // view depth, so the outline keeps its width on screen.
    float extrudeDepth = abs(dot(p, vc[R_VIEW_Z]));
    vec3 extrudeNormal = dot(n, n) > 0.0 ? normalize(n) : vec3(0.0);
    p.xyz += extrudeNormal * (vc[R_MAT_PIXEL].w * extrudeDepth * vc[R_SILHOUETTE_P].z * 0.01);
#endif
#ifdef F_DLM
    // Drawn in the light map's space: its coordinate is the position on the target.
    vec2 lightUv = aTexCoord2.xy * vc[R_LIGHTMAP_M].zw + vc[R_LIGHTMAP_M].xy;
    gl_Position = vec4(2.0 * lightUv.x - 1.0, 1.0 - 2.0 * lightUv.y, 0.5, 1.0);
#else
    gl_Position = MAT4(R_WVP) * p;
#endif
#ifdef NEED_NORMAL
    vNormal = n;
#endif
#ifdef NEED_TANGENT
    vTangent = vec4(t, aTangent.w < 0.0 ? -1.0 : 1.0);
#endif
#ifdef NEED_UV0
    vUv0 = aTexCoord0.xy;
#endif
#ifdef NEED_UV2
    vUvLight = aTexCoord2.xy * vc[R_LIGHTMAP_M].zw + vc[R_LIGHTMAP_M].xy;
#endif
#ifdef NEED_UV3
    vUvDetail = aTexCoord3.xy;
#endif
#ifdef NEED_UV4
    vUvShadow = aTexCoord4.xy * vc[R_SHADOWMAP_M].zw + vc[R_SHADOWMAP_M].xy;
#endif
#ifdef VCOL
    vColor = aColor0;
#endif
#ifdef NEED_OBJECT_POSITION
    vObjectPosition = p.xyz;
#endif
#ifdef NEED_VIEW_DEPTH
    vViewDepth = abs(dot(p, vc[R_VIEW_Z]));
#endif
#ifdef NEED_VIEW_NORMAL
    vViewNormal = (MAT4(R_WV) * vec4(n, 0.0)).xyz;
#endif
#ifdef NEED_CLIP
    vClip = gl_Position;
#endif
#ifdef F_VELOCITY
    vClipPrevious = MAT4(R_WVP_PREV) * p;
#endif
}
)";

const char* const kMeshFragmentLibrary = R"(#ifdef NEED_NORMAL
in vec3 vNormal;
#endif
#ifdef NEED_TANGENT
in vec4 vTangent;
#endif
#ifdef NEED_UV0
in vec2 vUv0;
#endif
#ifdef NEED_UV2
in vec2 vUvLight;
#endif
#ifdef NEED_UV3
in vec2 vUvDetail;
#endif
#ifdef NEED_UV4
in vec2 vUvShadow;
#endif
#ifdef VCOL
in vec4 vColor;
#endif
#ifdef NEED_OBJECT_POSITION
in vec3 vObjectPosition;
#endif
#ifdef NEED_VIEW_DEPTH
in float vViewDepth;
#endif
#ifdef NEED_VIEW_NORMAL
in vec3 vViewNormal;
#endif
#ifdef NEED_CLIP
in vec4 vClip;
#endif
#ifdef F_VELOCITY
in vec4 vClipPrevious;
#endif
#ifdef S_DIFFUSE
uniform sampler2D S_DIFFUSE;
#endif
#ifdef S_SPECULAR
uniform sampler2D S_SPECULAR;
#endif
#ifdef S_NORMAL
uniform sampler2D S_NORMAL;
#endif
#ifdef S_REFLECTION
uniform sampler2D S_REFLECTION;
#endif
#ifdef S_LIGHTMAP
uniform sampler2D S_LIGHTMAP;
#endif
#ifdef S_STATIC_SHADOW
uniform sampler2D S_STATIC_SHADOW;
#endif
#ifdef S_DETAIL
uniform sampler2D S_DETAIL;
#endif
#ifdef S_DETAIL_NORMAL
uniform sampler2D S_DETAIL_NORMAL;
#endif
#ifdef S_TOON
uniform sampler2D S_TOON;
#endif
#ifdef S_SSS
uniform sampler2D S_SSS;
#endif
#ifdef S_OCCLUSION
uniform sampler2D S_OCCLUSION;
#endif

// The surface colour: the diffuse map (at the screen position with "_SSUV"), the detail map,
// the vertex colour, the material's alpha.
vec4 Albedo() {
    vec4 c = vec4(1.0);
#if defined(SSUV) && defined(S_DIFFUSE)
    vec2 screen = (vClip.xy / vClip.w) * vec2(0.5, -0.5) + 0.5;
    c = texture(S_DIFFUSE, screen * pc[R_SSUV_SCALE].x + pc[R_SSUV_MOVE].xy);
#elif defined(S_DIFFUSE)
    c = texture(S_DIFFUSE, vUv0);
#endif
#if defined(DTL) && !defined(SDTL)
    vec4 detail = texture(S_DETAIL, vUvDetail);
#ifdef TDTL
    c.rgb = mix(c.rgb, c.rgb * detail.rgb * 2.0, detail.a);
#else
    c.rgb *= detail.rgb * 2.0;
#endif
#endif
#ifdef VCOL
    c *= vColor;
#endif
#ifdef ALPHA
    c.a *= pc[R_MAT_VERTEX].w;
#endif
    return c;
}

void AlphaTest(float a) {
#ifdef ATST
    if (a < pc[R_ALPHA].w) discard;
#endif
}

#ifdef NEED_NORMAL
// The shading normal in object space: the vertex normal, turned by the normal map (and the
// detail normal map) through the tangent frame.
vec3 SurfaceNormal() {
    vec3 n = dot(vNormal, vNormal) > 0.0 ? normalize(vNormal) : vec3(0.0, 0.0, 1.0);
#ifdef BMP
    vec3 t = vTangent.xyz - n * dot(n, vTangent.xyz);
    t = dot(t, t) > 0.0 ? normalize(t) : vec3(1.0, 0.0, 0.0);
    vec3 b = cross(n, t) * vTangent.w;
    vec3 m = texture(S_NORMAL, vUv0).rgb * pc[R_BUMP_SCALE].xyz + pc[R_BUMP_OFFSET].xyz;
#ifdef DBMP
    m.xy += texture(S_DETAIL_NORMAL, vUvDetail).rg * pc[R_DBUMP_SCALE].xy + pc[R_DBUMP_OFFSET].xy;
#endif
    vec3 turned = t * m.x + b * m.y + n * m.z;
    n = dot(turned, turned) > 0.0 ? normalize(turned) : n;
#endif
    return n;
}
#endif

#ifdef NEED_LIGHT
// The nine-coefficient sum at the normal (c0 alone with "_VNSH").
vec3 ShLight(vec3 n) {
    vec3 e = pc[R_SH0].rgb;
#ifndef NO_SH
    e += pc[R_SH123].rgb * n.y + pc[R_SH123 + 1].rgb * n.z + pc[R_SH123 + 2].rgb * n.x;
    e += pc[R_SH45678].rgb * (n.x * n.y) + pc[R_SH45678 + 1].rgb * (n.y * n.z) + pc[R_SH45678 + 2].rgb * (n.z * n.z) +
         pc[R_SH45678 + 3].rgb * (n.x * n.z) + pc[R_SH45678 + 4].rgb * (n.x * n.x - n.y * n.y);
#endif
    return max(e, vec3(0.0));
}

#ifdef TOON
vec4 ToonRamp(vec4 k) {
    return vec4(texture(S_TOON, vec2(k.x, 0.5)).r, texture(S_TOON, vec2(k.y, 0.5)).r,
                texture(S_TOON, vec2(k.z, 0.5)).r, texture(S_TOON, vec2(k.w, 0.5)).r);
}
#endif

// Diffuse and specular light of the pixel lights (slot i in component 3 - i).
void PixelLights(vec3 n, out vec3 diffuse, out vec3 specular) {
    diffuse = vec3(0.0);
    specular = vec3(0.0);
#if !defined(NO_DIFFUSE) || !defined(NO_SPECULAR) || defined(CC)
    vec3 p = vObjectPosition;
    vec4 dx = pc[R_LIGHT_X] - p.x, dy = pc[R_LIGHT_Y] - p.y, dz = pc[R_LIGHT_Z] - p.z;
    vec4 d = sqrt(dx * dx + dy * dy + dz * dz);
    vec4 inv = 1.0 / max(d, vec4(1e-6));
    vec4 ndl = (n.x * dx + n.y * dy + n.z * dz) * inv;
    vec4 att = clamp(pc[R_LIGHT_A] + pc[R_LIGHT_B] * d, 0.0, 1.0);
#ifdef ONE_LIGHT
    att *= vec4(0.0, 0.0, 0.0, 1.0);
#endif
#ifndef NO_DIFFUSE
    vec4 k = clamp(ndl * pc[R_WRAP_A] + pc[R_WRAP_B], 0.0, 1.0);
#ifdef TOON
    k = ToonRamp(k);
#endif
    k *= att;
    diffuse = vec3(dot(k, pc[R_LIGHT_R]), dot(k, pc[R_LIGHT_G]), dot(k, pc[R_LIGHT_BL]));
#endif
#ifdef CC
    vec4 cc = pc[R_LIGHT_CC] * att;
    diffuse += vec3(dot(cc, pc[R_LIGHT_R]), dot(cc, pc[R_LIGHT_G]), dot(cc, pc[R_LIGHT_BL]));
#endif
#ifndef NO_SPECULAR
    vec3 eye = pc[R_CAMERA].xyz - p;
    eye = dot(eye, eye) > 0.0 ? normalize(eye) : n;
    vec4 hx = dx * inv + eye.x, hy = dy * inv + eye.y, hz = dz * inv + eye.z;
    vec4 hn = (n.x * hx + n.y * hy + n.z * hz) / max(sqrt(hx * hx + hy * hy + hz * hz), vec4(1e-6));
    vec4 s = pow(max(hn, vec4(0.0)), vec4(max(pc[R_MAT_SPEC].w, 1.0))) * att * step(vec4(0.0), ndl);
    specular = vec3(dot(s, pc[R_SPEC_R]), dot(s, pc[R_SPEC_G]), dot(s, pc[R_SPEC_B]));
#ifdef SCM
    specular *= texture(S_SPECULAR, vUv0).rgb;
#endif
#ifdef SDTL
    specular *= texture(S_DETAIL, vUvDetail).rgb * 2.0;
#endif
#endif
#endif
#ifdef SDW
    float staticShadow = texture(S_STATIC_SHADOW, vUvShadow).r;
    diffuse *= staticShadow;
    specular *= staticShadow;
#endif
#ifdef SHDW
    // The screen's occlusion mask: 1 where lit, toward the shadow colour where shadowed.
    vec3 mask = texture(S_OCCLUSION, gl_FragCoord.xy * pc[R_BACKBUFFER].xy).rgb;
    diffuse *= mask;
    specular *= mask;
#endif
}
#endif

vec3 Fog(vec3 c) {
#ifdef FOG
    float f = clamp((vViewDepth - pc[R_FOG].x) * pc[R_FOG].y, 0.0, 1.0);
    c = mix(c, pc[R_FOG_COLOR].rgb, f);
#endif
    return c;
}

vec3 Tone(vec3 c) {
#ifdef TONE
    c = clamp(c * pc[R_TONE].x + pc[R_TONE].y, 0.0, 1.0);
#endif
    return c;
}

#if defined(F_GBUFFER) || defined(F_OUTLINE_GBUFFER)
// The G-buffer as the screen effects read it: the view normal's x and y in red and green,
// the linear depth as a 16-bit fraction in blue (high byte) and alpha.
vec4 GBuffer() {
    float depth = clamp(vViewDepth / max(pc[R_CAMERA_PARAMS].w, 1e-6), 0.0, 1.0);
#ifdef DEPTH
    return vec4(depth);
#else
    vec3 n = dot(vViewNormal, vViewNormal) > 0.0 ? normalize(vViewNormal) : vec3(0.0, 0.0, -1.0);
    float fixedDepth = floor(depth * 65535.0 + 0.5);
    float high = floor(fixedDepth / 256.0);
    return vec4(n.xy * 0.5 + 0.5, high / 255.0, (fixedDepth - high * 256.0) / 255.0);
#endif
}
#endif

void main() {
#if defined(F_MESH)
    vec4 albedo = Albedo();
    AlphaTest(albedo.a);
    vec3 n = SurfaceNormal();
    vec3 light = vec3(0.0);
#ifndef TENV
    light = ShLight(n);
#ifdef AO
    float ao = 1.0;
#ifdef LGT
    ao = texture(S_LIGHTMAP, vUvLight).a;
#endif
    light *= mix(1.0, mix(1.0, ao, clamp(pc[R_AO].x, 0.0, 1.0)), clamp(pc[R_AMBIENT].w, 0.0, 1.0));
#endif
#ifdef SSS
    light += texture(S_SSS, vUv0).rgb * pc[R_SSS].rgb * pc[R_SH0].rgb;
#endif
#ifdef LGT
    vec3 baked = texture(S_LIGHTMAP, vUvLight).rgb * pc[R_LIGHTMAP_P].rgb;
    light += baked * baked;
#endif
#else
    light = max(pc[R_SH0].rgb, vec3(0.0));
#endif
    vec3 diffuse, specular;
    PixelLights(n, diffuse, specular);
    vec3 c = albedo.rgb * (light + diffuse) + specular;
#if defined(ENV) || defined(TENV)
    vec2 envUv = vec2(dot(n, vec3(pc[R_ENV0].x, pc[R_ENV0].z, pc[R_ENV1].x)) + pc[R_ENV1].z,
                      dot(n, vec3(pc[R_ENV0].y, pc[R_ENV0].w, pc[R_ENV1].y)) + pc[R_ENV1].w);
    vec3 reflection = texture(S_REFLECTION, envUv).rgb * pc[R_MAT_PIXEL].rgb;
#ifdef TENV
    reflection *= albedo.a;
#endif
    c += reflection;
#endif
#ifdef OUT
    vec3 eye = pc[R_CAMERA].xyz - vObjectPosition;
    float facing = dot(eye, eye) > 0.0 ? abs(dot(n, normalize(eye))) : 1.0;
    c = mix(c, pc[R_SILHOUETTE].rgb, pc[R_SILHOUETTE].a * (1.0 - smoothstep(0.1, 0.3, facing)));
#endif
    c = Fog(Tone(c));
    oC0 = vec4(c, albedo.a);
#elif defined(F_PREZ)
    AlphaTest(Albedo().a);
    oC0 = vec4(0.0);
#elif defined(F_GLOW)
    // Glow: the surface colour times the material's glow intensity.
    vec4 albedo = Albedo();
#ifdef F_GLOW_TEST
    if (albedo.a < pc[R_ALPHA].w) discard;
#endif
    vec4 g = vec4(albedo.rgb * pc[R_GLOW].x, 1.0);
#ifdef F_GLOW_BLEND
    g.a = albedo.a * pc[R_MAT_VERTEX].w;
#endif
    oC0 = g;
#elif defined(F_GBUFFER) || defined(F_OUTLINE_GBUFFER)
#ifdef ATST
    AlphaTest(Albedo().a);
#endif
    oC0 = GBuffer();
#elif defined(F_OUTLINE)
    vec4 albedo = Albedo();
    AlphaTest(albedo.a);
#ifdef OUTLINE_TEXTURED
    vec3 c = albedo.rgb * pc[R_SILHOUETTE].rgb;
#else
    vec3 c = pc[R_SILHOUETTE].rgb;
#endif
#ifdef CC
    c *= pc[R_SH0].rgb;
#endif
#ifdef SHDW
    c *= texture(S_OCCLUSION, gl_FragCoord.xy * pc[R_BACKBUFFER].xy).rgb;
#endif
    c = Fog(Tone(c));
    oC0 = vec4(c, pc[R_SILHOUETTE].a * albedo.a);
#elif defined(F_DOF)
#ifdef ATST
    AlphaTest(Albedo().a);
#endif
    float depth = clamp(vViewDepth / max(pc[R_CAMERA_PARAMS].w, 1e-6), 0.0, 1.0);
    oC0 = vec4(depth, depth, depth, 1.0);
#elif defined(F_DLM)
    // The light alone (no surface colour), for the dynamic light map.
    vec3 n = SurfaceNormal();
    vec3 light = ShLight(n);
#ifdef AO
    light *= 1.0 - clamp(pc[R_AMBIENT].w, 0.0, 1.0) * clamp(pc[R_AO].x, 0.0, 1.0);
#endif
    vec3 diffuse, specular;
    PixelLights(n, diffuse, specular);
    vec3 c = light + diffuse;
#ifdef VCOL
    c *= vColor.rgb;
#endif
    oC0 = vec4(c, 1.0);
#elif defined(F_VELOCITY)
#ifdef ATST
    AlphaTest(Albedo().a);
#endif
    vec2 now = vClip.xy / vClip.w, before = vClipPrevious.xy / max(abs(vClipPrevious.w), 1e-6) * sign(vClipPrevious.w);
    oC0 = vec4((now - before) * vec2(0.5, -0.5), 0.0, 1.0);
#endif
}
)";

// ---- planning a pass

struct MeshPassPlan {
    MeshStagePlan vertex, fragment;
    uint32_t streams = kProgramStreamPosition;

    // Both stages see these.
    void Both(MeshProgramFlag flag) {
        vertex.Define(flag);
        fragment.Define(flag);
    }
};

void MeshPlanGeometry(MeshPassPlan& p, uint32_t features) {
    if (features & eEffectFeature_OneBoneSkinning) {
        p.vertex.Define(eMeshFlag_ONE_BONE);
        p.streams |= kProgramStreamIndices;
        p.vertex.Read({158});
    } else if (features & eEffectFeature_Skinning) {
        p.vertex.Define(eMeshFlag_SKIN);
        p.streams |= kProgramStreamIndices | kProgramStreamWeights;
        p.vertex.Read({158});
    }
    p.vertex.Read({43});
}

void MeshPlanUv0(MeshPassPlan& p) {
    p.Both(eMeshFlag_NEED_UV0);
    p.streams |= kProgramStreamUv0;
}

// Alpha test and constant alpha of the shadow-less families: the diffuse map's alpha (and
// the material's alpha with "_A") against the material's reference.
void MeshPlanAlpha(MeshPassPlan& p, uint32_t variance, bool test) {
    if (variance & eEffectVariance_Alpha) {
        p.fragment.Define(eMeshFlag_ALPHA);
        p.fragment.Read({109});
    }
    if (test || (variance & eEffectVariance_AlphaTest)) {
        p.fragment.Define(eMeshFlag_ATST);
        p.fragment.Read({64, 128});
        MeshPlanUv0(p);
    }
}

void MeshPlanVertexColor(MeshPassPlan& p, uint32_t features) {
    if (!(features & eEffectFeature_VertexColor)) return;
    p.Both(eMeshFlag_VCOL);
    p.streams |= kProgramStreamColor0;
}

void MeshPlanNormal(MeshPassPlan& p, uint32_t features) {
    p.Both(eMeshFlag_NEED_NORMAL);
    p.streams |= 1u << 2;
    if (!(features & eEffectFeature_Bump)) return;
    p.Both(eMeshFlag_BMP);
    p.Both(eMeshFlag_NEED_TANGENT);
    p.streams |= 1u << 7;
    p.fragment.Read({66, 113, 114});
    MeshPlanUv0(p);
}

void MeshPlanFog(MeshPassPlan& p, uint32_t variance) {
    if (!(variance & eEffectVariance_Fog)) return;
    p.fragment.Define(eMeshFlag_FOG);
    p.Both(eMeshFlag_NEED_VIEW_DEPTH);
    p.vertex.Read({46});
    p.fragment.Read({59, 121});
}

void MeshPlanTone(MeshPassPlan& p, uint32_t features) {
    if (!(features & eEffectFeature_Tone)) return;
    p.fragment.Define(eMeshFlag_TONE);
    p.fragment.Read({124});
}

// The pre-pass leaves each receiver's shadow-layer bits (and its mask bit) in stencil: the
// draw gives the reference and the write mask, and its stencil function (always, or the mask
// test) decides where.
void MeshImposePrePassStencil(ProgramPass& pass) {
    pass.Impose(eRenderState_StencilEnable, 1);
    pass.Impose(eRenderState_StencilPass, 2);
}

void MeshPlanScreenShadow(MeshPassPlan& p, uint32_t variance) {
    if (!(variance & eEffectVariance_Shadow)) return;
    p.fragment.Define(eMeshFlag_SHDW);
    p.fragment.Read({56, 101});
}

// The lighting shared by "Mesh" and "DynamicLightMap": SH, the pixel lights and their
// options.
void MeshPlanLighting(MeshPassPlan& p, uint32_t features, uint32_t variance) {
    p.fragment.Define(eMeshFlag_NEED_LIGHT);
    p.fragment.Read({27});
    if (variance & eEffectVariance_NoShadow)
        p.fragment.Define(eMeshFlag_NO_SH);
    else
        p.fragment.Read({156, 157});
    const bool diffuse = !(variance & eEffectVariance_NoDiffuseLight);
    const bool specular = !(variance & eEffectVariance_NoSpecularLight);
    const bool cc = features & eEffectFeature_ColorCorrection;
    if (!diffuse) p.fragment.Define(eMeshFlag_NO_DIFFUSE);
    if (!specular) p.fragment.Define(eMeshFlag_NO_SPECULAR);
    if (variance & eEffectVariance_OneLight) p.fragment.Define(eMeshFlag_ONE_LIGHT);
    if (diffuse || specular || cc) {
        p.Both(eMeshFlag_NEED_OBJECT_POSITION);
        p.fragment.Read({0, 1, 7, 8, 9});
    }
    if (diffuse) p.fragment.Read({3, 4, 20, 21, 22});
    if (cc) {
        p.fragment.Define(eMeshFlag_CC);
        p.fragment.Read({20, 21, 22, 26});
    }
    if (specular) p.fragment.Read({23, 24, 25, 55, 111});
    if ((features & eEffectFeature_Toon) && diffuse) {
        p.fragment.Define(eMeshFlag_TOON);
        p.fragment.Read({73});
    }
    if (specular && (features & eEffectFeature_SpecularColorMap)) {
        p.fragment.Define(eMeshFlag_SCM);
        p.fragment.Read({65});
        MeshPlanUv0(p);
    }
    if (features & eEffectFeature_Shadow) {
        p.Both(eMeshFlag_SDW);
        p.Both(eMeshFlag_NEED_UV4);
        p.streams |= 1u << 11;
        p.vertex.Read({54});
        p.fragment.Read({69});
    }
    MeshPlanScreenShadow(p, variance);
}

void MeshPlanMesh(MeshPassPlan& p, uint32_t features, uint32_t variance) {
    p.fragment.Define(eMeshFlag_F_MESH);
    MeshPlanGeometry(p, features);
    MeshPlanNormal(p, features);
    MeshPlanVertexColor(p, features);
    MeshPlanAlpha(p, variance, false);
    if (features & eEffectFeature_ScreenSpaceUV) {
        p.fragment.Define(eMeshFlag_SSUV);
        p.Both(eMeshFlag_NEED_CLIP);
        p.fragment.Read({62, 63});
    } else {
        MeshPlanUv0(p);
    }
    p.fragment.Read({64});
    if (features & eEffectFeature_ToonEnv) {
        p.fragment.Define(eMeshFlag_TENV);
        p.fragment.Read({27});
    }
    MeshPlanLighting(p, features, variance);
    if (features & (eEffectFeature_Detail | eEffectFeature_SdfDetail)) {
        p.Both(eMeshFlag_DTL);
        p.Both(eMeshFlag_NEED_UV3);
        p.streams |= 1u << 10;
        p.fragment.Read({70});
        if (features & eEffectFeature_ToonDetail) p.fragment.Define(eMeshFlag_TDTL);
        if (features & eEffectFeature_SdfDetail) p.fragment.Define(eMeshFlag_SDTL);
        if (features & eEffectFeature_DetailBump) {
            p.fragment.Define(eMeshFlag_DBMP);
            p.fragment.Read({71, 115, 116});
        }
    }
    if (features & eEffectFeature_Lighting) {
        p.Both(eMeshFlag_LGT);
        p.Both(eMeshFlag_NEED_UV2);
        p.streams |= 1u << 9;
        p.vertex.Read({53});
        p.fragment.Read({68, 126});
    }
    if (variance & eEffectVariance_AmbientOcclusion) {
        p.fragment.Define(eMeshFlag_AO);
        p.fragment.Read({28, 125});
    }
    if (features & eEffectFeature_Subsurface) {
        p.fragment.Define(eMeshFlag_SSS);
        p.fragment.Read({78, 122});
    }
    if (features & (eEffectFeature_EnvMap | eEffectFeature_ToonEnv)) {
        if (features & eEffectFeature_EnvMap) p.fragment.Define(eMeshFlag_ENV);
        p.fragment.Read({48, 49, 67, 110});
    }
    if (features & eEffectFeature_Outline) {
        p.fragment.Define(eMeshFlag_OUT);
        p.Both(eMeshFlag_NEED_OBJECT_POSITION);
        p.fragment.Read({55, 118});
    }
    MeshPlanTone(p, features);
    MeshPlanFog(p, variance);
}

void MeshPlanGBuffer(MeshPassPlan& p) {
    p.Both(eMeshFlag_NEED_VIEW_DEPTH);
    p.Both(eMeshFlag_NEED_VIEW_NORMAL);
    p.Both(eMeshFlag_NEED_NORMAL);
    p.streams |= 1u << 2;
    p.vertex.Read({42, 46});
    p.fragment.Read({57});
}

void MeshPlanExtrude(MeshPassPlan& p) {
    p.vertex.Define(eMeshFlag_EXTRUDE);
    p.Both(eMeshFlag_NEED_NORMAL);
    p.streams |= 1u << 2;
    p.vertex.Read({46, 110, 120});
}

bool MeshPlanPass(int32_t type, uint32_t features, uint32_t variance, MeshPassPlan& p, ProgramPass& pass) {
    switch (type) {
    case eMeshPassMesh: MeshPlanMesh(p, features, variance); break;
    case eMeshPassPreZ:
        p.fragment.Define(eMeshFlag_F_PREZ);
        MeshPlanGeometry(p, features);
        MeshPlanAlpha(p, variance, false);
        pass.Impose(eRenderState_ColorWriteMask, 0);
        break;
    case eMeshPassShadowMap:
    case eMeshPassShadowMapAlpha:
        // Depth from the light camera, as the pre-pass writes it; an alpha-tested set drops
        // what its diffuse alpha (times the vertex colour's) leaves out.
        p.fragment.Define(eMeshFlag_F_PREZ);
        MeshPlanGeometry(p, features);
        if (type == eMeshPassShadowMapAlpha) {
            MeshPlanVertexColor(p, features);
            MeshPlanAlpha(p, variance, true);
        }
        // The casters' instances keep their set's state, whose depth writes are off: a map
        // is nothing but the depth it writes.
        pass.Impose(eRenderState_ColorWriteMask, 0);
        pass.Impose(eRenderState_ZEnable, 1);
        pass.Impose(eRenderState_ZWriteEnable, 1);
        break;
    case eMeshPassGlowBlend:
    case eMeshPassGlowTest:
    case eMeshPassGlow:
        p.fragment.Define(eMeshFlag_F_GLOW);
        if (type == eMeshPassGlowTest) p.fragment.Define(eMeshFlag_F_GLOW_TEST), p.fragment.Read({128});
        if (type == eMeshPassGlowBlend) p.fragment.Define(eMeshFlag_F_GLOW_BLEND), p.fragment.Read({109});
        MeshPlanGeometry(p, features);
        MeshPlanUv0(p);
        p.fragment.Read({64, 134});
        break;
    case eMeshPassGBuffer:
    case eMeshPassGBufferTest:
        p.fragment.Define(eMeshFlag_F_GBUFFER);
        MeshPlanGeometry(p, features);
        MeshPlanGBuffer(p);
        MeshPlanAlpha(p, variance, type == eMeshPassGBufferTest);
        if (variance & eEffectVariance_DepthOnly) p.fragment.Define(eMeshFlag_DEPTH);
        MeshImposePrePassStencil(pass);
        break;
    case eMeshPassOutline:
    case eMeshPassOutline2:
        p.fragment.Define(eMeshFlag_F_OUTLINE);
        MeshPlanGeometry(p, features);
        MeshPlanExtrude(p);
        MeshPlanAlpha(p, variance, false);
        if (type == eMeshPassOutline2) {
            p.fragment.Define(eMeshFlag_OUTLINE_TEXTURED);
            MeshPlanUv0(p);
            p.fragment.Read({64});
            MeshPlanScreenShadow(p, variance);
        }
        p.fragment.Read({118});
        if (features & eEffectFeature_ColorCorrection) {
            p.fragment.Define(eMeshFlag_CC);
            p.fragment.Read({27});
        }
        MeshPlanTone(p, features);
        MeshPlanFog(p, variance);
        // The hull's front faces would cover the surface: only its far side is drawn.
        pass.Impose(eRenderState_CullMode, 1);
        break;
    case eMeshPassOutline2GBuffer:
        p.fragment.Define(eMeshFlag_F_OUTLINE_GBUFFER);
        MeshPlanGeometry(p, features);
        MeshPlanExtrude(p);
        MeshPlanGBuffer(p);
        pass.Impose(eRenderState_CullMode, 1);
        MeshImposePrePassStencil(pass);
        break;
    case eMeshPassDepthOfField:
    case eMeshPassDepthOfFieldTest:
        p.fragment.Define(eMeshFlag_F_DOF);
        MeshPlanGeometry(p, features);
        p.Both(eMeshFlag_NEED_VIEW_DEPTH);
        p.vertex.Read({46});
        p.fragment.Read({57});
        MeshPlanAlpha(p, variance, type == eMeshPassDepthOfFieldTest);
        break;
    case eMeshPassDynamicLightMap:
        p.Both(eMeshFlag_F_DLM);
        p.Both(eMeshFlag_NEED_UV2);
        MeshPlanGeometry(p, features);
        p.streams |= 1u << 9;
        p.vertex.Read({53});
        MeshPlanNormal(p, features);
        MeshPlanVertexColor(p, features);
        MeshPlanLighting(p, features, variance);
        if (variance & eEffectVariance_AmbientOcclusion) {
            p.fragment.Define(eMeshFlag_AO);
            p.fragment.Read({28, 125});
        }
        // The light map is written whole: nothing tests, culls or blends.
        pass.Impose(eRenderState_ZEnable, 0);
        pass.Impose(eRenderState_ZWriteEnable, 0);
        pass.Impose(eRenderState_CullMode, 0);
        break;
    case eMeshPassVelocity:
    case eMeshPassVelocityAlpha:
        p.Both(eMeshFlag_F_VELOCITY);
        p.Both(eMeshFlag_NEED_CLIP);
        MeshPlanGeometry(p, features);
        p.vertex.Read({44});
        MeshPlanAlpha(p, variance, type == eMeshPassVelocityAlpha);
        break;
    default: return false;
    }
    return true;
}

} // namespace

bool IsMeshPassEffectType(int32_t type) {
    switch (type) {
    case eMeshPassMesh:
    case eMeshPassPreZ:
    case eMeshPassGlowBlend:
    case eMeshPassGlowTest:
    case eMeshPassGlow:
    case eMeshPassShadowMap:
    case eMeshPassShadowMapAlpha:
    case eMeshPassGBuffer:
    case eMeshPassGBufferTest:
    case eMeshPassOutline:
    case eMeshPassOutline2:
    case eMeshPassOutline2GBuffer:
    case eMeshPassDepthOfField:
    case eMeshPassDynamicLightMap:
    case eMeshPassDepthOfFieldTest:
    case eMeshPassVelocity:
    case eMeshPassVelocityAlpha: return true;
    default: return false;
    }
}

bool BuildMeshPassEffectPasses(int32_t type, int32_t, uint32_t features, uint32_t variance,
                               K3EffectBinaryDataGlsl& out) {
    MeshPassPlan plan;
    ProgramPass pass;
    if (!MeshPlanPass(type, features, variance, plan, pass)) return false;
    pass.vertex = plan.vertex.Text("mesh_vertex");
    pass.fragment = plan.fragment.Text("mesh_fragment");
    pass.vertexIds = plan.vertex.ids;
    pass.fragmentIds = plan.fragment.ids;
    pass.streams = plan.streams;
    pass.Finish(out);
    return true;
}

const std::string* FindMeshProgramLibrary(const std::string& name) {
    static const std::string head = MeshProgramLibraryHead();
    static const std::string vertex = head + kMeshVertexLibrary, fragment = head + kMeshFragmentLibrary;
    if (name == "mesh_vertex") return &vertex;
    if (name == "mesh_fragment") return &fragment;
    return nullptr;
}
