// The OpenGL device's output states and input formats against Direct3D's analytic
// results: blend factors and operations, alpha test, colour write masks, stencil, and
// the vertex declaration types as the shader sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/PictureRig.h"

namespace {

using namespace test;
namespace d3d = plat::d3d9;

class GlStatePictures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.Ok()) << rig.Why();
        rig.Restart();
    }
    d3d::Device& dev() { return rig.Device(); }
    PictureRig& rig = PictureRig::Get();
};

struct Colour {
    double r, g, b, a;
};

// Direct3D's blend factor for one side, per channel.
Colour Factor(uint32_t blend, const Colour& s, const Colour& d, bool sourceSide) {
    switch (blend) {
    case d3d::kBlendZero: return {0, 0, 0, 0};
    case d3d::kBlendOne: return {1, 1, 1, 1};
    case d3d::kBlendSrcColor: return s;
    case d3d::kBlendInvSrcColor: return {1 - s.r, 1 - s.g, 1 - s.b, 1 - s.a};
    case d3d::kBlendSrcAlpha: return {s.a, s.a, s.a, s.a};
    case d3d::kBlendInvSrcAlpha: return {1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a};
    case d3d::kBlendDestAlpha: return {d.a, d.a, d.a, d.a};
    case d3d::kBlendInvDestAlpha: return {1 - d.a, 1 - d.a, 1 - d.a, 1 - d.a};
    case d3d::kBlendDestColor: return d;
    case d3d::kBlendInvDestColor: return {1 - d.r, 1 - d.g, 1 - d.b, 1 - d.a};
    case d3d::kBlendSrcAlphaSat: {
        const double f = std::min(s.a, 1 - d.a);
        return {f, f, f, 1};
    }
    // As a source factor these also set the destination's.
    case d3d::kBlendBothSrcAlpha:
        return sourceSide ? Colour{s.a, s.a, s.a, s.a} : Colour{1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a};
    case d3d::kBlendBothInvSrcAlpha:
        return sourceSide ? Colour{1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a} : Colour{s.a, s.a, s.a, s.a};
    case d3d::kBlendBlendFactor: return {1, 1, 1, 1}; // BLENDFACTOR reads white
    case d3d::kBlendInvBlendFactor: return {0, 0, 0, 0};
    default: return {0, 0, 0, 0};
    }
}

double Operate(uint32_t op, double s, double fs, double d, double fd) {
    switch (op) {
    case d3d::kBlendOpSubtract: return s * fs - d * fd;
    case d3d::kBlendOpRevSubtract: return d * fd - s * fs;
    case d3d::kBlendOpMin: return std::min(s, d);
    case d3d::kBlendOpMax: return std::max(s, d);
    default: return s * fs + d * fd;
    }
}

struct BlendCase {
    uint32_t src, dest, op;
    bool separate;
    uint32_t srcAlpha, destAlpha, opAlpha;
};

Rgba Blend(const BlendCase& c, const Colour& s, const Colour& d) {
    uint32_t dest = c.dest, destAlpha = c.destAlpha;
    if (c.src == d3d::kBlendBothSrcAlpha || c.src == d3d::kBlendBothInvSrcAlpha) dest = c.src;
    if (c.srcAlpha == d3d::kBlendBothSrcAlpha || c.srcAlpha == d3d::kBlendBothInvSrcAlpha) destAlpha = c.srcAlpha;
    const Colour fs = Factor(c.src, s, d, true), fd = Factor(dest, s, d, false);
    const Colour fsa = c.separate ? Factor(c.srcAlpha, s, d, true) : fs;
    const Colour fda = c.separate ? Factor(destAlpha, s, d, false) : fd;
    auto q = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return {q(Operate(c.op, s.r, fs.r, d.r, fd.r)), q(Operate(c.op, s.g, fs.g, d.g, fd.g)),
            q(Operate(c.op, s.b, fs.b, d.b, fd.b)),
            q(Operate(c.separate ? c.opAlpha : c.op, s.a, fsa.a, d.a, fda.a))};
}

