// The mesh render object's render instances: the per-object steps (culling, dirty state,
// effect quality, motion blur, fog, skeleton lookup, shadow-caster bounds, history) and the
// per-triangle-set instances (lists, sort classes and keys, render state, blocks).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "anim/SkeletonInstanceAnim.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "render/CameraParameters.h"
#include "renderdevice/EffectSystem.h"
#include "render/MeshRenderObject.h"
#include "render/ObjectParameters.h"
#include "render/ParamBlocks.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstance.h"
#include "renderdevice/RenderInstanceLists.h"
#include "render/RenderTexture.h"
#include "render/support/MeshRenderWorld.h"
#include "scene/Camera.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/Skeleton.h"
#include "scene/SkeletonInstance.h"

namespace {

using meshrendertest::MeshRenderWorld;

// The engine console's lines on "Render".
std::vector<std::string> MeshListsRenderLines() {
    std::vector<std::string> lines;
    for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
        if (GetEngineConsole()->GetLine(i).mChannel == "Render")
            lines.emplace_back(GetEngineConsole()->GetLine(i).mText.c_str());
    return lines;
}

class MeshRenderListsTest : public MeshRenderWorld {
protected:
    void SetUp() override {
        MeshRenderWorld::SetUp();
        ASSERT_EQ(SetEffectQuality(eEffectQuality_High), eEffectQuality_High);
        mWall = Texture("wall.d3dtx");
        mCamera.mNearClip = 0.1f, mCamera.mFarClip = 100.0f, mCamera.mHFOV = 60.0f, mCamera.mAspectRatio = 16.0f / 9.0f;
        mCamera.LookAt(Vector3(0, 0, 10), Vector3());
        mOther.mNearClip = 0.1f, mOther.mFarClip = 100.0f, mOther.mHFOV = 60.0f, mOther.mAspectRatio = 16.0f / 9.0f;
        mOther.LookAt(Vector3(0, 0, 10), Vector3());
    }
    void TearDown() override {
        mLists.Reset();
        ReleaseRenderFrameHeap();
        MeshRenderWorld::TearDown();
    }

    // A mesh with one triangle set over its three vertices, drawing diffuse texture 0 (wall).
    Handle<D3DMesh> OneSetMesh(const char* name, const std::function<void(D3DMesh&)>& fill = {}) {
        return Mesh(name, 3, 0.0f, [&](D3DMesh& m) {
            m.mTextures[D3DMesh::eMeshTexDiffuse].PushBack(Tex(mWall, "wall", 0.0f));
            D3DMesh::TriangleSet* set = m.mTriangleSets.PushBack(D3DMesh::TriangleSet());
            set->mTxIndex[0] = 0;
            set->mMaxVertIndex = 2;
            set->mNumPrimitives = 1;
            set->mBoundingSphere = Sphere{Vector3(), 1.0f};
            set->mBoundingBox = BoundingBox(Vector3(-1, -1, -1), Vector3(1, 1, 1));
            if (fill) fill(m);
        });
    }
    // The hero's object, prepared: the keys have given it their values, so a switch set
    // afterwards stays.
    RenderObject_Mesh* Hero(const std::function<void(D3DMesh&)>& fill = {}) {
        Agent* hero = MeshAgent("hero", OneSetMesh("hero.d3dmesh", fill));
        mHero = hero;
        RenderObject_Mesh* object = ObjectOf(hero);
        if (object) MeshRenderObject::PrepareToDraw(*object);
        return object;
    }
    uint32_t Add(RenderObject_Mesh& object, uint32_t flags, Camera* camera = nullptr, bool intoTexture = false) {
        mLists.Reset();
        RenderPassContext pass;
        pass.mpLists = &mLists;
        pass.mPassFlags = flags;
        pass.mpCamera = camera ? camera : &mCamera;
        pass.mbRenderToTexture = intoTexture;
        MeshRenderObject::AddToRenderLists(object, pass);
        return mLists.CountInstances(RenderInstanceLists::kAllPasses);
    }
    std::vector<uint32_t> Counts() const {
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < 9; ++i) out.push_back(mLists.GetCount(i));
        return out;
    }

    Handle<K3Texture> mWall;
    Camera mCamera, mOther;
    RenderInstanceLists mLists;
    Agent* mHero = nullptr;
};

// ---- per object

TEST_F(MeshRenderListsTest, NoDrawOrNoMeshAddsNothingAndKeepsTheDirtyMask) {
    RenderObject_Mesh* object = Hero();
    ASSERT_TRUE(object);
    object->mbDraw = false;
    object->SetDirtyFlags(0x3F);
    EXPECT_EQ(Add(*object, 0x1FF), 0u);
    EXPECT_EQ(object->GetDirtyFlags(), 0x3Fu);

    Agent* empty = MeshAgent("empty", Handle<D3DMesh>());
    RenderObject_Mesh* none = ObjectOf(empty);
    ASSERT_TRUE(none);
    none->SetDirtyFlags(0x3F);
    EXPECT_EQ(Add(*none, 0x1FF), 0u);
    EXPECT_EQ(none->GetDirtyFlags(), 0x3Fu);

    object->mbDraw = true;
    EXPECT_EQ(Add(*object, 0x8), 1u);
    EXPECT_EQ(object->GetDirtyFlags(), 0u) << "a drawn object clears its mask";
}

