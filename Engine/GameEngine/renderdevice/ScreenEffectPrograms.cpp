#include "renderdevice/ScreenEffectPrograms.h"

#include <algorithm>
#include <string>
#include <vector>

#include "renderdevice/EffectProgramPass.h"
#include "renderdevice/EffectSystem.h"

namespace {

enum ScreenProgramType : int32_t {
    eScreenGlow = 16,
    eScreenDepthOfField = 17,
    eScreenDimSelection = 18,
    eScreenBlurX1 = 19,
    eScreenBlurX4 = 22,
    eScreenLevels = 23,
    eScreenRadialBlur = 26,
    eScreenMotionBlur = 27,
    eScreenSsao = 30,
    eScreenFxaa = 31,
    eScreenSmaaEdges = 32,
    eScreenSmaaWeights = 33,
    eScreenSmaaFinal = 34,
    eScreenLinearDepth = 35,
    eScreenDownSampleDepth = 36,
    eScreenOcclusionUpSample = 37,
    eScreenOcclusionFilter = 38,
};

// Helpers every pass may call. Pixels are fetched exactly (clamped to the edge); a position
// between texels is filtered here, linearly, so it does not depend on the target's sampler.
// Positions in texel units put texel centres on integers.
const char* const kScreenHelpers =
    "in vec2 vTexCoord;\n"
    "vec4 ScreenAt(sampler2D s, ivec2 p) { return texelFetch(s, clamp(p, ivec2(0), textureSize(s, 0) - 1), 0); }\n"
    "ivec2 ScreenPixel(sampler2D s) { return ivec2(floor(vTexCoord * vec2(textureSize(s, 0)))); }\n"
    "vec2 ScreenTexel(sampler2D s, vec2 uv) { return uv * vec2(textureSize(s, 0)) - 0.5; }\n"
    "vec4 ScreenBilinear(sampler2D s, vec2 t) {\n"
    "    vec2 f = floor(t);\n"
    "    vec2 w = t - f;\n"
    "    ivec2 i = ivec2(f);\n"
    "    return mix(mix(ScreenAt(s, i), ScreenAt(s, i + ivec2(1, 0)), w.x),\n"
    "               mix(ScreenAt(s, i + ivec2(0, 1)), ScreenAt(s, i + ivec2(1, 1)), w.x), w.y);\n"
    "}\n"
    "float ScreenLuma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }\n"
    "const float kScreenBinomial[5] = float[5](0.0625, 0.25, 0.375, 0.25, 0.0625);\n";

// The after-effect camera's far clip distance from sFXCameraParameters (z = 1 / (a far 800));
// 0 without a camera.
const char* const kScreenFar =
    "float ScreenFar() {\n"
    "    float k = C145.x * C145.z * 800.0;\n"
    "    return k > 1e-20 ? 1.0 / k : 0.0;\n"
    "}\n";

// The G-buffer: view-space normal x, y in red and green (n * 0.5 + 0.5), the linear depth
// (view depth over the far clip distance) as a 16-bit fraction in blue (high) and alpha (low).
const char* const kScreenGBuffer =
    "vec3 ScreenGBufferNormal(vec4 g) {\n"
    "    vec2 n = g.rg * 2.0 - 1.0;\n"
    "    return vec3(n, -sqrt(max(1.0 - dot(n, n), 0.0)));\n"
    "}\n"
    "float ScreenGBufferDepth(vec4 g) { return dot(floor(g.ba * 255.0 + 0.5), vec2(256.0, 1.0)) / 65535.0; }\n";

// One full-screen pass reading the texture and constant ids given: samplers take stages in
// ascending id order (Tnn names the sampler of id nn), constants their fixed registers
// (Cnn is pc[register of nn]).
void ScreenPass(K3EffectBinaryDataGlsl& out, std::vector<uint8_t> textures, std::vector<uint8_t> constants,
                const std::string& body) {
    ProgramPass p;
    FullscreenPass(p);
    std::sort(textures.begin(), textures.end());
    std::string& f = p.fragment;
    for (size_t i = 0; i < textures.size(); ++i) {
        f += "uniform sampler2D s" + std::to_string(i) + ";\n";
        f += "#define T" + std::to_string(textures[i]) + " s" + std::to_string(i) + "\n";
    }
    for (uint8_t id : constants) f += "#define C" + std::to_string(id) + " pc[" + ProgramRegister(id) + "]\n";
    f += kScreenHelpers;
    f += body;
    p.fragmentIds = textures;
    p.fragmentIds.insert(p.fragmentIds.end(), constants.begin(), constants.end());
    std::sort(p.fragmentIds.begin(), p.fragmentIds.end());
    p.Finish(out);
}

// A 5 x 5 binomial kernel whose taps lie one output texel apart, read from the source between
// its texels (the levels shrink the picture). The clip quad puts texel centres on pixel
// centres of the render area only, so the level's own pixel centre is taken.
std::string ScreenBlurBody(int32_t source) {
    const std::string t = "T" + std::to_string(source);
    return "void main() {\n"
           "    vec2 size = vec2(textureSize(" + t + ", 0));\n"
           "    vec2 level = 1.0 / vec2(C143.x, C144.x);\n"
           "    vec2 ratio = size / level;\n"
           "    vec2 t = (floor(vTexCoord * level) + 0.5) / level * size - 0.5;\n"
           "    vec4 sum = vec4(0.0);\n"
           "    for (int j = 0; j < 5; ++j)\n"
           "        for (int i = 0; i < 5; ++i)\n"
           "            sum += kScreenBinomial[i] * kScreenBinomial[j] *\n"
           "                   ScreenBilinear(" + t + ", t + vec2(float(i - 2), float(j - 2)) * ratio);\n"
           "    oC0 = sum;\n"
           "}\n";
}

// The occlusion filter: one direction of the binomial kernel a pass; sharp shadows are
// copied as they are.
std::string ScreenFilterBody(bool vertical, bool sharp) {
    if (sharp) return "void main() { oC0 = ScreenAt(T101, ScreenPixel(T101)); }\n";
    return std::string("void main() {\n"
                       "    ivec2 p = ScreenPixel(T101);\n"
                       "    vec4 sum = vec4(0.0);\n"
                       "    for (int i = 0; i < 5; ++i)\n"
                       "        sum += kScreenBinomial[i] * ScreenAt(T101, p + ") +
           (vertical ? "ivec2(0, i - 2)" : "ivec2(i - 2, 0)") +
           ");\n"
           "    oC0 = sum;\n"
           "}\n";
}

} // namespace

