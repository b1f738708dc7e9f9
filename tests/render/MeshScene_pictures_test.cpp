// Mesh agents drawn by the scene render driver on the OpenGL device: the mesh render object
// adds its instances to the lists, the lit handlers fill the blocks and the archive's "Mesh"
// programs draw them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "renderdevice/EffectArchive.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinaryDataGlsl.h"
#include "renderdevice/K3Texture.h"
#include "render/MeshRenderObject.h"
#include "renderdevice/RenderFrameHeap.h"
#include "render/SceneRenderDriver.h"
#include "renderdevice/support/GlDevicePictures.h"
#include "renderdevice/BuiltInRenderResources.h"
#include "renderdevice/K3MeshBuffer_D3D.h"
#include "renderdevice/support/MeshDeviceBytes.h"
#include "meta/support/MainSection.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "renderdevice/D3DMesh.h"
#include "renderdevice/MeshDevice.h"
#include "scene/RenderObject_Mesh.h"
#include "scene/support/ModuleWorld.h"
#include "support/PictureRig.h"

namespace {

constexpr int32_t kMeshSceneW = 160, kMeshSceneH = 90;

const CameraHost kMeshSceneHost = [] {
    CameraHost h;
    h.getRenderSize = [](int32_t& w, int32_t& hh) { w = kMeshSceneW, hh = kMeshSceneH; };
    h.getRenderOffset = [](int32_t& x, int32_t& y) { x = 0, y = 0; };
    h.getAspectRatio = [] { return float(kMeshSceneW) / float(kMeshSceneH); };
    return h;
}();

// A triangle set's bit for drawing with its vertex colours.
constexpr uint32_t kMeshSceneVertexColour = 0x20000;

int MeshSceneByte(float v) { return int(std::floor(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f)); }

class MeshScenePictures : public test::GlDevicePicturesOver<scenetest::ModuleWorld> {
protected:
    void SetUp() override {
        ModuleWorld::SetUp();
        ::GetMetaClassDescription<K3EffectBinaryDataGlsl>();
        ASSERT_NO_FATAL_FAILURE(StartWindow("Mesh scene pictures", kMeshSceneW, kMeshSceneH));
        SetCameraHost(&kMeshSceneHost);
        ASSERT_TRUE(CreateDevice(kMeshSceneW, kMeshSceneH));
        ASSERT_TRUE(MountEffectArchive(GE_EFFECT_ARCHIVE));
        MeshRenderObject::Install();
        ASSERT_TRUE(MeshRenderObject::AddModulePropertyDefaults(Ptr<ResourceConcreteLocation>(mGame)));
        SetEffectQuality(eEffectQuality_Low);
        ResetSceneRenderDriver();
        RenderDevice::SetClearColor(Color(0.0f, 0.0f, 0.0f, 1.0f));
        mRoom = MakeScene("room.scene");
        mRoom->mRenderSettings.mbAfterEffectsEnabled = false;
        mRoom->mRenderSettings.mbAntiAliasing = false;
        mRoom->SetActiveCamera(&mCamera);
        mCamera.mNearClip = 0.1f, mCamera.mFarClip = 100.0f, mCamera.mHFOV = 60.0f;
        mCamera.mAspectRatio = float(kMeshSceneW) / float(kMeshSceneH);
    }
    void TearDown() override {
        if (mRoom) mRoom->SetActiveCamera(nullptr);
        ResetSceneRenderDriver();
        RewindRenderFrameHeap();
        ModuleWorld::TearDown();
        MeshRenderObject::Uninstall();
        UnmountEffectArchive();
        SetEffectQuality(eEffectQuality_High);
        SetCameraHost(nullptr);
        GlDevicePicturesOver::TearDown();
    }

