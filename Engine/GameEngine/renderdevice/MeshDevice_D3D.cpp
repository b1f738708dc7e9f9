#include "renderdevice/MeshDevice_D3D.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "core/Color.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "renderdevice/VertexConversion.h"
#include "renderdevice/BlendMode.h"
#include "renderdevice/K3MeshBuffer_D3D.h"
#include "renderdevice/K3RenderStateBlock.h"
#include "renderdevice/K3Texture.h"
#include "renderdevice/MeshReferenceDirections.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "renderdevice/D3DMesh.h"
#include "renderdevice/K3VertexSampleDataBase.h"
#include "renderdevice/SystemMemoryMeshDevice.h"
#include "stream/ResourceAddress.h"

namespace {

template <class T> void MeshDeviceKeyDefault(PropertySet& set, Symbol prefix, const char* text, const T& value) {
    // Without force a key the set already holds keeps its value.
    set.SetKeyValue(MakePropertyKey(prefix, text), value, false);
}

// The first min(buffer's count, n) vertices of slot as `values` packed floats each (values a
// component does not have stay 0): the component is decoded at its own width first, so a
// wider one never writes past a narrower destination.
bool MeshDeviceReadPacked(K3VertexBuffer& buffer, int32_t slot, uint32_t values, int32_t n, float* out) {
    auto* own = dynamic_cast<K3VertexBuffer_D3D*>(&buffer);
    if (!own || n <= 0 || slot < 0 || slot >= K3VertexBuffer::kComponentSlots) return false;
    const K3VertexComponent& c = buffer.mVertexComponents[slot];
    const uint32_t width = VertexComponentValueCount(c.mType, c.mCount);
    if (width == 0) return false;
    const int32_t count = std::min(buffer.mNumVerts, n);
    if (count <= 0) return true;
    if (uint64_t(width) * uint64_t(count) * 4u > (uint64_t(1) << 31)) return false;
    std::vector<float> staged;
    if (width != values) staged.assign(size_t(width) * size_t(count), 0.0f);
    float* dst = staged.empty() ? out : staged.data();
    if (!own->ReadComponentAsFloats(dst, width * 4u, count, slot)) return false;
    if (!staged.empty())
        for (int32_t v = 0; v < count; ++v)
            std::memcpy(out + size_t(v) * values, staged.data() + size_t(v) * width, std::min(width, values) * 4u);
    return true;
}

// Fills samples (made private, resized to count) from slot of source.
void MeshDeviceFillSamples(K3VertexSampleDataBasePtr& samples, K3VertexBuffer* source, int32_t slot, int32_t count) {
    K3VertexSampleDataBase* data = K3VertexSampleDataPtr_MakeUnique(samples);
    if (!data || !data->Resize(count) || !source) return;
    const int32_t stride = data->GetVertSize();
    if (stride < 4 || count <= 0) return;
    const uint32_t values = uint32_t(std::min(stride / 4, 3));
    std::vector<float> packed(size_t(count) * values, 0.0f);
    if (!MeshDeviceReadPacked(*source, slot, values, count, packed.data())) return;
    for (int32_t i = 0; i < count; ++i) std::memcpy(data->GetSample(i), &packed[size_t(i) * values], values * 4u);
}

// The colour stream locked for reading, unlocked when this goes.
class MeshDeviceColorLock {
public:
    explicit MeshDeviceColorLock(const D3DMesh& mesh)
        : mpBuffer(dynamic_cast<K3VertexBuffer_D3D*>(mesh.GetVertexStream(D3DMesh::eColorStream))) {
        if (mpBuffer && !mpBuffer->Lock(true)) mpBuffer = nullptr;
    }
    ~MeshDeviceColorLock() {
        if (mpBuffer) mpBuffer->Unlock();
    }
    MeshDeviceColorLock(const MeshDeviceColorLock&) = delete;
    MeshDeviceColorLock& operator=(const MeshDeviceColorLock&) = delete;
    const uint8_t* Data() const { return mpBuffer ? mpBuffer->GetLockedData() : nullptr; }
    int32_t Count() const { return mpBuffer ? mpBuffer->mNumVerts : 0; }
    int32_t Size() const { return mpBuffer ? mpBuffer->mVertSize : 0; }

private:
    K3VertexBuffer_D3D* mpBuffer;
};

} // namespace

