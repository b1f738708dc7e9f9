// The mesh instances of a mesh render object (render/MeshRenderObject.h).
#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "anim/AnimationValueInterface.h"
#include "core/ComputedValueDerived.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/FunctionBase.h"
#include "core/ThreadScratch.h"
#include "renderdevice/BuiltInRenderResources.h"
#include "renderdevice/K3MeshBuffer_D3D.h"
#include "renderdevice/K3VertexArray.h"
#include "render/MeshKeyCallback.h"
#include "render/MeshRenderObject.h"
#include "resource/HandleObjectInfo.h"
#include "scene/Agent.h"
#include "renderdevice/D3DMesh.h"
#include "renderdevice/K3VertexBufferSample.h"
#include "scene/Skeleton.h"

namespace {

bool MeshSameRecord(const HandleBase& a, const HandleBase& b) {
    return a.GetHandleObjectInfo() == b.GetHandleObjectInfo();
}

// The instance's callback on its mesh's release callbacks: the mesh gives up its buffers.
class MeshInstanceReleasedCallback final : public FunctionBase {
public:
    explicit MeshInstanceReleasedCallback(RenderMeshInstance* instance) : mpInstance(instance) {}
    bool Equals(const FunctionBase& other) const override {
        return typeid(other) == typeid(*this) &&
               static_cast<const MeshInstanceReleasedCallback&>(other).mpInstance == mpInstance;
    }
    void* GetTarget() const override { return mpInstance; }
    void Call1(void* value, const MetaClassDescription* desc) override {
        D3DMesh* mesh = desc == GetMetaClassDescription<D3DMesh>() ? static_cast<D3DMesh*>(value) : nullptr;
        OnMeshInstanceReleased(*mpInstance, mesh);
    }
    void Call2(void* v1, const MetaClassDescription* d1, void*, const MetaClassDescription*) override {
        Call1(v1, d1);
    }