    // A loaded flat texture of one colour.
    Handle<K3Texture> FlatTexture(const char* name, test::Rgba c) {
        MetaClassDescription* desc = ::GetMetaClassDescription<K3Texture>();
        auto* t = static_cast<K3Texture*>(desc->NewObject());
        K3TextureDesc d;
        d.mFormat = eSurface_ARGB8;
        d.mWidth = d.mHeight = 4;
        d.mNumMips = 1;
        EXPECT_TRUE(t->CreateFromDescription(d));
        K3TextureLock lock;
        if (auto* bits = static_cast<uint8_t*>(t->Lock(lock, -1, 0, false, true))) {
            for (int32_t j = 0; j < 4; ++j)
                for (int32_t i = 0; i < 4; ++i) {
                    uint8_t* p = bits + j * lock.mPitch + i * 4;
                    p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = c.a;
                }
            t->UnlockAndClear(lock);
        }
        Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(ResourceAddress(name), t, desc);
        record->SetKeepLoaded(true);
        return Handle<K3Texture>(record.get());
    }

    // A cube of half size h around the origin: 24 vertices (position, normal, UV1), one
    // triangle set drawing diffuse texture 0.
    Handle<D3DMesh> Cube(const char* name, float h, const Handle<K3Texture>& diffuse, const Color& ambient) {
        return Loaded(CubeMesh(name, h, diffuse, ambient));
    }
    D3DMesh* CubeMesh(const char* name, float h, const Handle<K3Texture>& diffuse, const Color& ambient) {
        auto* mesh = static_cast<D3DMesh*>(::GetMetaClassDescription<D3DMesh>()->NewObject());
        mesh->mName = name;
        std::vector<float> pos, nrm, uv;
        std::vector<uint16_t> idx;
        const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (const Vector3& n : normals) {
            // Two axes across the face.
            const Vector3 a = std::fabs(n.x) > 0.5f ? Vector3(0, 1, 0) : Vector3(1, 0, 0);
            const Vector3 b(n.y * a.z - n.z * a.y, n.z * a.x - n.x * a.z, n.x * a.y - n.y * a.x);
            const uint16_t base = uint16_t(pos.size() / 3);
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& c : corners) {
                const Vector3 p = (n + a * c[0] + b * c[1]) * h;
                pos.insert(pos.end(), {p.x, p.y, p.z});
                nrm.insert(nrm.end(), {n.x, n.y, n.z});
                uv.insert(uv.end(), {(c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f});
            }
            idx.insert(idx.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                   uint16_t(base + 3)});
        }
        using meshdevicetest::kMeshDeviceFloat;
        meshdevicetest::MeshDeviceAddStream(*mesh, D3DMesh::ePosStream, 24, 12,
                                            {{K3VertexBuffer::eSlotPosition, 0, 3, kMeshDeviceFloat}},
                                            meshdevicetest::MeshDeviceBytes(pos));
        meshdevicetest::MeshDeviceAddStream(*mesh, D3DMesh::eNormStream, 24, 12,
                                            {{K3VertexBuffer::eSlotNormal, 0, 3, kMeshDeviceFloat}},
                                            meshdevicetest::MeshDeviceBytes(nrm));
        meshdevicetest::MeshDeviceAddStream(*mesh, D3DMesh::eUV1Stream, 24, 8,
                                            {{K3VertexBuffer::eSlotUV1, 0, 2, kMeshDeviceFloat}},
                                            meshdevicetest::MeshDeviceBytes(uv));
        meshdevicetest::MeshDeviceAddIndices(*mesh, idx);
        Dress(*mesh, BoundingBox(Vector3(-h, -h, -h), Vector3(h, h, h)), diffuse);
        AddSet(*mesh, 0, 23, 0, 12, ambient);
        return mesh;
    }
    // The mesh's bounds and its one diffuse texture.
    static void Dress(D3DMesh& mesh, const BoundingBox& box, const Handle<K3Texture>& diffuse) {
        mesh.mBoundingBox = box;
        mesh.mBoundingSphere = Sphere{(box.mMin + box.mMax) * 0.5f, (box.mMax - box.mMin).Length() * 0.5f};
        D3DMeshTexture t;
        t.mName = diffuse;
        t.mNameSymbol = Symbol("cube");
        t.mBoundingBox = mesh.mBoundingBox;
        t.mBoundingSphere = mesh.mBoundingSphere;
        mesh.mTextures[D3DMesh::eMeshTexDiffuse].PushBack(t);
    }
    // A triangle set drawing texture 0 over vertices [low, high] from index start.
    static void AddSet(D3DMesh& mesh, int32_t low, int32_t high, int32_t start, int32_t triangles,
                       const Color& ambient) {
        D3DMesh::TriangleSet* set = mesh.mTriangleSets.PushBack(D3DMesh::TriangleSet());
        set->mTxIndex[0] = 0;
        set->mMinVertIndex = low;
        set->mMaxVertIndex = high;
        set->mStartIndex = start;
        set->mNumPrimitives = triangles;
        set->mNumTotalIndices = triangles * 3;
        set->mAmbientColor = ambient;
        set->mBoundingBox = mesh.mBoundingBox;
        set->mBoundingSphere = mesh.mBoundingSphere;
    }
    // The mesh with its properties, loaded in the cache under its name.
    Handle<D3DMesh> Loaded(D3DMesh* mesh) {
        MetaClassDescription* desc = ::GetMetaClassDescription<D3DMesh>();
        GetMeshDevice().CreateMeshProperties(*mesh);
        Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(ResourceAddress(mesh->mName.c_str()), mesh, desc);
        record->SetKeepLoaded(true);
        return Handle<D3DMesh>(record.get());
    }
    // A flat rectangle [x0, x1] x [y0, y1] at z 0 facing +z, of kGridColumns x kGridRows
    // quads of four vertices each (70,000 vertices, 32-bit indices), drawn by two triangle
    // sets of half the quads each; no colour streams unless withColours, which gives it
    // streams holding what the default colour streams hold.
    static constexpr int32_t kGridColumns = 140, kGridRows = 125, kGridQuads = kGridColumns * kGridRows;
    Handle<D3DMesh> Grid(const char* name, const Handle<K3Texture>& diffuse, bool withColours) {
        const float x0 = 0.2f, x1 = 2.6f, y0 = -1.2f, y1 = 1.2f;
        auto* mesh = static_cast<D3DMesh*>(::GetMetaClassDescription<D3DMesh>()->NewObject());
        mesh->mName = name;
        std::vector<float> pos, nrm, uv;
        std::vector<uint32_t> idx;
        auto at = [](float a, float b, int32_t i, int32_t n) { return a + (b - a) * float(i) / float(n); };
        for (int32_t r = 0; r < kGridRows; ++r)
            for (int32_t c = 0; c < kGridColumns; ++c) {
                const uint32_t base = uint32_t(pos.size() / 3);
                const int32_t corners[4][2] = {{c, r}, {c + 1, r}, {c + 1, r + 1}, {c, r + 1}};
                for (const auto& k : corners) {
                    pos.insert(pos.end(), {at(x0, x1, k[0], kGridColumns), at(y0, y1, k[1], kGridRows), 0.0f});
                    nrm.insert(nrm.end(), {0.0f, 0.0f, 1.0f});
                    uv.insert(uv.end(), {float(k[0]) / kGridColumns, float(k[1]) / kGridRows});
                }
                idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            }
        const int32_t n = int32_t(pos.size() / 3);
        using meshdevicetest::kMeshDeviceFloat;
        meshdevicetest::MeshDeviceAddStream(*mesh, D3DMesh::ePosStream, n, 12,
                                            {{K3VertexBuffer::eSlotPosition, 0, 3, kMeshDeviceFloat}},
                                            meshdevicetest::MeshDeviceBytes(pos));
        meshdevicetest::MeshDeviceAddStream(*mesh, D3DMesh::eNormStream, n, 12,
                                            {{K3VertexBuffer::eSlotNormal, 0, 3, kMeshDeviceFloat}},
                                            meshdevicetest::MeshDeviceBytes(nrm));
        meshdevicetest::MeshDeviceAddStream(*mesh, D3DMesh::eUV1Stream, n, 8,
                                            {{K3VertexBuffer::eSlotUV1, 0, 2, kMeshDeviceFloat}},
                                            meshdevicetest::MeshDeviceBytes(uv));
        for (const auto& [stream, builtIn] : {std::pair{D3DMesh::eColorStream, BuiltInRenderResources::eVB_DefaultColor},
                                              {D3DMesh::eColor2Stream, BuiltInRenderResources::eVB_DefaultColor2}}) {
            if (!withColours) break;
            K3VertexBuffer_D3D* from = BuiltInRenderResources::GetVertexBuffer(builtIn);
            EXPECT_TRUE(from);
            if (!from) break;
            const std::vector<uint8_t> one = meshdevicetest::MeshDeviceDataOf(from);
            const size_t size = size_t(from->mVertSize);
            std::vector<uint8_t> bytes;
            for (int32_t v = 0; v < n && one.size() >= size; ++v) bytes.insert(bytes.end(), one.begin(), one.begin() + long(size));
            std::vector<meshdevicetest::MeshDeviceSlot> slots;
            for (int32_t k = 0; k < K3VertexBuffer::kComponentSlots; ++k)
                if (from->HasComponent(k)) {
                    const K3VertexComponent& c = from->mVertexComponents[k];
                    slots.push_back({k, c.mOffset, c.mCount, c.mType});
                }
            EXPECT_TRUE(meshdevicetest::MeshDeviceAddStream(*mesh, stream, n, from->mVertSize, slots, bytes));
        }
        auto* indices = new K3IndexBuffer_D3D;
        EXPECT_TRUE(indices->Create(int32_t(idx.size()), K3IndexBuffer::eFormatIndex32, 0) && indices->Lock());
        if (indices->GetLockedData()) std::memcpy(indices->GetLockedData(), idx.data(), idx.size() * 4);
        indices->Unlock();
        mesh->SetIndexBuffer(indices);
        Dress(*mesh, BoundingBox(Vector3(x0, y0, -0.01f), Vector3(x1, y1, 0.01f)), diffuse);
        const int32_t half = kGridQuads / 2;
        AddSet(*mesh, 0, 4 * half - 1, 0, 2 * half, Color(1, 1, 1, 1));
        AddSet(*mesh, 4 * half, n - 1, 6 * half, 2 * (kGridQuads - half), Color(1, 1, 1, 1));
        for (D3DMesh::TriangleSet& set : mesh->mTriangleSets) set.mFlags.Set(kMeshSceneVertexColour);
        return Loaded(mesh);
    }
    Agent* MeshAgent(const char* name, const Handle<D3DMesh>& mesh, const Vector3& at = Vector3()) {
        const std::string cls = std::string("cls_") + name + ".prop";
        Handle<PropertySet> set = ModuleClass(cls.c_str(), eModuleFile_Renderable, [&](PropertySet& s) {
            s.SetKeyValue(Symbol("D3D Mesh"), mesh, true);
        });
        return mRoom->CreateAgent(name, set, at, Quaternion(), false);
    }

