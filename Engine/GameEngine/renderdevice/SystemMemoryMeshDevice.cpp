#include "renderdevice/SystemMemoryMeshDevice.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/EngineHeap.h"
#include "renderdevice/D3DMesh.h"
#include "meta/BinaryBuffer.h"
#include "meta/MetaStreamInterface.h"

bool SystemMemoryData::Resize(uint32_t n) {
    Free();
    if (n == 0) return true;
    mpData = static_cast<uint8_t*>(EngineHeap::Alloc(n, 4));
    if (!mpData) return false;
    mSize = n;
    return true;
}

bool SystemMemoryData::Assign(const void* bytes, uint32_t n) {
    if (!Resize(n)) return false;
    if (n) std::memcpy(mpData, bytes, n);
    return true;
}

void SystemMemoryData::Adopt(uint8_t* data, uint32_t n) {
    Free();
    mpData = data;
    mSize = data ? n : 0;
}

void SystemMemoryData::Free() {
    EngineHeap::Free(mpData);
    mpData = nullptr;
    mSize = 0;
}

SystemMemoryMeshDevice& SystemMemoryMeshDevice::Get() {
    static SystemMemoryMeshDevice sDevice;
    return sDevice;
}

K3IndexBuffer* SystemMemoryMeshDevice::NewIndexBuffer() { return new (std::nothrow) SystemMemoryIndexBuffer; }

K3VertexBuffer* SystemMemoryMeshDevice::NewVertexBuffer() { return new (std::nothrow) SystemMemoryVertexBuffer; }

bool SystemMemoryMeshDevice::SerializeData(SystemMemoryData& data, uint64_t n, MetaStreamInterface& stream) {
    if (n > 0xFFFFFFFFull) return false;
    if (stream.IsWrite()) {
        // Only the bytes the header promises: anything else would put the sections out of step.
        if (data.GetSize() != n) return false;
        return n == 0 || stream.SerializeBytes(data.GetData(), uint32_t(n));
    }
    const uint64_t left = stream.GetBytesLeft();
    const bool binary = stream.GetStreamType() == MetaStreamInterface::eStreamType_Binary;
    if (binary && n > left) return false;
    if (binary && n > BinaryBuffer::kReadPiece) {
        // The bytes left of a compressed section are a promise: grown as they arrive.
        auto* read = static_cast<uint8_t*>(BinaryBuffer::ReadInPieces(stream, uint32_t(n), 4));
        data.Adopt(read, uint32_t(n));
        if (!read) return false;
        return true;
    }
    if (!data.Resize(uint32_t(n))) return false;
    if (n && !stream.SerializeBytes(data.GetData(), uint32_t(n))) {
        data.Free();
        return false;
    }
    return true;
}

bool SystemMemoryMeshDevice::SerializeIndexData(K3IndexBuffer& buffer, MetaStreamInterface& stream) {
    if (buffer.IsCompressed()) {
        Record(Op::eRefusedCompressed, &buffer);
        return false;
    }
    auto* own = dynamic_cast<SystemMemoryIndexBuffer*>(&buffer);
    if (!own || buffer.mNumIndicies < 0) return false;
    return SerializeData(own->mData, uint64_t(buffer.mNumIndicies) * uint64_t(buffer.GetIndexSize()), stream);
}

bool SystemMemoryMeshDevice::SerializeVertexData(K3VertexBuffer& buffer, StreamRoutine, int32_t, const float*,
                                                 D3DMesh&, MetaStreamInterface& stream) {
    if (buffer.IsCompressed()) {
        Record(Op::eRefusedCompressed, &buffer);
        return false;
    }
    auto* own = dynamic_cast<SystemMemoryVertexBuffer*>(&buffer);
    if (!own || buffer.mNumVerts < 0 || buffer.mVertSize < 0) return false;
    return SerializeData(own->mData, uint64_t(buffer.mNumVerts) * uint64_t(buffer.mVertSize), stream);
}