    static void OnMeshInstanceReleased(RenderMeshInstance& instance, D3DMesh* mesh);

private:
    RenderMeshInstance* mpInstance;
};

void DeleteMeshInstanceArrays(RenderMeshInstance& instance) {
    for (K3VertexArray*& array : instance.mVertexArrays) {
        delete array;
        array = nullptr;
    }
}

void MeshInstanceReleasedCallback::OnMeshInstanceReleased(RenderMeshInstance& instance, D3DMesh* mesh) {
    if (mesh) mesh->RemoveReleaseCallback(MeshInstanceReleasedCallback(&instance));
    DeleteMeshInstanceArrays(instance);
    instance.mbVertexArraysStale = true;
}

void OnMeshInstanceVisible(RenderMeshInstance& instance, const bool& visible) { instance.mbVisible = visible; }

K3VertexBuffer* MeshMakeAnimatedBuffer(int32_t count, int32_t kind, int32_t slot) {
    auto* buffer = new K3VertexBuffer_D3D;
    if (!buffer->Create(count, 12, kind, K3VertexBuffer::eUsageDynamic)) {
        delete buffer;
        return nullptr;
    }
    buffer->SetComponent(slot, 0, 3, K3VertexComponent::eVTypeFloat);
    return buffer;
}

K3VertexBuffer* MeshBuiltInStream(int32_t index) {
    return BuiltInRenderResources::GetVertexBuffer(index);
}

void ReportMeshFault(const D3DMesh& mesh, const char* what) {
    if (ConsoleBase* console = GetEngineConsole()) {
        const String text = "Mesh '" + mesh.mName + "': " + what + "\n";
        console->WriteMessage(0, "Render", text.c_str());
    }
}

// Blends one evaluated vertex value into an accumulator; whether it wrote anything.
template <class Sample>
bool MeshBlendVertexValue(AnimationValueInterfaceBase* value, int32_t start, int32_t count,
                      K3VertexSampleDataBasePtr& accumulator) {
    if (!value || count <= 0 || start < 0) return false;
    ThreadScratch::ScopedMark mark;
    ComputedValue<Sample> record;
    K3VertexSampleDataBase* samples = K3VertexSampleDataPtr_MakeUnique(record.mValue.mpData);
    if (!samples || !samples->Resize(count)) return false;
    record.mContribution = 0.0f;
    record.mAdditivePassThrough = 1.0f;
    value->ComputeValue(&record, nullptr, 0.0f, nullptr);
    const float w = record.mContribution;
    if (!(w > 0.000001f)) return false;
    K3VertexSampleDataBase* acc = K3VertexSampleDataPtr_MakeUnique(accumulator);
    if (!acc) return false;
    // Lerp and Add grow the accumulator to start + count first, so an animation reaching
    // past the rest samples never writes past it.
    if (K3VertexSampleDataBase* evaluated = record.mValue.mpData.get()) acc->Lerp(*evaluated, w, start);
    if (K3VertexSampleDataBase* additive = record.mAdditiveValue.mpData.get()) acc->Add(*additive, start);
    return true;
}

// Copies the accumulator into the dynamic buffer, no more than the buffer holds.
void MeshWriteAnimatedBuffer(K3VertexBuffer* target, const K3VertexSampleDataBasePtr& accumulator) {
    auto* buffer = dynamic_cast<K3VertexBuffer_D3D*>(target);
    const K3VertexSampleDataBase* samples = accumulator.get();
    if (!buffer || !samples || !samples->GetData()) return;
    if (!buffer->Lock(false)) return;
    if (uint8_t* dst = buffer->GetLockedData()) {
        const int64_t have = int64_t(samples->GetNumVerts()) * samples->GetVertSize();
        const int64_t room = int64_t(buffer->mNumVerts) * buffer->mVertSize;
        const int64_t n = std::min(have, room);
        if (n > 0) std::memcpy(dst, samples->GetData(), size_t(n));
    }
    buffer->Unlock();
}

// Whether the mesh's arrays bind a default colour stream: a colour slot its own streams
// leave empty, or the arrays that replace its colours for zero vertex alpha.
bool MeshUsesDefaultColors(const D3DMesh& mesh) {
    if (mesh.mFlags.Test(D3DMesh::eHasZeroVertexAlpha)) return true;
    if (const K3VertexBuffer* interleaved = mesh.GetVertexStream(D3DMesh::eInterleavedStream))
        return !interleaved->HasComponent(K3VertexBuffer::eSlotColor) ||
               !interleaved->HasComponent(K3VertexBuffer::eSlotColor2);
    return !mesh.GetVertexStream(D3DMesh::eColorStream) || !mesh.GetVertexStream(D3DMesh::eColor2Stream);
}

} // namespace

void MeshRenderObject::SetD3DMesh(RenderObject_Mesh& object, const Handle<D3DMesh>& mesh) {
    RenderMeshInstance& base = object.mBaseMeshInstance;
    if (MeshSameRecord(mesh, base.mhD3DMesh)) return;
    ReleaseMeshInstance(object, base);
    base.mhD3DMesh = mesh;
    UpdateBounds(object);
    object.mbPreparedToDraw = false;
}

void MeshRenderObject::SetD3DMeshList(RenderObject_Mesh& object, const DCArray<Handle<D3DMesh>>& meshes) {
    std::vector<const Handle<D3DMesh>*> usable;
    for (const Handle<D3DMesh>& handle : meshes) {
        HandleObjectInfo* record = handle.GetHandleObjectInfo();
        if (!record) continue;
        const bool held = record->GetObject() != nullptr ||
                          record->HasFlags(HandleObjectInfo::Loaded | HandleObjectInfo::Unloaded |
                                           HandleObjectInfo::Preloading);
        if (held || (!record->HasFlags(HandleObjectInfo::LoadFailed) && record->ResourceExists()))
            usable.push_back(&handle);
    }
    DCArray<RenderMeshInstance>& list = object.mMeshInstanceList;
    if (int32_t(usable.size()) == list.GetSize()) {
        bool same = true;
        for (const RenderMeshInstance& instance : list) {
            const bool named = std::any_of(meshes.begin(), meshes.end(),
                                           [&](const Handle<D3DMesh>& h) { return MeshSameRecord(h, instance.mhD3DMesh); });
            if (!named) {
                same = false;
                break;
            }
        }
        if (same) return;
    }
    for (RenderMeshInstance& instance : list) ReleaseMeshInstance(object, instance);
    list.ClearElements();
    for (const Handle<D3DMesh>* handle : usable) {
        RenderMeshInstance* instance = list.PushBack(RenderMeshInstance());
        if (instance) instance->mhD3DMesh = *handle;
    }
    UpdateBounds(object);
    object.mbPreparedToDraw = false;
}