    std::vector<test::Rgba> Frame() {
        RenderAllScenes(1.0f / 30.0f);
        mServer.ResumeLeakChecks();
        plat::d3d9::Device* dev = RenderDevice::GetDevice();
        std::vector<uint8_t> bytes;
        uint32_t pitch = 0;
        std::vector<test::Rgba> out;
        EXPECT_EQ(dev->GetRenderTargetData(RenderDevice::GetBackBuffer(), bytes, pitch), plat::d3d9::kOk);
        if (bytes.empty()) return out;
        for (int32_t y = 0; y < kMeshSceneH; ++y)
            for (int32_t x = 0; x < kMeshSceneW; ++x) {
                const uint8_t* p = bytes.data() + size_t(y) * pitch + size_t(x) * 4;
                out.push_back({p[2], p[1], p[0], 255});
            }
        return out;
    }

    Camera mCamera;
    Scene* mRoom = nullptr;
};

TEST_F(MeshScenePictures, ATexturedCubeUnderAmbientAloneIsTextureTimesAmbient) {
    const test::Rgba texel{200, 100, 50, 255};
    const Color ambient(0.5f, 0.8f, 1.0f, 1.0f);
    Handle<K3Texture> tex = FlatTexture("cube.d3dtx", texel);
    ASSERT_TRUE(MeshAgent("cube", Cube("cube.d3dmesh", 1.0f, tex, ambient)));
    mCamera.LookAt(Vector3(3, 2.5f, 4), Vector3());
    const std::vector<test::Rgba> picture = Frame();
    ASSERT_EQ(picture.size(), size_t(kMeshSceneW * kMeshSceneH));
    // Every face shows the same colour whatever its normal; the background stays black.
    const test::Rgba expected{uint8_t(MeshSceneByte(texel.r / 255.0f * ambient.r)),
                              uint8_t(MeshSceneByte(texel.g / 255.0f * ambient.g)),
                              uint8_t(MeshSceneByte(texel.b / 255.0f * ambient.b)), 255};
    int32_t covered = 0, wrong = 0;
    for (const test::Rgba& p : picture) {
        if (p.r + p.g + p.b == 0) continue;
        ++covered;
        if (std::abs(p.r - expected.r) > 2 || std::abs(p.g - expected.g) > 2 || std::abs(p.b - expected.b) > 2) ++wrong;
    }
    EXPECT_GT(covered, 1500);
    EXPECT_LT(covered, kMeshSceneW * kMeshSceneH / 2);
    EXPECT_EQ(wrong, 0);
    const test::Rgba centre = picture[size_t(kMeshSceneH / 2) * kMeshSceneW + kMeshSceneW / 2];
    EXPECT_NEAR(centre.r, expected.r, 2);
    EXPECT_NEAR(centre.g, expected.g, 2);
    EXPECT_NEAR(centre.b, expected.b, 2);
    EXPECT_EQ(picture[0].r + picture[0].g + picture[0].b, 0);
}

