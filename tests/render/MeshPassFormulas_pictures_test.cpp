// "Mesh" drawn on the OpenGL device with the archive's binaries and hand-set registers, against
// the formulas docs/effects.md records: ambient × texture, the nine-coefficient SH sum, a pixel
// point light's attenuation, a normal map, fog, a light map, blending and one-bone skinning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/Geometry.h"
#include "render/CameraParameters.h"
#include "renderdevice/EffectArchive.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinaryDataGlsl.h"
#include "renderdevice/K3GlslEffect.h"
#include "renderdevice/K3MeshBuffer_D3D.h"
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

constexpr uint32_t kFormulaW = 160, kFormulaH = 90;

// What the material, texture and lighting handlers would send, set by hand: vectors and
// arrays by id, textures by id.
struct FormulaRegisters : RenderParamBlockHeader {
    std::map<int32_t, std::vector<std::array<float, 4>>> vectors;
    std::map<int32_t, K3Texture*> textures;
};

void FormulaRegisterHandler(K3GlslEffect& effect, const K3EffectParameters& used, const void* block, const void*) {
    const auto* r = static_cast<const FormulaRegisters*>(static_cast<const RenderParamBlockHeader*>(block));
    for (const auto& [id, values] : r->vectors)
        if (used.Contains(id))
            effect.SetVectorArrayParameter(id, int32_t(values.size()), reinterpret_cast<const float(*)[4]>(values.data()));
    for (const auto& [id, texture] : r->textures)
        if (used.Contains(id)) effect.SetTextureParameter(id, texture);
}

// Position, normal, UV1, UV2, tangent, colour, bone index.
struct FormulaVertex {
    float x, y, z, nx, ny, nz, u, v, u2, v2, tx, ty, tz, tw;
    uint8_t r, g, b, a;
    float bone;
};

int FormulaByte(float v) { return int(std::floor(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f)); }