TEST_F(MeshRenderListsTest, AnObjectWithoutAnAgentStandsAtTheOrigin) {
    const Handle<D3DMesh> mesh = OneSetMesh("loose.d3dmesh");
    RenderObject_Mesh object(mRoom);
    object.mBaseMeshInstance.mhD3DMesh = mesh;
    MeshRenderObject::PrepareToDraw(object);
    ASSERT_TRUE(object.mBaseMeshInstance.mbSetUp);
    EXPECT_EQ(Add(object, 0x8), 1u);
    const auto* camera = static_cast<const CameraParams*>(mLists.GetHead(3)->mpParamBlocks[0]);
    EXPECT_EQ(camera->mWorldMatrix.m[3][0], 0.0f);
    EXPECT_EQ(camera->mWorldMatrix.m[3][2], 0.0f);
    mCamera.LookAt(Vector3(0, 0, 10), Vector3(0, 0, 20));
    EXPECT_EQ(Add(object, 0x8), 0u) << "culled at the origin";
}

TEST_F(MeshRenderListsTest, ACulledObjectStillAsksTextureLevelsAndAddsNothing) {
    RenderObject_Mesh* object = Hero();
    ASSERT_TRUE(object);
    mCamera.LookAt(Vector3(0, 0, 10), Vector3(0, 0, 20)); // facing away
    const float before = object->mLastTextureLodDistance;
    EXPECT_EQ(Add(*object, 0x8), 0u);
    EXPECT_NE(object->mLastTextureLodDistance, before) << "the levels were asked";
    EXPECT_NE(object->GetDirtyFlags(), 0u) << "nothing was rebuilt";

    object->mbCulling = false;
    EXPECT_EQ(Add(*object, 0x8), 1u) << "culling off draws it anyway";
}

TEST_F(MeshRenderListsTest, AnEffectQualityChangeDirtiesEverythingAndResetsTheLightGroups) {
    RenderObject_Mesh* object = Hero();
    ASSERT_TRUE(object);
    ASSERT_EQ(Add(*object, 0x8), 1u);
    RenderTriangleSetInstance& set = object->mBaseMeshInstance.mTriangleSets[0];
    ASSERT_EQ(set.mDirty & 0x1F, 0u);
    ASSERT_EQ(object->mLightGroupInstances.GetSize(), 1);

    // A shadow pass alone rebuilds textures, state and effects but leaves material and lights.
    // A light-group instance that needs no update keeps its dirty bits through a call; a
    // reset one is updated, and updated instances end the call with none.
    LightGroupInstance& g = object->mLightGroupInstances[0];
    g.mbNeedsUpdate = false;
    g.mDirtyFlags = 0x80;
    Add(*object, 0x80);
    EXPECT_EQ(g.mDirtyFlags, 0x80u) << "same quality: no reset";
    EXPECT_EQ(set.mDirty & 0x1F, 0u);

    ASSERT_EQ(SetEffectQuality(eEffectQuality_Low), eEffectQuality_Low);
    Add(*object, 0x80);
    EXPECT_EQ(object->mEffectQuality, eEffectQuality_Low);
    EXPECT_EQ(set.mDirty & 0x1F, 0x5u) << "material and lighting wait for a main pass";
    EXPECT_EQ(g.mDirtyFlags, 0u) << "reset, then updated";

    Add(*object, 0x8);
    EXPECT_EQ(set.mDirty & 0x1F, 0u);
}

TEST_F(MeshRenderListsTest, ACameraCutSuppressesVelocityForFortyVelocityPasses) {
    RenderObject_Mesh* object = Hero();
    ASSERT_TRUE(object);
    mCamera.SetFXMotionBlurEnabledKey(true);
    mOther.SetFXMotionBlurEnabledKey(true);
    Add(*object, 0x8); // history from mCamera
    Add(*object, 0x20);
    EXPECT_EQ(mLists.GetCount(5), 1u) << "the same camera blurs";

    Add(*object, 0x20, &mOther);
    EXPECT_EQ(mLists.GetCount(5), 0u) << "a different camera cuts";
    EXPECT_EQ(object->mMotionBlurSuppressFrames, 39);
    for (int i = 0; i < 39; ++i) {
        Add(*object, 0x20);
        ASSERT_EQ(mLists.GetCount(5), 0u) << "pass " << i;
    }
    Add(*object, 0x20);
    EXPECT_EQ(mLists.GetCount(5), 1u) << "the countdown is over";

    // Without the camera's motion blur nothing is blurred, and the countdown still runs.
    object->mMotionBlurSuppressFrames = 2;
    mCamera.SetFXMotionBlurEnabledKey(false);
    Add(*object, 0x20);
    EXPECT_EQ(mLists.GetCount(5), 0u);
    EXPECT_EQ(object->mMotionBlurSuppressFrames, 1);
}

TEST_F(MeshRenderListsTest, TheRotationThresholdComparesTheAngleWithTheAbsoluteDot) {
    RenderObject_Mesh* object = Hero();
    ASSERT_TRUE(object);
    mCamera.SetFXMotionBlurEnabledKey(true);
    mCamera.SetFXMotionBlurRotationThresholdEnabledKey(true);
    const struct {
        float degrees;
        uint32_t velocity;
    } rows[] = {{180.0f, 0u}, {-400.0f, 0u}, {0.0f, 1u}, {12.0f, 1u}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.degrees);
        mCamera.SetFXMotionBlurRotationThresholdKey(r.degrees);
        object->mMotionBlurSuppressFrames = 0;
        Add(*object, 0x8);
        Add(*object, 0x20);
        EXPECT_EQ(mLists.GetCount(5), r.velocity);
    }
}