// Every factor on both sides, every operation and separate alpha, over a known
// background: the analytic result within 1.
TEST_F(GlStatePictures, BlendingMatchesTheAnalyticTable) {
    std::unique_ptr<d3d::Texture> target;
    ASSERT_EQ(dev().CreateTexture(8, 8, 1, d3d::kUsageRenderTarget, d3d::kFmtA8R8G8B8, d3d::kPoolDefault, target), d3d::kOk);
    dev().SetRenderTarget(0, target->GetSurfaceLevel(0));
    dev().SetRenderState(d3d::kRsZEnable, 0);
    const uint32_t background = 0x60FFC040u; // A 96, R 255, G 192, B 64
    const Colour d{255 / 255.0, 192 / 255.0, 64 / 255.0, 96 / 255.0};
    const Colour s{51 / 255.0, 102 / 255.0, 204 / 255.0, 153 / 255.0};
    const float source[4] = {float(s.r), float(s.g), float(s.b), float(s.a)};
    dev().SetPixelShaderConstantF(0, source, 1);

    std::vector<BlendCase> cases;
    for (uint32_t f = d3d::kBlendZero; f <= d3d::kBlendInvBlendFactor; ++f) {
        cases.push_back({f, d3d::kBlendOne, d3d::kBlendOpAdd, false, 0, 0, 0});
        if (f != d3d::kBlendBothSrcAlpha && f != d3d::kBlendBothInvSrcAlpha) // source-only factors
            cases.push_back({d3d::kBlendZero, f, d3d::kBlendOpAdd, false, 0, 0, 0});
    }
    for (uint32_t op = d3d::kBlendOpAdd; op <= d3d::kBlendOpMax; ++op)
        cases.push_back({d3d::kBlendSrcAlpha, d3d::kBlendInvSrcAlpha, op, false, 0, 0, 0});
    cases.push_back({d3d::kBlendSrcAlpha, d3d::kBlendInvSrcAlpha, d3d::kBlendOpAdd, true, d3d::kBlendZero,
                     d3d::kBlendOne, d3d::kBlendOpAdd});
    cases.push_back({d3d::kBlendOne, d3d::kBlendOne, d3d::kBlendOpAdd, true, d3d::kBlendDestAlpha,
                     d3d::kBlendSrcAlpha, d3d::kBlendOpRevSubtract});
    cases.push_back({d3d::kBlendDestColor, d3d::kBlendZero, d3d::kBlendOpSubtract, true, d3d::kBlendOne,
                     d3d::kBlendOne, d3d::kBlendOpMax});

    for (const BlendCase& c : cases) {
        dev().Clear(d3d::kClearTarget, background, 1.0f, 0);
        dev().SetRenderState(d3d::kRsAlphaBlendEnable, 1);
        dev().SetRenderState(d3d::kRsSrcBlend, c.src);
        dev().SetRenderState(d3d::kRsDestBlend, c.dest);
        dev().SetRenderState(d3d::kRsBlendOp, c.op);
        dev().SetRenderState(d3d::kRsSeparateAlphaBlendEnable, c.separate);
        dev().SetRenderState(d3d::kRsSrcBlendAlpha, c.separate ? c.srcAlpha : d3d::kBlendOne);
        dev().SetRenderState(d3d::kRsDestBlendAlpha, c.separate ? c.destAlpha : d3d::kBlendZero);
        dev().SetRenderState(d3d::kRsBlendOpAlpha, c.separate ? c.opAlpha : d3d::kBlendOpAdd);
        ASSERT_EQ(rig.Quad(-2, -2, 2, 2, 0.5f, 0, rig.ConstantShader()), d3d::kOk);
        const Rgba got = rig.ReadAt(4, 4, target->GetSurfaceLevel(0)), want = Blend(c, s, d);
        EXPECT_TRUE(Near(got, want, 1)) << "src " << c.src << " dest " << c.dest << " op " << c.op << " separate "
                                        << c.separate << ": " << got << " against " << want;
    }
}