class MeshPassFormulaPictures : public test::GlDevicePictures {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWindow("Mesh formula pictures", kFormulaW, kFormulaH));
        ASSERT_TRUE(CreateDevice(kFormulaW, kFormulaH));
        ResourceLogicalLocation::InitializeRegistry();
        ASSERT_TRUE(AsyncStreamManager::Create());
        mCache = new ObjCacheMgr;
        ::GetMetaClassDescription<K3EffectBinaryDataGlsl>();
        GetEngineConsole()->AddLineCallback(&MeshPassFormulaPictures::Record, &mRenderLines);
        ASSERT_TRUE(MountEffectArchive(GE_EFFECT_ARCHIVE));
        for (int32_t g : {1, 2, 3, 4}) SetEffectParameterGroupHandler(g, &FormulaRegisterHandler);
        // World units are pixels, y down; depth 0..1 is the view depth.
        Matrix4 projection;
        MatrixOrthoOffCenter(projection, 0.0f, float(kFormulaW), float(kFormulaH), 0.0f, 0.0f, 1.0f);
        mCamera.SetFixedProjection(projection);
    }
    void TearDown() override {
        for (int32_t g : {1, 2, 3, 4}) SetEffectParameterGroupHandler(g, nullptr);
        mHandles.clear();
        UnmountEffectArchive();
        test::TearDownResourceRuntime(mCache);
        test::GlDevicePictures::TearDown();
    }
    static void Record(void* context, const ConsoleBase::Line& line) {
        if (std::string(line.mChannel) == "Render") static_cast<std::vector<std::string>*>(context)->push_back(line.mText);
    }

    K3Effect* Effect(uint32_t features, uint32_t variance) {
        mHandles.push_back(GetEffectBinaryHandleAtQuality(0, features, 0));
        K3EffectBinary* binary = mHandles.back().GetObject();
        return binary ? binary->GetEffect(variance) : nullptr;
    }

    // A quad over the pixel rectangle at depth z, every vertex given by make(corner u, v).
    static std::vector<FormulaVertex> Quad(float x0, float y0, float x1, float y1, float z,
                                           const std::function<void(FormulaVertex&)>& make = {}) {
        std::vector<FormulaVertex> q;
        const float corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& c : corners) {
            FormulaVertex v{};
            v.x = x0 + (x1 - x0) * c[0], v.y = y0 + (y1 - y0) * c[1], v.z = z;
            v.nz = -1.0f;
            v.u = v.u2 = c[0], v.v = v.v2 = c[1];
            v.tx = 1.0f, v.tw = 1.0f;
            v.r = v.g = v.b = v.a = 255;
            if (make) make(v);
            q.push_back(v);
        }
        return q;
    }

    void MakeArray(const std::vector<FormulaVertex>& vertices) {
        mVertices = std::make_unique<K3VertexBuffer_D3D>();
        mVertices->SetComponent(K3VertexBuffer::eSlotPosition, 0, 3, K3VertexComponent::eVTypeFloat);
        mVertices->SetComponent(K3VertexBuffer::eSlotNormal, 12, 3, K3VertexComponent::eVTypeFloat);
        mVertices->SetComponent(K3VertexBuffer::eSlotUV1, 24, 2, K3VertexComponent::eVTypeFloat);
        mVertices->SetComponent(K3VertexBuffer::eSlotUV2, 32, 2, K3VertexComponent::eVTypeFloat);
        mVertices->SetComponent(K3VertexBuffer::eSlotTangent, 40, 4, K3VertexComponent::eVTypeFloat);
        mVertices->SetComponent(K3VertexBuffer::eSlotColor, 56, 4, K3VertexComponent::eVTypeU8N);
        mVertices->SetComponent(K3VertexBuffer::eSlotBlendIndex, 60, 1, K3VertexComponent::eVTypeFloat);
        ASSERT_TRUE(mVertices->Create(int32_t(vertices.size()), int32_t(sizeof(FormulaVertex)), 1, 0));
        ASSERT_TRUE(mVertices->Lock(false));
        std::memcpy(mVertices->GetLockedData(), vertices.data(), vertices.size() * sizeof(FormulaVertex));
        ASSERT_TRUE(mVertices->Unlock());
        mArray = std::make_unique<K3VertexArray>();
        mArray->SetVertexBuffer(mVertices.get());
        mVertexCount = int32_t(vertices.size());
    }

    // Draws the array with the effect, the camera block and the registers; blend asks for
    // source alpha over the target.
    void Draw(K3Effect* effect, CameraParams& camera, bool blend = false) {
        ASSERT_NE(effect, nullptr);
        ASSERT_GT(effect->GetPassCount(), 0);
        const K3EffectBatch batch{0, uint16_t(mVertexCount / 3), d3d::kPtTriangleList};
        K3EffectDraw draw;
        draw.mpParameterBlocks[0] = &camera;
        draw.mParameterKeys[0] = camera.mKey;
        mRegisters.mKey = NewObjectId();
        for (int32_t g : {1, 2, 3, 4}) {
            draw.mpParameterBlocks[g] = &mRegisters;
            draw.mParameterKeys[g] = mRegisters.mKey;
        }
        draw.mStateBlock.SetField(eRenderState_CullMode, 0);
        draw.mStateBlock.SetField(eRenderState_ZEnable, 0);
        if (blend) {
            draw.mStateBlock.SetField(eRenderState_AlphaBlendEnable, 1);
            draw.mStateBlock.SetField(eRenderState_SrcBlend, eBlend_SrcAlpha);
            draw.mStateBlock.SetField(eRenderState_DestBlend, eBlend_InvSrcAlpha);
        }
        draw.mpBatches = &batch;
        draw.mBatchCount = 1;
        draw.mpVertexArray = mArray.get();
        draw.mMaxIndex = uint16_t(mVertexCount - 1);
        for (int32_t pass = 0; pass < effect->GetPassCount(); ++pass) {
            ClearEffectParameterGroupCaches();
            effect->BeginPass(pass);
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

    // A w x h texture whose texels texel(i, j) gives (RGBA).
    static bool FillTexture(K3Texture& t, int32_t w, int32_t h, const std::function<test::Rgba(int32_t, int32_t)>& texel) {
        K3TextureDesc desc;
        desc.mFormat = eSurface_ARGB8;
        desc.mWidth = w;
        desc.mHeight = h;
        desc.mNumMips = 1;
        if (!t.CreateFromDescription(desc)) return false;
        K3TextureLock lock;
        auto* bits = static_cast<uint8_t*>(t.Lock(lock, -1, 0, false, true));
        if (!bits) return false;
        for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i) {
                uint8_t* p = bits + j * lock.mPitch + i * 4;
                const test::Rgba c = texel(i, j);
                p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = c.a;
            }
        t.UnlockAndClear(lock);
        return true;
    }
    static bool FlatTexture(K3Texture& t, test::Rgba c) {
        return FillTexture(t, 4, 4, [c](int32_t, int32_t) { return c; });
    }

    void Set(int32_t id, std::initializer_list<std::array<float, 4>> values) { mRegisters.vectors[id] = values; }

    // Every pixel (x, y) for which want answers a colour is within tolerance of it.
    void ExpectPixels(const std::function<bool(int32_t, int32_t, float (&)[3])>& want, int tolerance) {
        const std::vector<test::Rgba> got = ReadBackPixels(kFormulaW, kFormulaH);
        ASSERT_EQ(got.size(), size_t(kFormulaW) * kFormulaH);
        int checked = 0, bad = 0;
        for (int32_t y = 0; y < int32_t(kFormulaH); ++y)
            for (int32_t x = 0; x < int32_t(kFormulaW); ++x) {
                float c[3];
                if (!want(x, y, c)) continue;
                ++checked;
                const test::Rgba& g = got[size_t(y) * kFormulaW + size_t(x)];
                const int d = std::max({std::abs(g.r - FormulaByte(c[0])), std::abs(g.g - FormulaByte(c[1])),
                                        std::abs(g.b - FormulaByte(c[2]))});
                if (d > tolerance && ++bad <= 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": got " << int(g.r) << " " << int(g.g) << " "
                                  << int(g.b) << ", want " << FormulaByte(c[0]) << " " << FormulaByte(c[1]) << " "
                                  << FormulaByte(c[2]);
            }
        EXPECT_GT(checked, 0);
        EXPECT_EQ(bad, 0);
    }
    // Inside the quad's pixel rectangle, a margin of one pixel off its edges.
    static bool Inside(int32_t x, int32_t y, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        return x > x0 && x < x1 - 1 && y > y0 && y < y1 - 1;
    }

    ObjCacheMgr* mCache = nullptr;
    std::vector<std::string> mRenderLines;
    std::vector<Handle<K3EffectBinary>> mHandles;
    Camera mCamera;
    FormulaRegisters mRegisters;
    std::unique_ptr<K3VertexBuffer_D3D> mVertices;
    std::unique_ptr<K3VertexArray> mArray;
    int32_t mVertexCount = 0;
};

constexpr uint32_t kFormulaNoLights = 0x7; // "_VNDL", "_VNSL", "_VNSH": c0 alone

// Ambient alone: every pixel is the texel × c0.
TEST_F(MeshPassFormulaPictures, AmbientTimesTexture) {
    K3Texture texture;
    ASSERT_TRUE(FillTexture(texture, int32_t(kFormulaW), int32_t(kFormulaH), [](int32_t i, int32_t j) {
        return test::Rgba{uint8_t(i * 37 + j), uint8_t(j * 53 + i * 3), uint8_t((i ^ j) * 11), 255};
    }));
    // Unfiltered, so each pixel is its texel (llvmpipe blurs anisotropic filtering).
    texture.mSamplerState.SetField(eSamplerState_Filtered, 0);
    mRegisters.textures[64] = &texture;
    Set(27, {{0.5f, 0.75f, 0.25f, 1.0f}});
    ASSERT_NO_FATAL_FAILURE(MakeArray(Quad(-0.5f, -0.5f, kFormulaW - 0.5f, kFormulaH - 0.5f, 0.5f)));
    CameraParams camera = CameraBlock();
    ASSERT_NO_FATAL_FAILURE(Clear(0xFF000000u));
    ASSERT_NO_FATAL_FAILURE(Draw(Effect(0, kFormulaNoLights), camera));
    ExpectPixels(
        [](int32_t x, int32_t y, float (&c)[3]) {
            c[0] = uint8_t(x * 37 + y) / 255.0f * 0.5f;
            c[1] = uint8_t(y * 53 + x * 3) / 255.0f * 0.75f;
            c[2] = uint8_t((x ^ y) * 11) / 255.0f * 0.25f;
            return true;
        },
        2);
    EXPECT_TRUE(mRenderLines.empty());
}

// One directional light folded into SH: each face (a quad with its own normal) is the albedo
// × the nine-coefficient sum at its normal, the coefficients sent as the lighting handler
// sends them (c0 − c6, 3 c6).
TEST_F(MeshPassFormulaPictures, DirectionalLightThroughShAtEachFacesNormal) {
    Color sh[9];
    for (Color& c : sh) c = Color(0, 0, 0, 0);
    Vector3 dir(0.3f, -0.5f, -0.8f);
    dir = dir * (1.0f / dir.Length());
    SHAddDirectionalLight(sh, dir, Color(0.9f, 0.7f, 0.5f, 0.0f), 0.0f);
    sh[0] = sh[0] + Color(0.05f, 0.05f, 0.05f, 0.0f);
    const auto vec = [](const Color& c) { return std::array<float, 4>{c.r, c.g, c.b, 0.0f}; };
    Set(27, {vec(sh[0] + sh[6] * -1.0f)});
    Set(156, {vec(sh[1]), vec(sh[2]), vec(sh[3])});
    Set(157, {vec(sh[4]), vec(sh[5]), vec(sh[6] * 3.0f), vec(sh[7]), vec(sh[8])});
    K3Texture white;
    ASSERT_TRUE(FlatTexture(white, {200, 220, 240, 255}));
    mRegisters.textures[64] = &white;
    const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::vector<FormulaVertex> faces;
    for (int i = 0; i < 6; ++i) {
        const float x0 = float(i % 3) * 50.0f, y0 = float(i / 3) * 45.0f;
        for (const FormulaVertex& v : Quad(x0, y0, x0 + 40.0f, y0 + 35.0f, 0.5f, [&](FormulaVertex& v) {
                 v.nx = normals[i].x, v.ny = normals[i].y, v.nz = normals[i].z;
             }))
            faces.push_back(v);
    }
    ASSERT_NO_FATAL_FAILURE(MakeArray(faces));
    CameraParams camera = CameraBlock();
    ASSERT_NO_FATAL_FAILURE(Clear(0xFF000000u));
    ASSERT_NO_FATAL_FAILURE(Draw(Effect(0, 0x3), camera));
    ExpectPixels(
        [&](int32_t x, int32_t y, float (&c)[3]) {
            for (int i = 0; i < 6; ++i) {
                const int32_t x0 = (i % 3) * 50, y0 = (i / 3) * 45;
                if (!Inside(x, y, x0, y0, x0 + 40, y0 + 35)) continue;
                const Vector3& n = normals[i];
                const float basis[9] = {1, n.y, n.z, n.x, n.x * n.y, n.y * n.z, 3 * n.z * n.z - 1, n.x * n.z,
                                        n.x * n.x - n.y * n.y};
                Color e(0, 0, 0, 0);
                for (int k = 0; k < 9; ++k) e = e + sh[k] * basis[k];
                c[0] = 200 / 255.0f * std::max(e.r, 0.0f);
                c[1] = 220 / 255.0f * std::max(e.g, 0.0f);
                c[2] = 240 / 255.0f * std::max(e.b, 0.0f);
                return true;
            }
            return false;
        },
        2);
}

// A point light in slot 0 over a plane: brighter near it, the attenuation clamp(A + B d) from
// full at the minimum distance to nothing at the maximum, c0 alone beyond.
TEST_F(MeshPassFormulaPictures, PointLightFadesWithDistanceAndStopsAtItsMaximum) {
    const float lx = 40.0f, ly = 45.0f, lz = -10.0f, minD = 15.0f, maxD = 90.0f;
    const float colour[3] = {0.8f, 0.6f, 1.0f};
    Set(0, {{0, 0, 0, 1.0f + minD / (maxD - minD)}});
    Set(1, {{0, 0, 0, -1.0f / (maxD - minD)}});
    Set(3, {{1, 1, 1, 1}});
    Set(4, {{0, 0, 0, 0}});
    Set(7, {{0, 0, 0, lx}});
    Set(8, {{0, 0, 0, ly}});
    Set(9, {{0, 0, 0, lz}});
    Set(20, {{0, 0, 0, colour[0]}});
    Set(21, {{0, 0, 0, colour[1]}});
    Set(22, {{0, 0, 0, colour[2]}});
    Set(27, {{0.1f, 0.1f, 0.1f, 0}});
    K3Texture white;
    ASSERT_TRUE(FlatTexture(white, {255, 255, 255, 255}));
    mRegisters.textures[64] = &white;
    ASSERT_NO_FATAL_FAILURE(MakeArray(Quad(-0.5f, -0.5f, kFormulaW - 0.5f, kFormulaH - 0.5f, 0.0f)));
    CameraParams camera = CameraBlock();
    ASSERT_NO_FATAL_FAILURE(Clear(0xFF000000u));
    // Pixel diffuse on; no specular, no SH beyond c0.
    ASSERT_NO_FATAL_FAILURE(Draw(Effect(0, 0x6), camera));
    int beyond = 0;
    ExpectPixels(
        [&](int32_t x, int32_t y, float (&c)[3]) {
            const float dx = lx - float(x), dy = ly - float(y), dz = lz;
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            const float ndl = -dz / d; // the normal is (0, 0, -1)
            const float q = std::clamp(1.0f + minD / (maxD - minD) - d / (maxD - minD), 0.0f, 1.0f);
            if (d > maxD + 1.0f) ++beyond;
            for (int k = 0; k < 3; ++k) c[k] = 0.1f + std::clamp(ndl, 0.0f, 1.0f) * q * colour[k];
            return true;
        },
        2);
    EXPECT_GT(beyond, 100);
}

// A normal map tilting the normal towards +x, lit by SH's first band along x.
TEST_F(MeshPassFormulaPictures, NormalMapTurnsTheNormalThroughTheTangentFrame) {
    // Texel (192, 128, 221): m = (2t − 1) per channel with bump scale 1.
    K3Texture normal, white;
    ASSERT_TRUE(FlatTexture(normal, {192, 128, 221, 255}));
    ASSERT_TRUE(FlatTexture(white, {255, 255, 255, 255}));
    mRegisters.textures[64] = &white;
    mRegisters.textures[66] = &normal;
    Set(113, {{2, 2, 2, 1}});
    Set(114, {{-1, -1, -1, 0}});
    Set(27, {{0.3f, 0.3f, 0.3f, 0}});
    Set(156, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0.5f, 0.25f, 0.0f, 0}}); // c3: along x
    Set(157, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    // Vertex normal +z, tangent +x: the frame is the identity.
    ASSERT_NO_FATAL_FAILURE(MakeArray(Quad(-0.5f, -0.5f, kFormulaW - 0.5f, kFormulaH - 0.5f, 0.5f,
                                           [](FormulaVertex& v) { v.nz = 1.0f; })));
    CameraParams camera = CameraBlock();
    ASSERT_NO_FATAL_FAILURE(Clear(0xFF000000u));
    ASSERT_NO_FATAL_FAILURE(Draw(Effect(0x4, 0x3), camera));
    float m[3] = {192 / 255.0f * 2 - 1, 128 / 255.0f * 2 - 1, 221 / 255.0f * 2 - 1};
    const float len = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    const float nx = m[0] / len;
    ExpectPixels(
        [&](int32_t, int32_t, float (&c)[3]) {
            c[0] = 0.3f + 0.5f * nx;
            c[1] = 0.3f + 0.25f * nx;
            c[2] = 0.3f;
            return true;
        },
        2);
}

