#pragma once
// Mesh agents and shadow lights over the fake device for the shadow passes' tests: a floor
// that receives, box casters, lights of a shadow kind along a direction, and a camera
// looking over them. The main thread's scratch stack is made when missing.
#include <string>
#include <vector>

#include "core/Quaternion.h"
#include "core/ThreadScratch.h"
#include "renderdevice/DynamicDrawData.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3RenderTarget.h"
#include "renderdevice/RenderFrameHeap.h"
#include "render/ShadowPasses.h"
#include "render/support/MeshRenderWorld.h"
#include "scene/Camera.h"
#include "scene/LightInstance.h"
#include "scene/Scene.h"

namespace shadowpasstest {

// Down, a little to the side and ahead.
inline const Vector3 kShadowDown(0.2f, -1.0f, 0.1f);

// The camera looks from (0, 2, 0) along +z over a floor at y = -1; clip 1 to 150, so a
// shadow distance of 100 is the cascades' far end.
class ShadowPassWorld : public meshrendertest::MeshRenderWorld {
protected:
    void SetUp() override { StartWith(plat::d3d9::FakeProfile::Capable()); }
    // The world over a device of profile (capabilities come from its formats).
    void StartWith(const plat::d3d9::FakeProfile& profile) {
        MeshRenderWorld::SetUp();
        // The caster lists live on the main thread's scratch stack.
        mOwnScratch = !ThreadScratch::Exists();
        ASSERT_TRUE(ThreadScratch::CreateDefault());
        mRig.Stop();
        ASSERT_TRUE(mRig.Start(profile));
        ASSERT_EQ(SetEffectQuality(eEffectQuality_High), eEffectQuality_High);
        mLamp = ModuleClass("cls_lamp.prop", eModuleFile_Light);
        mWall = Texture("wall.d3dtx");
        mView.mNearClip = 1.0f, mView.mFarClip = 150.0f, mView.mHFOV = 60.0f, mView.mAspectRatio = 16.0f / 9.0f;
        mView.LookAt(Vector3(0, 2, 0), Vector3(0, 2, 1));
        mRoom->SetActiveCamera(&mView);
    }
    void TearDown() override {
        mRoom->SetActiveCamera(nullptr);
        K3RenderTargetPool::ReleaseAll();
        RewindRenderFrameHeap();
        DynamicDrawData::ReleaseAll();
        SetEffectQuality(eEffectQuality_High);
        MeshRenderWorld::TearDown();
        if (mOwnScratch) ThreadScratch::Destroy();
    }

    // A box mesh agent of half size half at at, one triangle set, casting shadows or not.
    RenderObject_Mesh* Box(const char* name, const Vector3& at, const Vector3& half, bool casts) {
        const std::string file = std::string(name) + ".d3dmesh";
        Handle<D3DMesh> mesh = Mesh(file.c_str(), 3, 0.0f, [&](D3DMesh& m) {
            m.mBoundingBox = BoundingBox(-half, half);
            m.mBoundingSphere = Sphere{Vector3(), half.Length()};
            m.mTextures[D3DMesh::eMeshTexDiffuse].PushBack(Tex(mWall, "wall", 0.0f));
            D3DMesh::TriangleSet* set = m.mTriangleSets.PushBack(D3DMesh::TriangleSet());
            set->mTxIndex[0] = 0;
            set->mMaxVertIndex = 2;
            set->mNumPrimitives = 1;
            set->mBoundingSphere = m.mBoundingSphere;
            set->mBoundingBox = m.mBoundingBox;
        });
        const std::string cls = std::string("cls_") + name + ".prop";
        Handle<PropertySet> set = ModuleClass(cls.c_str(), eModuleFile_Renderable, [&](PropertySet& s) {
            s.SetKeyValue(Symbol("D3D Mesh"), mesh, true);
            s.SetKeyValue(Symbol("Cast Shadow"), casts, true);
        });
        RenderObject_Mesh* object = ObjectOf(mRoom->CreateAgent(name, set, at, Quaternion(), false));
        EXPECT_NE(object, nullptr);
        if (object) {
            MeshRenderObject::PrepareToDraw(*object);
            EXPECT_EQ(object->mbCastShadows, casts);
        }
        return object;
    }
    RenderObject_Mesh* Floor() { return Box("floor", Vector3(0, -1.5f, 60), Vector3(40, 0.5f, 80), false); }
    RenderObject_Mesh* Caster(const char* name, const Vector3& at) { return Box(name, at, Vector3(0.5f, 0.5f, 0.5f), true); }

    // A shadow light of kind shining along dir.
    LightInstance* Light(const char* name, int32_t kind, const Vector3& dir) {
        Quaternion q;
        q.SetDirection(dir.Normalized());
        Agent* a = mRoom->CreateAgent(name, mLamp, Vector3(0, 10, 0), q, false);
        LightInstance* l = a->mpNode->GetObjData<LightInstance>(Symbol(), false);
        EXPECT_NE(l, nullptr);
        l->mLightType.mLightType = kind;
        l->mbTurnedOn = true;
        l->mShadowMaxDistance = 100.0f;
        l->mShadowCascades = 3;
        return l;
    }
    static std::vector<ShadowPass*> Passes(const ShadowPassList& list) {
        std::vector<ShadowPass*> out;
        for (ShadowPass* p = list.mpFirst; p; p = p->mpNext) out.push_back(p);
        return out;
    }
    size_t Calls(const std::string& prefix) { return mRig.State().CallsStartingWith(prefix).size(); }

    Handle<PropertySet> mLamp;
    Handle<K3Texture> mWall;
    Camera mView;
    bool mOwnScratch = false;
};

} // namespace shadowpasstest
