#include "renderdevice/ShadowEffectPrograms.h"

#include <string>

#include "renderdevice/EffectProgramPass.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3SamplerStateBlock.h"

namespace {

enum ShadowProgramType : int32_t {
    eShadowDirectional = 41,
    eShadowCascade = 42,
    eShadowLastCascade = 43,
};

// Parameter ids the projection reads.
enum ShadowProgramId : uint8_t {
    eShadowIdLightParams = 29, // (1/map width, fade start, 1 / fade length, fade scale)
    eShadowIdColor = 31,       // sShadowColor
    eShadowIdMatrixRow0 = 32,  // sShadowMatrixRow0 .. 3: view space to map space
    eShadowIdMatrixRow1 = 33,
    eShadowIdMatrixRow2 = 34,
    eShadowIdMatrixRow3 = 35,
    eShadowIdInvProjection = 41, // sInvProjectionMatrix: the view camera's
    eShadowIdSceneDepth = 84,    // sDepthBufferMap: the scene depth under the pixel
    eShadowIdMap = 92,           // sShadowMap
    eShadowIdKernel = 159,       // sShadowPCFKernel: four tap offsets in two registers
};

std::string ShadowRegister(uint8_t id) { return "pc[" + ProgramRegister(id) + "]"; }

// The cell quads arrive in clip space with their depth: drawn as they are.
const char* const kShadowVertexText = "layout(location = 0) in vec4 aPosition;\n"
                                      "void main() { gl_Position = vec4(aPosition.xyz, 1.0); }\n";

std::string ShadowFragmentText(bool cascade, bool pcf, bool sharp) {
    const std::string light = ShadowRegister(eShadowIdLightParams), kernel = ProgramRegister(eShadowIdKernel);
    const std::string inv = ProgramRegister(eShadowIdInvProjection);
    // Samplers take stages in id order: the scene depth (84) 0, the shadow map (92) 1.
    std::string f = "uniform sampler2D s0;\n";
    f += pcf ? "uniform sampler2DShadow s1;\n" : "uniform sampler2D s1;\n";
    // 1 where the map's nearest caster lies beyond ref (lit), 0 where it lies before. A
    // reference past the map's far end is taken at the far end, so an empty texel (cleared to
    // 1) stays lit for receivers beyond every caster.
    f += "float ShadowTap(vec2 uv, float ref) {\n";
    f += pcf ? "    return texture(s1, vec3(uv, min(ref, 1.0)));\n"
             : "    return min(ref, 1.0) <= texture(s1, uv).r ? 1.0 : 0.0;\n";
    f += "}\n"
         "void main() {\n"
         "    ivec2 pixel = ivec2(gl_FragCoord.xy);\n"
         "    float depth = texelFetch(s0, pixel, 0).r;\n"
         // Nothing was drawn there: nothing to shadow.
         "    if (depth >= 1.0) discard;\n"
         // Pixel centres on whole coordinates, row 0 at the top (+1 in y).
         "    vec2 size = vec2(textureSize(s0, 0));\n"
         "    vec2 ndc = vec2(floor(gl_FragCoord.x) * 2.0 / size.x - 1.0, 1.0 - floor(gl_FragCoord.y) * 2.0 / size.y);\n"
         "    vec4 view = mat4(pc[" + inv + "], pc[" + inv + " + 1], pc[" + inv + " + 2], pc[" + inv +
         " + 3]) * vec4(ndc, depth, 1.0);\n"
         "    view /= view.w;\n"
         "    vec4 s = mat4(" + ShadowRegister(eShadowIdMatrixRow0) + ", " + ShadowRegister(eShadowIdMatrixRow1) + ", " +
         ShadowRegister(eShadowIdMatrixRow2) + ", " + ShadowRegister(eShadowIdMatrixRow3) + ") * vec4(view.xyz, 1.0);\n"
         "    vec3 t = s.xyz / s.w;\n";
    // A cascade's map covers its slice's window only: outside it another cascade answers.
    if (cascade) f += "    if (any(lessThan(t.xy, vec2(0.0))) || any(greaterThan(t.xy, vec2(1.0)))) discard;\n";
    if (sharp)
        f += "    float lit = ShadowTap(t.xy, t.z);\n";
    else
        f += "    vec4 k0 = pc[" + kernel + "], k1 = pc[" + kernel + " + 1];\n"
             "    float lit = 0.25 * (ShadowTap(t.xy + k0.xy, t.z) + ShadowTap(t.xy + k0.zw, t.z) +\n"
             "                        ShadowTap(t.xy + k1.xy, t.z) + ShadowTap(t.xy + k1.zw, t.z));\n";
    // The fade: the scale's share of the shadow goes from the fade start to its end (view depth).
    f += "    float fade = 1.0 - " + light + ".w * clamp((-view.z - " + light + ".y) * " + light + ".z, 0.0, 1.0);\n"
         "    vec4 color = " + ShadowRegister(eShadowIdColor) + ";\n"
         "    oC0 = vec4(color.rgb, clamp((1.0 - lit) * fade * color.a, 0.0, 1.0));\n"
         "}\n";
    return f;
}

} // namespace

bool IsShadowProjectionEffectType(int32_t type) { return type >= eShadowDirectional && type <= eShadowLastCascade; }

bool BuildShadowProjectionPasses(int32_t type, uint32_t variance, K3EffectBinaryDataGlsl& out) {
    if (!IsShadowProjectionEffectType(type)) return false;
    const bool pcf = variance & eEffectVariance_PCF, sharp = variance & eEffectVariance_Sharp;
    ProgramPass p;
    p.vertex = kShadowVertexText;
    p.streams = kProgramStreamPosition;
    p.fragment = ShadowFragmentText(type != eShadowDirectional, pcf, sharp);
    p.fragmentIds = {eShadowIdLightParams, eShadowIdColor, eShadowIdMatrixRow0, eShadowIdMatrixRow1,
                     eShadowIdMatrixRow2, eShadowIdMatrixRow3, eShadowIdInvProjection, eShadowIdSceneDepth,
                     eShadowIdMap};
    if (!sharp) p.fragmentIds.push_back(eShadowIdKernel);
    // The target moves toward the shadow colour by the output's alpha; its own alpha stays.
    // Depth, stencil and culling are the pass's.
    p.Impose(eRenderState_ZWriteEnable, 0);
    p.Impose(eRenderState_AlphaTestEnable, 0);
    p.Impose(eRenderState_AlphaBlendEnable, 1);
    p.Impose(eRenderState_BlendOp, eBlendOp_Add);
    p.Impose(eRenderState_SrcBlend, eBlend_SrcAlpha);
    p.Impose(eRenderState_DestBlend, eBlend_InvSrcAlpha);
    p.Impose(eRenderState_SeparateAlphaBlendEnable, 0);
    p.Impose(eRenderState_ColorWriteMask, 0x7);
    p.Finish(out);
    // The map is read inside its border only (clamped), filtered for the kernel's taps
    // (comparing samplers filter the comparisons), a texel exactly when sharp.
    K3SamplerStateBlock state, mask;
    state.SetField(eSamplerState_AddressU, 0);
    state.SetField(eSamplerState_AddressV, 0);
    state.SetField(eSamplerState_Filtered, sharp ? 0 : 1);
    for (int32_t field : {eSamplerState_AddressU, eSamplerState_AddressV, eSamplerState_Filtered})
        mask.mData |= K3SamplerStateBlock::GetLayout(field).mask;
    out.mSamplerState.push_back({eShadowIdMap, state, mask});
    return true;
}