// Fog over a plane (start 0.25, end 1.25 in view depth), and a light-mapped plane
// ((texel × params)²).
TEST_F(MeshPassFormulaPictures, FogAndLightMapFollowTheirFormulas) {
    K3Texture albedo, lightmap;
    ASSERT_TRUE(FlatTexture(albedo, {200, 100, 50, 255}));
    ASSERT_TRUE(FlatTexture(lightmap, {128, 255, 64, 255}));
    mRegisters.textures[64] = &albedo;
    mRegisters.textures[68] = &lightmap;
    Set(27, {{0.5f, 0.5f, 0.5f, 0}});
    Set(126, {{1.0f, 0.5f, 2.0f, 0}});
    ASSERT_NO_FATAL_FAILURE(MakeArray(Quad(-0.5f, -0.5f, 79.5f, kFormulaH - 0.5f, 0.5f)));
    CameraParams fogged = CameraBlock();
    fogged.SetFog(0.25f, 1.25f, Color(0.0f, 1.0f, 1.0f, 1.0f));
    fogged.UpdateVariance();
    ASSERT_EQ(fogged.mVariance & 0x40u, 0x40u);
    ASSERT_NO_FATAL_FAILURE(Clear(0xFF000000u));
    ASSERT_NO_FATAL_FAILURE(Draw(Effect(0, kFormulaNoLights | fogged.mVariance), fogged));
    ASSERT_NO_FATAL_FAILURE(MakeArray(Quad(79.5f, -0.5f, kFormulaW - 0.5f, kFormulaH - 0.5f, 0.5f)));
    CameraParams plain = CameraBlock();
    ASSERT_NO_FATAL_FAILURE(Draw(Effect(0x10, kFormulaNoLights), plain));
    const float a[3] = {200 / 255.0f, 100 / 255.0f, 50 / 255.0f};
    const float lm[3] = {128 / 255.0f * 1.0f, 1.0f * 0.5f, 64 / 255.0f * 2.0f};
    const float fogColour[3] = {0.0f, 1.0f, 1.0f};
    const Matrix4 view = mCamera.GetViewMatrix();
    ExpectPixels(
        [&](int32_t x, int32_t y, float (&c)[3]) {
            // The view depth of the pixel's point on the plane.
            const float z = std::fabs(float(x) * view.m[0][2] + float(y) * view.m[1][2] + 0.5f * view.m[2][2] + view.m[3][2]);
            const float f = std::clamp((z - 0.25f) / 1.0f, 0.0f, 1.0f);
            for (int k = 0; k < 3; ++k)
                c[k] = x < 80 ? a[k] * 0.5f * (1 - f) + fogColour[k] * f : a[k] * (0.5f + lm[k] * lm[k]);
            return x != 79 && x != 80;
        },
        2);
}

