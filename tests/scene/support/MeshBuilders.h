#pragma once
// Meshes with buffers of the system-memory device, and their stored forms, for the mesh
// tests.
#include <cstring>
#include <vector>

#include "renderdevice/D3DMesh.h"
#include "renderdevice/SystemMemoryMeshDevice.h"
#include "scene/support/SceneStreams.h"

namespace scenetest {

// Data bytes 0, 1, 2, ... (mod 251) of n bytes, different per seed.
inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t((i + seed * 7u) % 251u);
    return bytes;
}

// A stream of verts vertices of size bytes each carrying one component in slot (offset 0,
// count, type), filled with a pattern, held by mesh.
inline SystemMemoryVertexBuffer* AddStream(D3DMesh& mesh, int32_t stream, int32_t verts, int32_t size, int32_t slot,
                                           uint32_t count, int32_t type) {
    auto* buffer = new SystemMemoryVertexBuffer;
    buffer->mNumVerts = verts;
    buffer->mVertSize = size;
    buffer->SetComponent(slot, 0, count, type);
    const std::vector<uint8_t> data = Pattern(size_t(verts) * size_t(size), uint8_t(stream));
    EXPECT_TRUE(buffer->mData.Assign(data.data(), uint32_t(data.size())));
    mesh.SetVertexStream(stream, buffer);
    return buffer;
}

inline SystemMemoryIndexBuffer* AddIndices(D3DMesh& mesh, int32_t count, int32_t format = K3IndexBuffer::eFormatIndex16) {
    auto* buffer = new SystemMemoryIndexBuffer;
    buffer->mFormat = format;
    buffer->mNumIndicies = count;
    const std::vector<uint8_t> data = Pattern(size_t(count) * size_t(buffer->GetIndexSize()), 99);
    EXPECT_TRUE(buffer->mData.Assign(data.data(), uint32_t(data.size())));
    mesh.SetIndexBuffer(buffer);
    return buffer;
}

inline std::vector<uint8_t> DataOf(const K3VertexBuffer* buffer) {
    auto* own = dynamic_cast<const SystemMemoryVertexBuffer*>(buffer);
    if (!own || !own->mData.GetData()) return {};
    return {own->mData.GetData(), own->mData.GetData() + own->mData.GetSize()};
}

inline std::vector<uint8_t> DataOf(const K3IndexBuffer* buffer) {
    auto* own = dynamic_cast<const SystemMemoryIndexBuffer*>(buffer);
    if (!own || !own->mData.GetData()) return {};
    return {own->mData.GetData(), own->mData.GetData() + own->mData.GetSize()};
}

inline std::vector<uint8_t> StoredMesh(D3DMesh& mesh) { return MainSectionOf(&mesh, GetMetaClassDescription<D3DMesh>()); }

inline int ReadMesh(D3DMesh& mesh, const std::vector<uint8_t>& section) {
    return ReadSection(&mesh, GetMetaClassDescription<D3DMesh>(), section);
}

// Offset of mVersion in the stored form of a mesh whose name is empty (after the name's
// block of size word and length).
constexpr size_t kVersionOffset = 8;
inline void PatchU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

} // namespace scenetest
