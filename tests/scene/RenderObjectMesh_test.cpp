// The records an agent keeps to draw meshes: defaults, reflection, lifecycle entries,
// copies of the instance records and the operations of RenderObject_Mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "meta/ObjOwner.h"
#include "meta/Set.h"
#include "resource/PropertySet.h"
#include "scene/LightGroup.h"
#include "scene/RenderObject_Mesh.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"

using namespace scenetest;

namespace {

using MeshInstance = RenderObject_Mesh::MeshInstance;
using TextureInstance = RenderObject_Mesh::TextureInstance;
using TriangleSetInstance = RenderObject_Mesh::TriangleSetInstance;
using TextureArrays = SArray<DCArray<TextureInstance>, RenderObject_Mesh::kTextureKindCount>;

TEST(RenderObjectMesh, NewRecordsTakeTheirDefaults) {
    MeshInstance mesh;
    EXPECT_TRUE(mesh.mbVisible);
    EXPECT_FALSE(mesh.mbDeformable);
    EXPECT_EQ(mesh.mpRenderObject, nullptr);
    EXPECT_TRUE(mesh.mhD3DMesh.IsEmpty());
    EXPECT_TRUE(mesh.mhSceneProperties.IsEmpty());

    TriangleSetInstance set;
    EXPECT_EQ(set.mLightGroupInstanceIndex, -1);
    EXPECT_EQ(set.mDirty, 63u);

    TextureInstance texture;
    EXPECT_EQ(texture.mLightGroupName, Symbol("default"));
    EXPECT_EQ(texture.mLightGroupInstanceIndex, -1);
    EXPECT_TRUE(texture.mhTexture.IsEmpty());

    LightGroupInstance group;
    EXPECT_EQ(group.mGroupName, Symbol("default"));
    EXPECT_EQ(group.mBoundsMin.x, FLT_MAX);
    EXPECT_EQ(group.mBoundsMax.z, -FLT_MAX);
    EXPECT_FALSE(group.mbChanged);
    EXPECT_TRUE(group.mbNeedsUpdate);
    EXPECT_EQ(group.GetGroup(), nullptr);

    RenderObject_Mesh object;
    EXPECT_TRUE(object.mbDraw);
    EXPECT_FALSE(object.mbCameraFacing);
    EXPECT_EQ(object.mCamFacingType.mCameraFacingType, 0);
    EXPECT_EQ(object.mZFunc.mZTestType, 4);
    EXPECT_TRUE(object.mbZTest && object.mbZWrite && object.mbColorWrite && object.mbCulling);
    EXPECT_FALSE(object.mbZWriteAlpha || object.mbZ3DAlpha || object.mbCastShadows || object.mbPreparedToDraw);
    EXPECT_TRUE(object.mbReceiveShadowsNew);
    EXPECT_EQ(object.mObjectScale, 1.0f);
    EXPECT_EQ(object.mAxisScale, Vector3(1, 1, 1));
    EXPECT_EQ(object.mAlphaStreamValue, -1.0f);
    EXPECT_EQ(object.mAlphaMultiply, 1.0f);
    EXPECT_EQ(object.mRecShadowsIntensity, 1.0f);
    EXPECT_EQ(object.mConstantEmission, Color(0, 0, 0, 1));
    EXPECT_EQ(object.mDiffuseColor, Color(1, 1, 1, 1));
    EXPECT_EQ(object.mDebugRender.mVal, EnumMeshDebugRenderType::eMeshRender_Solid);
    EXPECT_EQ(object.mRenderDirty.mFlags, RenderObjectInterface::kAllDirty);
    for (const auto& kind : object.mTextureInstances) EXPECT_EQ(kind.GetSize(), 0);
}

std::vector<std::string> MemberNames(MetaClassDescription* d) {
    std::vector<std::string> names;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) names.emplace_back(m->mpName);
    return names;
}