bool IsScreenEffectType(int32_t type) {
    switch (type) {
    case eScreenGlow:
    case eScreenDepthOfField:
    case eScreenDimSelection:
    case eScreenBlurX1:
    case eScreenBlurX1 + 1:
    case eScreenBlurX1 + 2:
    case eScreenBlurX4:
    case eScreenLevels:
    case eScreenRadialBlur:
    case eScreenMotionBlur:
    case eScreenSsao:
    case eScreenFxaa:
    case eScreenSmaaEdges:
    case eScreenSmaaWeights:
    case eScreenSmaaFinal:
    case eScreenLinearDepth:
    case eScreenDownSampleDepth:
    case eScreenOcclusionUpSample:
    case eScreenOcclusionFilter: return true;
    default: return false;
    }
}

bool BuildScreenEffectPasses(int32_t type, uint32_t variance, K3EffectBinaryDataGlsl& out) {
    switch (type) {
    case eScreenLevels:
        ScreenPass(out, {83}, {135, 136, 137},
                   "void main() {\n"
                   "    vec4 c = ScreenAt(T83, ScreenPixel(T83));\n"
                   "    float range = max(C135.x - C136.x, 1.0 / 255.0);\n"
                   "    vec3 x = clamp((c.rgb - C136.x) / range, 0.0, 1.0);\n"
                   "    oC0 = vec4(pow(x, vec3(1.0 / max(C137.x, 1.0 / 255.0))), c.a);\n"
                   "}\n");
        return true;
    case eScreenBlurX1: ScreenPass(out, {83}, {143, 144}, ScreenBlurBody(83)); return true;
    case eScreenBlurX1 + 1: ScreenPass(out, {85}, {143, 144}, ScreenBlurBody(85)); return true;
    case eScreenBlurX1 + 2: ScreenPass(out, {86}, {143, 144}, ScreenBlurBody(86)); return true;
    case eScreenBlurX4: ScreenPass(out, {87}, {143, 144}, ScreenBlurBody(87)); return true;
    case eScreenGlow:
        ScreenPass(out, {83, 85, 86, 87, 88}, {},
                   "void main() {\n"
                   "    vec4 c = ScreenAt(T83, ScreenPixel(T83));\n"
                   "    vec3 g = ScreenBilinear(T85, ScreenTexel(T85, vTexCoord)).rgb +\n"
                   "             ScreenBilinear(T86, ScreenTexel(T86, vTexCoord)).rgb +\n"
                   "             ScreenBilinear(T87, ScreenTexel(T87, vTexCoord)).rgb +\n"
                   "             ScreenBilinear(T88, ScreenTexel(T88, vTexCoord)).rgb;\n"
                   "    oC0 = vec4(c.rgb + g, c.a);\n"
                   "}\n");
        return true;
    case eScreenDimSelection:
        ScreenPass(out, {83, 91}, {142},
                   "void main() {\n"
                   "    vec4 c = ScreenAt(T83, ScreenPixel(T83));\n"
                   "    vec3 m = ScreenAt(T91, ScreenPixel(T91)).rgb;\n"
                   "    float s = clamp(max(m.r, max(m.g, m.b)), 0.0, 1.0);\n"
                   "    float dim = clamp(C142.x, 0.0, 1.0);\n"
                   "    oC0 = vec4(c.rgb * mix(1.0 - dim, 1.0, s), c.a);\n"
                   "}\n");
        return true;
    case eScreenDepthOfField:
        ScreenPass(out, {83, 85, 86, 93}, {130, 131, 132, 133, 145},
                   std::string(kScreenFar) + kScreenGBuffer +
                       "void main() {\n"
                       "    vec4 c = ScreenAt(T83, ScreenPixel(T83));\n"
                       "    float z = ScreenGBufferDepth(ScreenAt(T93, ScreenPixel(T93))) * ScreenFar();\n"
                       "    float b = max(clamp((z - C130.x) * C132.x, 0.0, 1.0), clamp((C131.x - z) * C133.x, 0.0, 1.0));\n"
                       "    vec4 b1 = ScreenBilinear(T85, ScreenTexel(T85, vTexCoord));\n"
                       "    vec4 b2 = ScreenBilinear(T86, ScreenTexel(T86, vTexCoord));\n"
                       "    vec4 blurred = b < 0.5 ? mix(c, b1, 2.0 * b) : mix(b1, b2, 2.0 * b - 1.0);\n"
                       "    oC0 = b > 0.0 ? vec4(blurred.rgb, c.a) : c;\n"
                       "}\n");
        return true;
    case eScreenRadialBlur:
        ScreenPass(out, {83}, {143, 144, 152, 153},
                   "void main() {\n"
                   "    vec2 size = vec2(textureSize(T83, 0));\n"
                   "    vec4 c = ScreenAt(T83, ScreenPixel(T83));\n"
                   "    vec2 d = vTexCoord - 0.5;\n"
                   "    float aspect = C144.x / max(C143.x, 1e-9);\n"
                   "    float r = 2.0 * length(d * vec2(aspect, 1.0));\n"
                   "    float a = clamp((r - C153.x) * C153.y, 0.0, 1.0) * clamp(C153.z, 0.0, 1.0);\n"
                   "    if (!(a > 0.0)) { oC0 = c; return; }\n"
                   "    float s = clamp(C153.w, 0.0, 1.0) * a;\n"
                   "    vec4 sum = vec4(0.0);\n"
                   "    for (int k = 0; k < 8; ++k)\n"
                   "        sum += ScreenBilinear(T83, (0.5 + d * (1.0 - s * float(k) / 7.0)) * size - 0.5);\n"
                   "    vec3 blurred = sum.rgb / 8.0;\n"
                   "    vec3 tinted = mix(blurred, blurred * C152.rgb, clamp(C152.w, 0.0, 1.0));\n"
                   "    oC0 = vec4(mix(c.rgb, tinted, a), c.a);\n"
                   "}\n");
        return true;
    case eScreenMotionBlur:
        ScreenPass(out, {83, 105}, {154, 155},
                   "void main() {\n"
                   "    vec2 size = vec2(textureSize(T83, 0));\n"
                   "    vec4 c = ScreenAt(T83, ScreenPixel(T83));\n"
                   "    float scale = clamp(C154.x * C155.x, -100.0, 100.0);\n"
                   "    vec2 v = clamp(ScreenAt(T105, ScreenPixel(T105)).xy * scale, -1.0, 1.0);\n"
                   "    if (!(dot(v, v) > 0.0)) { oC0 = c; return; }\n"
                   "    vec4 sum = vec4(0.0);\n"
                   "    for (int k = 0; k < 8; ++k)\n"
                   "        sum += ScreenBilinear(T83, (vTexCoord + v * (float(k) / 7.0 - 0.5)) * size - 0.5);\n"
                   "    oC0 = vec4(sum.rgb / 8.0, c.a);\n"
                   "}\n");
        return true;
    case eScreenFxaa:
        ScreenPass(out, {83}, {},
                   "void main() {\n"
                   "    ivec2 p = ScreenPixel(T83);\n"
                   "    vec4 c = ScreenAt(T83, p);\n"
                   "    vec4 n = ScreenAt(T83, p + ivec2(0, -1)), s = ScreenAt(T83, p + ivec2(0, 1));\n"
                   "    vec4 w = ScreenAt(T83, p + ivec2(-1, 0)), e = ScreenAt(T83, p + ivec2(1, 0));\n"
                   "    float lc = ScreenLuma(c.rgb), ln = ScreenLuma(n.rgb), ls = ScreenLuma(s.rgb);\n"
                   "    float lw = ScreenLuma(w.rgb), le = ScreenLuma(e.rgb);\n"
                   "    float lo = min(lc, min(min(ln, ls), min(lw, le))), hi = max(lc, max(max(ln, ls), max(lw, le)));\n"
                   "    if (hi - lo < max(0.0312, 0.125 * hi)) { oC0 = c; return; }\n"
                   "    bool across = abs(ln + ls - 2.0 * lc) >= abs(lw + le - 2.0 * lc);\n"
                   "    oC0 = 0.5 * c + 0.25 * (across ? n + s : w + e);\n"
                   "}\n");
        return true;
    case eScreenSmaaEdges:
        ScreenPass(out, {83}, {},
                   "void main() {\n"
                   "    ivec2 p = ScreenPixel(T83);\n"
                   "    float l = ScreenLuma(ScreenAt(T83, p).rgb);\n"
                   "    float left = abs(l - ScreenLuma(ScreenAt(T83, p + ivec2(-1, 0)).rgb));\n"
                   "    float top = abs(l - ScreenLuma(ScreenAt(T83, p + ivec2(0, -1)).rgb));\n"
                   "    oC0 = vec4(step(0.1, left), step(0.1, top), 0.0, 1.0);\n"
                   "}\n");
        return true;
    case eScreenSmaaWeights:
        ScreenPass(out, {97}, {},
                   "void main() {\n"
                   "    ivec2 p = ScreenPixel(T97);\n"
                   "    vec2 e = ScreenAt(T97, p).rg;\n"
                   "    float right = ScreenAt(T97, p + ivec2(1, 0)).r, bottom = ScreenAt(T97, p + ivec2(0, 1)).g;\n"
                   "    oC0 = 0.25 * vec4(e.x, e.y, right, bottom);\n"
                   "}\n");
        return true;
    case eScreenSmaaFinal:
        ScreenPass(out, {83, 98}, {},
                   "void main() {\n"
                   "    ivec2 p = ScreenPixel(T83);\n"
                   "    vec4 w = ScreenAt(T98, p);\n"
                   "    vec4 c = ScreenAt(T83, p);\n"
                   "    if (!(w.x + w.y + w.z + w.w > 0.0)) { oC0 = c; return; }\n"
                   "    oC0 = c * (1.0 - (w.x + w.y + w.z + w.w)) + ScreenAt(T83, p + ivec2(-1, 0)) * w.x +\n"
                   "          ScreenAt(T83, p + ivec2(0, -1)) * w.y + ScreenAt(T83, p + ivec2(1, 0)) * w.z +\n"
                   "          ScreenAt(T83, p + ivec2(0, 1)) * w.w;\n"
                   "}\n");
        return true;
    case eScreenLinearDepth:
        // sUnprojectDepthParam (camera group): (f / (f - n), -n / (f - n)).
        ScreenPass(out, {84}, {47},
                   "void main() {\n"
                   "    float d = ScreenAt(T84, ScreenPixel(T84)).r;\n"
                   "    float z = -C47.y / max(C47.x - d, 1e-6);\n"
                   "    if (isnan(z) || isinf(z)) z = 1.0;\n"
                   "    oC0 = vec4(z);\n"
                   "}\n");
        return true;
    case eScreenDownSampleDepth:
        ScreenPass(out, {93}, {143, 144},
                   std::string(kScreenGBuffer) +
                       "void main() {\n"
                       "    ivec2 p = 2 * ivec2(floor(vTexCoord / max(vec2(C143.x, C144.x), vec2(1e-9))));\n"
                       "    float z = min(min(ScreenGBufferDepth(ScreenAt(T93, p)), ScreenGBufferDepth(ScreenAt(T93, p + ivec2(1, 0)))),\n"
                       "                  min(ScreenGBufferDepth(ScreenAt(T93, p + ivec2(0, 1))), ScreenGBufferDepth(ScreenAt(T93, p + ivec2(1, 1)))));\n"
                       "    oC0 = vec4(z);\n"
                       "}\n");
        return true;
    case eScreenSsao:
        ScreenPass(out, {93, 95}, {145, 146},
                   std::string(kScreenFar) + kScreenGBuffer +
                       "vec3 ScreenViewPosition(ivec2 p, vec2 size, float far) {\n"
                       "    vec2 uv = (vec2(clamp(p, ivec2(0), ivec2(size) - 1)) + 0.5) / size;\n"
                       "    float z = ScreenAt(T95, p).r * far;\n"
                       "    return vec3((uv.x - 0.5) * C145.x * z, (0.5 - uv.y) * C145.y * z, z);\n"
                       "}\n"
                       "void main() {\n"
                       "    vec2 size = vec2(textureSize(T95, 0));\n"
                       "    ivec2 p = ivec2(floor(vTexCoord * size));\n"
                       "    float far = ScreenFar();\n"
                       "    vec3 P = ScreenViewPosition(p, size, far);\n"
                       "    vec3 N = ScreenGBufferNormal(ScreenAt(T93, 2 * p));\n"
                       "    float radius = max(C146.x, 0.0);\n"
                       "    float reach = clamp(radius / max(P.z * C145.x, 1e-6) * size.x, 1.0, 16.0);\n"
                       "    float occlusion = 0.0;\n"
                       "    for (int k = 0; k < 8; ++k) {\n"
                       "        float angle = float(k) * 0.7853982;\n"
                       "        vec3 v = ScreenViewPosition(p + ivec2(round(vec2(cos(angle), sin(angle)) * reach)), size, far) - P;\n"
                       "        float len = length(v);\n"
                       "        if (len > 1e-6 && len < radius) occlusion += max(dot(N, v / len) - 0.1, 0.0);\n"
                       "    }\n"
                       "    float ao = clamp(1.0 - occlusion / 4.0, 0.0, 1.0);\n"
                       "    oC0 = vec4(ao, ao, ao, 1.0);\n"
                       "}\n");
        return true;
    case eScreenOcclusionUpSample:
        ScreenPass(out, {93, 102}, {},
                   "void main() { oC0 = vec4(ScreenBilinear(T102, ScreenTexel(T102, vTexCoord)).rgb, 1.0); }\n");
        return true;
    case eScreenOcclusionFilter: {
        const bool sharp = variance & eEffectVariance_Sharp;
        ScreenPass(out, {101}, {}, ScreenFilterBody(false, sharp));
        ScreenPass(out, {101}, {}, ScreenFilterBody(true, sharp));
        return true;
    }
    default: return false;
    }
}