MeshDevice_D3D& MeshDevice_D3D::Get() {
    static MeshDevice_D3D sDevice;
    return sDevice;
}

K3IndexBuffer* MeshDevice_D3D::NewIndexBuffer() { return new (std::nothrow) K3IndexBuffer_D3D; }

K3VertexBuffer* MeshDevice_D3D::NewVertexBuffer() { return new (std::nothrow) K3VertexBuffer_D3D; }

bool MeshDevice_D3D::SerializeIndexData(K3IndexBuffer& buffer, MetaStreamInterface& stream) {
    auto* own = dynamic_cast<K3IndexBuffer_D3D*>(&buffer);
    // A buffer made before this device was installed keeps its data where it was made.
    if (!own) return SystemMemoryMeshDevice::Get().SerializeIndexData(buffer, stream);
    return own->SerializeData(stream);
}

bool MeshDevice_D3D::SerializeVertexData(K3VertexBuffer& buffer, StreamRoutine routine, int32_t uvSet,
                                         const float* references, D3DMesh& mesh, MetaStreamInterface& stream) {
    auto* own = dynamic_cast<K3VertexBuffer_D3D*>(&buffer);
    if (!own) return SystemMemoryMeshDevice::Get().SerializeVertexData(buffer, routine, uvSet, references, mesh, stream);
    switch (routine) {
    case StreamRoutine::ePositions: return own->SerializePositions(mesh, stream);
    case StreamRoutine::eNormals: return own->SerializeNormals(references, stream);
    case StreamRoutine::eUVs: return own->SerializeUVs(stream);
    case StreamRoutine::eBlendWeights: return own->SerializeBlendWeights(stream);
    case StreamRoutine::ePlain: break;
    }
    if (own->IsCompressed()) return false;
    return own->SerializeData(stream);
}

bool MeshDevice_D3D::BuildReferenceDirections(D3DMesh& mesh, ReferenceKind kind, std::vector<float>& out) {
    out.clear();
    K3VertexBuffer* positions = mesh.GetVertexStream(D3DMesh::ePosStream);
    auto* indices = dynamic_cast<K3IndexBuffer_D3D*>(mesh.GetIndexBuffer());
    const bool tangents = kind == ReferenceKind::eTangents;
    const K3VertexBuffer* target = mesh.GetVertexStream(tangents ? D3DMesh::eTangentStream : D3DMesh::eNormStream);
    if (!positions || !indices || positions->mNumVerts <= 0) return false;
    const int32_t n = positions->mNumVerts;
    // The decoder reads two values for each vertex of the target stream.
    if (target && target->mNumVerts > n) return false;
    std::vector<float> pos(size_t(n) * 3, 0.0f), normals, uvs;
    if (!MeshDeviceReadPacked(*positions, K3VertexBuffer::eSlotPosition, 3, n, pos.data())) return false;
    if (tangents) {
        normals.assign(size_t(n) * 3, 0.0f);
        uvs.assign(size_t(n) * 2, 0.0f);
        if (K3VertexBuffer* b = mesh.GetVertexStream(D3DMesh::eNormStream))
            MeshDeviceReadPacked(*b, K3VertexBuffer::eSlotNormal, 3, n, normals.data());
        if (K3VertexBuffer* b = mesh.GetVertexStream(D3DMesh::eUV1Stream))
            MeshDeviceReadPacked(*b, K3VertexBuffer::eSlotUV1, 2, n, uvs.data());
    }
    std::vector<MeshTriangleRun> runs;
    for (const D3DMeshTriangleSet& set : mesh.mTriangleSets)
        if (set.mStartIndex >= 0 && set.mNumPrimitives > 0)
            runs.push_back({uint32_t(set.mStartIndex), uint32_t(set.mNumPrimitives)});
    const bool locked = indices->mNumIndicies > 0 && indices->Lock();
    MeshIndexData data;
    if (locked) {
        data.mpData = indices->GetLockedData();
        data.mNumIndices = uint32_t(indices->mNumIndicies);
        data.mIndexSize = uint32_t(indices->GetIndexBytes());
    }
    out.assign(size_t(n) * 2, 0.0f);
    if (tangents)
        ComputeTangentReferenceDirections(pos.data(), normals.data(), uvs.data(), uint32_t(n), data, runs, out.data());
    else
        ComputeNormalReferenceDirections(pos.data(), uint32_t(n), data, runs, out.data());
    if (locked) indices->Unlock();
    return true;
}