// A half-transparent quad ("_A", the material's alpha 0.5 × the texel's) over an opaque one:
// a × c + (1 − a) × below, then a second one over both: drawn back to front, each blends over
// what is there.
TEST_F(MeshPassFormulaPictures, BlendedQuadsMixWithWhatIsBelow) {
    K3Texture red, blue;
    ASSERT_TRUE(FlatTexture(red, {255, 0, 0, 255}));
    ASSERT_TRUE(FlatTexture(blue, {0, 0, 255, 204}));
    Set(27, {{1, 1, 1, 0}});
    CameraParams camera = CameraBlock();
    ASSERT_NO_FATAL_FAILURE(Clear(0xFF00FF00u));
    mRegisters.textures[64] = &red;
    ASSERT_NO_FATAL_FAILURE(MakeArray(Quad(9.5f, 9.5f, 89.5f, 69.5f, 0.5f)));
    ASSERT_NO_FATAL_FAILURE(Draw(Effect(0, kFormulaNoLights), camera));
    mRegisters.textures[64] = &blue;
    Set(109, {{0, 0, 0, 0.5f}});
    ASSERT_NO_FATAL_FAILURE(MakeArray(Quad(49.5f, 29.5f, 129.5f, 79.5f, 0.4f)));
    ASSERT_NO_FATAL_FAILURE(Draw(Effect(0, kFormulaNoLights | 0x80), camera, true));
    const float alpha = 204 / 255.0f * 0.5f;
    ExpectPixels(
        [&](int32_t x, int32_t y, float (&c)[3]) {
            const bool onRed = Inside(x, y, 10, 10, 90, 70), onBlue = Inside(x, y, 50, 30, 130, 80);
            const bool edge = (x >= 9 && x <= 10) || (x >= 89 && x <= 90) || (x >= 49 && x <= 50) ||
                              (x >= 129 && x <= 130) || (y >= 9 && y <= 10) || (y >= 69 && y <= 70) ||
                              (y >= 29 && y <= 30) || (y >= 79 && y <= 80);
            if (edge) return false;
            float below[3] = {0, 1, 0};
            if (onRed) below[0] = 1, below[1] = 0;
            if (onBlue)
                for (int k = 0; k < 3; ++k) below[k] = alpha * (k == 2 ? 1.0f : 0.0f) + (1 - alpha) * below[k];
            for (int k = 0; k < 3; ++k) c[k] = below[k];
            return true;
        },
        1);
}

