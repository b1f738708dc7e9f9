// The unlit effect families drawn on the OpenGL device with the binaries a game takes: the
// effect archive the build wrote, mounted and loaded through effect handles. Every family's
// variants and a fixed sample of the others compile and link; the pictures show what the
// feature and variance bits do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/GlFunctions.h"
#include "Platform/GlPrograms.h"
#include "core/ConsoleBase.h"
#include "render/CameraParameters.h"
#include "renderdevice/EffectArchive.h"
#include "renderdevice/EffectBinaryCatalog.h"
#include "renderdevice/EffectPrograms.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinaryDataGlsl.h"
#include "renderdevice/K3GlslEffect.h"
#include "renderdevice/K3MeshBuffer_D3D.h"
#include "renderdevice/MeshEffectPrograms.h"
#include "renderdevice/K3Texture.h"
#include "renderdevice/K3VertexArray.h"
#include "render/ParamBlocks.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/support/ResourceRuntimeTearDown.h"
#include "scene/Camera.h"
#include "stream/AsyncStreamManager.h"
#include "renderdevice/support/GlDevicePictures.h"
#include "support/PictureRig.h"

namespace {

namespace d3d = plat::d3d9;

constexpr uint32_t kUnlitW = 160, kUnlitH = 90;
constexpr int32_t kUnlitAmbientId = 27;

// What the lighting group's handler gives unlit drawing: the flat colour. The real handler
// belongs to the lit drawing; this stands in for it with the same register.
struct UnlitShadingBlock : RenderParamBlockHeader {
    float mColor[4] = {1, 1, 1, 1};
};

void UnlitShadingHandler(K3GlslEffect& effect, const K3EffectParameters&, const void* block, const void*) {
    effect.SetVectorParameter(kUnlitAmbientId, static_cast<const UnlitShadingBlock*>(block)->mColor);
}

// Vertices: position (3 floats), texture coordinate (2 floats), colour (4 bytes R, G, B, A).
struct UnlitVertex {
    float x, y, z, u, v;
    uint8_t r, g, b, a;
};

class UnlitEffectPictures : public test::GlDevicePictures {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWindow("Unlit effect pictures", kUnlitW, kUnlitH));
        ASSERT_TRUE(CreateDevice(kUnlitW, kUnlitH));
        ResourceLogicalLocation::InitializeRegistry();
        ASSERT_TRUE(AsyncStreamManager::Create());
        mCache = new ObjCacheMgr;
        ::GetMetaClassDescription<K3EffectBinaryDataGlsl>();
        GetEngineConsole()->AddLineCallback(&UnlitEffectPictures::Record, &mRenderLines);
        ASSERT_TRUE(MountEffectArchive(GE_EFFECT_ARCHIVE));
        SetEffectParameterGroupHandler(4, &UnlitShadingHandler);
        // World units are pixels, y down; pixel centres on integer coordinates.
        Matrix4 projection;
        MatrixOrthoOffCenter(projection, 0.0f, float(kUnlitW), float(kUnlitH), 0.0f, 0.0f, 1.0f);
        mCamera.SetFixedProjection(projection);
    }
    void TearDown() override {
        SetEffectParameterGroupHandler(4, nullptr);
        mHandles.clear();
        UnmountEffectArchive();
        test::TearDownResourceRuntime(mCache);
        test::GlDevicePictures::TearDown();
    }
    static void Record(void* context, const ConsoleBase::Line& line) {
        if (std::string(line.mChannel) == "Render") static_cast<std::vector<std::string>*>(context)->push_back(line.mText);
    }

    // The binary a game's request finds, loaded from the archive.
    K3EffectBinary* Binary(int32_t type, uint32_t features, int32_t quality = 0) {
        mHandles.push_back(GetEffectBinaryHandleAtQuality(type, features, quality));
        return mHandles.back().GetObject();
    }

    // A triangle list of the vertices, not indexed.
    void MakeArray(const std::vector<UnlitVertex>& vertices) {
        mVertices = std::make_unique<K3VertexBuffer_D3D>();
        mVertices->SetComponent(K3VertexBuffer::eSlotPosition, 0, 3, K3VertexComponent::eVTypeFloat);
        mVertices->SetComponent(K3VertexBuffer::eSlotUV1, 12, 2, K3VertexComponent::eVTypeFloat);
        mVertices->SetComponent(K3VertexBuffer::eSlotColor, 20, 4, K3VertexComponent::eVTypeU8N);
        ASSERT_TRUE(mVertices->Create(int32_t(vertices.size()), int32_t(sizeof(UnlitVertex)), 1, 0));
        ASSERT_TRUE(mVertices->Lock(false));
        std::memcpy(mVertices->GetLockedData(), vertices.data(), vertices.size() * sizeof(UnlitVertex));
        ASSERT_TRUE(mVertices->Unlock());
        mArray = std::make_unique<K3VertexArray>();
        mArray->SetVertexBuffer(mVertices.get());
        mVertexCount = int32_t(vertices.size());
    }

    // Draws the array with every pass of effect, the camera block (ortho, pixel units) and
    // the shading block; each texture bound to its id.
    void Draw(K3Effect* effect, CameraParams& camera, std::vector<std::pair<int32_t, K3Texture*>> textures = {}) {
        ASSERT_NE(effect, nullptr);
        ASSERT_GT(effect->GetPassCount(), 0);
        auto* glsl = static_cast<K3GlslEffect*>(effect);
        const K3EffectBatch batch{0, uint16_t(mVertexCount / 3), d3d::kPtTriangleList};
        K3EffectDraw draw;
        draw.mpParameterBlocks[0] = &camera;
        draw.mParameterKeys[0] = camera.mKey;
        mShading.mKey = NewObjectId();
        draw.mpParameterBlocks[4] = &mShading;
        draw.mParameterKeys[4] = mShading.mKey;
        draw.mStateBlock.SetField(eRenderState_CullMode, 0);
        draw.mStateBlock.SetField(eRenderState_ZEnable, 0);
        draw.mpBatches = &batch;
        draw.mBatchCount = 1;
        draw.mpVertexArray = mArray.get();
        draw.mMaxIndex = uint16_t(mVertexCount - 1);
        for (int32_t pass = 0; pass < effect->GetPassCount(); ++pass) {
            ClearEffectParameterGroupCaches();
            effect->BeginPass(pass);
            for (const auto& [id, texture] : textures) ASSERT_TRUE(glsl->SetTextureParameter(id, texture)) << id;
            effect->Draw(draw);
            effect->EndPass();
        }
        effect->UnbindAll();
    }

    CameraParams CameraBlock() {
        CameraParams block;
        block.mpCamera = &mCamera;
        block.UpdateVariance();
        return block;
    }

    void Clear(uint32_t argb) {
        ASSERT_EQ(RenderDevice::GetDevice()->Clear(d3d::kClearTarget | d3d::kClearZBuffer, argb, 1.0f, 0), d3d::kOk);
    }

    std::vector<test::Rgba> ReadBack() {
        d3d::Device* dev = RenderDevice::GetDevice();
        std::vector<uint8_t> bytes;
        uint32_t pitch = 0;
        std::vector<test::Rgba> out;
        d3d::Surface* target = dev->GetRenderTarget(0);
        EXPECT_NE(target, nullptr);
        if (!target || dev->GetRenderTargetData(target, bytes, pitch) != d3d::kOk) return out;
        for (uint32_t y = 0; y < kUnlitH; ++y)
            for (uint32_t x = 0; x < kUnlitW; ++x) {
                const uint8_t* p = bytes.data() + size_t(y) * pitch + size_t(x) * 4;
                out.push_back({p[2], p[1], p[0], 255});
            }
        return out;
    }

    // A texture of the picture's size whose texel (i, j) is a colour no neighbour shares.
    static bool PatternTexture(K3Texture& t) {
        K3TextureDesc desc;
        desc.mFormat = eSurface_ARGB8;
        desc.mWidth = int32_t(kUnlitW);
        desc.mHeight = int32_t(kUnlitH);
        desc.mNumMips = 1;
        if (!t.CreateFromDescription(desc)) return false;
        K3TextureLock lock;
        auto* bits = static_cast<uint8_t*>(t.Lock(lock, -1, 0, false, true));
        if (!bits) return false;
        for (uint32_t j = 0; j < kUnlitH; ++j)
            for (uint32_t i = 0; i < kUnlitW; ++i) {
                uint8_t* p = bits + j * uint32_t(lock.mPitch) + i * 4;
                const test::Rgba c = PatternTexel(i, j);
                p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
            }
        t.UnlockAndClear(lock);
        return true;
    }
    static test::Rgba PatternTexel(uint32_t i, uint32_t j) {
        return {uint8_t(i * 37 + j), uint8_t(j * 53 + i * 3), uint8_t((i ^ j) * 11), 255};
    }

    ObjCacheMgr* mCache = nullptr;
    std::vector<std::string> mRenderLines;
    std::vector<Handle<K3EffectBinary>> mHandles;
    Camera mCamera;
    UnlitShadingBlock mShading;
    std::unique_ptr<K3VertexBuffer_D3D> mVertices;
    std::unique_ptr<K3VertexArray> mArray;
    int32_t mVertexCount = 0;
};

