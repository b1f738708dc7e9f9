#include "renderdevice/EffectPrograms.h"

#include <string>

#include "renderdevice/EffectParameters.h"
#include "renderdevice/EffectProgramPass.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/MeshEffectPrograms.h"
#include "renderdevice/ScreenEffectPrograms.h"
#include "renderdevice/ShadowEffectPrograms.h"

namespace {

enum EffectProgramType : int32_t {
    eProgramMovie = 1,
    eProgramSceneSimple = 2,
    eProgramSceneSimpleTexture = 3,
    eProgramFxNull = 39,
    eProgramFxCopy = 40,
    eProgramDebugMipUsage = 44,
};

// Parameter ids the programs read.
enum EffectProgramId : uint8_t {
    eProgramIdAmbient = 27,   // sSHParam0: the flat colour of unlit drawing
    eProgramIdWorld = 36,     // sWorldMatrix
    eProgramIdWvp = 43,       // sWorldViewProjectionMatrix
    eProgramIdClipPlane = 60, // sClipPlane, in world space
    eProgramIdDiffuse = 64,   // sDiffuseMap
    eProgramIdMipUsage = 79,  // sDebugMipUsageMap
    eProgramIdMovieY = 80,    // sMovieTex0 .. 2: luma, blue and red difference
    eProgramIdMovieU = 81,
    eProgramIdMovieV = 82,
    eProgramIdTarget = 83,    // sRenderTargetMap
    eProgramIdTextureSize = 107, // sTextureSize0: the inspected texture's width and height
    eProgramIdScreenDepth = 147, // sScreenSpaceDepth: the depth a stencil quad is drawn at
    eProgramIdBones = 158,    // sSkinningMatrices: three registers (columns) a bone
};

// Every vertex lands outside the clip volume and every fragment is discarded; colour and
// depth writes are off as well: the target and the depth buffer keep what they held.
void NullProgram(K3EffectBinaryDataGlsl& out) {
    ProgramPass p;
    p.vertex = "layout(location = 0) in vec4 aPosition;\n"
               "void main() { gl_Position = vec4(2.0, 2.0, 0.0, 1.0); }\n";
    p.fragment = "void main() { discard; }\n";
    p.streams = kProgramStreamPosition;
    p.Impose(eRenderState_ColorWriteMask, 0);
    p.Impose(eRenderState_ZWriteEnable, 0);
    p.Finish(out);
}

// Stencil work: the geometry as given in clip space (a cell quad keeps its depth; a quad
// given a screen depth is drawn at it), writing neither colour nor depth, so only the
// draw's stencil and depth tests and stencil operations have an effect.
void FxNullProgram(K3EffectBinaryDataGlsl& out) {
    ProgramPass p;
    const std::string depth = "vc[" + ProgramRegister(eProgramIdScreenDepth) + "].x";
    p.vertex = "layout(location = 0) in vec4 aPosition;\n"
               "void main() {\n"
               "    float z = " + depth + " > 0.0 ? " + depth + " : aPosition.z;\n"
               "    gl_Position = vec4(aPosition.xy, z, 1.0);\n"
               "}\n";
    p.fragment = "void main() { oC0 = vec4(0.0); }\n";
    p.streams = kProgramStreamPosition;
    p.vertexIds = {eProgramIdScreenDepth};
    p.Impose(eRenderState_ColorWriteMask, 0);
    p.Impose(eRenderState_ZWriteEnable, 0);
    p.Impose(eRenderState_AlphaTestEnable, 0);
    p.Impose(eRenderState_AlphaBlendEnable, 0);
    p.Finish(out);
}

// A full-screen copy of the render target map on the clip quad (clip-space position, texture
// coordinate): nothing blends, tests or culls, so every pixel is the texel under it.
void CopyProgram(K3EffectBinaryDataGlsl& out) {
    ProgramPass p;
    FullscreenPass(p);
    p.fragment = "uniform sampler2D s0;\n"
                 "in vec2 vTexCoord;\n"
                 "void main() { oC0 = texture(s0, vTexCoord); }\n";
    p.fragmentIds = {eProgramIdTarget};
    p.Finish(out);
}

// The geometry half of the scene families: skinning, the transform, vertex colours, the
// texture coordinate and the clip-plane distance, as the features and variance ask.
void SceneVertexProgram(ProgramPass& p, uint32_t features, uint32_t variance, bool texCoord) {
    const bool oneBone = features & eEffectFeature_OneBoneSkinning;
    const bool skin = !oneBone && (features & eEffectFeature_Skinning);
    const bool color = features & eEffectFeature_VertexColor;
    const bool clip = variance & eEffectVariance_ClipPlane;
    std::string& v = p.vertex;
    p.streams = kProgramStreamPosition;
    v = "layout(location = 0) in vec4 aPosition;\n";
    if (skin || oneBone) {
        v += "layout(location = 2) in vec4 aBlendIndices;\n";
        p.streams |= kProgramStreamIndices;
        p.vertexIds.push_back(eProgramIdBones);
        v += "vec3 Bone(float index, vec4 p) {\n"
             "    int r = " + ProgramRegister(eProgramIdBones) + " + 3 * int(index + 0.5);\n"
             "    return vec3(dot(p, vc[r]), dot(p, vc[r + 1]), dot(p, vc[r + 2]));\n"
             "}\n";
    }
    if (skin) {
        v += "layout(location = 1) in vec4 aBlendWeight;\n";
        p.streams |= kProgramStreamWeights;
    }
    if (color) {
        v += "layout(location = 4) in vec4 aColor0;\nout vec4 vColor;\n";
        p.streams |= kProgramStreamColor0;
    }
    if (texCoord) {
        v += "layout(location = 6) in vec4 aTexCoord0;\nout vec2 vTexCoord;\n";
        p.streams |= kProgramStreamUv0;
    }
    if (clip) v += "out float vClipDistance;\n";
    v += "void main() {\n"
         "    vec4 p = vec4(aPosition.xyz, 1.0);\n";
    if (oneBone) v += "    p = vec4(Bone(aBlendIndices.x, p), 1.0);\n";
    if (skin)
        v += "    float w3 = 1.0 - aBlendWeight.x - aBlendWeight.y - aBlendWeight.z;\n"
             "    p = vec4(Bone(aBlendIndices.x, p) * aBlendWeight.x + Bone(aBlendIndices.y, p) * aBlendWeight.y +\n"
             "             Bone(aBlendIndices.z, p) * aBlendWeight.z + Bone(aBlendIndices.w, p) * w3, 1.0);\n";
    const std::string wvp = ProgramRegister(eProgramIdWvp);
    v += "    gl_Position = mat4(vc[" + wvp + "], vc[" + wvp + " + 1], vc[" + wvp + " + 2], vc[" + wvp + " + 3]) * p;\n";
    p.vertexIds.push_back(eProgramIdWvp);
    if (clip) {
        const std::string world = ProgramRegister(eProgramIdWorld);
        v += "    vec4 world = mat4(vc[" + world + "], vc[" + world + " + 1], vc[" + world + " + 2], vc[" + world +
             " + 3]) * p;\n"
             "    vClipDistance = dot(world, vc[" + ProgramRegister(eProgramIdClipPlane) + "]);\n";
        p.vertexIds.push_back(eProgramIdWorld);
        p.vertexIds.push_back(eProgramIdClipPlane);
    }
    if (color) v += "    vColor = aColor0;\n";
    if (texCoord) v += "    vTexCoord = aTexCoord0.xy;\n";
    v += "}\n";
}

// The fragment half: the family's colour, times the vertex colour, and what lies behind
// the clip plane discarded.
void SceneFragmentProgram(ProgramPass& p, int32_t type, uint32_t features, uint32_t variance) {
    const bool color = features & eEffectFeature_VertexColor;
    const bool clip = variance & eEffectVariance_ClipPlane;
    std::string& f = p.fragment;
    // The stage's inputs first: the family's helpers read them.
    if (color) f += "in vec4 vColor;\n";
    if (type != eProgramSceneSimple) f += "in vec2 vTexCoord;\n";
    if (clip) f += "in float vClipDistance;\n";
    std::string value;
    switch (type) {
    case eProgramSceneSimpleTexture:
        f += "uniform sampler2D s0;\n";
        p.fragmentIds = {eProgramIdAmbient, eProgramIdDiffuse};
        value = "pc[" + ProgramRegister(eProgramIdAmbient) + "] * texture(s0, vTexCoord)";
        break;
    case eProgramMovie:
        // Samplers take stages in id order: luma 0, blue difference 1, red difference 2.
        f += "uniform sampler2D s0;\nuniform sampler2D s1;\nuniform sampler2D s2;\n";
        p.fragmentIds = {eProgramIdMovieY, eProgramIdMovieU, eProgramIdMovieV};
        f += "vec4 MovieColor() {\n"
             "    float y = 1.164 * (texture(s0, vTexCoord).r - 0.0625);\n"
             "    float u = texture(s1, vTexCoord).r - 0.5, v = texture(s2, vTexCoord).r - 0.5;\n"
             "    return vec4(clamp(vec3(y + 1.596 * v, y - 0.813 * v - 0.391 * u, y + 2.018 * u), 0.0, 1.0), 1.0);\n"
             "}\n";
        value = "MovieColor()";
        break;
    case eProgramDebugMipUsage: {
        // The usage map sampled at the rate the inspected texture would be: its own size
        // scaled to the inspected one's, so the mip level chosen is that texture's.
        f += "uniform sampler2D s0;\n";
        p.fragmentIds = {eProgramIdMipUsage, eProgramIdTextureSize};
        const std::string size = ProgramRegister(eProgramIdTextureSize);
        f += "vec4 MipUsage() {\n"
             "    vec2 scale = max(pc[" + size + "].xy, vec2(1.0)) / vec2(textureSize(s0, 0));\n"
             "    return texture(s0, vTexCoord * scale);\n"
             "}\n";
        value = "MipUsage()";
        break;
    }
    default:
        p.fragmentIds = {eProgramIdAmbient};
        value = "pc[" + ProgramRegister(eProgramIdAmbient) + "]";
        break;
    }
    f += "void main() {\n";
    if (clip) f += "    if (vClipDistance < 0.0) discard;\n";
    f += "    oC0 = " + value + (color ? " * vColor" : "") + ";\n}\n";
}

void SceneProgram(K3EffectBinaryDataGlsl& out, int32_t type, uint32_t features, uint32_t variance) {
    ProgramPass p;
    SceneVertexProgram(p, features, variance, type != eProgramSceneSimple);
    SceneFragmentProgram(p, type, features, variance);
    p.Finish(out);
}

} // namespace