void MeshDevice_D3D::AddTexturePropertyKeys(Symbol prefix, int32_t kind, PropertySet& set) {
    if (kind == 1) return;
    MeshDeviceKeyDefault(set, prefix, "Texture", Handle<K3Texture>());
    if (kind == 0 || kind == 4) {
        static const struct {
            const char* mText;
            float mValue;
        } kTransformKeys[] = {
            {"Alpha", 1.0f},          {"Move U", 0.0f},         {"Move V", 0.0f},          {"Scale U", 1.0f},
            {"Scale V", 1.0f},        {"Scale Origin U", 0.0f}, {"Scale Origin V", 0.0f},  {"Shear U", 0.0f},
            {"Shear V", 0.0f},        {"Shear Origin U", 0.0f}, {"Shear Origin V", 0.0f}, {"Rotate Origin U", 0.0f},
            {"Rotate Origin V", 0.0f}, {"Rotate", 0.0f},
        };
        for (const auto& key : kTransformKeys) MeshDeviceKeyDefault(set, prefix, key.mText, key.mValue);
    }
    if (kind == 2 || kind == 5) MeshDeviceKeyDefault(set, prefix, "Bump Scale", 1.0f);
    if (kind != 0) return;
    MeshDeviceKeyDefault(set, prefix, "Alpha Mode", EnumBlendMode(eBlendMode_Default));
    MeshDeviceKeyDefault(set, prefix, "Alpha Ref", -1.0f);
    MeshDeviceKeyDefault(set, prefix, "Glow Intensity", -1.0f);
    MeshDeviceKeyDefault(set, prefix, "Light Intensity", 1.0f);
    MeshDeviceKeyDefault(set, prefix, "Light Intensity Diffuse", 1.0f);
    MeshDeviceKeyDefault(set, prefix, "Light Intensity Specular", 1.0f);
    MeshDeviceKeyDefault(set, prefix, "Light Color Diffuse", Color(1.0f, 1.0f, 1.0f, 1.0f));
    MeshDeviceKeyDefault(set, prefix, "Visible", true);
    MeshDeviceKeyDefault(set, prefix, "Render Scene", Symbol());
    MeshDeviceKeyDefault(set, prefix, "Render Camera", Symbol());
    MeshDeviceKeyDefault(set, prefix, "Render Size", int32_t(512));
    MeshDeviceKeyDefault(set, prefix, "Render Clear Color", Color(0.0f, 0.0f, 0.0f, 1.0f));
}

void MeshDevice_D3D::CreateMeshProperties(D3DMesh& mesh) {
    const String& name = mesh.mName;
    const size_t dot = name.rfind('.');
    const String prefix = "Mesh " + (dot == String::npos ? name : String(name.substr(0, dot)));
    mesh.mPropertyKeyPrefix = Symbol(prefix);
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!cache) return;
    MetaClassDescription* setClass = GetMetaClassDescription<PropertySet>();
    const String setName = "\"" + name + "\" Mesh Properties";
    const ResourceAddress address(Symbol(setName), kAddressCache);
    Ptr<HandleObjectInfo> record = cache->FindHandleObjectInfo(address);
    const bool found = record.get() != cache->GetEmptyRecord();
    if (found && record->GetObjectDescription() == setClass) {
        record->StampLastUse();
        Handle<PropertySet> existing(record.get());
        if (existing.GetObject() && existing.IsLoaded()) {
            mesh.mhMeshProperties = existing;
            return;
        }
    }
    auto* set = static_cast<PropertySet*>(setClass->NewObject());
    if (!set) return;
    set->mPropertyFlags |= PropertySet::eBuiltInMemory;
    set->SetKeyValue(mesh.GetPropertyKey("Visible"), true, false);
    for (int32_t kind = 0; kind < D3DMesh::kTextureKindCount; ++kind)
        for (const D3DMeshTexture& texture : mesh.mTextures[kind])
            AddTexturePropertyKeys(texture.mNameSymbol, kind, *set);
    if (!found || !record->HasFlags(HandleObjectInfo::InCache) || record->GetObjectDescription() != setClass) {
        record = cache->CreateHandleObjectInfo(address, set, setClass);
        if (record.get() == cache->GetEmptyRecord()) {
            setClass->DeleteObject(set);
            return;
        }
    } else {
        // The record of a set that could not be loaded takes the new one.
        record->ResetLoadState();
        record->SetFlag(HandleObjectInfo::LoadOnDemand, false);
        record->SetObject(set);
    }
    mesh.mhMeshProperties = Handle<PropertySet>(record.get());
}