TEST_F(GlStatePictures, AlphaTestComparesEightBitAlpha) {
    dev().SetRenderState(d3d::kRsZEnable, 0);
    dev().SetRenderState(d3d::kRsAlphaTestEnable, 1);
    dev().SetRenderState(d3d::kRsAlphaFunc, d3d::kCmpGreater);
    dev().SetRenderState(d3d::kRsAlphaRef, 127);
    for (auto [alpha, kept] : {std::pair{127, false}, std::pair{128, true}, std::pair{255, true}, std::pair{0, false}}) {
        dev().Clear(d3d::kClearTarget, 0xFF000000u, 1.0f, 0);
        const float colour[4] = {1, 1, 1, float(alpha) / 255.0f};
        dev().SetPixelShaderConstantF(0, colour, 1);
        rig.Quad(-2, -2, 2, 2, 0.5f, 0, rig.ConstantShader());
        EXPECT_EQ(rig.ReadAt(80, 45).r, kept ? 255 : 0) << "alpha " << alpha;
    }
}

TEST_F(GlStatePictures, ColourWriteEnableMasksTargetZeroOnly) {
    std::unique_ptr<d3d::Texture> first, second;
    dev().CreateTexture(4, 4, 1, d3d::kUsageRenderTarget, d3d::kFmtA8R8G8B8, d3d::kPoolDefault, first);
    dev().CreateTexture(4, 4, 1, d3d::kUsageRenderTarget, d3d::kFmtA8R8G8B8, d3d::kPoolDefault, second);
    auto both = rig.MakePixelShader("void main() { oC0 = pc[0]; oC1 = pc[0]; }");
    ASSERT_NE(both, nullptr);
    dev().SetRenderState(d3d::kRsZEnable, 0);
    for (d3d::Texture* t : {first.get(), second.get()}) {
        dev().SetRenderTarget(0, t->GetSurfaceLevel(0));
        dev().Clear(d3d::kClearTarget, 0x40404040u, 1.0f, 0);
    }
    dev().SetRenderTarget(0, first->GetSurfaceLevel(0));
    dev().SetRenderTarget(1, second->GetSurfaceLevel(0));
    dev().SetRenderState(d3d::kRsColorWriteEnable, 0x1 | 0x8); // red and alpha
    const float white[4] = {1, 1, 1, 1};
    dev().SetPixelShaderConstantF(0, white, 1);
    ASSERT_EQ(rig.Quad(-2, -2, 2, 2, 0.5f, 0, both.get()), d3d::kOk);
    EXPECT_EQ(rig.ReadAt(1, 1, first->GetSurfaceLevel(0)), (Rgba{255, 64, 64, 255}));
    EXPECT_EQ(rig.ReadAt(1, 1, second->GetSurfaceLevel(0)), (Rgba{255, 255, 255, 255}));
    dev().SetRenderTarget(1, nullptr);
}