// "_VCOL" multiplies the texel by the vertex colour; "_ATST" discards what is below the
// material's reference (the texture's right half has alpha 0.25 against 0.5).
TEST_F(MeshPassFormulaPictures, VertexColourMultipliesAndAlphaTestDiscards) {
    K3Texture halves;
    ASSERT_TRUE(FillTexture(halves, 2, 1, [](int32_t i, int32_t) {
        return i == 0 ? test::Rgba{200, 200, 200, 255} : test::Rgba{200, 200, 200, 64};
    }));
    halves.mSamplerState.SetField(eSamplerState_Filtered, 0);
    mRegisters.textures[64] = &halves;
    Set(27, {{1, 1, 1, 0}});
    Set(128, {{0, 0, 0, 0.5f}});
    ASSERT_NO_FATAL_FAILURE(MakeArray(Quad(-0.5f, -0.5f, kFormulaW - 0.5f, kFormulaH - 0.5f, 0.5f, [](FormulaVertex& v) {
        v.r = 255, v.g = 128, v.b = 64, v.a = 255;
    })));
    CameraParams camera = CameraBlock();
    ASSERT_NO_FATAL_FAILURE(Clear(0xFF102030u));
    ASSERT_NO_FATAL_FAILURE(Draw(Effect(0x400, kFormulaNoLights | 0x100), camera));
    ExpectPixels(
        [](int32_t x, int32_t, float (&c)[3]) {
            const float v[3] = {1.0f, 128 / 255.0f, 64 / 255.0f}, clear[3] = {0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f};
            for (int k = 0; k < 3; ++k) c[k] = x < 80 ? 200 / 255.0f * v[k] : clear[k];
            return x != 79 && x != 80;
        },
        2);
}

