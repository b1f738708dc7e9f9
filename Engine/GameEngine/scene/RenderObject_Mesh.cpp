#include "scene/RenderObject_Mesh.h"

#include <new>

#include "core/BlockPool.h"
#include "scene/Agent.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Set.h"
#include "meta/ValueTypes.h"
#include "resource/HandleObjectInfo.h"
#include "scene/RenderObjectMeshSeam.h"

namespace {

void Preload(const RenderMeshInstance& instance, float priority) {
    if (HandleObjectInfo* record = instance.mhD3DMesh.GetHandleObjectInfo()) record->Preload(priority);
}

int PreloadInstances(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* object = static_cast<RenderObject_Mesh*>(obj);
    if (!object) return eMetaOp_Fail;
    const float priority = arg ? *static_cast<const float*>(arg) : 0.0f;
    Preload(object->mBaseMeshInstance, priority);
    for (const RenderMeshInstance& instance : object->mMeshInstanceList) Preload(instance, priority);
    return eMetaOp_Succeed;
}

int CollectRecords(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* object = static_cast<RenderObject_Mesh*>(obj);
    auto* records = static_cast<Set<HandleObjectInfo*>*>(arg);
    if (!object || !records) return eMetaOp_Fail;
    GetRenderObjectMeshSeam().prepareToDraw(*object);
    auto add = [records](const HandleBase& handle) {
        if (HandleObjectInfo* record = handle.GetHandleObjectInfo()) records->insert(record);
    };
    add(object->mBaseMeshInstance.mhD3DMesh);
    for (const RenderMeshInstance& instance : object->mMeshInstanceList) add(instance.mhD3DMesh);
    for (const DCArray<RenderTextureInstance>& kind : object->mTextureInstances)
        for (const RenderTextureInstance& texture : kind) add(texture.mhTexture);
    return eMetaOp_Succeed;
}

// Given a pointer to the interface part: the complete object and its description.
void CastInterfaceToConcrete(void** obj, MetaClassDescription** desc) {
    if (!obj || !*obj || !desc) return;
    auto* object = static_cast<RenderObjectInterface*>(*obj);
    *desc = object->GetMetaClassDescription();
    *obj = object->GetConcreteObject();
}

void DeleteMeshObjectToPool(void* obj) {
    if (!obj) return;
    auto* object = static_cast<RenderObject_Mesh*>(obj);
    object->~RenderObject_Mesh();
    RenderObject_Mesh::GetPool().Free(object);
}

} // namespace

RenderObject_Mesh::RenderObject_Mesh(Scene* scene) : RenderObjectInterface(scene) {
    mDebugRender.mVal = EnumMeshDebugRenderType::eMeshRender_Solid;
}

RenderObject_Mesh::~RenderObject_Mesh() {
    GetRenderObjectMeshSeam().release(*this);
    if (Agent* agent = mpAgent.get()) {
        Handle<PropertySet> props;
        if (PropertySet* set = agent->GetProperties(props).GetObject()) set->RemoveAllCallbacks(this);
    }
}

BlockPool& RenderObject_Mesh::GetPool() {
    static BlockPool pool(false, "RenderObject_Mesh", sizeof(RenderObject_Mesh), 1024, 64, -2);
    return pool;
}

RenderObject_Mesh* RenderObject_Mesh::Create(Scene* scene) {
    void* block = GetPool().Alloc(sizeof(RenderObject_Mesh), "RenderObject_Mesh");
    return block ? new (block) RenderObject_Mesh(scene) : nullptr;
}

MetaClassDescription* RenderObject_Mesh::GetMetaClassDescription() {
    return ::GetMetaClassDescription<RenderObject_Mesh>();
}

