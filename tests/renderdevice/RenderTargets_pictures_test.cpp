// Render targets drawn through the OpenGL device: two colour targets in one draw, a
// depth-only pass on the NULL colour surface, a target sampled 1:1, and a viewport kept
// across a push and pop of targets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Platform/NativeWindow.h"
#include "core/EngineConsole.h"
#include "meta/IntrinsicTypes.h"
#include "meta/ValueTypes.h"
#include "renderdevice/K3RenderTarget.h"
#include "renderdevice/RenderDevice.h"
#include "resource/PropertySet.h"
#include "renderdevice/support/GlDevicePictures.h"
#include "support/PictureRig.h"

namespace {

namespace d3d = plat::d3d9;

constexpr uint32_t kTargetPictureW = 160, kTargetPictureH = 90;

class RenderTargetPictures : public test::GlDevicePictures {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWindow("Target pictures", kTargetPictureW, kTargetPictureH));
        ASSERT_TRUE(CreateDevice(kTargetPictureW, kTargetPictureH));
        d3d::Device* dev = RenderDevice::GetDevice();
        const char* pass = test::PassThroughShaderText();
        ASSERT_EQ(dev->CreateVertexShader(pass, std::strlen(pass), mVertex), d3d::kOk);
        const d3d::VertexElement elements[] = {
            {0, 0, d3d::kDeclFloat4, 0, d3d::kUsagePosition, 0},
            {0, 16, d3d::kDeclColor, 0, d3d::kUsageColor, 0},
            {0, 20, d3d::kDeclFloat2, 0, d3d::kUsageTexCoord, 0},
            d3d::VertexElement::DeclEnd(),
        };
        ASSERT_EQ(dev->CreateVertexDeclaration(elements, mDeclaration), d3d::kOk);
        mColour = Pixel("in vec4 vColour; void main() { oC0 = vColour; }");
        dev->SetRenderState(d3d::kRsCullMode, d3d::kCullNone);
        dev->SetRenderState(d3d::kRsZEnable, 0);
        // One draw builds the driver's lazily made state before leak checks resume.
        Quad(-1, -1, 1, 1, 0.5f, 0xFF000000u, mColour.get());
        mServer.ResumeLeakChecks();
    }
    void TearDown() override {
        mColour.reset();
        mVertex.reset();
        mDeclaration.reset();
        GlDevicePictures::TearDown();
    }

    std::unique_ptr<d3d::PixelShader> Pixel(const std::string& text) {
        std::unique_ptr<d3d::PixelShader> out;
        EXPECT_EQ(RenderDevice::GetDevice()->CreatePixelShader(text.data(), text.size(), out), d3d::kOk);
        return out;
    }
    // A quad over clip [x0, x1] x [y0, y1] at depth z; texture (0, 0) at the top left.
    void Quad(float x0, float y0, float x1, float y1, float z, uint32_t argb, d3d::PixelShader* pixel) {
        const test::PictureVertex v[4] = {{x0, y1, z, 1, argb, 0, 0},
                                          {x1, y1, z, 1, argb, 1, 0},
                                          {x0, y0, z, 1, argb, 0, 1},
                                          {x1, y0, z, 1, argb, 1, 1}};
        Strip(v, pixel);
    }
    // Four vertices drawn as a triangle strip.
    void Strip(const test::PictureVertex (&v)[4], d3d::PixelShader* pixel) {
        d3d::Device* dev = RenderDevice::GetDevice();
        std::unique_ptr<d3d::VertexBuffer> buffer;
        ASSERT_EQ(dev->CreateVertexBuffer(sizeof v, d3d::kUsageWriteOnly, d3d::kPoolManaged, buffer), d3d::kOk);
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(0, 0, &data, 0), d3d::kOk);
        std::memcpy(data, v, sizeof v);
        buffer->Unlock();
        dev->SetVertexDeclaration(mDeclaration.get());
        dev->SetVertexShader(mVertex.get());
        dev->SetPixelShader(pixel);
        dev->SetStreamSource(0, buffer.get(), 0, sizeof(test::PictureVertex));
        EXPECT_EQ(dev->DrawPrimitive(d3d::kPtTriangleStrip, 0, 2), d3d::kOk);
        dev->SetStreamSource(0, nullptr, 0, 0);
    }
    static std::vector<test::Rgba> Read(const K3RenderTarget* target) {
        std::vector<uint8_t> bytes;
        uint32_t pitch = 0;
        std::vector<test::Rgba> out;
        EXPECT_EQ(RenderDevice::GetDevice()->GetRenderTargetData(target->GetSurface(), bytes, pitch), d3d::kOk);
        if (bytes.empty()) return out;
        for (int32_t y = 0; y < target->GetHeight(); ++y)
            for (int32_t x = 0; x < target->GetWidth(); ++x) {
                const uint8_t* p = bytes.data() + size_t(y) * pitch + size_t(x) * 4;
                out.push_back({p[2], p[1], p[0], p[3]}); // B, G, R, A in memory
            }
        return out;
    }
    // Left half one colour, right half another.
    static std::vector<test::Rgba> Halves(test::Rgba left, test::Rgba right) {
        std::vector<test::Rgba> out;
        for (uint32_t y = 0; y < kTargetPictureH; ++y)
            for (uint32_t x = 0; x < kTargetPictureW; ++x) out.push_back(x < kTargetPictureW / 2 ? left : right);
        return out;
    }

    std::unique_ptr<d3d::VertexShader> mVertex;
    std::unique_ptr<d3d::VertexDeclaration> mDeclaration;
    std::unique_ptr<d3d::PixelShader> mColour;
};