void MeshDevice_D3D::InitVertexAnimationSamples(D3DMesh& mesh) {
    const int32_t count = mesh.mAnimatedVertexCount;
    if (count <= 0) return;
    for (auto [samples, slot] : {std::pair{&mesh.mpBasePositionSamples, int32_t(K3VertexBuffer::eSlotPosition)},
                                 std::pair{&mesh.mpBaseNormalSamples, int32_t(K3VertexBuffer::eSlotNormal)}})
        MeshDeviceFillSamples(*samples, mesh.GetVertexBufferForComponent(slot), slot, count);
}

void MeshDevice_D3D::AttachToHandle(D3DMesh& mesh, HandleObjectInfo& record) {
    uint64_t objectBytes = sizeof(D3DMesh) + uint64_t(std::max(mesh.mTriangleSets.mSize, 0)) * sizeof(D3DMeshTriangleSet) +
                           uint64_t(std::max(mesh.mVertexAnimations.mSize, 0)) * sizeof(D3DMeshVertexAnimation);
    uint64_t deviceBytes = 0;
    if (K3IndexBuffer* index = mesh.GetIndexBuffer()) {
        objectBytes += sizeof(K3IndexBuffer_D3D);
        if (auto* own = dynamic_cast<K3IndexBuffer_D3D*>(index)) deviceBytes += uint64_t(std::max(own->GetResourceSize(), 0));
    }
    for (int32_t stream = 0; stream < D3DMesh::kStreamCount; ++stream) {
        K3VertexBuffer* buffer = mesh.GetVertexStream(stream);
        if (!buffer) continue;
        objectBytes += sizeof(K3VertexBuffer_D3D);
        if (stream == D3DMesh::eSoftwareSkinningStream) {
            // Its vertices are skinned on the processor: their data is the object's memory.
            if (buffer->mNumVerts > 0 && buffer->mVertSize > 0)
                objectBytes += uint64_t(buffer->mNumVerts) * uint64_t(buffer->mVertSize);
            continue;
        }
        if (auto* own = dynamic_cast<K3VertexBuffer_D3D*>(buffer)) deviceBytes += uint64_t(std::max(own->GetResourceSize(), 0));
    }
    if (deviceBytes == 0) return;
    record.SetObjectSizeKB(objectBytes);
    record.SetSecondarySizeKB(deviceBytes);
}

void MeshDevice_D3D::GetTriangleSetDefaults(uint32_t out[3]) {
    const K3RenderStateBlock& block = K3RenderStateBlock::GetDefault();
    for (int i = 0; i < 3; ++i) out[i] = block.mData[size_t(i)];
}

float MeshDevice_D3D::GetVertexAlpha(const D3DMesh& mesh, int32_t vertex) {
    MeshDeviceColorLock colors(mesh);
    return MeshVertexAlphaOf(colors.Data(), colors.Count(), colors.Size(), vertex);
}

float MeshDevice_D3D::GetAverageVertexAlpha(const D3DMesh& mesh) {
    MeshDeviceColorLock colors(mesh);
    return MeshAverageVertexAlphaOf(colors.Data(), colors.Count(), colors.Size());
}

bool MeshDevice_D3D::ReadComponentAsFloats(K3VertexBuffer& buffer, float* dst, uint32_t strideBytes, int32_t limit,
                                           int32_t slot) {
    auto* own = dynamic_cast<K3VertexBuffer_D3D*>(&buffer);
    if (!own) return SystemMemoryMeshDevice::Get().ReadComponentAsFloats(buffer, dst, strideBytes, limit, slot);
    return own->ReadComponentAsFloats(dst, strideBytes, limit, slot);
}
