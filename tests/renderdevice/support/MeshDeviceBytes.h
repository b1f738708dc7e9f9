#pragma once
// Meshes whose buffers live on the render device, and stored meshes put together section by
// section (compressed streams and damaged headers, which the mesh writer never makes), for
// the mesh-device tests and the "D3DMesh" fuzz harness. The render device must exist.
#include <cstring>
#include <vector>

#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/MainSectionBytes.h"
#include "renderdevice/K3MeshBuffer_D3D.h"
#include "renderdevice/D3DMesh.h"
#include "renderdevice/MeshDevice.h"
#include "support/BitWriter.h"

namespace meshdevicetest {

// The main-section bytes of obj written alone into a binary meta stream (empty when the
// write fails).
inline std::vector<uint8_t> MeshDeviceSectionOf(void* obj, MetaClassDescription* desc) {
    std::vector<uint8_t> section;
    WriteMainSection(obj, desc, section);
    return section;
}

constexpr int32_t kMeshDeviceFloat = K3VertexComponent::eVTypeFloat;

struct MeshDeviceSlot {
    int32_t mSlot;
    uint32_t mOffset, mCount;
    int32_t mType;
};

// A device stream of verts vertices of size bytes with the given components, holding bytes
// (null, and nothing held, when the buffer cannot be made or filled).
inline K3VertexBuffer_D3D* MeshDeviceAddStream(D3DMesh& mesh, int32_t stream, int32_t verts, int32_t size,
                                        std::vector<MeshDeviceSlot> slots, const std::vector<uint8_t>& bytes) {
    auto* buffer = new K3VertexBuffer_D3D;
    for (const MeshDeviceSlot& s : slots) buffer->SetComponent(s.mSlot, s.mOffset, s.mCount, s.mType);
    bool ok = buffer->Create(verts, size, 0, 0) && bytes.size() == size_t(verts) * size_t(size);
    if (ok && !bytes.empty()) {
        ok = buffer->Lock(false);
        if (ok) std::memcpy(buffer->GetLockedData(), bytes.data(), bytes.size());
        buffer->Unlock();
    }
    if (!ok) {
        delete buffer;
        return nullptr;
    }
    mesh.SetVertexStream(stream, buffer);
    return buffer;
}

template <class T> inline std::vector<uint8_t> MeshDeviceBytes(const std::vector<T>& values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

inline K3IndexBuffer_D3D* MeshDeviceAddIndices(D3DMesh& mesh, const std::vector<uint16_t>& indices) {
    auto* buffer = new K3IndexBuffer_D3D;
    if (!buffer->Create(int32_t(indices.size()), K3IndexBuffer::eFormatIndex16, 0) || !buffer->Lock()) {
        delete buffer;
        return nullptr;
    }
    std::memcpy(buffer->GetLockedData(), indices.data(), indices.size() * 2);
    buffer->Unlock();
    mesh.SetIndexBuffer(buffer);
    return buffer;
}

inline std::vector<uint8_t> MeshDeviceDataOf(K3VertexBuffer* buffer) {
    auto* own = dynamic_cast<K3VertexBuffer_D3D*>(buffer);
    if (!own || !own->Lock(true)) return {};
    std::vector<uint8_t> bytes(own->GetLockedData(), own->GetLockedData() + own->GetByteSize());
    own->Unlock();
    return bytes;
}

inline std::vector<uint8_t> MeshDeviceDataOf(K3IndexBuffer* buffer) {
    auto* own = dynamic_cast<K3IndexBuffer_D3D*>(buffer);
    if (!own || !own->Lock()) return {};
    std::vector<uint8_t> bytes(own->GetLockedData(), own->GetLockedData() + own->mNumIndicies * own->GetIndexBytes());
    own->Unlock();
    return bytes;
}

inline std::vector<uint8_t> MeshDeviceStored(D3DMesh& mesh) {
    return MeshDeviceSectionOf(&mesh, GetMetaClassDescription<D3DMesh>());
}

// A stored mesh put together section by section: the members of a mesh named name with
// flags stored as given, then headers and data as appended.
class MeshDeviceSections {
public:
    MeshDeviceSections(const char* name, uint32_t flags, int32_t animated = 0) {
        D3DMesh mesh;
        mesh.mName = name;
        mesh.mAnimatedVertexCount = animated;
        mBytes = MeshDeviceStored(mesh);
        std::memcpy(mBytes.data() + 12 + std::strlen(name), &flags, 4);
    }
    MeshDeviceSections& Index(int32_t format, int32_t count, bool compressed) {
        K3IndexBuffer header;
        header.mFormat = format;
        header.mNumIndicies = count;
        if (compressed) header.mFlags.Set(K3IndexBuffer::eFlagCompressed);
        return Append(MeshDeviceSectionOf(&header, GetMetaClassDescription<K3IndexBuffer>()));
    }
    MeshDeviceSections& Stream(int32_t verts, int32_t size, std::vector<MeshDeviceSlot> slots, bool compressed) {
        K3VertexBuffer header;
        header.mNumVerts = verts;
        header.mVertSize = size;
        for (const MeshDeviceSlot& s : slots) header.SetComponent(s.mSlot, s.mOffset, s.mCount, s.mType);
        if (compressed) header.mFlags.Set(K3VertexBuffer::eFlagCompressed);
        return Append(MeshDeviceSectionOf(&header, GetMetaClassDescription<K3VertexBuffer>()));
    }
    MeshDeviceSections& Append(const std::vector<uint8_t>& bytes) {
        mBytes.insert(mBytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // A compressed section's byte count (the bits' size + extra) and bits.
    MeshDeviceSections& Bits(const testbits::BitWriter& bits, uint32_t extra = 0) {
        const uint32_t count = uint32_t(bits.Bytes().size()) + extra;
        Append(MeshDeviceBytes(std::vector<uint32_t>{count}));
        return Append(bits.Bytes());
    }
    const std::vector<uint8_t>& Get() const { return mBytes; }

private:
    std::vector<uint8_t> mBytes;
};

// The fixed fields of a compressed two-channel stream (UVs here): 3-bit ranges, widths 3 and 3, 4-bit runs,
// range [0.5, 2], vertex 0 at (0.25, 0.75); its bits: one group of a raw range 0.5 and
// widths (0, 2) in which v rises by 0.5.
inline std::vector<uint8_t> MeshDeviceUVFields() {
    std::vector<uint8_t> fields = {3, 3, 3, 4};
    const std::vector<uint8_t> floats = MeshDeviceBytes(std::vector<float>{0.5f, 2.0f, 0.25f, 0.75f});
    fields.insert(fields.end(), floats.begin(), floats.end());
    return fields;
}
inline testbits::BitWriter MeshDeviceUVBits() {
    testbits::BitWriter bits;
    bits.WriteBits(0, 1).WriteFloat(0.5f).WriteBits(0, 3).WriteBits(2, 3).WriteBits(1, 4).WriteBits(3, 2);
    return bits;
}
// Indices 10 then 15 after the first index.
inline testbits::BitWriter MeshDeviceIndexBits() {
    testbits::BitWriter bits;
    bits.WriteBits(3, 4).WriteBits(1, 7).WriteBits(0, 1).WriteBits(5, 3);
    return bits;
}

} // namespace meshdevicetest