TEST_F(RenderTargetPictures, OneDrawWritesTwoTargets) {
    K3RenderTarget* first = K3RenderTargetPool::Acquire(kTargetPictureW, kTargetPictureH, 1);
    K3RenderTarget* second = K3RenderTargetPool::Acquire(kTargetPictureW, kTargetPictureH, 1);
    ASSERT_TRUE(first && second);
    RenderTargetSet set;
    set.SetColorTarget(first, 0);
    set.SetColorTarget(second, 1);
    RenderDevice::SetRenderTargets(set, ClearParams::All(0, 0, 1, 1));
    auto two = Pixel("void main() { oC0 = vec4(1.0, 0.0, 0.0, 1.0); oC1 = vec4(0.0, 1.0, 0.0, 0.0); }");
    Quad(-1, -1, 0, 1, 0.5f, 0, two.get());
    const test::Rgba blue{0, 0, 255, 255};
    EXPECT_TRUE(test::SamePicture("targets-first", Read(first), Halves({255, 0, 0, 255}, blue), kTargetPictureW,
                                  kTargetPictureH));
    EXPECT_TRUE(test::SamePicture("targets-second", Read(second), Halves({0, 255, 0, 0}, blue), kTargetPictureW,
                                  kTargetPictureH));
}

TEST_F(RenderTargetPictures, DepthOnlyPassOnTheNullColourSurfaceIsHonouredLater) {
    ASSERT_EQ(RenderDevice::GetDepthOnlyColorFormat(), uint32_t(d3d::kFmtNULL));
    K3RenderTarget* depth = K3RenderTargetPool::Acquire(kTargetPictureW, kTargetPictureH, 6);
    K3RenderTarget* colour = K3RenderTargetPool::Acquire(kTargetPictureW, kTargetPictureH, 1);
    ASSERT_TRUE(depth && colour);
    d3d::Device* dev = RenderDevice::GetDevice();
    // Depth only: the left half at 0.25.
    RenderTargetSet depthOnly;
    depthOnly.SetDepthTarget(depth);
    ClearParams clearDepth = ClearParams::All(0, 0, 0, 0, 1.0f, 0);
    clearDepth.mbClearColor = false;
    RenderDevice::SetRenderTargets(depthOnly, clearDepth);
    ASSERT_NE(RenderDevice::GetDepthOnlyColorSurface(kTargetPictureW, kTargetPictureH), nullptr);
    dev->SetRenderState(d3d::kRsZEnable, 1);
    dev->SetRenderState(d3d::kRsZWriteEnable, 1);
    dev->SetRenderState(d3d::kRsZFunc, d3d::kCmpLessEqual);
    Quad(-1, -1, 0, 1, 0.25f, 0xFFFFFFFFu, mColour.get());
    // Colour with that depth: a quad at 0.5 over everything shows only on the right.
    RenderTargetSet both;
    both.SetColorTarget(colour, 0);
    both.SetDepthTarget(depth);
    ClearParams clearColour = ClearParams::All(0, 0, 0, 1);
    clearColour.mbClearDepth = clearColour.mbClearStencil = false;
    RenderDevice::SetRenderTargets(both, clearColour);
    dev->SetRenderState(d3d::kRsZWriteEnable, 0);
    Quad(-1, -1, 1, 1, 0.5f, 0xFFFF0000u, mColour.get());
    dev->SetRenderState(d3d::kRsZEnable, 0);
    EXPECT_TRUE(test::SamePicture("targets-depth-only", Read(colour), Halves({0, 0, 0, 255}, {255, 0, 0, 255}),
                                  kTargetPictureW, kTargetPictureH));
}