// Stencil starts at `start`; a quad under (func, ref) with the three operations; then
// the value is found by drawing green under EQUAL.
TEST_F(GlStatePictures, StencilFunctionsAndOperations) {
    struct Case {
        uint32_t start, func, ref;
        bool passes;
        uint32_t fail, zfail, pass;
        bool depthFails;
        uint32_t after;
    };
    using namespace d3d;
    const Case cases[] = {
        {5, kCmpNever, 5, false, kStencilKeep, kStencilKeep, kStencilKeep, false, 5},
        {5, kCmpAlways, 5, true, kStencilKeep, kStencilKeep, kStencilKeep, false, 5},
        {5, kCmpLess, 4, true, kStencilKeep, kStencilKeep, kStencilKeep, false, 5},   // ref < stencil
        {5, kCmpLess, 5, false, kStencilKeep, kStencilKeep, kStencilKeep, false, 5},
        {5, kCmpEqual, 5, true, kStencilKeep, kStencilKeep, kStencilKeep, false, 5},
        {5, kCmpLessEqual, 6, false, kStencilKeep, kStencilKeep, kStencilKeep, false, 5},
        {5, kCmpGreater, 6, true, kStencilKeep, kStencilKeep, kStencilKeep, false, 5},
        {5, kCmpNotEqual, 5, false, kStencilKeep, kStencilKeep, kStencilKeep, false, 5},
        {5, kCmpGreaterEqual, 5, true, kStencilKeep, kStencilKeep, kStencilKeep, false, 5},
        {5, kCmpAlways, 9, true, kStencilKeep, kStencilKeep, kStencilZero, false, 0},
        {5, kCmpAlways, 9, true, kStencilKeep, kStencilKeep, kStencilReplace, false, 9},
        {5, kCmpAlways, 9, true, kStencilKeep, kStencilKeep, kStencilIncrSat, false, 6},
        {255, kCmpAlways, 9, true, kStencilKeep, kStencilKeep, kStencilIncrSat, false, 255},
        {0, kCmpAlways, 9, true, kStencilKeep, kStencilKeep, kStencilDecrSat, false, 0},
        {5, kCmpAlways, 9, true, kStencilKeep, kStencilKeep, kStencilInvert, false, 250},
        {255, kCmpAlways, 9, true, kStencilKeep, kStencilKeep, kStencilIncr, false, 0},
        {0, kCmpAlways, 9, true, kStencilKeep, kStencilKeep, kStencilDecr, false, 255},
        {5, kCmpNever, 9, false, kStencilReplace, kStencilKeep, kStencilKeep, false, 9},
        {5, kCmpAlways, 9, true, kStencilKeep, kStencilIncr, kStencilZero, true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("start " + std::to_string(c.start) + " func " + std::to_string(c.func) + " ref " +
                     std::to_string(c.ref) + " ops " + std::to_string(c.fail) + "/" + std::to_string(c.zfail) + "/" +
                     std::to_string(c.pass));
        rig.Restart();
        dev().Clear(kClearTarget | kClearZBuffer | kClearStencil, 0xFF000000u, c.depthFails ? 0.25f : 1.0f, c.start);
        dev().SetRenderState(kRsStencilEnable, 1);
        dev().SetRenderState(kRsStencilFunc, c.func);
        dev().SetRenderState(kRsStencilRef, c.ref);
        dev().SetRenderState(kRsStencilFail, c.fail);
        dev().SetRenderState(kRsStencilZFail, c.zfail);
        dev().SetRenderState(kRsStencilPass, c.pass);
        rig.Quad(-2, -2, 2, 2, 0.5f, 0xFFFF0000u, rig.ColourShader());
        EXPECT_EQ(rig.ReadAt(80, 45).r == 255, c.passes && !c.depthFails);
        dev().SetRenderState(kRsZEnable, 0);
        dev().SetRenderState(kRsStencilFunc, kCmpEqual);
        dev().SetRenderState(kRsStencilRef, c.after);
        dev().SetRenderState(kRsStencilFail, kStencilKeep);
        dev().SetRenderState(kRsStencilZFail, kStencilKeep);
        dev().SetRenderState(kRsStencilPass, kStencilKeep);
        rig.Quad(-2, -2, 2, 2, 0.5f, 0xFF00FF00u, rig.ColourShader());
        EXPECT_EQ(rig.ReadAt(80, 45).g, 255) << "stencil is not " << c.after;
    }
}

// Each declaration type read by a shader that writes the attribute to a float target.
TEST_F(GlStatePictures, DeclarationTypesReachTheShaderWithDirect3DsValues) {
    std::unique_ptr<d3d::Texture> target;
    ASSERT_EQ(dev().CreateTexture(1, 1, 1, d3d::kUsageRenderTarget, d3d::kFmtA32B32G32R32F, d3d::kPoolDefault, target),
              d3d::kOk);
    auto vs = rig.MakeVertexShader(R"(
layout(location = 0) in vec4 aPosition;
layout(location = 6) in vec4 aValue;
flat out vec4 vValue;
void main() { gl_Position = aPosition; vValue = aValue; }
)");
    auto ps = rig.MakePixelShader("flat in vec4 vValue; void main() { oC0 = vValue; }");
    ASSERT_TRUE(vs && ps);
    struct Case {
        const char* name;
        uint8_t type;
        std::vector<uint8_t> bytes;
        float expected[4];
        float tolerance;
    };
    auto bytesOf = [](std::initializer_list<float> v) {
        std::vector<uint8_t> out(v.size() * 4);
        std::memcpy(out.data(), std::data(v), out.size());
        return out;
    };
    auto shorts = [](std::initializer_list<int32_t> v) {
        std::vector<uint8_t> out;
        for (int32_t s : v) out.insert(out.end(), {uint8_t(s & 0xFF), uint8_t((s >> 8) & 0xFF)});
        return out;
    };
    const float n16 = 1.0f / 32767.0f; // signed normalisation differs by at most this between rules
    const Case cases[] = {
        {"FLOAT1", d3d::kDeclFloat1, bytesOf({1.5f}), {1.5f, 0, 0, 1}, 0},
        {"FLOAT2", d3d::kDeclFloat2, bytesOf({1.5f, -2}), {1.5f, -2, 0, 1}, 0},
        {"FLOAT3", d3d::kDeclFloat3, bytesOf({1.5f, -2, 3}), {1.5f, -2, 3, 1}, 0},
        {"FLOAT4", d3d::kDeclFloat4, bytesOf({1.5f, -2, 3, -4}), {1.5f, -2, 3, -4}, 0},
        {"D3DCOLOR", d3d::kDeclColor, {51, 0, 255, 102}, {1, 0, 0.2f, 0.4f}, 1e-6f},      // B, G, R, A
        {"UBYTE4N", d3d::kDeclUByte4N, {255, 0, 51, 102}, {1, 0, 0.2f, 0.4f}, 1e-6f},     // R, G, B, A
        {"UBYTE4", d3d::kDeclUByte4, {1, 2, 3, 200}, {1, 2, 3, 200}, 0},
        {"SHORT2", d3d::kDeclShort2, shorts({-5, 300}), {-5, 300, 0, 1}, 0},
        {"SHORT4", d3d::kDeclShort4, shorts({-5, 300, 32767, -32768}), {-5, 300, 32767, -32768}, 0},
        {"SHORT2N", d3d::kDeclShort2N, shorts({32767, -32767}), {1, -1, 0, 1}, n16},
        {"SHORT4N", d3d::kDeclShort4N, shorts({16384, -16384, 0, 32767}), {16384 / 32767.0f, -16384 / 32767.0f, 0, 1}, n16},
        {"USHORT2N", d3d::kDeclUShort2N, shorts({65535, 32768}), {1, 32768 / 65535.0f, 0, 1}, 1e-6f},
        {"USHORT4N", d3d::kDeclUShort4N, shorts({0, 65535, 13107, 52428}), {0, 1, 0.2f, 0.8f}, 1e-6f},
        {"FLOAT16_2", d3d::kDeclFloat16x2, shorts({0x3C00, 0xC000}), {1, -2, 0, 1}, 0},
        {"FLOAT16_4", d3d::kDeclFloat16x4, shorts({0x3C00, 0xC000, 0x3800, 0}), {1, -2, 0.5f, 0}, 0},
    };
    dev().SetRenderTarget(0, target->GetSurfaceLevel(0));
    dev().SetRenderState(d3d::kRsZEnable, 0);
    for (const Case& c : cases) {
        // Three vertices: a float4 position and the value, 16-byte aligned.
        const uint32_t stride = 32;
        std::vector<uint8_t> data(stride * 3, 0);
        const float positions[3][4] = {{-1, -1, 0.5f, 1}, {-1, 3, 0.5f, 1}, {3, -1, 0.5f, 1}};
        for (int v = 0; v < 3; ++v) {
            std::memcpy(data.data() + v * stride, positions[v], 16);
            std::memcpy(data.data() + v * stride + 16, c.bytes.data(), c.bytes.size());
        }
        std::unique_ptr<d3d::VertexBuffer> buffer;
        ASSERT_EQ(dev().CreateVertexBuffer(uint32_t(data.size()), 0, d3d::kPoolManaged, buffer), d3d::kOk);
        void* p = nullptr;
        buffer->Lock(0, 0, &p, 0);
        std::memcpy(p, data.data(), data.size());
        buffer->Unlock();
        const d3d::VertexElement elements[] = {{0, 0, d3d::kDeclFloat4, 0, d3d::kUsagePosition, 0},
                                               {0, 16, c.type, 0, d3d::kUsageTexCoord, 0},
                                               d3d::VertexElement::DeclEnd()};
        std::unique_ptr<d3d::VertexDeclaration> declaration;
        ASSERT_EQ(dev().CreateVertexDeclaration(elements, declaration), d3d::kOk) << c.name;
        dev().SetVertexDeclaration(declaration.get());
        dev().SetVertexShader(vs.get());
        dev().SetPixelShader(ps.get());
        dev().SetStreamSource(0, buffer.get(), 0, stride);
        ASSERT_EQ(dev().DrawPrimitive(d3d::kPtTriangleList, 0, 1), d3d::kOk) << c.name;
        std::vector<uint8_t> pixels;
        uint32_t pitch = 0;
        ASSERT_EQ(dev().GetRenderTargetData(target->GetSurfaceLevel(0), pixels, pitch), d3d::kOk);
        float got[4];
        std::memcpy(got, pixels.data(), 16); // R, G, B, A floats
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], c.expected[i], c.tolerance) << c.name << " component " << i;
        dev().SetStreamSource(0, nullptr, 0, 0);
    }
}

} // namespace