void MeshRenderObject::SetupMeshInstance(RenderObject_Mesh& object, RenderMeshInstance& instance,
                                         Set<void*>* targets) {
    if (instance.mbSetUp) return;
    instance.mpRenderObject = &object;
    instance.mbVertexArraysStale = true;
    instance.mbVisible = true;
    Agent* agent = object.mpAgent.get();
    instance.mhSceneProperties = agent ? agent->GetSceneProperties() : Handle<PropertySet>();
    D3DMesh* mesh = instance.mhD3DMesh.GetObject();
    if (!mesh) return;
    CheckMeshForDraw(*mesh);
    instance.mbDeformable = mesh->mFlags.Test(D3DMesh::eDeformable);
    instance.mBoundingSphere = mesh->mBoundingSphere;
    instance.mBoundingBox = mesh->mBoundingBox;
    instance.mhMeshProperties = mesh->mhMeshProperties;
    if (PropertySet* scene = instance.mhSceneProperties.GetObject())
        if (!instance.mhMeshProperties.IsEmpty()) scene->AddParent(instance.mhMeshProperties, false);
    if (agent) {
        Handle<PropertySet> props;
        if (PropertySet* set = agent->GetProperties(props).GetObject())
            AddMeshKeyCallback(*set, mesh->GetPropertyKey("Visible"), &instance, &OnMeshInstanceVisible);
    }
    if (targets) targets->insert(&instance);
    instance.mTriangleSets.ClearElements();
    for (int32_t i = 0; i < mesh->mTriangleSets.GetSize(); ++i) instance.mTriangleSets.PushBack(RenderTriangleSetInstance());
    instance.mVertexAnimationInstances.ClearElements();
    for (int32_t i = 0; i < mesh->mVertexAnimations.GetSize(); ++i)
        instance.mVertexAnimationInstances.PushBack(RenderVertexAnimationInstance());
    if (mesh->mAnimatedVertexCount > 0) {
        instance.mpAnimatedPositions = MeshMakeAnimatedBuffer(mesh->mAnimatedVertexCount, 1, K3VertexBuffer::eSlotPosition);
        instance.mpAnimatedNormals = MeshMakeAnimatedBuffer(mesh->mAnimatedVertexCount, 2, K3VertexBuffer::eSlotNormal);
    }
    instance.mbSetUp = true;
    for (RenderTriangleSetInstance& set : instance.mTriangleSets)
        for (HandleBase& effect : set.mEffects)
            if (!effect.IsEmpty()) effect.GetObject();
}

void MeshRenderObject::ReleaseMeshInstance(RenderObject_Mesh& object, RenderMeshInstance& instance) {
    D3DMesh* mesh = instance.mhD3DMesh.GetObject();
    if (!instance.mbVertexArraysStale && mesh) mesh->RemoveReleaseCallback(MeshInstanceReleasedCallback(&instance));
    DeleteMeshInstanceArrays(instance);
    instance.mbVertexArraysStale = true;

    const Handle<PropertySet> meshProps = instance.mhMeshProperties;
    const Handle<PropertySet> sceneProps = instance.mhSceneProperties;
    instance.mhMeshProperties.Clear();
    instance.mhSceneProperties.Clear();
    if (Agent* agent = object.mpAgent.get()) {
        Handle<PropertySet> props;
        if (PropertySet* set = agent->GetProperties(props).GetObject()) set->RemoveAllCallbacks(&instance);
    }
    if (PropertySet* scene = sceneProps.GetObject())
        if (!meshProps.IsEmpty() && meshProps.IsLoaded()) scene->RemoveParent(meshProps, 0);

    delete instance.mpAnimatedPositions;
    delete instance.mpAnimatedNormals;
    instance.mpAnimatedPositions = instance.mpAnimatedNormals = nullptr;
    instance.mbDeformable = false;
    ReleaseTriangleSetBlocks(instance);
    instance.mTriangleSets.ClearElements();
    for (RenderVertexAnimationInstance& v : instance.mVertexAnimationInstances) {
        delete v.mpPositionValue;
        delete v.mpNormalValue;
        v.mpPositionValue = v.mpNormalValue = nullptr;
    }
    instance.mVertexAnimationInstances.ClearElements();
    instance.mhD3DMesh.Clear();
    instance.mhSkeleton.Clear();
    instance.mbSetUp = false;
}