TEST_F(MeshRenderListsTest, ARenderToTexturePassMakesColourInstancesAndRefreshesTheLitBlocks) {
    RenderObject_Mesh* object = Hero();
    ASSERT_TRUE(object);
    object->mbCastShadows = true;
    object->mMaskWrite = 2;
    Add(*object, 0x18, nullptr, true);
    EXPECT_EQ(Counts(), (std::vector<uint32_t>{0, 0, 0, 1, 0, 0, 0, 0, 0}));
    const RenderTriangleSetInstance& set = object->mBaseMeshInstance.mTriangleSets[0];
    EXPECT_EQ(set.mDirty & (0x1 | 0x2 | 0x4), 0u);
    const RenderInstance* colour = mLists.GetHead(3);
    ASSERT_TRUE(colour);
    for (int g : {0, 1, 2, 3, 4, 6}) EXPECT_NE(colour->mpParamBlocks[size_t(g)], nullptr) << g;
    EXPECT_EQ(colour->mpParamBlocks[5], nullptr);
}

TEST_F(MeshRenderListsTest, FogComesFromTheOverrideOrTheSceneOnceTheObjectReachesItsNearValue) {
    RenderObject_Mesh* object = Hero();
    ASSERT_TRUE(object);
    // The object's centre is 10 in front of the camera, its radius 1: it reaches near 11.
    const struct {
        const char* what;
        bool override, objectFog, sceneFog;
        float objectNear, sceneNear;
        bool fogged;
        float start;
    } rows[] = {
        {"override on", true, true, false, 5.0f, 1.0f, true, 5.0f},
        {"override off: the scene's", false, true, true, 5.0f, 2.0f, true, 2.0f},
        {"override without fog", true, false, true, 5.0f, 2.0f, false, 0.0f},
        {"scene without fog", false, true, false, 5.0f, 2.0f, false, 0.0f},
        {"near exactly reached", true, true, false, 11.0f, 0.0f, true, 11.0f},
        {"near beyond the object", true, true, false, 11.5f, 0.0f, false, 0.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        object->mbFogOverride = r.override;
        object->mbFogEnabled = r.objectFog;
        object->mFogNear = r.objectNear, object->mFogFar = 50.0f;
        mRoom->mRenderSettings.mbFogEnabled = r.sceneFog;
        mRoom->mRenderSettings.mFogNear = r.sceneNear, mRoom->mRenderSettings.mFogFar = 40.0f;
        ASSERT_EQ(Add(*object, 0x8), 1u);
        const auto* camera = static_cast<const CameraParams*>(mLists.GetHead(3)->mpParamBlocks[0]);
        ASSERT_TRUE(camera);
        EXPECT_EQ((camera->mVariance & kEffectVarianceFog) != 0, r.fogged);
        if (r.fogged) {
            EXPECT_FLOAT_EQ(camera->mFogStart, r.start);
            EXPECT_FLOAT_EQ(camera->mFogEnd, r.override ? 50.0f : 40.0f);
        }
    }
}

TEST_F(MeshRenderListsTest, ASharedSkeletonIsFoundByAgentName) {
    RenderObject_Mesh* object = Hero();
    ASSERT_TRUE(object);
    MetaClassDescription* desc = GetMetaClassDescription<Skeleton>();
    auto* rig = static_cast<Skeleton*>(desc->NewObject());
    Skeleton::Entry* entry = rig->mEntries.PushBack(Skeleton::Entry());
    entry->mJointName = Symbol("root");
    entry->mParentIndex = -1;
    Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(ResourceAddress("rig.skl"), rig, desc);
    record->SetKeepLoaded(true);
    const Handle<Skeleton> rigHandle(record.get());
    SkeletonInstanceAnim::ComputeDerivedData(*rig);
    Agent* owner = MeshAgent("rig_owner", Handle<D3DMesh>());
    SkeletonInstance* shared = SkeletonInstanceAnim::Create(*rig, owner, owner->mpNode, rigHandle);
    SkeletonInstance* own = SkeletonInstanceAnim::Create(*rig, mHero, mHero->mpNode, rigHandle);
    ASSERT_TRUE(shared && own);

    EXPECT_EQ(MeshRenderObject::GetSkeletonInstance(*object), own);
    object->mSharedSkeletonAgentName = Symbol("rig_owner");
    EXPECT_EQ(MeshRenderObject::GetSkeletonInstance(*object), shared);
    object->mSharedSkeletonAgentName = Symbol("nobody");
    EXPECT_EQ(MeshRenderObject::GetSkeletonInstance(*object), own) << "an unknown name falls back";
}

TEST_F(MeshRenderListsTest, ShadowCasterBoundsKeepTheCornerOrderAndTheirMean) {
    Handle<PropertySet> cls = ModuleClass("cls_caster.prop", eModuleFile_Renderable, [&](PropertySet& s) {
        s.SetKeyValue(Symbol("D3D Mesh"), OneSetMesh("caster.d3dmesh"), true);
    });
    Agent* caster = mRoom->CreateAgent("caster", cls, Vector3(10, 0, 0), Quaternion(), false);
    RenderObject_Mesh* object = ObjectOf(caster);
    ASSERT_TRUE(object);
    MeshRenderObject::PrepareToDraw(*object);
    object->mAnimatedBoundingBox = BoundingBox(Vector3(-1, -2, -3), Vector3(1, 2, 4));
    object->mObjectScale = 2.0f;
    Vector3 centre, corners[8];
    MeshRenderObject::GetShadowCasterBounds(*object, centre, corners);
    const Vector3 expected[8] = {{8, -4, -6}, {8, -4, 8}, {8, 4, 8}, {8, 4, -6},
                                 {12, -4, -6}, {12, -4, 8}, {12, 4, 8}, {12, 4, -6}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(corners[i].x, expected[i].x, 1e-4f) << i;
        EXPECT_NEAR(corners[i].y, expected[i].y, 1e-4f) << i;
        EXPECT_NEAR(corners[i].z, expected[i].z, 1e-4f) << i;
    }
    EXPECT_NEAR(centre.x, 10.0f, 1e-4f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-4f);
    EXPECT_NEAR(centre.z, 1.0f, 1e-4f);
}

TEST_F(MeshRenderListsTest, OnlyTheMainPassWritesTheMotionBlurHistory) {
    RenderObject_Mesh* object = Hero();
    ASSERT_TRUE(object);
    Add(*object, 0x1 | 0x20 | 0x80);
    EXPECT_EQ(object->mPrevCamera, nullptr);
    Add(*object, 0x8, &mOther);
    EXPECT_EQ(object->mPrevCamera, &mOther);
    EXPECT_NEAR(object->mPrevCameraPosition.z, 10.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(object->mPrevCameraForward.z), 1.0f, 1e-5f);
    Add(*object, 0x20 | 0x80);
    EXPECT_EQ(object->mPrevCamera, &mOther);
}

// ---- triangle sets

TEST_F(MeshRenderListsTest, TriangleSetsGoToTheirListsWithTheirStateAndKeys) {
    struct Setup {
        RenderObject_Mesh& o;
        D3DMeshTriangleSet& set;
        RenderTriangleSetInstance& si;
        RenderTextureInstance& t;
        K3Texture& texture;
        uint32_t& flags;
        bool& motionBlur;
    };
    using Fill = std::function<void(Setup&)>;
    using Check = std::function<void(const RenderInstanceLists&)>;
    auto field = [](const RenderInstance* r, int f) { return r ? int(r->mRenderState.GetField(f)) : -1; };
    auto sortClass = [](const RenderInstance* r) { return r ? int(r->mSortKey >> 62) : -1; };
    const float depth = 10.0f;
    const struct Row {
        const char* what;
        Fill fill;
        std::vector<uint32_t> counts;
        Check check;
    } rows[] = {
        {"constant alpha 0.5 makes Normal blend as Alpha, back to front",
         [](Setup& s) { s.o.mbConstantAlpha = true, s.o.mAlphaStreamValue = 0.5f; },
         {0, 0, 0, 0, 1, 0, 0, 0, 0},
         [&](const RenderInstanceLists& l) {
             const RenderInstance* r = l.GetHead(4);
             EXPECT_EQ(field(r, eRenderState_AlphaBlendEnable), 1);
             EXPECT_EQ(r->mSortKey, MakeBlendedSortKey(2, 0, 2, depth));
         }},
        {"alpha exactly 1 with 3D alpha writes depth and makes no pre-draw",
         [](Setup& s) { s.o.mbConstantAlpha = s.o.mbZ3DAlpha = true, s.o.mAlphaStreamValue = 1.0f; },
         {0, 0, 0, 0, 1, 0, 0, 0, 0},
         [&](const RenderInstanceLists& l) { EXPECT_EQ(field(l.GetHead(4), eRenderState_ZWriteEnable), 1); }},
        {"alpha 0.5 with 3D alpha pre-draws depth first",
         [](Setup& s) { s.o.mbConstantAlpha = s.o.mbZ3DAlpha = true, s.o.mAlphaStreamValue = 0.5f; },
         {0, 0, 0, 0, 2, 0, 0, 0, 0},
         [&](const RenderInstanceLists& l) {
             const RenderInstance* colour = l.GetHead(4);
             const RenderInstance* pre = colour ? colour->mpNext : nullptr;
             EXPECT_EQ(field(pre, eRenderState_ZWriteEnable), 1);
             EXPECT_EQ(field(colour, eRenderState_ZWriteEnable), 0);
             EXPECT_EQ(pre->mSortKey, MakeBlendedSortKey(2, 0, 0, depth));
         }},
        {"Alpha over a texture without alpha gets the Normal state but stays class 2",
         [](Setup& s) { s.set.mAlphaMode = 1, s.texture.mAlphaMode = eTxNoAlpha; },
         {0, 0, 0, 0, 1, 0, 0, 0, 0},
         [&](const RenderInstanceLists& l) {
             const RenderInstance* r = l.GetHead(4);
             EXPECT_EQ(field(r, eRenderState_AlphaBlendEnable), 0);
             EXPECT_EQ(sortClass(r), 2);
             EXPECT_EQ(r->mSortKey, MakeBlendedSortKey(2, 0, 2, depth));
         }},
        {"a negative colour-scale product culls with 2",
         [](Setup& s) { s.t.mShaderScale = Vector3(-1, 1, 1); },
         {0, 0, 0, 1, 0, 0, 0, 0, 0},
         [&](const RenderInstanceLists& l) { EXPECT_EQ(field(l.GetHead(3), eRenderState_CullMode), 2); }},
        {"double-sided culls nothing",
         [](Setup& s) { s.set.mFlags.Set(D3DMeshTriangleSet::eFlagDoubleSided); },
         {0, 0, 0, 1, 0, 0, 0, 0, 0},
         [&](const RenderInstanceLists& l) { EXPECT_EQ(field(l.GetHead(3), eRenderState_CullMode), 0); }},
        {"double-sided toon keeps culling",
         [](Setup& s) { s.set.mFlags.Set(D3DMeshTriangleSet::eFlagDoubleSided | D3DMeshTriangleSet::eFlagToonRendering); },
         {0, 0, 0, 1, 0, 0, 0, 0, 0},
         [&](const RenderInstanceLists& l) { EXPECT_EQ(field(l.GetHead(3), eRenderState_CullMode), 1); }},
        {"an alpha reference of 1.5 gives 255",
         [](Setup& s) { s.set.mAlphaMode = 3, s.texture.mAlphaMode = eTxAlphaTest, s.t.mAlphaRef = 1.5f; },
         {0, 0, 0, 0, 1, 0, 0, 0, 0},
         [&](const RenderInstanceLists& l) {
             EXPECT_EQ(field(l.GetHead(4), eRenderState_AlphaRef), 255);
             EXPECT_EQ(sortClass(l.GetHead(4)), 1);
         }},
        {"a negative texture alpha reference keeps the object's",
         [](Setup& s) { s.set.mAlphaMode = 3, s.texture.mAlphaMode = eTxAlphaTest, s.t.mAlphaRef = -1.0f, s.o.mSortedAlphaRef = 0.5f; },
         {0, 0, 0, 0, 1, 0, 0, 0, 0},
         [&](const RenderInstanceLists& l) { EXPECT_EQ(field(l.GetHead(4), eRenderState_AlphaRef), 127); }},
        {"an alpha reference that is no number gives 0",
         [](Setup& s) { s.set.mAlphaMode = 3, s.texture.mAlphaMode = eTxAlphaTest, s.t.mAlphaRef = NAN, s.o.mSortedAlphaRef = NAN; },
         {0, 0, 0, 0, 1, 0, 0, 0, 0},
         [&](const RenderInstanceLists& l) { EXPECT_EQ(field(l.GetHead(4), eRenderState_AlphaRef), 0); }},
        {"a toon set's cutoff follows its shades",
         [](Setup& s) { s.set.mFlags.Set(D3DMeshTriangleSet::eFlagToonRendering), s.set.mToonShades = 4; },
         {0, 0, 0, 1, 0, 0, 0, 0, 0},
         [&](const RenderInstanceLists& l) {
             const auto* m = static_cast<const MaterialParams*>(l.GetHead(3)->mpParamBlocks[2]);
             EXPECT_FLOAT_EQ(m->mToonShadeStep, 0.25f + 0.00390625f);
         }},
        {"a toon set without shades gets no cutoff",
         [](Setup& s) { s.set.mFlags.Set(D3DMeshTriangleSet::eFlagToonRendering), s.set.mToonShades = 0; },
         {0, 0, 0, 1, 0, 0, 0, 0, 0},
         [&](const RenderInstanceLists& l) {
             const auto* m = static_cast<const MaterialParams*>(l.GetHead(3)->mpParamBlocks[2]);
             EXPECT_EQ(m->mToonShadeStep, 0.0f);
         }},
        {"a hidden texture adds nothing", [](Setup& s) { s.t.mbHidden = true; }, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
        {"pre-pass, mask write 2: reference 0x40, write mask 0x7F",
         [](Setup& s) { s.flags = 0x1 | 0x8, s.o.mMaskWrite = 2; },
         {1, 0, 0, 1, 0, 0, 0, 0, 0},
         [&](const RenderInstanceLists& l) {
             const RenderInstance* r = l.GetHead(0);
             EXPECT_EQ(field(r, eRenderState_StencilRef), 0x40);
             EXPECT_EQ(field(r, eRenderState_StencilWriteMask), 0x7F);
             EXPECT_EQ(field(r, eRenderState_ZWriteEnable), 1);
             EXPECT_EQ(r->mSortKey >> 63, 0u) << "mask write on";
             EXPECT_EQ(field(l.GetHead(3), eRenderState_ZWriteEnable), 0) << "the pre-pass wrote depth";
         }},
        {"pre-pass, mask test 2: reference 0x40, write mask 0x3F",
         [](Setup& s) { s.flags = 0x1 | 0x8, s.o.mMaskTest = 2; },
         {1, 0, 0, 1, 0, 0, 0, 0, 0},
         [&](const RenderInstanceLists& l) {
             const RenderInstance* r = l.GetHead(0);
             EXPECT_EQ(field(r, eRenderState_StencilRef), 0x40);
             EXPECT_EQ(field(r, eRenderState_StencilWriteMask), 0x3F);
             EXPECT_EQ(r->mSortKey >> 63, 1u);
             EXPECT_EQ(field(l.GetHead(3), eRenderState_StencilFunc), int(eCompare_Equal)) << "mask test";
         }},
        {"pre-pass without masks: reference 0",
         [](Setup& s) { s.flags = 0x1 | 0x8; },
         {1, 0, 0, 1, 0, 0, 0, 0, 0},
         [&](const RenderInstanceLists& l) { EXPECT_EQ(field(l.GetHead(0), eRenderState_StencilRef), 0); }},
        {"mask pass alone goes to list 1",
         [](Setup& s) { s.flags = 0x2, s.o.mMaskWrite = 2; },
         {0, 1, 0, 0, 0, 0, 0, 0, 0},
         [&](const RenderInstanceLists& l) {
             const RenderInstance* r = l.GetHead(1);
             EXPECT_EQ(field(r, eRenderState_StencilWriteMask), 0x40);
             EXPECT_EQ(field(r, eRenderState_StencilRef), 0x40);
             EXPECT_EQ(field(r, eRenderState_ZWriteEnable), 0);
         }},
        {"mask of an alpha set with the pre-pass goes to list 0",
         [](Setup& s) { s.flags = 0x1 | 0x2, s.o.mMaskWrite = 3, s.o.mbForceAsAlpha = true; },
         {1, 0, 0, 0, 0, 0, 0, 0, 0},
         [&](const RenderInstanceLists& l) { EXPECT_EQ(field(l.GetHead(0), eRenderState_StencilRef), 0); }},
        {"shadow casters", [](Setup& s) { s.flags = 0x80, s.o.mbCastShadows = true; }, {0, 0, 0, 0, 0, 0, 0, 1, 0}, {}},
        {"no shadow without the object's switch", [](Setup& s) { s.flags = 0x80; }, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
        {"outline", [](Setup& s) { s.set.mFlags.Set(0x200000); }, {0, 0, 0, 2, 0, 0, 0, 0, 0},
         [&](const RenderInstanceLists& l) {
             const RenderInstance* outline = l.GetHead(3);
             EXPECT_EQ(outline->mSortKey >> 46, 0u) << "the lowest layer, class 0";
         }},
        {"glow source and glow",
         [](Setup& s) { s.flags = 0x8 | 0x40 | 0x100, s.set.mGlowIntensity = 1.0f; },
         {0, 0, 0, 1, 0, 0, 1, 0, 1}, {}},
        {"glow needs colour writes",
         [](Setup& s) { s.flags = 0x8 | 0x40 | 0x100, s.set.mGlowIntensity = 1.0f, s.o.mbColorWrite = false; },
         {0, 0, 0, 1, 0, 0, 0, 0, 0},
         [&](const RenderInstanceLists& l) { EXPECT_EQ(field(l.GetHead(3), eRenderState_ColorWriteMask), 0); }},
        {"dynamic light map", [](Setup& s) { s.flags = 0x4, s.si.mFeatures |= eEffectFeature_Subsurface; },
         {0, 0, 1, 0, 0, 0, 0, 0, 0}, {}},
        {"velocity", [](Setup& s) { s.flags = 0x20, s.motionBlur = true; }, {0, 0, 0, 0, 0, 1, 0, 0, 0}, {}},
        {"the material block only in main passes",
         [](Setup& s) { s.flags = 0x80 | 0x8, s.o.mbCastShadows = true; },
         {0, 0, 0, 1, 0, 0, 0, 1, 0},
         [&](const RenderInstanceLists& l) {
             EXPECT_NE(l.GetHead(3)->mpParamBlocks[2], nullptr);
             EXPECT_NE(l.GetHead(7)->mpParamBlocks[2], nullptr) << "one template per call";
         }},
        {"no material block outside main passes",
         [](Setup& s) { s.flags = 0x80, s.o.mbCastShadows = true; },
         {0, 0, 0, 0, 0, 0, 0, 1, 0},
         [&](const RenderInstanceLists& l) {
             EXPECT_EQ(l.GetHead(7)->mpParamBlocks[2], nullptr);
             EXPECT_EQ(l.GetHead(7)->mpParamBlocks[4], nullptr);
             EXPECT_NE(l.GetHead(7)->mpParamBlocks[3], nullptr);
         }},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh agent per row: the object's and set's switches start from their defaults.
        const std::string name = "row" + std::to_string(n++);
        Agent* agent = MeshAgent(name.c_str(), OneSetMesh((name + ".d3dmesh").c_str()));
        RenderObject_Mesh* o = ObjectOf(agent);
        ASSERT_TRUE(o);
        MeshRenderObject::PrepareToDraw(*o);
        RenderMeshInstance& instance = o->mBaseMeshInstance;
        D3DMesh* mesh = instance.mhD3DMesh.GetObject();
        ASSERT_TRUE(mesh && o->mTextureInstances[0].GetSize() == 1);
        RenderTextureInstance& t = o->mTextureInstances[0][0];
        K3Texture* texture = MeshRenderObject::GetTexture(t);
        ASSERT_TRUE(texture);
        uint32_t flags = 0x8;
        bool motionBlur = false;
        Setup s{*o, mesh->mTriangleSets[0], instance.mTriangleSets[0], t, *texture, flags, motionBlur};
        r.fill(s);
        MeshRenderObject::UpdateWorldTransform(*o, agent->GetWorldTransform());
        MeshRenderObject::BuildMeshInstanceVertexArrays(instance, *mesh);
        mLists.Reset();
        const float planes[6][4] = {};
        RenderInstance templ;
        const bool added =
            MeshRenderObject::AddTriangleSet(*o, flags, instance, planes, templ, &mCamera, nullptr, nullptr, 2, depth,
                                             mesh->mTriangleSets[0], instance.mTriangleSets[0], mLists, false, motionBlur);
        EXPECT_EQ(added, !t.mbHidden);
        EXPECT_EQ(Counts(), r.counts);
        if (r.check && Counts() == r.counts) r.check(mLists);
    }
}

// A receiver leaves its group's shadow-layer bits in stencil (the layer stencil of each light
// tests them), not the number of its shadow lights: the group's channel mask of the seventh
// of seven layers is 0x30, and two shadow lights would write 2.
TEST_F(MeshRenderListsTest, AReceiverWritesItsGroupsShadowLayerBitsIntoStencil) {
    RenderObject_Mesh* object = Hero();
    ASSERT_TRUE(object);
    Add(*object, 0x1 | 0x8); // lights chosen; the group's list below is not announced
    ASSERT_EQ(object->mLightGroupInstances.GetSize(), 1);
    LightGroup* group = object->mLightGroupInstances[0].GetGroup();
    ASSERT_TRUE(group);
    LightInstance shadow(nullptr), plain(nullptr);
    shadow.mLightType.mLightType = 3;
    plain.mLightType.mLightType = 0;
    struct Guard {
        LightGroup* g;
        ~Guard() { g->mLights.clear(); }
    } guard{group};
    group->mLights.push_back(Ptr<LightInstance>(&shadow));
    group->mLights.push_back(Ptr<LightInstance>(&plain));
    group->mLights.push_back(Ptr<LightInstance>(&shadow));
    group->mShadowChannelMask = 0x30;
    Add(*object, 0x1 | 0x8);
    const RenderInstance* pre = mLists.GetHead(0);
    ASSERT_TRUE(pre);
    EXPECT_EQ(pre->mRenderState.GetField(eRenderState_StencilRef), 0x30u) << "the group's layer bits";
    EXPECT_EQ(mLists.GetCount(0), 1u);

    // Shadowed, an outline of the second style marked for the pre-pass adds its own instance.
    D3DMesh::TriangleSet& set = object->mBaseMeshInstance.mhD3DMesh.GetObject()->mTriangleSets[0];
    set.mFlags.Set(0x300000 | 0x80000);
    Add(*object, 0x1 | 0x8);
    ASSERT_EQ(mLists.GetCount(0), 2u);
    EXPECT_EQ(mLists.GetHead(0)->mRenderState.GetField(eRenderState_StencilRef), 0x30u);
    set.mFlags.Clear(0x80000);
    Add(*object, 0x1 | 0x8);
    EXPECT_EQ(mLists.GetCount(0), 1u);

    // At low quality the opaque colour pass writes the bits (no pre-pass is drawn).
    set.mFlags.Clear(0x300000);
    ASSERT_EQ(SetEffectQuality(eEffectQuality_Low), eEffectQuality_Low);
    Add(*object, 0x8);
    ASSERT_EQ(mLists.GetCount(3), 1u);
    const RenderInstance* colour = mLists.GetHead(3);
    EXPECT_EQ(colour->mRenderState.GetField(eRenderState_StencilEnable), 1u);
    EXPECT_EQ(colour->mRenderState.GetField(eRenderState_StencilRef), 0x30u);
    EXPECT_EQ(colour->mRenderState.GetField(eRenderState_StencilWriteMask), 0x3Fu);
    ASSERT_EQ(SetEffectQuality(eEffectQuality_High), eEffectQuality_High);

    object->mbReceiveShadowsNew = false;
    Add(*object, 0x1 | 0x8);
    ASSERT_TRUE(mLists.GetHead(0));
    EXPECT_EQ(mLists.GetHead(0)->mRenderState.GetField(eRenderState_StencilRef), 0u);
}

TEST_F(MeshRenderListsTest, TwoSkinnedDrawsInARowEachCarryTheirOwnBones) {
    RenderObject_Mesh* object = Hero();
    ASSERT_TRUE(object);
    MeshRenderObject::PrepareToDraw(*object);
    RenderTriangleSetInstance& si = object->mBaseMeshInstance.mTriangleSets[0];
    Add(*object, 0x8);
    si.mFeatures |= eEffectFeature_Skinning;
    RenderMeshInstance& instance = object->mBaseMeshInstance;
    D3DMesh* mesh = instance.mhD3DMesh.GetObject();
    const float planes[6][4] = {};
    RenderInstance templ;
    mLists.Reset();
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(MeshRenderObject::AddTriangleSet(*object, 0x8, instance, planes, templ, &mCamera, nullptr, nullptr, 2,
                                                     10.0f, mesh->mTriangleSets[0], si, mLists, false, false));
    ASSERT_EQ(mLists.GetCount(3), 2u);
    RenderInstance* second = mLists.GetHead(3);
    RenderInstance* first = second->mpNext;
    first->GatherParamBlocks();
    second->GatherParamBlocks();
    const auto* a = static_cast<const SkinningParams*>(first->mpParamBlocks[1]);
    const auto* b = static_cast<const SkinningParams*>(second->mpParamBlocks[1]);
    ASSERT_TRUE(a && b && a != b);
    EXPECT_NE(first->mParamKeys[1], second->mParamKeys[1]) << "equal keys would skip the second upload";
    EXPECT_EQ(a->mBoneCount, kSkinningDefaultBoneCount);
}

TEST_F(MeshRenderListsTest, ARenderTextureReplacesTheDiffuseMapUnlessDrawingIntoATexture) {
    Camera::RegisterModule();
    ASSERT_TRUE(Camera::CreateModuleProperties(Ptr<ResourceConcreteLocation>(mGame)));
    Agent* tv = mRoom->CreateAgent("cam_tv", ModuleClass("cls_cam.prop", eModuleFile_Camera), Vector3(),
                                   Quaternion(), false);
    ASSERT_TRUE(tv && tv->mpNode->GetObjData<Camera>(Symbol(), false));
    RenderObject_Mesh* object = Hero();
    ASSERT_TRUE(object);
    RenderTextureInstance& t = object->mTextureInstances[0][0];
    auto* screen = new RenderTexture; // the object's release deletes it
    screen->SetCameraName(Symbol("cam_tv"));
    t.mpRenderTexture = screen;

    auto diffuseOf = [&](const RenderInstance* r) {
        return r ? static_cast<const TextureParams*>(r->mpParamBlocks[3])->mpDiffuseMap : nullptr;
    };
    Add(*object, 0x8);
    ASSERT_NE(screen->GetTarget(), nullptr) << "the draw prepared the render texture";
    ASSERT_TRUE(mLists.GetHead(3));
    const RenderParamBlockHeader* copy = mLists.GetHead(3)->mpParamBlocks[3];
    EXPECT_EQ(diffuseOf(mLists.GetHead(3)), &screen->GetTarget()->mTexture);
    Add(*object, 0x18, nullptr, true);
    ASSERT_TRUE(mLists.GetHead(3));
    EXPECT_NE(diffuseOf(mLists.GetHead(3)), &screen->GetTarget()->mTexture) << "no drawing into itself";
    EXPECT_NE(mLists.GetHead(3)->mpParamBlocks[3], copy) << "the set's own block, not the copy";
    Add(*object, 0x8);
    EXPECT_EQ(diffuseOf(mLists.GetHead(3)), &screen->GetTarget()->mTexture) << "the cached block stays unchanged";
}

// ---- damaged meshes

TEST_F(MeshRenderListsTest, DamagedMeshesDrawWithoutTheFaultOrSkipTheSetAndReportOnce) {
    ASSERT_TRUE(CreateEngineConsole(false));
    const struct {
        const char* what;
        std::function<void(D3DMesh&)> damage;
        uint32_t colour;   // colour instances of the damaged mesh (of two sets)
        bool reported;
    } rows[] = {
        {"a texture index past its kind", [](D3DMesh& m) { m.mTriangleSets[1].mTxIndex[2] = 7; }, 2, true},
        {"a palette index past the mesh", [](D3DMesh& m) { m.mTriangleSets[1].mBonePaletteIndex = 3; }, 1, true},
        {"a local palette past the mesh", [](D3DMesh& m) { m.mTriangleSets[1].mLocalTransformPaletteIndex = 0; }, 1, true},
        {"a vertex range past the vertex count", [](D3DMesh& m) { m.mTriangleSets[1].mMaxVertIndex = 900; }, 2, false},
        {"an index range past the index buffer", [](D3DMesh& m) { m.mTriangleSets[1].mStartIndex = 3000; }, 2, false},
        {"falling strips",
         [](D3DMesh& m) {
             for (uint16_t v : {uint16_t(9), uint16_t(3), uint16_t(0)}) m.mTriangleSets[1].mTriStrips.PushBack(v);
         },
         2, false},
    };
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const size_t before = MeshListsRenderLines().size();
        const std::string name = "damaged" + std::to_string(n++);
        const Handle<D3DMesh> mesh = OneSetMesh((name + ".d3dmesh").c_str(), [&](D3DMesh& m) {
            const D3DMesh::TriangleSet copy = m.mTriangleSets[0];
            m.mTriangleSets.PushBack(copy);
            r.damage(m);
        });
        RenderObject_Mesh* a = ObjectOf(MeshAgent(name.c_str(), mesh));
        RenderObject_Mesh* b = ObjectOf(MeshAgent((name + "b").c_str(), mesh));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(Add(*a, 0x8), r.colour);
        EXPECT_EQ(Add(*b, 0x8), r.colour) << "a second agent of the mesh";
        size_t reports = 0;
        const std::vector<std::string> lines = MeshListsRenderLines();
        for (size_t i = before; i < lines.size(); ++i)
            if (lines[i].find(name + ".d3dmesh") != std::string::npos) ++reports;
        EXPECT_EQ(reports, r.reported ? 1u : 0u);

        // Every instance's ranges reach the device, the sound set's among them.
        mRig.State().calls.clear();
        for (const RenderInstance* i = mLists.GetHead(3); i; i = i->mpNext) i->DrawRanges();
        const std::vector<std::string> draws = mRig.State().CallsStartingWith("DrawIndexedPrimitive");
        EXPECT_EQ(draws.size(), size_t(r.colour));
        EXPECT_NE(std::find(draws.begin(), draws.end(), "DrawIndexedPrimitive 4 0 0 3 0 1"), draws.end());
    }
    DestroyEngineConsole();
}

} // namespace