namespace {

float HalfToFloat(uint16_t h) {
    const int exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    const float sign = (h & 0x8000) ? -1.0f : 1.0f;
    if (exponent == 0) return sign * std::ldexp(float(mantissa), -24);
    return sign * std::ldexp(float(mantissa | 0x400), exponent - 25);
}

} // namespace

// Float targets take what the shader writes, in their channels' memory order; missing
// channels are not stored.
TEST_F(GlStatePictures, FloatTargetsHoldTheShadersOutput) {
    struct Case {
        uint32_t format;
        uint32_t channels, bytesPerChannel;
    };
    const float value[4] = {0.25f, -1.5f, 3.0f, 0.75f};
    dev().SetPixelShaderConstantF(0, value, 1);
    dev().SetRenderState(d3d::kRsZEnable, 0);
    for (const Case& c : {Case{d3d::kFmtR16F, 1, 2}, Case{d3d::kFmtG16R16F, 2, 2}, Case{d3d::kFmtA16B16G16R16F, 4, 2},
                          Case{d3d::kFmtR32F, 1, 4}, Case{d3d::kFmtG32R32F, 2, 4}}) {
        std::unique_ptr<d3d::Texture> target;
        ASSERT_EQ(dev().CreateTexture(4, 2, 1, d3d::kUsageRenderTarget, c.format, d3d::kPoolDefault, target), d3d::kOk);
        dev().SetRenderTarget(0, target->GetSurfaceLevel(0));
        ASSERT_EQ(rig.Quad(-2, -2, 2, 2, 0.5f, 0, rig.ConstantShader()), d3d::kOk);
        std::vector<uint8_t> pixels;
        uint32_t pitch = 0;
        ASSERT_EQ(dev().GetRenderTargetData(target->GetSurfaceLevel(0), pixels, pitch), d3d::kOk);
        EXPECT_EQ(pitch, 4 * c.channels * c.bytesPerChannel) << c.format;
        const uint8_t* p = pixels.data() + pitch + 3 * c.channels * c.bytesPerChannel; // pixel (3, 1)
        for (uint32_t i = 0; i < c.channels; ++i) {
            float got;
            if (c.bytesPerChannel == 2) {
                uint16_t h;
                std::memcpy(&h, p + i * 2, 2);
                got = HalfToFloat(h);
            } else {
                std::memcpy(&got, p + i * 4, 4);
            }
            EXPECT_FLOAT_EQ(got, value[i]) << c.format << " channel " << i;
        }
        rig.Restart();
        dev().SetPixelShaderConstantF(0, value, 1);
        dev().SetRenderState(d3d::kRsZEnable, 0);
    }
}
