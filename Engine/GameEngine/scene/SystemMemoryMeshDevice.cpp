#include "scene/SystemMemoryMeshDevice.h"

#include <cstring>
#include <new>

#include "core/EngineHeap.h"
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

void SystemMemoryMeshDevice::Record(Op op, const void* object, int32_t arg, const HandleObjectInfo* record) {
    if (!mRecording) return;
    Call call{op};
    call.mpObject = object;
    call.mpRecord = record;
    call.mArg = arg;
    mCalls.push_back(call);
}