void MeshRenderObject::BuildMeshInstanceVertexArrays(RenderMeshInstance& instance, D3DMesh& mesh) {
    DeleteMeshInstanceArrays(instance);
    // The default colour streams hold 65,535 vertices until a larger mesh asks for more.
    if (MeshUsesDefaultColors(mesh) && !BuiltInRenderResources::GrowDefaultStreams(mesh.GetVertexCount()))
        ReportMeshFault(mesh, "has more vertices than the default colour streams could be made for");
    auto* main = new K3VertexArray;
    main->SetIndexBuffer(mesh.GetIndexBuffer());
    K3VertexBuffer* const defaultColor = MeshBuiltInStream(BuiltInRenderResources::eVB_DefaultColor);
    K3VertexBuffer* const defaultColor2 = MeshBuiltInStream(BuiltInRenderResources::eVB_DefaultColor2);
    if (K3VertexBuffer* interleaved = mesh.GetVertexStream(D3DMesh::eInterleavedStream)) {
        main->SetVertexBuffer(interleaved);
        if (!interleaved->HasComponent(K3VertexBuffer::eSlotColor)) main->SetVertexBuffer(defaultColor);
        if (!interleaved->HasComponent(K3VertexBuffer::eSlotColor2)) main->SetVertexBuffer(defaultColor2);
    } else {
        for (int32_t stream : {D3DMesh::ePosStream, D3DMesh::eNormStream, D3DMesh::eUV1Stream, D3DMesh::eUV2Stream,
                               D3DMesh::eUV3Stream, D3DMesh::eUV4Stream, D3DMesh::eTangentStream,
                               D3DMesh::eSmoothNormStream})
            main->SetVertexBuffer(mesh.GetVertexStream(stream));
        if (mesh.mFlags.Test(D3DMesh::eDeformable)) {
            main->SetVertexBuffer(mesh.GetVertexStream(D3DMesh::eBlendIdxStream));
            main->SetVertexBuffer(mesh.GetVertexStream(D3DMesh::eBlendWeightStream));
        }
        K3VertexBuffer* color = mesh.GetVertexStream(D3DMesh::eColorStream);
        main->SetVertexBuffer(color ? color : defaultColor);
        K3VertexBuffer* color2 = mesh.GetVertexStream(D3DMesh::eColor2Stream);
        main->SetVertexBuffer(color2 ? color2 : defaultColor2);
    }
    instance.mVertexArrays[0] = main;
    const bool animated = mesh.mAnimatedVertexCount > 0;
    if (animated) {
        auto* a = new K3VertexArray(*main);
        a->SetVertexBuffer(instance.mpAnimatedPositions);
        a->SetVertexBuffer(instance.mpAnimatedNormals);
        instance.mVertexArrays[2] = a;
    }
    if (mesh.mFlags.Test(D3DMesh::eHasZeroVertexAlpha)) {
        auto* a = new K3VertexArray(*main);
        a->SetVertexBuffer(defaultColor);
        instance.mVertexArrays[1] = a;
        if (animated) {
            auto* b = new K3VertexArray(*main);
            b->SetVertexBuffer(instance.mpAnimatedPositions);
            b->SetVertexBuffer(instance.mpAnimatedNormals);
            b->SetVertexBuffer(defaultColor);
            instance.mVertexArrays[3] = b;
        }
    }
    mesh.AddReleaseCallback(new MeshInstanceReleasedCallback(&instance));
    instance.mbVertexArraysStale = false;
}