TEST_F(UnlitEffectPictures, FamiliesAndASampleOfTheRestCompileAndLink) {
    const std::vector<EffectBinaryCatalogEntry> catalog = BuildEffectBinaryCatalog();
    std::vector<const EffectBinaryCatalogEntry*> set;
    for (size_t i = 0; i < catalog.size(); ++i)
        if ((HasOwnEffectPrograms(catalog[i].mType) && !IsMeshPassEffectType(catalog[i].mType)) || i % 997 == 0)
            set.push_back(&catalog[i]);
    std::map<int32_t, std::pair<uint32_t, uint32_t>> bitsSeen; // type: features, variances
    std::set<std::pair<std::string, std::string>> linked;
    for (const EffectBinaryCatalogEntry* e : set) {
        SCOPED_TRACE(EffectBinaryFileName(e->mType, e->mFeatures, e->mQuality));
        K3EffectBinary* binary = Binary(e->mType, e->mFeatures, e->mQuality);
        ASSERT_NE(binary, nullptr);
        int32_t entries = 0;
        for (K3EffectBinaryData* d = binary->GetDataList().GetHead(); d; d = d->mpNext) {
            // The mesh pass families have a compile set of their own (MeshPassEffectPictures).
            if ((!HasOwnEffectPrograms(e->mType) || IsMeshPassEffectType(e->mType)) && ++entries > 4) break;
            auto* data = dynamic_cast<K3EffectBinaryDataGlsl*>(d);
            ASSERT_NE(data, nullptr);
            K3Effect* effect = binary->GetEffect(data->mVariance);
            ASSERT_NE(effect, nullptr);
            EXPECT_EQ(effect->GetPassCount(), int32_t(data->mPasses.size()));
            for (const K3EffectBinaryDataGlsl::Pass& pass : data->mPasses) {
                const std::pair<std::string, std::string> texts{pass.mVertexProgram.c_str(),
                                                                 pass.mFragmentProgram.c_str()};
                if (!linked.insert(texts).second) continue;
                std::string log, vertex, fragment;
                ASSERT_TRUE(ExpandEffectProgramText(texts.first, vertex, log) &&
                            ExpandEffectProgramText(texts.second, fragment, log))
                    << log;
                const GLuint program = plat::gl::BuildProgram(vertex, fragment, log);
                EXPECT_NE(program, 0u) << log << "\n" << texts.first << "\n" << texts.second;
                if (program) plat::gl::Get().DeleteProgram(program);
            }
            uint32_t f = e->mFeatures, v = data->mVariance;
            ResolveEffectFeatures(e->mType, e->mQuality, f, v);
            bitsSeen[e->mType].first |= f;
            bitsSeen[e->mType].second |= v;
        }
    }
    // Every feature and variance bit of the families with programs of their own is compiled.
    for (int32_t type = 0; type < kEffectTypeCount; ++type) {
        if (!HasOwnEffectPrograms(type) || IsMeshPassEffectType(type)) continue;
        const EffectTypeInfo* info = GetEffectTypeInfo(type);
        EXPECT_EQ(bitsSeen[type].first, info->mFeatureMask) << info->mpName;
        EXPECT_EQ(bitsSeen[type].second, info->mVarianceMask) << info->mpName;
    }
    EXPECT_GT(linked.size(), 20u);
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

// Whether pixel centre (x, y) (integer coordinates) is inside the triangle under
// Direct3D's top-left rule, the vertices clockwise on screen (y down).
bool UnlitInsideTopLeft(const float (*v)[2], float x, float y) {
    for (int e = 0; e < 3; ++e) {
        const float* a = v[e];
        const float* b = v[(e + 1) % 3];
        const float ex = b[0] - a[0], ey = b[1] - a[1];
        const float side = ex * (y - a[1]) - ey * (x - a[0]);
        const bool top = ey == 0.0f && ex > 0.0f, left = ey < 0.0f;
        if (side < 0.0f || (side == 0.0f && !(top || left))) return false;
    }
    return true;
}

TEST_F(UnlitEffectPictures, SceneSimpleCoversTheFillRulesPixelsAndVertexColoursWhereFlat) {
    K3EffectBinary* plain = Binary(2, 0);
    K3EffectBinary* colored = Binary(2, eEffectFeature_VertexColor);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(colored, nullptr);
    CameraParams camera = CameraBlock();
    // One triangle with edges through pixel centres (top and left edges) and a sloped one.
    const float corners[3][2] = {{20.0f, 10.0f}, {120.0f, 10.0f}, {20.0f, 80.0f}};
    std::vector<UnlitVertex> tri;
    for (const auto& c : corners) tri.push_back({c[0], c[1], 0.5f, 0, 0, 0, 0, 0, 255});
    ASSERT_NO_FATAL_FAILURE(MakeArray(tri));
    ASSERT_NO_FATAL_FAILURE(Clear(0xFF000000u));
    mShading.mColor[0] = 1, mShading.mColor[1] = 0, mShading.mColor[2] = 0, mShading.mColor[3] = 1;
    ASSERT_NO_FATAL_FAILURE(Draw(plain->GetEffect(camera.mVariance), camera));
    std::vector<test::Rgba> expected;
    for (uint32_t y = 0; y < kUnlitH; ++y)
        for (uint32_t x = 0; x < kUnlitW; ++x)
            expected.push_back(UnlitInsideTopLeft(corners, float(x), float(y)) ? test::Rgba{255, 0, 0, 255}
                                                                                 : test::Rgba{0, 0, 0, 255});
    EXPECT_TRUE(test::SamePicture("scenesimple-fill-rules", ReadBack(), expected, kUnlitW, kUnlitH));

    // Two triangles, each of one vertex colour, times a grey shading colour.
    const float left[3][2] = {{10.5f, 10.5f}, {70.5f, 10.5f}, {10.5f, 70.5f}};
    const float right[3][2] = {{150.5f, 20.5f}, {150.5f, 80.5f}, {90.5f, 80.5f}};
    std::vector<UnlitVertex> two;
    for (const auto& c : left) two.push_back({c[0], c[1], 0.5f, 0, 0, 0, 255, 0, 255});
    for (const auto& c : right) two.push_back({c[0], c[1], 0.5f, 0, 0, 255, 128, 0, 255});
    ASSERT_NO_FATAL_FAILURE(MakeArray(two));
    ASSERT_NO_FATAL_FAILURE(Clear(0xFF000000u));
    mShading.mColor[0] = mShading.mColor[1] = mShading.mColor[2] = 1.0f;
    ASSERT_NO_FATAL_FAILURE(Draw(colored->GetEffect(camera.mVariance), camera));
    expected.clear();
    for (uint32_t y = 0; y < kUnlitH; ++y)
        for (uint32_t x = 0; x < kUnlitW; ++x)
            expected.push_back(UnlitInsideTopLeft(left, float(x), float(y))    ? test::Rgba{0, 255, 0, 255}
                               : UnlitInsideTopLeft(right, float(x), float(y)) ? test::Rgba{255, 128, 0, 255}
                                                                               : test::Rgba{0, 0, 0, 255});
    EXPECT_TRUE(test::SamePicture("scenesimple-vertex-colours", ReadBack(), expected, kUnlitW, kUnlitH));
    EXPECT_TRUE(mRenderLines.empty());
}

TEST_F(UnlitEffectPictures, TexturedQuadMapsTexelsToPixelsAndTheClipPlaneCuts) {
    K3EffectBinary* textured = Binary(3, 0);
    ASSERT_NE(textured, nullptr);
    K3Texture texture;
    ASSERT_TRUE(PatternTexture(texture));
    // Unfiltered: the diffuse map's id filters anisotropically, which llvmpipe blurs even
    // at one texel a pixel; the mapping is what this picture shows.
    texture.mSamplerState.SetField(eSamplerState_Filtered, 0);
    // The quad over the whole picture, its edges half a pixel outside the outer pixel
    // centres, texture coordinates 0..1.
    const float l = -0.5f, t = -0.5f, r = float(kUnlitW) - 0.5f, b = float(kUnlitH) - 0.5f;
    ASSERT_NO_FATAL_FAILURE(MakeArray({{l, t, 0.5f, 0, 0, 0, 0, 0, 255},
                                       {r, t, 0.5f, 1, 0, 0, 0, 0, 255},
                                       {l, b, 0.5f, 0, 1, 0, 0, 0, 255},
                                       {l, b, 0.5f, 0, 1, 0, 0, 0, 255},
                                       {r, t, 0.5f, 1, 0, 0, 0, 0, 255},
                                       {r, b, 0.5f, 1, 1, 0, 0, 0, 255}}));
    CameraParams camera = CameraBlock();
    ASSERT_NO_FATAL_FAILURE(Clear(0xFF000000u));
    ASSERT_NO_FATAL_FAILURE(Draw(textured->GetEffect(camera.mVariance), camera, {{64, &texture}}));
    std::vector<test::Rgba> expected;
    for (uint32_t y = 0; y < kUnlitH; ++y)
        for (uint32_t x = 0; x < kUnlitW; ++x) expected.push_back(PatternTexel(x, y));
    EXPECT_TRUE(test::SamePicture("scenesimple-texture-texels", ReadBack(), expected, kUnlitW, kUnlitH));

    // The plane x = 100.25 (world units are pixels here) keeps what lies in front of it.
    camera.mClipPlane[0] = 1.0f;
    camera.mClipPlane[3] = -100.25f;
    camera.UpdateVariance();
    ASSERT_TRUE(camera.mVariance & eEffectVariance_ClipPlane);
    ASSERT_NO_FATAL_FAILURE(Clear(0xFF000000u));
    ASSERT_NO_FATAL_FAILURE(Draw(textured->GetEffect(camera.mVariance), camera, {{64, &texture}}));
    for (uint32_t y = 0; y < kUnlitH; ++y)
        for (uint32_t x = 0; x < 101; ++x) expected[y * kUnlitW + x] = {0, 0, 0, 255};
    EXPECT_TRUE(test::SamePicture("scenesimple-clip-plane", ReadBack(), expected, kUnlitW, kUnlitH));
    EXPECT_TRUE(mRenderLines.empty());
}

TEST_F(UnlitEffectPictures, MovieTurnsLumaAndColourDifferencesIntoRgb) {
    K3EffectBinary* movie = Binary(1, 0);
    ASSERT_NE(movie, nullptr);
    // Luma, blue and red difference, each in the red channel of its own texture; a quarter
    // step above the byte, so rounding and truncation store the same byte.
    auto stored = [](int b) { return Color((float(b) + 0.25f) / 255.0f, 0, 0, 1); };
    K3Texture y, u, v;
    ASSERT_TRUE(y.CreateSolidColor(stored(128)));
    ASSERT_TRUE(u.CreateSolidColor(stored(64)));
    ASSERT_TRUE(v.CreateSolidColor(stored(191)));
    const float l = -0.5f, t = -0.5f, r = float(kUnlitW) - 0.5f, b = float(kUnlitH) - 0.5f;
    ASSERT_NO_FATAL_FAILURE(MakeArray({{l, t, 0.5f, 0, 0, 0, 0, 0, 255},
                                       {r, t, 0.5f, 1, 0, 0, 0, 0, 255},
                                       {l, b, 0.5f, 0, 1, 0, 0, 0, 255},
                                       {l, b, 0.5f, 0, 1, 0, 0, 0, 255},
                                       {r, t, 0.5f, 1, 0, 0, 0, 0, 255},
                                       {r, b, 0.5f, 1, 1, 0, 0, 0, 255}}));
    CameraParams camera = CameraBlock();
    ASSERT_NO_FATAL_FAILURE(Clear(0xFF000000u));
    ASSERT_NO_FATAL_FAILURE(Draw(movie->GetEffect(0), camera, {{80, &y}, {81, &u}, {82, &v}}));
    // BT.601 video range from the stored bytes.
    const float Y = 1.164f * (128.0f / 255.0f - 0.0625f), U = 64.0f / 255.0f - 0.5f, V = 191.0f / 255.0f - 0.5f;
    auto byte = [](float c) { return uint8_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
    const test::Rgba colour{byte(Y + 1.596f * V), byte(Y - 0.813f * V - 0.391f * U), byte(Y + 2.018f * U), 255};
    const std::vector<test::Rgba> expected(size_t(kUnlitW) * kUnlitH, colour);
    EXPECT_TRUE(test::SamePicture("movie-yuv", ReadBack(), expected, kUnlitW, kUnlitH, 1));
    EXPECT_TRUE(mRenderLines.empty());
}

TEST_F(UnlitEffectPictures, CopyCopiesTheTargetAndNullLeavesIt) {
    K3EffectBinary* copy = Binary(40, 0);
    K3EffectBinary* null = Binary(39, 0);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(null, nullptr);
    K3Texture texture;
    ASSERT_TRUE(PatternTexture(texture));
    // The clip quad: clip-space corners half a pixel off, texture coordinates 0..1.
    const float dx = 1.0f / float(kUnlitW), dy = 1.0f / float(kUnlitH);
    ASSERT_NO_FATAL_FAILURE(MakeArray({{-1 - dx, 1 + dy, 0.5f, 0, 0, 0, 0, 0, 255},
                                       {1 - dx, 1 + dy, 0.5f, 1, 0, 0, 0, 0, 255},
                                       {-1 - dx, -1 + dy, 0.5f, 0, 1, 0, 0, 0, 255},
                                       {-1 - dx, -1 + dy, 0.5f, 0, 1, 0, 0, 0, 255},
                                       {1 - dx, 1 + dy, 0.5f, 1, 0, 0, 0, 0, 255},
                                       {1 - dx, -1 + dy, 0.5f, 1, 1, 0, 0, 0, 255}}));
    CameraParams camera = CameraBlock();
    ASSERT_NO_FATAL_FAILURE(Clear(0xFF000000u));
    ASSERT_NO_FATAL_FAILURE(Draw(copy->GetEffect(0), camera, {{83, &texture}}));
    std::vector<test::Rgba> expected;
    for (uint32_t y = 0; y < kUnlitH; ++y)
        for (uint32_t x = 0; x < kUnlitW; ++x) expected.push_back(PatternTexel(x, y));
    const std::vector<test::Rgba> copied = ReadBack();
    EXPECT_TRUE(test::SamePicture("fx-copy", copied, expected, kUnlitW, kUnlitH));

    ASSERT_NO_FATAL_FAILURE(Draw(null->GetEffect(0), camera));
    EXPECT_TRUE(test::SamePicture("fx-null", ReadBack(), copied, kUnlitW, kUnlitH));
    EXPECT_TRUE(mRenderLines.empty());
}

} // namespace