TEST(RenderObjectMesh, ReflectionWalksTheTableWithTheLightGroupsTwice) {
    const std::vector<std::string> names = MemberNames(GetMetaClassDescription<RenderObject_Mesh>());
    ASSERT_EQ(names.size(), 40u);
    EXPECT_EQ(names.front(), "Baseclass_RenderObjectInterface");
    EXPECT_EQ(names[1], "mBaseMeshInstance");
    EXPECT_EQ(names[4], "mLightGroupInstances");
    EXPECT_EQ(names[36], "mLightGroupInstances");
    EXPECT_EQ(names.back(), "mbDebugRenderBoneBounds");
    EXPECT_EQ(std::count(names.begin(), names.end(), "mLightGroupInstances"), 2);

    EXPECT_EQ(MemberNames(GetMetaClassDescription<MeshInstance>()),
              (std::vector<std::string>{"mhD3DMesh", "mhSceneProperties", "mBoundingSphere", "mBoundingBox",
                                        "mTriangleSets", "mVertexAnimationInstances", "mbDeformable", "mbVisible"}));
    EXPECT_EQ(MemberNames(GetMetaClassDescription<RenderObjectInterface>()),
              (std::vector<std::string>{"mpScene", "mpAgent", "mRenderLayer", "mRenderDirty"}));
    EXPECT_TRUE(MemberNames(GetMetaClassDescription<TriangleSetInstance>()).empty());
    EXPECT_TRUE(MemberNames(GetMetaClassDescription<LightGroupInstance>()).empty());

    EXPECT_NE(GetMetaClassDescription<CameraFacingTypes>()->FindOperation(4), nullptr);
    EXPECT_NE(GetMetaClassDescription<ZTestFunction>()->FindOperation(34), nullptr);
}

TEST(RenderObjectMesh, CreationThroughTheDescriptionGivesNullAndAttachesNothing) {
    MetaClassDescription* d = GetMetaClassDescription<RenderObject_Mesh>();
    EXPECT_EQ(d->NewObject(), nullptr);
    ObjOwner owner;
    EXPECT_EQ(owner.GetObjData<RenderObject_Mesh>(Symbol("hero"), true), nullptr);
    EXPECT_EQ(owner.GetObjDataCount(), 0);

    // An object made by the module and attached is found; removing it deletes it through the
    // description (the sanitizer builds watch the heap block).
    RenderObject_Mesh* object = RenderObject_Mesh::Create();
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(owner.AddObjData(object, Symbol("hero"), d));
    EXPECT_EQ(owner.GetObjData<RenderObject_Mesh>(Symbol("hero"), false), object);
    EXPECT_EQ(owner.GetObjData<RenderObject_Mesh>(Symbol("villain"), false), nullptr);
    ASSERT_TRUE(owner.RemoveObjData(Symbol("hero"), d));
    EXPECT_EQ(owner.GetObjDataCount(), 0);
}

TEST(RenderObjectMesh, CastToConcreteGivesTheObjectAndItsDescription) {
    RenderObject_Mesh object;
    RenderObjectInterface* base = &object;
    ASSERT_NE(static_cast<void*>(base), static_cast<void*>(&object)); // the interface is not first
    void* obj = base;
    MetaClassDescription* desc = GetMetaClassDescription<RenderObjectInterface>();
    MetaClassDescription* concrete = GetMetaClassDescription<RenderObject_Mesh>();
    ASSERT_NE(concrete->mLifecycle.mpCastToConcrete, nullptr);
    concrete->mLifecycle.mpCastToConcrete(&obj, &desc);
    EXPECT_EQ(obj, static_cast<void*>(&object));
    EXPECT_EQ(desc, concrete);
}

TEST(RenderObjectMesh, TextureArraysStoreElevenArraysAndAndTheirResults) {
    MetaClassDescription* d = GetMetaClassDescription<TextureArrays>();
    EXPECT_NE(d->FindOperation(MetaOperation_SerializedVersionInfo), nullptr);
    TextureArrays arrays;
    const std::vector<uint8_t> stored = MainSectionOf(&arrays, d);
    EXPECT_EQ(stored, std::vector<uint8_t>(44, 0)); // eleven counts, no count of its own

    // Ten counts: every array present reads, the missing eleventh fails the whole.
    std::vector<uint8_t> shortened(40, 0);
    shortened[4 * 3] = 2; // the fourth array holds two (memberless) instances
    TextureArrays read;
    EXPECT_EQ(ReadSection(&read, d, shortened), eMetaOp_Fail);
    EXPECT_EQ(read[3].GetSize(), 2);
    EXPECT_EQ(read[10].GetSize(), 0);
    EXPECT_EQ(ReadSection(&read, d, stored), eMetaOp_Succeed);
}