void RenderObject_Mesh::BuildMetaClass(MetaClassDescription& d) {
    using R = RenderObject_Mesh;
    // Objects of it are made by their owners only, never in place by description.
    d.mLifecycle.mpNew = nullptr;
    d.mLifecycle.mpConstruct = nullptr;
    d.mLifecycle.mpCopyConstruct = nullptr;
    d.mLifecycle.mpCastToConcrete = &CastInterfaceToConcrete;
    d.mLifecycle.mpDelete = &DeleteMeshObjectToPool;
    d.InstallOperation(MetaOperation_PreloadDependantResources, &PreloadInstances);
    d.InstallOperation(MetaOperation_CollectHandleObjectInfos, &CollectRecords);
    GE_META_BASE(d, R, RenderObjectInterface);
    GE_META_MEMBER(d, R, mBaseMeshInstance, 0);
    GE_META_MEMBER(d, R, mMeshInstanceList, 0);
    GE_META_MEMBER(d, R, mTextureInstances, 0);
    GE_META_MEMBER(d, R, mLightGroupInstances, 0);
    GE_META_MEMBER(d, R, mbDraw, 0);
    GE_META_MEMBER(d, R, mbCameraFacing, 0);
    GE_META_MEMBER(d, R, mCamFacingType, 0);
    GE_META_MEMBER(d, R, mbZTest, 0);
    GE_META_MEMBER(d, R, mbZWrite, 0);
    GE_META_MEMBER(d, R, mbZWriteAlpha, 0);
    GE_META_MEMBER(d, R, mbZ3DAlpha, 0);
    GE_META_MEMBER(d, R, mZFunc, 0);
    GE_META_MEMBER(d, R, mbColorWrite, 0);
    GE_META_MEMBER(d, R, mbCulling, 0);
    GE_META_MEMBER(d, R, mbShowNormals, 0);
    GE_META_MEMBER(d, R, mbShowTangents, 0);
    GE_META_MEMBER(d, R, mbShowBitangents, 0);
    GE_META_MEMBER(d, R, mbShowBounds, 0);
    GE_META_MEMBER(d, R, mObjectScale, 0);
    GE_META_MEMBER(d, R, mAxisScale, 0);
    GE_META_MEMBER(d, R, mSharedSkeletonAgentName, 0);
    GE_META_MEMBER(d, R, mbPreparedToDraw, 0);
    GE_META_MEMBER(d, R, mbCastShadows, 0);
    GE_META_MEMBER(d, R, mbReceiveShadowsNew, 0);
    GE_META_MEMBER(d, R, mRecShadowsIntensity, 0);
    GE_META_MEMBER(d, R, mbConstantAlpha, 0);
    GE_META_MEMBER(d, R, mAlphaStreamValue, 0);
    GE_META_MEMBER(d, R, mAlphaMultiply, 0);
    GE_META_MEMBER(d, R, mbForceAsAlpha, 0);
    GE_META_MEMBER(d, R, mbHasGlow, 0);
    GE_META_MEMBER(d, R, mbHasAlpha, 0);
    GE_META_MEMBER(d, R, mSpecularFresnel, 0);
    GE_META_MEMBER(d, R, mbFXColorActive, 0);
    GE_META_MEMBER(d, R, mConstantEmission, 0);
    GE_META_MEMBER(d, R, mDiffuseColor, 0);
    GE_META_MEMBER(d, R, mLightGroupInstances, 0);
    GE_META_MEMBER(d, R, mLightGroups, 0);
    GE_META_MEMBER(d, R, mDebugRender, 0);
    GE_META_MEMBER(d, R, mbDebugRenderBoneBounds, 0);
}

int32_t RenderObject_Mesh::GetTextureInstanceCount(int32_t kind) const {
    if (kind < 0 || kind >= kTextureKindCount) return 0;
    return mTextureInstances[kind].GetSize();
}

namespace {

RenderTextureInstance* InstanceAt(DCArray<RenderTextureInstance>& instances, int32_t index) {
    if (index < 0 || index >= instances.GetSize()) return nullptr;
    return &instances[index];
}

} // namespace

RenderTextureInstance* RenderObject_Mesh::GetTextureInstance(int32_t index) {
    GetRenderObjectMeshSeam().prepareToDraw(*this);
    return InstanceAt(mTextureInstances[0], index);
}

RenderTextureInstance* RenderObject_Mesh::GetLightmapTextureInstance(int32_t index) {
    GetRenderObjectMeshSeam().prepareToDraw(*this);
    return InstanceAt(mTextureInstances[1], index);
}

RenderTextureInstance* RenderObject_Mesh::FindTextureInstanceByName(Symbol name) {
    GetRenderObjectMeshSeam().prepareToDraw(*this);
    for (RenderTextureInstance& instance : mTextureInstances[0])
        if (instance.mhMeshTexture.GetObjectName() == name) return &instance;
    return nullptr;
}

RenderTextureInstance* RenderObject_Mesh::FindTextureInstanceByTexture(const Handle<K3Texture>& texture) {
    GetRenderObjectMeshSeam().prepareToDraw(*this);
    for (RenderTextureInstance& instance : mTextureInstances[0])
        if (instance.mhTexture == texture) return &instance;
    return nullptr;
}

void RenderObject_Mesh::PrepareToRender(Camera* camera) { GetRenderObjectMeshSeam().prepareToRender(*this, camera); }

void RenderObject_Mesh::AddToRenderLists(RenderPassContext& context) {
    GetRenderObjectMeshSeam().addToRenderLists(*this, context);
}

float RenderObject_Mesh::GetAverageAlpha() { return GetRenderObjectMeshSeam().getAverageAlpha(*this); }

void RenderObject_Mesh::SetMesh(const Handle<D3DMesh>& mesh) {
    if (mesh == mBaseMeshInstance.mhD3DMesh) return;
    GetRenderObjectMeshSeam().setMesh(*this, mesh);
}