TEST_F(MeshScenePictures, TwoBlendedCubesDrawBackToFront) {
    // The near cube is made first, so only sorting puts the far one under it.
    const Color white(1.0f, 1.0f, 1.0f, 1.0f);
    Agent* near = MeshAgent("near", Cube("near.d3dmesh", 1.0f, FlatTexture("green.d3dtx", {0, 255, 0, 255}), white),
                            Vector3(0.5f, 0, 1));
    Agent* far = MeshAgent("far", Cube("far.d3dmesh", 1.0f, FlatTexture("red.d3dtx", {255, 0, 0, 255}), white),
                           Vector3(0, 0, -2));
    for (Agent* a : {near, far}) {
        ASSERT_TRUE(a && a->mpNode);
        auto* object = a->mpNode->GetObjData<RenderObject_Mesh>(Symbol(), false);
        ASSERT_TRUE(object);
        MeshRenderObject::PrepareToDraw(*object);
        object->mbConstantAlpha = true;
        object->mAlphaStreamValue = 0.5f;
    }
    mCamera.LookAt(Vector3(0, 0, 10), Vector3());
    const std::vector<test::Rgba> picture = Frame();
    ASSERT_EQ(picture.size(), size_t(kMeshSceneW * kMeshSceneH));
    // Red at half over black, then green at half over that.
    const test::Rgba centre = picture[size_t(kMeshSceneH / 2) * kMeshSceneW + kMeshSceneW / 2];
    EXPECT_NEAR(centre.r, 64, 1);
    EXPECT_NEAR(centre.g, 128, 1);
    EXPECT_NEAR(centre.b, 0, 1);
}

} // namespace