class RenderObjectMeshHandles : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        GetMetaClassDescription<K3Texture>();
        GetMetaClassDescription<D3DMesh>();
        MetaClassDescription* d = GetMetaClassDescription<PropertySet>();
        mProps = mCache->CreateHandleObjectInfo(ResourceAddress("scene.prop"), d->NewObject(), d);
        ASSERT_TRUE(mProps);
    }
    void TearDown() override {
        mProps = nullptr;
        SceneFixture::TearDown();
    }
    static HandleObjectInfo* Record(const HandleBase& h) { return h.GetHandleObjectInfo(); }

    Ptr<HandleObjectInfo> mProps;
};

TEST_F(RenderObjectMeshHandles, AMeshInstanceCopyHoldsOneMoreReferenceAndLockUntilItDies) {
    MeshInstance source;
    source.mhD3DMesh.SetObject(ResourceAddress("hero.d3dmesh"));
    source.mhSceneProperties = HandleBase(mProps.get());
    source.mTriangleSets.EmplaceBack();
    source.mTextureIndices[2].PushBack(7);
    source.mbDeformable = true;
    HandleObjectInfo* mesh = Record(source.mhD3DMesh);
    ASSERT_NE(mesh, nullptr);
    const int32_t meshHandles = mesh->GetHandleCount();
    const int32_t propHandles = mProps->GetHandleCount();
    const int32_t propLocks = mProps->GetLockCount();
    EXPECT_EQ(propLocks, 1);
    {
        MeshInstance copy(source);
        EXPECT_EQ(mesh->GetHandleCount(), meshHandles + 1);
        EXPECT_EQ(mesh->GetLockCount(), 0);
        EXPECT_EQ(mProps->GetHandleCount(), propHandles + 1);
        EXPECT_EQ(mProps->GetLockCount(), propLocks + 1);
        EXPECT_TRUE(copy.mbDeformable);
        EXPECT_EQ(copy.mTriangleSets.GetSize(), 1);
        ASSERT_EQ(copy.mTextureIndices[2].GetSize(), 1);
        EXPECT_NE(copy.mTextureIndices[2].GetData(), source.mTextureIndices[2].GetData());

        // Through the description too, as arrays of instances copy their elements.
        DCArray<MeshInstance> list;
        ASSERT_NE(list.PushBack(source), nullptr);
        DCArray<MeshInstance> listCopy(list);
        EXPECT_EQ(mesh->GetHandleCount(), meshHandles + 3);
        EXPECT_EQ(mProps->GetLockCount(), propLocks + 3);
    }
    EXPECT_EQ(mesh->GetHandleCount(), meshHandles);
    EXPECT_EQ(mProps->GetHandleCount(), propHandles);
    EXPECT_EQ(mProps->GetLockCount(), propLocks);

    // Assignment moves the lock: the old record drops it, the new one gains it.
    MeshInstance other;
    other.mhSceneProperties = HandleBase(mProps.get());
    EXPECT_EQ(mProps->GetLockCount(), propLocks + 1);
    other = MeshInstance();
    EXPECT_EQ(mProps->GetLockCount(), propLocks);
    EXPECT_EQ(mProps->GetHandleCount(), propHandles);
}

TEST_F(RenderObjectMeshHandles, ATriangleSetInstanceCopyReferencesEachOfItsNineHandles) {
    TriangleSetInstance source;
    std::vector<HandleObjectInfo*> records;
    for (int32_t i = 0; i < TriangleSetInstance::kEffectCount; ++i) {
        Handle<K3Texture> h;
        h.SetObject(ResourceAddress(Symbol(("effect" + std::to_string(i) + ".d3dtx").c_str())));
        source.mEffects[i] = h;
        records.push_back(Record(h));
    }
    source.mLightGroupInstanceIndex = 2;
    std::vector<int32_t> before;
    for (HandleObjectInfo* r : records) before.push_back(r->GetHandleCount());
    {
        TriangleSetInstance copy(source);
        EXPECT_EQ(copy.mLightGroupInstanceIndex, 2);
        for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i]->GetHandleCount(), before[i] + 1) << i;
    }
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i]->GetHandleCount(), before[i]) << i;
}

