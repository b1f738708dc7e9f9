// The built-in clip quad drawn through the OpenGL device: a point-sampled texture of the
// render size lands texel for pixel, at two render sizes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/NativeWindow.h"
#include "core/EngineConsole.h"
#include "meta/IntrinsicTypes.h"
#include "meta/ValueTypes.h"
#include "renderdevice/BuiltInRenderResources.h"
#include "renderdevice/RenderDevice.h"
#include "resource/PropertySet.h"
#include "renderdevice/CameraHost.h"
#include "renderdevice/support/GlDevicePictures.h"
#include "support/PictureRig.h"

namespace {

namespace d3d = plat::d3d9;

int32_t gBuiltInPictureW = 160, gBuiltInPictureH = 90;

class BuiltInResourcePictures : public test::GlDevicePictures {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWindow("Built-in pictures", 160, 90));
        CameraHost host;
        host.getRenderSize = [](int32_t& w, int32_t& h) {
            w = gBuiltInPictureW;
            h = gBuiltInPictureH;
        };
        SetCameraHost(&host);
    }
    void TearDown() override {
        GlDevicePictures::TearDown();
        SetCameraHost(nullptr);
    }
    // Creates (or resets) the device at w x h.
    bool MakeDevice(int32_t w, int32_t h) {
        gBuiltInPictureW = w;
        gBuiltInPictureH = h;
        return CreateDevice(uint32_t(w), uint32_t(h));
    }

};

// A texel of the pattern: every neighbour differs in every channel.
test::Rgba BuiltInPictureTexel(uint32_t i, uint32_t j) {
    return {uint8_t(i), uint8_t(j * 2), uint8_t(i * 5 + j * 11), 255};
}

// Draws a w x h pattern texture on the clip quad through its vertex array, point sampled,
// and reads the back buffer into actual.
void BuiltInPictureDraw(uint32_t w, uint32_t h, std::vector<test::Rgba>& actual) {
    d3d::Device* dev = RenderDevice::GetDevice();
    ASSERT_NE(dev, nullptr);
    K3Texture texture;
    K3TextureDesc desc;
    desc.mFormat = eSurface_ARGB8;
    desc.mWidth = int32_t(w);
    desc.mHeight = int32_t(h);
    desc.mNumMips = 1;
    ASSERT_TRUE(texture.CreateFromDescription(desc));
    {
        K3TextureLock lock;
        auto* bits = static_cast<uint8_t*>(texture.Lock(lock, -1, 0, false, true));
        ASSERT_NE(bits, nullptr);
        for (uint32_t j = 0; j < h; ++j)
            for (uint32_t i = 0; i < w; ++i) {
                const test::Rgba t = BuiltInPictureTexel(i, j);
                uint8_t* p = bits + size_t(j) * uint32_t(lock.mPitch) + size_t(i) * 4;
                p[0] = t.b;
                p[1] = t.g;
                p[2] = t.r;
                p[3] = t.a;
            }
        texture.UnlockAndClear(lock);
    }

    K3VertexArray* clip = BuiltInRenderResources::GetVertexArray(BuiltInRenderResources::eVA_ClipQuad);
    ASSERT_NE(clip, nullptr);
    auto* quad = static_cast<K3VertexBuffer_D3D*>(clip->GetVertexBuffer(K3VertexBuffer::eSlotPosition));
    ASSERT_NE(quad, nullptr);
    ASSERT_EQ(clip->GetVertexBuffer(K3VertexBuffer::eSlotUV1), quad);
    const K3VertexComponent& uv = quad->mVertexComponents[K3VertexBuffer::eSlotUV1];

    std::unique_ptr<d3d::VertexShader> vertex;
    std::unique_ptr<d3d::PixelShader> pixel;
    ASSERT_EQ(dev->CreateVertexShader(test::PassThroughShaderText(), std::strlen(test::PassThroughShaderText()), vertex),
              d3d::kOk);
    const std::string pixelText = "uniform sampler2D s0; in vec4 vTexCoord;\n"
                                  "void main() { oC0 = texture(s0, vTexCoord.xy); }";
    ASSERT_EQ(dev->CreatePixelShader(pixelText.data(), pixelText.size(), pixel), d3d::kOk);
    const d3d::VertexElement elements[] = {
        {0, 0, d3d::kDeclFloat3, 0, d3d::kUsagePosition, 0},
        {0, uint16_t(uv.mOffset), d3d::kDeclFloat3, 0, d3d::kUsageTexCoord, 0},
        d3d::VertexElement::DeclEnd(),
    };
    std::unique_ptr<d3d::VertexDeclaration> declaration;
    ASSERT_EQ(dev->CreateVertexDeclaration(elements, declaration), d3d::kOk);

    ASSERT_EQ(dev->Clear(d3d::kClearTarget | d3d::kClearZBuffer, 0xFF000000u, 1.0f, 0), d3d::kOk);
    dev->SetRenderState(d3d::kRsCullMode, d3d::kCullNone);
    dev->SetRenderState(d3d::kRsZEnable, 0);
    dev->SetRenderState(d3d::kRsAlphaBlendEnable, 0);
    dev->SetVertexDeclaration(declaration.get());
    dev->SetVertexShader(vertex.get());
    dev->SetPixelShader(pixel.get());
    dev->SetTexture(0, texture.GetDeviceTexture());
    dev->SetSamplerState(0, d3d::kSampMinFilter, d3d::kFilterPoint);
    dev->SetSamplerState(0, d3d::kSampMagFilter, d3d::kFilterPoint);
    dev->SetSamplerState(0, d3d::kSampMipFilter, d3d::kFilterNone);
    dev->SetSamplerState(0, d3d::kSampAddressU, d3d::kAddressClamp);
    dev->SetSamplerState(0, d3d::kSampAddressV, d3d::kAddressClamp);
    dev->SetStreamSource(0, quad->GetDeviceBuffer(), 0, uint32_t(quad->mVertSize));
    ASSERT_EQ(dev->DrawPrimitive(d3d::kPtTriangleFan, 0, 2), d3d::kOk);
    dev->SetStreamSource(0, nullptr, 0, 0);
    dev->SetTexture(0, nullptr);

    d3d::Surface* target = dev->GetRenderTarget(0);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->GetWidth(), w);
    std::vector<uint8_t> bytes;
    uint32_t pitch = 0;
    ASSERT_EQ(dev->GetRenderTargetData(target, bytes, pitch), d3d::kOk);
    actual.clear();
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = bytes.data() + size_t(y) * pitch + size_t(x) * 4;
            actual.push_back({p[2], p[1], p[0], 255}); // B, G, R in memory; the target has no alpha
        }
}

TEST_F(BuiltInResourcePictures, ClipQuadMapsTexelsToPixelsAtEachRenderSize) {
    ASSERT_TRUE(MakeDevice(160, 90));
    std::vector<test::Rgba> actual;
    // The first draw builds the driver's lazily made state before leak checks resume.
    BuiltInPictureDraw(160, 90, actual);
    mServer.ResumeLeakChecks();
    for (auto [w, h] : {std::pair{160u, 90u}, std::pair{80u, 45u}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        ASSERT_TRUE(MakeDevice(int32_t(w), int32_t(h)));
        BuiltInPictureDraw(w, h, actual);
        std::vector<test::Rgba> expected;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) expected.push_back(BuiltInPictureTexel(x, y));
        EXPECT_TRUE(test::SamePicture("built-in-clip-quad-" + std::to_string(w), actual, expected, w, h));
    }
}

} // namespace