namespace {

// The frame driver hands the camera's levels to the after effects: a white point of 0.3
// brightens the cube by 1 / 0.3 (clamped), the black background stays black.
TEST_F(MeshScenePictures, TheCamerasLevelsReachTheFrame) {
    const test::Rgba texel{200, 100, 50, 255};
    const Color ambient(0.5f, 0.8f, 1.0f, 1.0f);
    ASSERT_TRUE(MeshAgent("cube", Cube("cube.d3dmesh", 1.0f, FlatTexture("cube.d3dtx", texel), ambient)));
    mCamera.LookAt(Vector3(3, 2.5f, 4), Vector3());
    mRoom->mRenderSettings.mbAfterEffectsEnabled = true;
    const size_t centre = size_t(kMeshSceneH / 2) * kMeshSceneW + kMeshSceneW / 2;
    const std::vector<test::Rgba> plain = Frame();
    ASSERT_EQ(plain.size(), size_t(kMeshSceneW * kMeshSceneH));
    EXPECT_TRUE(test::Near(plain[centre], test::Rgba{100, 80, 50, 255}, 2)) << plain[centre];

    mCamera.mFXLevelsActive = true;
    mCamera.mFXLevelsWhite = 0.3f;
    const std::vector<test::Rgba> levelled = Frame();
    ASSERT_EQ(levelled.size(), plain.size());
    const int32_t blue = MeshSceneByte(50.0f / 255.0f / 0.3f);
    EXPECT_TRUE(test::Near(levelled[centre], test::Rgba{255, 255, uint8_t(blue), 255}, 2)) << levelled[centre];
    EXPECT_EQ(levelled[0], (test::Rgba{0, 0, 0, 255}));
}

// Beyond 65,535 vertices a mesh without colour streams needs the default ones grown: it
// then draws as the same mesh holding their contents itself (opaque black, its sets
// drawing with vertex colours). A mesh drawn before the default streams were made anew
// binds the new device buffers (a stale binding is a use after free under ASan).
TEST_F(MeshScenePictures, AMeshOfSeventyThousandVerticesWithoutColoursDrawsAsOneWithThem) {
    const test::Rgba background{64, 128, 192, 255}, black{0, 0, 0, 255};
    RenderDevice::SetClearColor(Color(64 / 255.0f, 128 / 255.0f, 192 / 255.0f, 1.0f));
    Handle<K3Texture> tex = FlatTexture("grid.d3dtx", {40, 200, 120, 255});
    D3DMesh* cube = CubeMesh("cube.d3dmesh", 0.7f, tex, Color(1, 1, 1, 1));
    cube->mTriangleSets[0].mFlags.Set(kMeshSceneVertexColour);
    ASSERT_TRUE(MeshAgent("cube", Loaded(cube), Vector3(-1.5f, 0, 0)));
    mCamera.LookAt(Vector3(0, 0, 6), Vector3());
    const std::vector<test::Rgba> cubeOnly = Frame();
    ASSERT_EQ(cubeOnly.size(), size_t(kMeshSceneW * kMeshSceneH));

    Agent* bare = MeshAgent("bare", Grid("bare.d3dmesh", tex, false));
    ASSERT_TRUE(bare);
    const std::vector<test::Rgba> withBare = Frame();
    EXPECT_GT(BuiltInRenderResources::GetDefaultStreamVertices(), 65535);
    bare->SetHidden(true);
    ASSERT_TRUE(MeshAgent("coloured", Grid("coloured.d3dmesh", tex, true)));
    const std::vector<test::Rgba> withColoured = Frame();
    EXPECT_TRUE(test::SamePicture("seventy-thousand-vertices", withBare, withColoured, kMeshSceneW, kMeshSceneH));
    auto pixelAt = [&](const std::vector<test::Rgba>& p, float x, float y) {
        const Vector3 v = TransformPoint(mCamera.GetViewMatrix(), Vector3(x, y, 0));
        const Matrix4& m = mCamera.GetProjectionMatrix();
        auto clip = [&](int c) { return v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c] + m.m[3][c]; };
        const float w = clip(3);
        const int32_t px = std::clamp(int32_t((clip(0) / w * 0.5f + 0.5f) * kMeshSceneW), 0, kMeshSceneW - 1);
        const int32_t py = std::clamp(int32_t((0.5f - clip(1) / w * 0.5f) * kMeshSceneH), 0, kMeshSceneH - 1);
        return p[size_t(py) * kMeshSceneW + size_t(px)];
    };
    // Both triangle sets show, the second one's vertices all past 65,535; around them the
    // background.
    for (float y : {-0.6f, 0.6f}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(pixelAt(withBare, 1.4f, y), black);
    }
    EXPECT_EQ(pixelAt(withBare, 1.4f, 1.6f), background);
    // The cube drawn before the streams grew draws the same.
    EXPECT_EQ(pixelAt(cubeOnly, -1.5f, 0.0f), black);
    EXPECT_EQ(pixelAt(withBare, -1.5f, 0.0f), black);
}

