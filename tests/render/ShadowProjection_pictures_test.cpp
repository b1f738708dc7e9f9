// The shadow projection families drawn on the OpenGL device with the archive's binaries and
// hand-set shadow and screen registers (the camera group is the real one), against the formula
// docs/shadows.md records: each pixel's scene point (its depth through the inverse projection)
// is taken into the map by the shadow matrix and compared; the target moves toward the shadow
// colour by (1 - lit) x fade x the colour's alpha, and keeps its exact value where lit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/Matrix4.h"
#include "render/CameraParameters.h"
#include "renderdevice/EffectArchive.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinaryDataGlsl.h"
#include "renderdevice/K3GlslEffect.h"
#include "renderdevice/K3MeshBuffer_D3D.h"
#include "renderdevice/K3RenderTarget.h"
#include "renderdevice/K3Texture.h"
#include "renderdevice/K3VertexArray.h"
#include "render/ParamBlocks.h"
#include "render/ScreenParameters.h"
#include "render/ShadowParameters.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/support/ResourceRuntimeTearDown.h"
#include "scene/Camera.h"
#include "stream/AsyncStreamManager.h"
#include "renderdevice/support/GlDevicePictures.h"
#include "support/PictureRig.h"

namespace {

namespace d3d = plat::d3d9;

constexpr int32_t kProjW = 160, kProjH = 90;

// The shadow and screen groups' registers, set by hand.
struct ProjectionRegisters : RenderParamBlockHeader {
    std::map<int32_t, std::vector<std::array<float, 4>>> vectors;
    std::map<int32_t, K3Texture*> textures;
};

void ProjectionRegisterHandler(K3GlslEffect& effect, const K3EffectParameters& used, const void* block, const void*) {
    const auto* r = static_cast<const ProjectionRegisters*>(static_cast<const RenderParamBlockHeader*>(block));
    for (const auto& [id, values] : r->vectors)
        if (used.Contains(id))
            effect.SetVectorArrayParameter(id, int32_t(values.size()), reinterpret_cast<const float(*)[4]>(values.data()));
    for (const auto& [id, texture] : r->textures)
        if (used.Contains(id)) effect.SetTextureParameter(id, texture);
}

int ProjectionByte(float v) { return int(std::floor(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f)); }

// One case: the scene depth and the map's depth per texel, the map's window (the shadow
// matrix takes ndc x, y to u = ux x + u0, v = vy y + v0), the fade and the variance.
struct ProjectionCase {
    const char* what;
    int32_t type;
    uint32_t variance;
    std::function<float(int32_t, int32_t)> scene; // depth at pixel (x, y); 1: nothing drawn
    std::function<float(int32_t, int32_t)> map;   // depth at texel (i, j)
    float ux, u0, vy, v0;
    bool fade;
};

class ShadowProjectionPictures : public test::GlDevicePictures {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWindow("Shadow projection pictures", kProjW, kProjH));
        ASSERT_TRUE(CreateDevice(kProjW, kProjH));
        ResourceLogicalLocation::InitializeRegistry();
        ASSERT_TRUE(AsyncStreamManager::Create());
        mCache = new ObjCacheMgr;
        ::GetMetaClassDescription<K3EffectBinaryDataGlsl>();
        GetEngineConsole()->AddLineCallback(&ShadowProjectionPictures::Record, &mRenderLines);
        ASSERT_TRUE(MountEffectArchive(GE_EFFECT_ARCHIVE));
        for (int32_t g : {5, 6}) SetEffectParameterGroupHandler(g, &ProjectionRegisterHandler);
        // A perspective camera looking down -z, near 1, far 20: the view depth is not the
        // stored depth.
        Matrix4 projection;
        const float n = 1.0f, f = 20.0f;
        projection.m[0][0] = 1.2f, projection.m[1][1] = 1.2f * float(kProjW) / float(kProjH);
        projection.m[2][2] = f / (n - f), projection.m[2][3] = -1.0f;
        projection.m[3][2] = n * f / (n - f), projection.m[3][3] = 0.0f;
        mCamera.SetFixedProjection(projection);
        mInverse = projection.Inverse();
        mProjection = projection;
    }
    void TearDown() override {
        SetEffectParameterGroupHandler(5, &SetShadowParameters);
        SetEffectParameterGroupHandler(6, &SetScreenParameters);
        mHandles.clear();
        mMap.reset();
        UnmountEffectArchive();
        test::TearDownResourceRuntime(mCache);
        test::GlDevicePictures::TearDown();
    }
    static void Record(void* context, const ConsoleBase::Line& line) {
        if (std::string(line.mChannel) == "Render") static_cast<std::vector<std::string>*>(context)->push_back(line.mText);
    }

    K3Effect* Effect(int32_t type, uint32_t variance) {
        mHandles.push_back(GetEffectBinaryHandleAtQuality(type, 0, 0));
        K3EffectBinary* binary = mHandles.back().GetObject();
        return binary ? binary->GetEffect(variance) : nullptr;
    }

    // An R32F texture of the values (raw depths, read as they are).
    static bool FloatTexture(K3Texture& t, const std::function<float(int32_t, int32_t)>& value) {
        K3TextureDesc desc;
        desc.mFormat = eSurface_R32F;
        desc.mWidth = kProjW;
        desc.mHeight = kProjH;
        desc.mNumMips = 1;
        if (!t.CreateFromDescription(desc)) return false;
        K3TextureLock lock;
        auto* bits = static_cast<uint8_t*>(t.Lock(lock, -1, 0, false, true));
        if (!bits) return false;
        for (int32_t j = 0; j < kProjH; ++j)
            for (int32_t i = 0; i < kProjW; ++i) {
                const float v = value(i, j);
                std::memcpy(bits + j * lock.mPitch + i * 4, &v, 4);
            }
        t.UnlockAndClear(lock);
        return true;
    }

    // A comparing depth map (the shadow-map kind): columns below split at 0.1 depth, the
    // rest cleared to 1, drawn by clearing two viewports.
    K3Texture* DepthMap(int32_t split) {
        mMap = std::make_unique<K3RenderTarget>();
        if (!mMap->Create(kProjW, kProjH, eRenderTarget_Shadow24)) return nullptr;
        d3d::Device* dev = RenderDevice::GetDevice();
        d3d::Surface* depth = dev->GetDepthStencilSurface();
        EXPECT_EQ(dev->SetDepthStencilSurface(mMap->GetSurface()), d3d::kOk);
        for (auto [x0, x1, z] : {std::tuple{0, split, 0.1f}, std::tuple{split, kProjW, 1.0f}}) {
            d3d::Viewport v{uint32_t(x0), 0, uint32_t(x1 - x0), uint32_t(kProjH), 0.0f, 1.0f};
            EXPECT_EQ(dev->SetViewport(v), d3d::kOk);
            EXPECT_EQ(dev->Clear(d3d::kClearZBuffer, 0, z, 0), d3d::kOk);
        }
        dev->SetDepthStencilSurface(depth);
        d3d::Viewport whole{0, 0, uint32_t(kProjW), uint32_t(kProjH), 0.0f, 1.0f};
        dev->SetViewport(whole);
        return &mMap->mTexture;
    }

    // The screen in clip space at depth 0, drawn as it is.
    void MakeScreenQuad() {
        const float quad[6][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        mVertices = std::make_unique<K3VertexBuffer_D3D>();
        mVertices->SetComponent(K3VertexBuffer::eSlotPosition, 0, 3, K3VertexComponent::eVTypeFloat);
        ASSERT_TRUE(mVertices->Create(6, 12, 1, 0));
        ASSERT_TRUE(mVertices->Lock(false));
        std::memcpy(mVertices->GetLockedData(), quad, sizeof quad);
        ASSERT_TRUE(mVertices->Unlock());
        mArray = std::make_unique<K3VertexArray>();
        mArray->SetVertexBuffer(mVertices.get());
    }

    void Draw(K3Effect* effect) {
        ASSERT_NE(effect, nullptr);
        ASSERT_GT(effect->GetPassCount(), 0);
        CameraParams camera;
        camera.mpCamera = &mCamera;
        camera.UpdateVariance();
        const K3EffectBatch batch{0, 2, d3d::kPtTriangleList};
        K3EffectDraw draw;
        draw.mpParameterBlocks[0] = &camera;
        draw.mParameterKeys[0] = camera.mKey;
        mRegisters.mKey = NewObjectId();
        for (int32_t g : {5, 6}) {
            draw.mpParameterBlocks[g] = &mRegisters;
            draw.mParameterKeys[g] = mRegisters.mKey;
        }
        draw.mStateBlock.SetField(eRenderState_CullMode, 0);
        draw.mStateBlock.SetField(eRenderState_ZEnable, 0);
        draw.mpBatches = &batch;
        draw.mBatchCount = 1;
        draw.mpVertexArray = mArray.get();
        draw.mMaxIndex = 5;
        for (int32_t pass = 0; pass < effect->GetPassCount(); ++pass) {
            ClearEffectParameterGroupCaches();
            effect->BeginPass(pass);
            effect->Draw(draw);
            effect->EndPass();
        }
        effect->UnbindAll();
    }

    // The view-space point of pixel (x, y) at stored depth d.
    Vector3 ViewPoint(int32_t x, int32_t y, float d) const {
        const float p[4] = {float(x) * 2.0f / kProjW - 1.0f, 1.0f - float(y) * 2.0f / kProjH, d, 1.0f};
        float r[4];
        for (int32_t c = 0; c < 4; ++c)
            r[c] = p[0] * mInverse.m[0][c] + p[1] * mInverse.m[1][c] + p[2] * mInverse.m[2][c] + mInverse.m[3][c];
        return Vector3(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
    }

    // Runs the case: clears the target to a colour, draws the projection and compares every
    // pixel whose taps fall on one map value (the kernel's filtered taps reach a fraction of a
    // texel) with the formula, within 2; and with "_SHARP" every other pixel within 2 of the
    // target colour or of the full shadow.
    void Run(const ProjectionCase& c) {
        SCOPED_TRACE(c.what);
        K3Texture scene;
        ASSERT_TRUE(FloatTexture(scene, c.scene));
        K3Texture rawMap;
        K3Texture* map = nullptr;
        int32_t split = 0;
        if (c.variance & 0x400) {
            // A comparing map holds two values: find the split column from the case's.
            while (split < kProjW && c.map(split, 0) < 0.5f) ++split;
            map = DepthMap(split);
        } else {
            ASSERT_TRUE(FloatTexture(rawMap, c.map));
            map = &rawMap;
        }
        ASSERT_TRUE(map);
        mRegisters.textures = {{84, &scene}, {92, map}};
        // The shadow matrix: view x projection, then ndc to the map's window, depth as is.
        Matrix4 window;
        window.m[0][0] = c.ux, window.m[1][1] = c.vy, window.m[3][0] = c.u0, window.m[3][1] = c.v0;
        const Matrix4 shadow = mProjection * window;
        for (int32_t r = 0; r < 4; ++r)
            mRegisters.vectors[32 + r] = {{shadow.m[r][0], shadow.m[r][1], shadow.m[r][2], shadow.m[r][3]}};
        // The fade: from the view depth at column 40 to the one at column 120, of the first row.
        const float near = -ViewPoint(40, 0, c.scene(40, 0)).z, far = -ViewPoint(120, 0, c.scene(120, 0)).z;
        const float fadeInv = 1.0f / std::max(0.01f, far - near), fadeScale = c.fade ? 0.8f : 0.0f;
        mRegisters.vectors[29] = {{1.0f / kProjW, near, fadeInv, fadeScale}};
        const std::array<float, 4> colour = {0.1f, 0.2f, 0.9f, 0.75f};
        mRegisters.vectors[31] = {colour};
        float kernel[2][4];
        GetShadowPCFKernel(kernel);
        mRegisters.vectors[159] = {{kernel[0][0], kernel[0][1], kernel[0][2], kernel[0][3]},
                                   {kernel[1][0], kernel[1][1], kernel[1][2], kernel[1][3]}};
        ASSERT_NO_FATAL_FAILURE(MakeScreenQuad());
        const float target[3] = {0.8f, 0.6f, 0.2f};
        ASSERT_EQ(RenderDevice::GetDevice()->Clear(d3d::kClearTarget, 0xFFCC9933u, 1.0f, 0), d3d::kOk);
        ASSERT_NO_FATAL_FAILURE(Draw(Effect(c.type, c.variance)));
        const std::vector<test::Rgba> got = ReadBackPixels(kProjW, kProjH);
        ASSERT_EQ(got.size(), size_t(kProjW) * kProjH);

        const bool sharp = c.variance & 0x1000;
        std::vector<std::array<float, 2>> taps;
        if (sharp)
            taps = {{0, 0}};
        else
            taps = {{kernel[0][0], kernel[0][1]}, {kernel[0][2], kernel[0][3]}, {kernel[1][0], kernel[1][1]},
                    {kernel[1][2], kernel[1][3]}};
        int checked = 0, shadowed = 0, lit = 0, bad = 0;
        for (int32_t y = 0; y < kProjH; ++y)
            for (int32_t x = 0; x < kProjW; ++x) {
                const float d = c.scene(x, y);
                float a = 0.0f;
                bool known = true;
                if (d < 1.0f) {
                    const Vector3 v = ViewPoint(x, y, d);
                    const float ndcX = float(x) * 2.0f / kProjW - 1.0f, ndcY = 1.0f - float(y) * 2.0f / kProjH;
                    const float u = ndcX * c.ux + c.u0, w = ndcY * c.vy + c.v0;
                    const bool outside = u < 0 || u > 1 || w < 0 || w > 1;
                    if (!(c.type != 41 && outside)) {
                        float sum = 0;
                        for (const auto& t : taps) {
                            // The texels a filtered tap reads (one when sharp): one value, or unknown.
                            const float tu = (u + t[0]) * kProjW - 0.5f, tv = (w + t[1]) * kProjH - 0.5f;
                            std::vector<float> seen;
                            const int32_t i0 = int32_t(std::floor(tu)), j0 = int32_t(std::floor(tv));
                            for (int32_t j = j0; j <= j0 + 1; ++j)
                                for (int32_t i = i0; i <= i0 + 1; ++i)
                                    seen.push_back(c.map(std::clamp(i, 0, kProjW - 1), std::clamp(j, 0, kProjH - 1)));
                            const float stored = seen[0];
                            if (std::any_of(seen.begin(), seen.end(), [&](float s) { return s != stored; })) known = false;
                            sum += std::min(d, 1.0f) <= stored ? 1.0f : 0.0f;
                        }
                        const float fade = 1.0f - fadeScale * std::clamp((-v.z - near) * fadeInv, 0.0f, 1.0f);
                        a = std::clamp((1.0f - sum / float(taps.size())) * fade * colour[3], 0.0f, 1.0f);
                    }
                }
                if (!known) continue;
                ++checked;
                (a > 0 ? shadowed : lit)++;
                const test::Rgba& g = got[size_t(y) * kProjW + size_t(x)];
                const int want[3] = {ProjectionByte(a * colour[0] + (1 - a) * target[0]),
                                     ProjectionByte(a * colour[1] + (1 - a) * target[1]),
                                     ProjectionByte(a * colour[2] + (1 - a) * target[2])};
                const int tolerance = a > 0 ? 2 : 0; // untouched where lit
                if ((std::abs(g.r - want[0]) > tolerance || std::abs(g.g - want[1]) > tolerance ||
                     std::abs(g.b - want[2]) > tolerance) &&
                    ++bad <= 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": got " << int(g.r) << " " << int(g.g) << " "
                                  << int(g.b) << ", want " << want[0] << " " << want[1] << " " << want[2];
            }
        EXPECT_GT(shadowed, 1000);
        EXPECT_GT(lit, 1000);
        EXPECT_GT(checked, kProjW * kProjH * 3 / 4);
        EXPECT_EQ(bad, 0);
        EXPECT_TRUE(mRenderLines.empty());
    }

    ObjCacheMgr* mCache = nullptr;
    std::vector<std::string> mRenderLines;
    std::vector<Handle<K3EffectBinary>> mHandles;
    Camera mCamera;
    Matrix4 mProjection, mInverse;
    ProjectionRegisters mRegisters;
    std::unique_ptr<K3VertexBuffer_D3D> mVertices;
    std::unique_ptr<K3VertexArray> mArray;
    std::unique_ptr<K3RenderTarget> mMap;
};

// Scene depth growing to the right over the top 60 rows, nothing drawn below them; the map's
// left half holds a caster at 0.1 (before every scene point), its right half is empty (1).
float ProjectionSceneDepth(int32_t x, int32_t y) { return y < 60 ? 0.9f + 0.09f * float(x) / kProjW : 1.0f; }
float ProjectionMapHalves(int32_t i, int32_t) { return i < kProjW / 2 ? 0.1f : 1.0f; }
// Columns of alternating casters 16 texels wide, and rows of the scene nearer than them.
float ProjectionMapStripes(int32_t i, int32_t) { return (i / 16) % 2 ? 0.95f : 1.0f; }

constexpr float kTexelU = 0.5f / kProjW, kTexelV = 0.5f / kProjH;

TEST_F(ShadowProjectionPictures, DirectionalShadowsFollowTheFormulaInEveryVariance) {
    // The map's window is the screen: texel (i, j) under pixel (i, j).
    const ProjectionCase cases[] = {
        {"sharp", 41, 0x1000, ProjectionSceneDepth, ProjectionMapHalves, 0.5f, 0.5f + kTexelU, -0.5f, 0.5f + kTexelV, false},
        {"sharp, faded", 41, 0x1000, ProjectionSceneDepth, ProjectionMapHalves, 0.5f, 0.5f + kTexelU, -0.5f,
         0.5f + kTexelV, true},
        {"kernel, faded", 41, 0x0, ProjectionSceneDepth, ProjectionMapHalves, 0.5f, 0.5f + kTexelU, -0.5f, 0.5f + kTexelV,
         true},
        // Scene points between the stripes' depths: shadowed under the nearer stripes only.
        {"kernel, stripes", 41, 0x0, ProjectionSceneDepth, ProjectionMapStripes, 0.5f, 0.5f + kTexelU, -0.5f,
         0.5f + kTexelV, false},
        {"comparing map, sharp", 41, 0x1400, ProjectionSceneDepth, ProjectionMapHalves, 0.5f, 0.5f + kTexelU, -0.5f,
         0.5f + kTexelV, false},
        {"comparing map, kernel, faded", 41, 0x400, ProjectionSceneDepth, ProjectionMapHalves, 0.5f, 0.5f + kTexelU,
         -0.5f, 0.5f + kTexelV, true},
        // The map covers twice the screen's width: outside it the clamped edge answers.
        {"map window beyond the screen", 41, 0x1000, ProjectionSceneDepth, ProjectionMapHalves, 1.0f, 0.5f, -0.5f,
         0.5f + kTexelV, false},
    };
    for (const ProjectionCase& c : cases) ASSERT_NO_FATAL_FAILURE(Run(c));
}

// A cascade leaves the pixels outside its map's window as they are; both cascade families.
TEST_F(ShadowProjectionPictures, CascadesLeaveWhatTheirMapDoesNotCover) {
    const ProjectionCase cases[] = {
        {"cascade", 42, 0x1000, ProjectionSceneDepth, ProjectionMapHalves, 1.0f, 0.5f, -0.5f, 0.5f + kTexelV, false},
        {"last cascade", 43, 0x1000, ProjectionSceneDepth, ProjectionMapHalves, 1.0f, 0.5f, -0.5f, 0.5f + kTexelV, true},
        {"cascade, comparing map", 42, 0x400, ProjectionSceneDepth, ProjectionMapHalves, 1.0f, 0.5f, -0.5f,
         0.5f + kTexelV, false},
    };
    for (const ProjectionCase& c : cases) ASSERT_NO_FATAL_FAILURE(Run(c));
}

} // namespace
