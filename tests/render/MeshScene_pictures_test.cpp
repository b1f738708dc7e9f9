// Mesh agents drawn by the scene render driver on the OpenGL device: the mesh render object
// adds its instances to the lists, the lit handlers fill the blocks and the archive's "Mesh"
// programs draw them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "render/EffectArchive.h"
#include "render/EffectSystem.h"
#include "render/K3EffectBinaryDataGlsl.h"
#include "render/K3Texture.h"
#include "render/MeshRenderObject.h"
#include "render/RenderFrameHeap.h"
#include "render/SceneRenderDriver.h"
#include "render/support/GlDevicePictures.h"
#include "render/support/MeshDeviceBytes.h"
#include "scene/Camera.h"
#include "scene/CameraHost.h"
#include "scene/D3DMesh.h"
#include "scene/MeshDevice.h"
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
        MetaClassDescription* desc = ::GetMetaClassDescription<D3DMesh>();
        auto* mesh = static_cast<D3DMesh*>(desc->NewObject());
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
        mesh->mBoundingBox = BoundingBox(Vector3(-h, -h, -h), Vector3(h, h, h));
        mesh->mBoundingSphere = Sphere{Vector3(), h * 1.8f};
        D3DMeshTexture t;
        t.mName = diffuse;
        t.mNameSymbol = Symbol("cube");
        t.mBoundingBox = mesh->mBoundingBox;
        t.mBoundingSphere = mesh->mBoundingSphere;
        mesh->mTextures[D3DMesh::eMeshTexDiffuse].PushBack(t);
        D3DMesh::TriangleSet* set = mesh->mTriangleSets.PushBack(D3DMesh::TriangleSet());
        set->mTxIndex[0] = 0;
        set->mMinVertIndex = 0;
        set->mMaxVertIndex = 23;
        set->mStartIndex = 0;
        set->mNumPrimitives = 12;
        set->mNumTotalIndices = 36;
        set->mAmbientColor = ambient;
        set->mBoundingBox = mesh->mBoundingBox;
        set->mBoundingSphere = mesh->mBoundingSphere;
        GetMeshDevice().CreateMeshProperties(*mesh);
        Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(ResourceAddress(name), mesh, desc);
        record->SetKeepLoaded(true);
        return Handle<D3DMesh>(record.get());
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