// A version-9 mesh whose stored component tables are stale (types the device would convert)
// loads with the legacy layout and draws as the mesh it was written from.
TEST_F(MeshScenePictures, AVersionNineMeshWithStaleTablesDrawsAsItsSource) {
    const test::Rgba texel{200, 100, 50, 255};
    const Color ambient(0.5f, 0.8f, 1.0f, 1.0f);
    Handle<K3Texture> tex = FlatTexture("cube.d3dtx", texel);
    mCamera.LookAt(Vector3(3, 2.5f, 4), Vector3());
    Agent* source = MeshAgent("source", Cube("cube.d3dmesh", 1.0f, tex, ambient));
    ASSERT_TRUE(source);
    const std::vector<test::Rgba> expected = Frame();
    source->SetHidden(true);

    MetaClassDescription* desc = ::GetMetaClassDescription<D3DMesh>();
    std::unique_ptr<D3DMesh, void (*)(D3DMesh*)> stale(CubeMesh("old.d3dmesh", 1.0f, tex, ambient), [](D3DMesh* m) {
        ::GetMetaClassDescription<D3DMesh>()->DeleteObject(m);
    });
    for (auto [stream, slot, count] : {std::tuple{D3DMesh::ePosStream, 0, 6u}, {D3DMesh::eNormStream, 2, 6u},
                                        {D3DMesh::eUV1Stream, 1, 4u}}) {
        K3VertexBuffer* buffer = stale->GetVertexStream(stream);
        ASSERT_TRUE(buffer);
        buffer->mVertexComponents[slot] = K3VertexComponent();
        buffer->SetComponent(slot, 0, count, K3VertexComponent::eVTypeU16);
    }
    std::vector<uint8_t> stored = meshdevicetest::MeshDeviceStored(*stale);
    ASSERT_FALSE(stored.empty());
    const uint32_t nine = 9;
    std::memcpy(stored.data() + 8 + stale->mName.size(), &nine, 4);
    auto* read = static_cast<D3DMesh*>(desc->NewObject());
    ASSERT_EQ(ReadSection(read, desc, stored), eMetaOp_Succeed);
    EXPECT_EQ(read->mVersion, 9);
    ASSERT_TRUE(MeshAgent("old", Loaded(read)));
    const std::vector<test::Rgba> actual = Frame();
    EXPECT_TRUE(test::SamePicture("version-nine-mesh", actual, expected, kMeshSceneW, kMeshSceneH));
}

} // namespace