void MeshRenderObject::BindSkeleton(RenderMeshInstance& instance, const Handle<Skeleton>& skeleton) {
    if (MeshSameRecord(skeleton, instance.mhSkeleton)) return;
    const HandleLock<Skeleton> skeletonLock(skeleton);
    const HandleLock<D3DMesh> meshLock(instance.mhD3DMesh);
    const Skeleton* s = skeletonLock.GetObject();
    const D3DMesh* mesh = meshLock.GetObject();
    if (!s || !mesh) return;
    instance.mBonePaletteJointIndices.ClearElements();
    for (const DCArray<D3DMesh::PaletteEntry>& palette : mesh->mBonePalettes) {
        DCArray<int32_t>* joints = instance.mBonePaletteJointIndices.PushBack(DCArray<int32_t>());
        if (!joints) continue;
        for (const D3DMesh::PaletteEntry& entry : palette) joints->PushBack(s->FindEntryIndex(entry.mBoneName));
    }
    instance.mBoneDataJointIndices.ClearElements();
    for (const D3DMesh::BoneEntry& entry : mesh->mBoneData)
        instance.mBoneDataJointIndices.PushBack(s->FindEntryIndex(entry.mBoneName));
    instance.mhSkeleton = skeleton;
}

void MeshRenderObject::PrepareDeformableMesh(RenderMeshInstance& instance) {
    ThreadScratch::ScopedMark mark;
    instance.mbPositionsAnimated = instance.mbNormalsAnimated = false;
    if (instance.mVertexAnimationInstances.GetSize() == 0) return;
    D3DMesh* mesh = instance.mhD3DMesh.GetObject();
    if (!mesh) return;
    K3VertexSampleDataBasePtr positions;
    K3VertexSampleDataBasePtr normals;
    K3VertexSampleDataPtr_CopySamples(positions, mesh->GetBasePositionSamples().get());
    K3VertexSampleDataPtr_CopySamples(normals, mesh->GetBaseNormalSamples().get());
    const int32_t count = std::min(instance.mVertexAnimationInstances.GetSize(), mesh->mVertexAnimations.GetSize());
    for (int32_t i = 0; i < count; ++i) {
        const RenderVertexAnimationInstance& v = instance.mVertexAnimationInstances[i];
        const D3DMesh::VertexAnimation& animation = mesh->mVertexAnimations[i];
        if (MeshBlendVertexValue<K3PositionBufferSample>(v.mpPositionValue, animation.mStartIndex,
                                                     animation.mNumVertices, positions))
            instance.mbPositionsAnimated = true;
        if (MeshBlendVertexValue<K3NormalBufferSample>(v.mpNormalValue, animation.mStartIndex, animation.mNumVertices,
                                                   normals))
            instance.mbNormalsAnimated = true;
    }
    if (instance.mbPositionsAnimated) MeshWriteAnimatedBuffer(instance.mpAnimatedPositions, positions);
    if (instance.mbNormalsAnimated) MeshWriteAnimatedBuffer(instance.mpAnimatedNormals, normals);
}

int32_t MeshRenderObject::CheckMeshForDraw(D3DMesh& mesh) {
    const char* fault = nullptr;
    int32_t skipped = 0;
    for (D3DMesh::TriangleSet& set : mesh.mTriangleSets) {
        for (int32_t kind = 0; kind < D3DMesh::kTextureKindCount; ++kind) {
            int32_t& index = set.mTxIndex[kind];
            if (index < 0 || index < mesh.mTextures[kind].GetSize()) continue;
            index = -1;
            if (!fault) fault = "a triangle set names a texture the mesh lacks";
        }
        const int32_t palettes = mesh.mBonePalettes.GetSize();
        const int32_t localPalettes = mesh.mLocalTransformPalettes.GetSize();
        bool outside = set.mBonePaletteIndex < -1 || set.mBonePaletteIndex >= palettes ||
                       set.mLocalTransformPaletteIndex < -1 || set.mLocalTransformPaletteIndex >= localPalettes;
        if (!outside && set.mLocalTransformPaletteIndex >= 0) {
            const int32_t entries = mesh.mLocalTransformPalettes[set.mLocalTransformPaletteIndex].GetSize();
            outside = set.mLocalTransformIndex < -1 || set.mLocalTransformIndex >= entries;
        }
        if (outside) {
            ++skipped;
            // Reported when first found: a mesh shared by many agents is checked at each set-up.
            if (!fault && !set.mbSkippedByDraw)
                fault = "a triangle set names a palette or an entry the mesh lacks; it is not drawn";
        }
        set.mbSkippedByDraw = outside;
    }
    if (fault) ReportMeshFault(mesh, fault);
    return skipped;
}