bool HasOwnEffectPrograms(int32_t type) {
    switch (type) {
    case eProgramMovie:
    case eProgramSceneSimple:
    case eProgramSceneSimpleTexture:
    case eProgramFxNull:
    case eProgramFxCopy:
    case eProgramDebugMipUsage: return true;
    default: return IsScreenEffectType(type) || IsMeshPassEffectType(type) || IsShadowProjectionEffectType(type);
    }
}

bool BuildEffectEntry(int32_t type, int32_t quality, uint32_t binaryFeatures, uint32_t variance,
                      K3EffectBinaryDataGlsl& out) {
    if (!GetEffectTypeInfo(type)) return false;
    uint32_t features = binaryFeatures;
    ResolveEffectFeatures(type, quality, features, variance);
    out.mPlatform = ePlatform_PC;
    out.mVariance = variance;
    out.mPasses.clear();
    out.mSamplerState.clear();
    switch (type) {
    case eProgramMovie:
    case eProgramSceneSimple:
    case eProgramSceneSimpleTexture:
    case eProgramDebugMipUsage: SceneProgram(out, type, features, variance); break;
    case eProgramFxCopy: CopyProgram(out); break;
    case eProgramFxNull: FxNullProgram(out); break;
    default:
        if (!BuildMeshPassEffectPasses(type, quality, features, variance, out) &&
            !BuildScreenEffectPasses(type, variance, out) && !BuildShadowProjectionPasses(type, variance, out))
            NullProgram(out);
        break;
    }
    return true;
}

bool ExpandEffectProgramText(const std::string& text, std::string& out, std::string& why) {
    static const std::string kInclude = "#include \"";
    out.clear();
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.compare(0, kInclude.size(), kInclude) == 0 && line.size() > kInclude.size() && line.back() == '"') {
            const std::string name = line.substr(kInclude.size(), line.size() - kInclude.size() - 1);
            const std::string* library = FindMeshProgramLibrary(name);
            if (!library) {
                why = "it includes the unknown program library \"" + name + "\"";
                return false;
            }
            out += *library;
        } else {
            out += line;
        }
        out += '\n';
        at = end + 1;
    }
    return true;
}