TEST(RenderObjectMesh, ALightGroupInstanceCopyOrAssignmentKeepsItsOwnGroup) {
    LightGroup groupA(nullptr), groupB(nullptr);
    LightGroupInstance source;
    source.mGroupName = Symbol("key");
    source.mRadius = 9.0f;
    source.mSHPointLights.EmplaceBack()->mRefresh = 0.5f;
    source.SetGroup(&groupA);
    {
        LightGroupInstance copy(source);
        EXPECT_EQ(copy.GetGroup(), nullptr);
        EXPECT_EQ(copy.mGroupName, Symbol("key"));
        EXPECT_EQ(copy.mRadius, 9.0f);
        ASSERT_EQ(copy.mSHPointLights.GetSize(), 1);
        EXPECT_EQ(copy.mSHPointLights[0].mRefresh, 0.5f);

        LightGroupInstance target;
        target.SetGroup(&groupB);
        target = source;
        EXPECT_EQ(target.GetGroup(), &groupB);
        EXPECT_EQ(target.mGroupName, Symbol("key"));
        EXPECT_EQ(groupA.mInstances.GetCount(), 1);
        EXPECT_EQ(groupB.mInstances.GetCount(), 1);
    }
    // Each left the list it was in when it died.
    EXPECT_EQ(groupB.mInstances.GetCount(), 0);
    EXPECT_EQ(groupA.mInstances.GetCount(), 1);
    source.SetGroup(nullptr);
}

TEST_F(RenderObjectMeshHandles, CollectingGivesTheMeshRecordsThenTheTextureRecords) {
    RenderObject_Mesh object;
    object.mBaseMeshInstance.mhD3DMesh.SetObject(ResourceAddress("base.d3dmesh"));
    object.mMeshInstanceList.EmplaceBack()->mhD3DMesh.SetObject(ResourceAddress("hat.d3dmesh"));
    object.mMeshInstanceList.EmplaceBack(); // no mesh
    object.mTextureInstances[0].EmplaceBack()->mhTexture.SetObject(ResourceAddress("skin.d3dtx"));
    object.mTextureInstances[10].EmplaceBack()->mhTexture.SetObject(ResourceAddress("glow.d3dtx"));
    object.mTextureInstances[10].EmplaceBack()->mhMeshTexture.SetObject(ResourceAddress("own.d3dtx"));

    Set<HandleObjectInfo*> records;
    ASSERT_EQ(Meta::PerformOperation(&object, GetMetaClassDescription<RenderObject_Mesh>(), nullptr,
                                     MetaOperation_CollectHandleObjectInfos, &records),
              eMetaOp_Succeed);
    EXPECT_EQ(records.size(), 4u);
    for (HandleObjectInfo* r : {Record(object.mBaseMeshInstance.mhD3DMesh), Record(object.mMeshInstanceList[0].mhD3DMesh),
                                Record(object.mTextureInstances[0][0].mhTexture),
                                Record(object.mTextureInstances[10][0].mhTexture)})
        EXPECT_EQ(records.count(r), 1u);
    EXPECT_EQ(records.count(Record(object.mTextureInstances[10][1].mhMeshTexture)), 0u);
}

TEST_F(RenderObjectMeshHandles, PreloadingPreloadsEveryInstancesMeshAtTheCallersPriority) {
    for (const char* name : {"base.d3dmesh", "hat.d3dmesh"}) mGame->Put(name, {1, 2, 3});
    RenderObject_Mesh object;
    object.mBaseMeshInstance.mhD3DMesh.SetObject(ResourceAddress("base.d3dmesh"));
    object.mMeshInstanceList.EmplaceBack(); // no mesh: skipped
    object.mMeshInstanceList.EmplaceBack()->mhD3DMesh.SetObject(ResourceAddress("hat.d3dmesh"));
    float priority = 1.5f;
    ASSERT_EQ(Meta::PerformOperation(&object, GetMetaClassDescription<RenderObject_Mesh>(), nullptr,
                                     MetaOperation_PreloadDependantResources, &priority),
              eMetaOp_Succeed);
    for (HandleObjectInfo* record : {Record(object.mBaseMeshInstance.mhD3DMesh), Record(object.mMeshInstanceList[1].mhD3DMesh)}) {
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->HasFlags(HandleObjectInfo::Preloading));
        AsyncStreamParams params;
        ASSERT_TRUE(AsyncStreamManager::GetInstance()->GetRequestParams(record->GetAsyncRequest(), params));
        EXPECT_EQ(params.mDeadline, 1.5f);
        AsyncStreamManager::GetInstance()->WaitForRequest(record->GetAsyncRequest());
    }
}

} // namespace
