// Mesh vertex and index buffers drawn through the OpenGL device: positions in one
// buffer, a UBYTE4N colour and a float2 UV in another, 16- and 32-bit indices over a
// min/max vertex range.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Platform/NativeWindow.h"
#include "core/EngineConsole.h"
#include "meta/IntrinsicTypes.h"
#include "meta/ValueTypes.h"
#include "renderdevice/K3MeshBuffer_D3D.h"
#include "renderdevice/RenderDevice.h"
#include "resource/PropertySet.h"
#include "renderdevice/support/GlDevicePictures.h"
#include "support/PictureRig.h"

namespace {

namespace d3d = plat::d3d9;

constexpr uint32_t kMeshPictureW = 160, kMeshPictureH = 90;

class MeshBufferPictures : public test::GlDevicePictures {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWindow("Mesh pictures", kMeshPictureW, kMeshPictureH));
        ASSERT_TRUE(CreateDevice(kMeshPictureW, kMeshPictureH));
    }
};

struct MeshPictureAttributes {
    uint8_t colour[4]; // r, g, b, a
    float u, v;
};

// Draws the two halves and reads the back buffer into actual.
void MeshPictureDraw(d3d::Device* dev, std::vector<test::Rgba>& actual) {
    ASSERT_NE(dev, nullptr);

    // Vertices 0-3: unused filler; 4-7 the left half; 8-11 the right half.
    const float positions[12][3] = {
        {0, 0, 0.5f},     {0, 0, 0.5f},    {0, 0, 0.5f},     {0, 0, 0.5f},
        {-1, 1, 0.5f},    {0, 1, 0.5f},    {-1, -1, 0.5f},   {0, -1, 0.5f},
        {0, 1, 0.5f},     {1, 1, 0.5f},    {0, -1, 0.5f},    {1, -1, 0.5f},
    };
    std::vector<MeshPictureAttributes> attributes(12);
    for (int i = 0; i < 12; ++i) {
        if (i < 4) attributes[i] = {{255, 255, 255, 255}, 1, 1};
        else if (i < 8) attributes[i] = {{255, 0, 0, 255}, 1, 0};
        else attributes[i] = {{255, 255, 0, 255}, 0, 1};
    }

    K3VertexBuffer_D3D positionBuffer, attributeBuffer;
    ASSERT_TRUE(positionBuffer.Create(12, 12, 0, 0));
    ASSERT_TRUE(positionBuffer.Lock(false));
    std::memcpy(positionBuffer.GetLockedData(), positions, sizeof(positions));
    ASSERT_TRUE(positionBuffer.Unlock());
    ASSERT_TRUE(attributeBuffer.Create(12, int32_t(sizeof(MeshPictureAttributes)), 0, 0));
    ASSERT_TRUE(attributeBuffer.Lock(false));
    std::memcpy(attributeBuffer.GetLockedData(), attributes.data(), attributes.size() * sizeof(MeshPictureAttributes));
    ASSERT_TRUE(attributeBuffer.Unlock());

    K3IndexBuffer_D3D shortIndices, longIndices;
    const uint16_t left[6] = {4, 5, 6, 6, 5, 7};
    const uint32_t right[6] = {8, 9, 10, 10, 9, 11};
    ASSERT_TRUE(shortIndices.Create(6, K3IndexBuffer::eFormatIndex16, 0));
    ASSERT_TRUE(shortIndices.Lock());
    std::memcpy(shortIndices.GetLockedData(), left, sizeof(left));
    ASSERT_TRUE(shortIndices.Unlock());
    ASSERT_TRUE(longIndices.Create(6, K3IndexBuffer::eFormatIndex32, 0));
    ASSERT_TRUE(longIndices.Lock());
    std::memcpy(longIndices.GetLockedData(), right, sizeof(right));
    ASSERT_TRUE(longIndices.Unlock());

    std::unique_ptr<d3d::VertexShader> vertex;
    std::unique_ptr<d3d::PixelShader> pixel;
    ASSERT_EQ(dev->CreateVertexShader(test::PassThroughShaderText(), std::strlen(test::PassThroughShaderText()), vertex), d3d::kOk);
    const std::string pixelText = "in vec4 vColour; in vec4 vTexCoord;\n"
                                  "void main() { oC0 = vec4(vColour.r * vTexCoord.x, vColour.g, vTexCoord.y, 1.0); }";
    ASSERT_EQ(dev->CreatePixelShader(pixelText.data(), pixelText.size(), pixel), d3d::kOk);
    const d3d::VertexElement elements[] = {
        {0, 0, d3d::kDeclFloat3, 0, d3d::kUsagePosition, 0},
        {1, 0, d3d::kDeclUByte4N, 0, d3d::kUsageColor, 0},
        {1, 4, d3d::kDeclFloat2, 0, d3d::kUsageTexCoord, 0},
        d3d::VertexElement::DeclEnd(),
    };
    std::unique_ptr<d3d::VertexDeclaration> declaration;
    ASSERT_EQ(dev->CreateVertexDeclaration(elements, declaration), d3d::kOk);

    ASSERT_EQ(dev->Clear(d3d::kClearTarget | d3d::kClearZBuffer, 0xFF000000u, 1.0f, 0), d3d::kOk);
    dev->SetRenderState(d3d::kRsCullMode, d3d::kCullNone);
    dev->SetRenderState(d3d::kRsAlphaBlendEnable, 0);
    dev->SetVertexDeclaration(declaration.get());
    dev->SetVertexShader(vertex.get());
    dev->SetPixelShader(pixel.get());
    dev->SetStreamSource(0, positionBuffer.GetDeviceBuffer(), 0, 12);
    dev->SetStreamSource(1, attributeBuffer.GetDeviceBuffer(), 0, sizeof(MeshPictureAttributes));
    ASSERT_EQ(dev->SetIndices(shortIndices.GetDeviceBuffer()), d3d::kOk);
    ASSERT_EQ(dev->DrawIndexedPrimitive(d3d::kPtTriangleList, 0, 4, 4, 0, 2), d3d::kOk);
    ASSERT_EQ(dev->SetIndices(longIndices.GetDeviceBuffer()), d3d::kOk);
    ASSERT_EQ(dev->DrawIndexedPrimitive(d3d::kPtTriangleList, 0, 8, 4, 0, 2), d3d::kOk);
    dev->SetStreamSource(0, nullptr, 0, 0);
    dev->SetStreamSource(1, nullptr, 0, 0);
    dev->SetIndices(nullptr);

    d3d::Surface* target = dev->GetRenderTarget(0);
    ASSERT_NE(target, nullptr);
    std::vector<uint8_t> bytes;
    uint32_t pitch = 0;
    ASSERT_EQ(dev->GetRenderTargetData(target, bytes, pitch), d3d::kOk);
    actual.clear();
    for (uint32_t y = 0; y < kMeshPictureH; ++y)
        for (uint32_t x = 0; x < kMeshPictureW; ++x) {
            const uint8_t* p = bytes.data() + size_t(y) * pitch + size_t(x) * 4;
            actual.push_back({p[2], p[1], p[0], 255}); // B, G, R in memory; the target has no alpha
        }
}

TEST_F(MeshBufferPictures, TwoStreamsDrawWithSixteenAndThirtyTwoBitIndices) {
    std::vector<test::Rgba> actual, expected;
    // The first draw builds the driver's lazily made state before leak checks resume.
    MeshPictureDraw(RenderDevice::GetDevice(), actual);
    mServer.ResumeLeakChecks();
    MeshPictureDraw(RenderDevice::GetDevice(), actual);
    for (uint32_t y = 0; y < kMeshPictureH; ++y)
        for (uint32_t x = 0; x < kMeshPictureW; ++x) {
            // Red is colour red x u, blue is v. Left: (255, 0, 0), u 1, v 0; right: (255, 255, 0), u 0, v 1.
            expected.push_back(x < kMeshPictureW / 2 ? test::Rgba{255, 0, 0, 255} : test::Rgba{0, 255, 255, 255});
        }
    EXPECT_TRUE(test::SamePicture("mesh-two-streams", actual, expected, kMeshPictureW, kMeshPictureH));
}

} // namespace