// A bar in two halves, the right half on bone 1 turned 90° about (60, 45): it stands down from
// the turn, and where it lay is empty.
TEST_F(MeshPassFormulaPictures, SkinnedBarWithOneBoneTurnedCoversTheTurnedPixels) {
    K3Texture white;
    ASSERT_TRUE(FlatTexture(white, {255, 255, 255, 255}));
    mRegisters.textures[64] = &white;
    Set(27, {{1, 1, 1, 0}});
    // Three registers a bone, each a row: bone 0 stays, bone 1 turns x into y about (60, 45).
    Set(158, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 105}, {1, 0, 0, -15}, {0, 0, 1, 0}});
    std::vector<FormulaVertex> bar = Quad(20.0f, 40.0f, 60.0f, 50.0f, 0.5f);
    for (const FormulaVertex& v : Quad(60.0f, 40.0f, 100.0f, 50.0f, 0.5f, [](FormulaVertex& v) { v.bone = 1.0f; }))
        bar.push_back(v);
    ASSERT_NO_FATAL_FAILURE(MakeArray(bar));
    CameraParams camera = CameraBlock();
    ASSERT_NO_FATAL_FAILURE(Clear(0xFF000000u));
    ASSERT_NO_FATAL_FAILURE(Draw(Effect(0x3, kFormulaNoLights), camera));
    int lit = 0;
    ExpectPixels(
        [&](int32_t x, int32_t y, float (&c)[3]) {
            const bool left = Inside(x, y, 20, 40, 60, 50), down = Inside(x, y, 55, 45, 65, 85);
            const bool leftEdge = Inside(x, y, 19, 39, 61, 51), downEdge = Inside(x, y, 54, 44, 66, 86);
            if ((leftEdge || downEdge) && !(left || down)) return false; // the edges' pixels
            c[0] = c[1] = c[2] = (left || down) ? 1.0f : 0.0f;
            if (left || down) ++lit;
            return true;
        },
        2);
    EXPECT_GT(lit, 500);
}

} // namespace
