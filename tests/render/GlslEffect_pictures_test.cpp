// A device effect drawn through the OpenGL device: its GLSL texts read the world matrix and
// the fog colour from their fixed registers, filled by the camera group's handler, and a
// texture bound at its sampler stage.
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
#include "render/CameraParameters.h"
#include "renderdevice/K3EffectBinaryDataGlsl.h"
#include "renderdevice/K3GlslEffect.h"
#include "renderdevice/K3MeshBuffer_D3D.h"
#include "renderdevice/K3Texture.h"
#include "renderdevice/K3VertexArray.h"
#include "renderdevice/RenderDevice.h"
#include "resource/PropertySet.h"
#include "renderdevice/support/GlDevicePictures.h"
#include "support/PictureRig.h"

namespace {

namespace d3d = plat::d3d9;

constexpr uint32_t kEffectPictureW = 160, kEffectPictureH = 90;

class GlslEffectPictures : public test::GlDevicePictures {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWindow("Effect pictures", kEffectPictureW, kEffectPictureH));
        ASSERT_TRUE(CreateDevice(kEffectPictureW, kEffectPictureH));
    }
};

// A quad over the left half, moved right by its world matrix, coloured fog colour x texture.
void GlslEffectPictureDraw(std::vector<test::Rgba>& actual) {
    d3d::Device* dev = RenderDevice::GetDevice();
    ASSERT_NE(dev, nullptr);
    const std::string world = std::to_string(EffectFixedRegister(36));
    const std::string fog = std::to_string(EffectFixedRegister(121));
    K3EffectBinaryDataGlsl entry;
    K3EffectBinaryDataGlsl::Pass pass;
    pass.mVertexProgram = ("layout(location = 0) in vec4 aPosition;\n"
                           "layout(location = 6) in vec4 aTexCoord;\n"
                           "out vec4 vTexCoord;\n"
                           "void main() {\n"
                           "    int w = " + world + ";\n"
                           "    gl_Position = mat4(vc[w], vc[w + 1], vc[w + 2], vc[w + 3]) * aPosition;\n"
                           "    vTexCoord = aTexCoord;\n"
                           "}\n").c_str();
    pass.mFragmentProgram = ("uniform sampler2D s0;\nin vec4 vTexCoord;\n"
                             "void main() { oC0 = pc[" + fog + "] * texture(s0, vTexCoord.xy); }\n").c_str();
    pass.mStreamFlags = 0x3;
    pass.mNeededInterface = 0x1;
    pass.mStateMask = K3RenderStateBlock();
    pass.mVertexParameters = {36};
    pass.mFragmentParameters = {121, 64};
    entry.mPasses = {pass};
    K3EffectBinary binary(16, 0, 0);
    std::unique_ptr<K3GlslEffect> effect(static_cast<K3GlslEffect*>(entry.CreateEffect(binary)));
    ASSERT_EQ(effect->GetPassCount(), 1);

    const float vertices[4][5] = {{-1, 1, 0.5f, 0.5f, 0.5f}, {0, 1, 0.5f, 0.5f, 0.5f},
                                  {-1, -1, 0.5f, 0.5f, 0.5f}, {0, -1, 0.5f, 0.5f, 0.5f}};
    K3VertexBuffer_D3D vb;
    vb.SetComponent(K3VertexBuffer::eSlotPosition, 0, 3, K3VertexComponent::eVTypeFloat);
    vb.SetComponent(K3VertexBuffer::eSlotUV1, 12, 2, K3VertexComponent::eVTypeFloat);
    ASSERT_TRUE(vb.Create(4, 20, 1, 0));
    ASSERT_TRUE(vb.Lock(false));
    std::memcpy(vb.GetLockedData(), vertices, sizeof vertices);
    ASSERT_TRUE(vb.Unlock());
    K3IndexBuffer_D3D ib;
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(ib.Create(6, K3IndexBuffer::eFormatIndex16, 0));
    ASSERT_TRUE(ib.Lock());
    std::memcpy(ib.GetLockedData(), indices, sizeof indices);
    ASSERT_TRUE(ib.Unlock());
    K3VertexArray array;
    array.SetVertexBuffer(&vb);
    array.SetIndexBuffer(&ib);

    K3Texture texture;
    ASSERT_TRUE(texture.CreateSolidColor(Color(1.0f, 0.5f, 1.0f, 1.0f)));

    CameraParams block;
    MatrixTranslation(block.mWorldMatrix, Vector3(1, 0, 0));
    block.SetFog(0.0f, 1.0f, Color(1.0f, 1.0f, 0.0f, 1.0f));
    block.UpdateVariance();
    const K3EffectBatch batch{0, 2, d3d::kPtTriangleList};
    K3EffectDraw draw;
    draw.mpParameterBlocks[0] = &block;
    draw.mParameterKeys[0] = block.mKey;
    draw.mStateBlock.SetField(eRenderState_CullMode, 0);
    draw.mpBatches = &batch;
    draw.mBatchCount = 1;
    draw.mpVertexArray = &array;
    draw.mMaxIndex = 3;

    ASSERT_EQ(dev->Clear(d3d::kClearTarget | d3d::kClearZBuffer, 0xFF000000u, 1.0f, 0), d3d::kOk);
    ClearEffectParameterGroupCaches();
    effect->BeginPass(0);
    ASSERT_TRUE(effect->SetTextureParameter(64, &texture));
    effect->Draw(draw);
    effect->EndPass();
    effect->UnbindAll();

    d3d::Surface* target = dev->GetRenderTarget(0);
    ASSERT_NE(target, nullptr);
    std::vector<uint8_t> bytes;
    uint32_t pitch = 0;
    ASSERT_EQ(dev->GetRenderTargetData(target, bytes, pitch), d3d::kOk);
    actual.clear();
    for (uint32_t y = 0; y < kEffectPictureH; ++y)
        for (uint32_t x = 0; x < kEffectPictureW; ++x) {
            const uint8_t* p = bytes.data() + size_t(y) * pitch + size_t(x) * 4;
            actual.push_back({p[2], p[1], p[0], 255});
        }
}

TEST_F(GlslEffectPictures, WorldMatrixFogColourAndTextureReachTheShaders) {
    std::vector<test::Rgba> actual, expected;
    // The first draw builds the driver's lazily made state before leak checks resume.
    GlslEffectPictureDraw(actual);
    mServer.ResumeLeakChecks();
    GlslEffectPictureDraw(actual);
    for (uint32_t y = 0; y < kEffectPictureH; ++y)
        for (uint32_t x = 0; x < kEffectPictureW; ++x)
            expected.push_back(x < kEffectPictureW / 2 ? test::Rgba{0, 0, 0, 255} : test::Rgba{255, 128, 0, 255});
    EXPECT_TRUE(test::SamePicture("effect-world-fog-texture", actual, expected, kEffectPictureW, kEffectPictureH, 1));
}

} // namespace