bool SystemMemoryMeshDevice::BuildReferenceDirections(D3DMesh& mesh, ReferenceKind kind, std::vector<float>&) {
    Record(Op::eBuildReferenceDirections, &mesh, int32_t(kind));
    return false;
}

void SystemMemoryMeshDevice::CreateMeshProperties(D3DMesh& mesh) { Record(Op::eCreateMeshProperties, &mesh); }

void SystemMemoryMeshDevice::InitVertexAnimationSamples(D3DMesh& mesh) {
    Record(Op::eInitVertexAnimationSamples, &mesh);
}

void SystemMemoryMeshDevice::AttachToHandle(D3DMesh& mesh, HandleObjectInfo& record) {
    Record(Op::eAttachToHandle, &mesh, 0, &record);
}

void SystemMemoryMeshDevice::GetTriangleSetDefaults(uint32_t out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = mTriangleSetDefaults[i];
}

void SystemMemoryMeshDevice::SetTriangleSetDefaults(uint32_t a, uint32_t b, uint32_t c) {
    mTriangleSetDefaults[0] = a;
    mTriangleSetDefaults[1] = b;
    mTriangleSetDefaults[2] = c;
}

namespace {

// The colour stream's bytes when they hold every vertex, else null.
const SystemMemoryVertexBuffer* SystemMemoryColorStream(const D3DMesh& mesh) {
    auto* colors = dynamic_cast<const SystemMemoryVertexBuffer*>(mesh.GetVertexStream(D3DMesh::eColorStream));
    if (!colors || colors->mNumVerts < 0 || colors->mVertSize < 0 ||
        uint64_t(colors->mNumVerts) * uint64_t(colors->mVertSize) > colors->mData.GetSize())
        return nullptr;
    return colors;
}

} // namespace

float SystemMemoryMeshDevice::GetVertexAlpha(const D3DMesh& mesh, int32_t vertex) {
    const SystemMemoryVertexBuffer* colors = SystemMemoryColorStream(mesh);
    if (!colors) return 1.0f;
    return MeshVertexAlphaOf(colors->mData.GetData(), colors->mNumVerts, colors->mVertSize, vertex);
}

float SystemMemoryMeshDevice::GetAverageVertexAlpha(const D3DMesh& mesh) {
    const SystemMemoryVertexBuffer* colors = SystemMemoryColorStream(mesh);
    if (!colors) return 0.0f;
    return MeshAverageVertexAlphaOf(colors->mData.GetData(), colors->mNumVerts, colors->mVertSize);
}

bool SystemMemoryMeshDevice::ReadComponentAsFloats(K3VertexBuffer& buffer, float* dst, uint32_t strideBytes,
                                                   int32_t limit, int32_t slot) {
    auto* own = dynamic_cast<SystemMemoryVertexBuffer*>(&buffer);
    if (!own || !dst || slot < 0 || slot >= K3VertexBuffer::kComponentSlots) return false;
    const K3VertexComponent c = buffer.mVertexComponents[slot];
    if (c.mType != K3VertexComponent::eVTypeFloat || buffer.mNumVerts < 0 || buffer.mVertSize < 0) return false;
    const uint64_t bytes = uint64_t(c.mCount) * 4u;
    if (uint64_t(c.mOffset) + bytes > uint64_t(buffer.mVertSize) ||
        uint64_t(buffer.mNumVerts) * uint64_t(buffer.mVertSize) > own->mData.GetSize())
        return false;
    auto* out = reinterpret_cast<uint8_t*>(dst);
    for (int32_t v = 0; v < std::min(buffer.mNumVerts, limit); ++v, out += strideBytes)
        std::memcpy(out, own->mData.GetData() + size_t(v) * size_t(buffer.mVertSize) + c.mOffset, size_t(bytes));
    return true;
}

void SystemMemoryMeshDevice::Record(Op op, const void* object, int32_t arg, const HandleObjectInfo* record) {
    if (!mRecording) return;
    Call call{op};
    call.mpObject = object;
    call.mpRecord = record;
    call.mArg = arg;
    mCalls.push_back(call);
}