TEST_F(RenderTargetPictures, ATargetDrawnThenSampledOneToOneReadsBackExactly) {
    K3RenderTarget* source = K3RenderTargetPool::Acquire(kTargetPictureW, kTargetPictureH, 1);
    K3RenderTarget* copy = K3RenderTargetPool::Acquire(kTargetPictureW, kTargetPictureH, 1);
    ASSERT_TRUE(source && copy);
    // A gradient from the vertex colours: every pixel its own value.
    RenderDevice::SetRenderTargets(RenderTargetSet(source), ClearParams::All(0, 0, 0, 0));
    const test::PictureVertex v[4] = {{-1, 1, 0.5f, 1, 0xFF0000FFu, 0, 0},
                                      {1, 1, 0.5f, 1, 0x80FF0000u, 1, 0},
                                      {-1, -1, 0.5f, 1, 0x4000FF00u, 0, 1},
                                      {1, -1, 0.5f, 1, 0xFFFFFFFFu, 1, 1}};
    ASSERT_NO_FATAL_FAILURE(Strip(v, mColour.get()));
    d3d::Device* dev = RenderDevice::GetDevice();
    const std::vector<test::Rgba> drawn = Read(source);
    ASSERT_NE(drawn.front(), drawn.back());

    RenderDevice::SetRenderTargets(RenderTargetSet(copy), ClearParams::All(1, 1, 1, 1));
    dev->SetTexture(0, source->mTexture.GetDeviceTexture());
    dev->SetSamplerState(0, d3d::kSampMagFilter, d3d::kFilterPoint);
    dev->SetSamplerState(0, d3d::kSampMinFilter, d3d::kFilterPoint);
    dev->SetSamplerState(0, d3d::kSampMipFilter, d3d::kFilterNone);
    auto sample = Pixel("uniform sampler2D s0; in vec4 vTexCoord; void main() { oC0 = texture(s0, vTexCoord.xy); }");
    // Half a pixel up and left: texel centres on pixel centres.
    const float dx = 1.0f / kTargetPictureW, dy = 1.0f / kTargetPictureH;
    Quad(-1 - dx, -1 + dy, 1 - dx, 1 + dy, 0.5f, 0, sample.get());
    dev->SetTexture(0, nullptr);
    EXPECT_TRUE(test::SamePicture("targets-sampled", Read(copy), drawn, kTargetPictureW, kTargetPictureH));
}

TEST_F(RenderTargetPictures, PixelsOutsideAPushedViewportKeepTheirValues) {
    K3RenderTarget* page = K3RenderTargetPool::Acquire(kTargetPictureW, kTargetPictureH, 1);
    K3RenderTarget* aside = K3RenderTargetPool::Acquire(64, 32, 1);
    ASSERT_TRUE(page && aside);
    RenderDevice::SetRenderTargets(RenderTargetSet(page), ClearParams::All(0, 1, 0, 1));
    RenderViewport inner;
    inner.Set(80, 40, 20, 30, 0.0f, 1.0f);
    RenderDevice::SetViewport(inner);
    RenderDevice::PushRenderTargets(RenderTargetSet(aside), ClearParams::All(1, 0, 0, 1));
    Quad(-1, -1, 1, 1, 0.5f, 0xFF0000FFu, mColour.get()); // the whole of aside
    RenderDevice::PopRenderTargets();
    Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFF00u, mColour.get()); // only the restored viewport
    std::vector<test::Rgba> expected;
    for (int32_t y = 0; y < int32_t(kTargetPictureH); ++y)
        for (int32_t x = 0; x < int32_t(kTargetPictureW); ++x) {
            const bool in = x >= 20 && x < 100 && y >= 30 && y < 70;
            expected.push_back(in ? test::Rgba{255, 255, 0, 255} : test::Rgba{0, 255, 0, 255});
        }
    EXPECT_TRUE(test::SamePicture("targets-viewport", Read(page), expected, kTargetPictureW, kTargetPictureH));
    EXPECT_TRUE(test::SamePicture("targets-aside", Read(aside), std::vector<test::Rgba>(64 * 32, {0, 0, 255, 255}),
                                  64, 32));
}

} // namespace
