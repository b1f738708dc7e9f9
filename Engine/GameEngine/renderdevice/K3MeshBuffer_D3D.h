#pragma once
// The device side of the stored vertex and index buffer headers (renderdevice/K3VertexBuffer.h,
// renderdevice/K3IndexBuffer.h): a device buffer, its locks, and the render-resource accounting
// (kind 7, static mesh). Main thread only.
#include <cstdint>
#include <memory>

#include "Platform/Direct3D9.h"
#include "renderdevice/K3RenderResource.h"
#include "renderdevice/K3IndexBuffer.h"
#include "renderdevice/K3VertexBuffer.h"

class D3DMesh;
class MetaStreamInterface;

class K3VertexBuffer_D3D : public K3VertexBuffer, public K3RenderResource {
public:
    K3VertexBuffer_D3D();
    K3VertexBuffer_D3D(const K3VertexBuffer_D3D&) = delete;
    ~K3VertexBuffer_D3D() override;

    // Lets go of the device buffer, takes the four values and makes the device buffer. False
    // (no device buffer) for a negative count or size, or a byte size beyond 32 bits.
    bool Create(int32_t numVerts, int32_t vertSize, int32_t type, int32_t usage);
    // Makes the device buffer when there is none and there are vertices: dynamic buffers in
    // the default pool as DYNAMIC | WRITEONLY, system-memory ones in system memory, the
    // others managed (default pool on a 9Ex device). A refused creation goes through
    // RenderDevice::HandleError and is tried again while that handles it, four tries at most.
    void CreateDeviceBuffer();
    // Locks nest: each Lock needs an Unlock, and only the last one unlocks the device buffer
    // (the others answer false). A buffer without vertices is always locked. A dynamic buffer
    // gets back a device buffer a reset took, and locks with DISCARD.
    bool Lock(bool readOnly);
    bool Unlock();
    // Before a device reset: only a dynamic buffer lets go of its device buffer.
    void ReleaseDeviceObjects() override;
    void ReleaseDeviceBuffer();

    // The raw vertex data after the header: mNumVerts x mVertSize bytes in the stored layout.
    // Reading takes the bytes first (a binary stream in pieces, so a section that promises
    // more than it holds costs what it holds), then makes the buffer, converting every
    // component the device does not take (renderdevice/VertexConversion.h) into the device's layout. False, before any buffer is made or
    // locked, for a layout with a component outside its vertex or of an unknown type,
    // vertices of size 0, or a byte count beyond 32 bits or beyond what the stream has left;
    // false too when the stream ends early or the lock fails. No vertices: true.
    bool SerializeData(MetaStreamInterface& stream);
    // A position stream: reading makes the buffer with the stored members, then takes the
    // bytes verbatim when the mesh has animated vertices (their samples index the stored
    // layout), else as SerializeData. Refuses what SerializeData refuses, and compressed data.
    bool SerializePositions(const D3DMesh& mesh, MetaStreamInterface& stream);
    // The other stream routines. A compressed buffer is read only (writing answers false):
    // its bit data is read whole (a byte count past what the stream has left is refused
    // first), then the buffer is made and the values decoded at the start of each vertex
    // (renderdevice/CompressedVertexStreams.h); a vertex size too small for them is refused.
    // Uncompressed data goes through SerializeData. references: azimuth and inclination per
    // vertex for compressed normals and tangents (null: none).
    bool SerializeNormals(const float* references, MetaStreamInterface& stream);
    bool SerializeUVs(MetaStreamInterface& stream);
    bool SerializeBlendWeights(MetaStreamInterface& stream);
    // Decodes slot's elements of the first min(mNumVerts, limit) vertices as floats into dst,
    // one vertex every strideBytes. False for an absent slot or a refused lock.
    bool ReadComponentAsFloats(float* dst, uint32_t strideBytes, int32_t limit, int32_t slot);

    // The vertices while locked, else null.
    uint8_t* GetLockedData() const { return mpLockedData; }
    plat::d3d9::VertexBuffer* GetDeviceBuffer() const { return mpDeviceBuffer.get(); }
    // Tells device buffers apart over time: a new number for every device buffer made (no
    // two buffers, of either kind, ever share one), 0 while there is none. A record that
    // remembered the device buffer compares this to see that it was made anew in place.
    uint64_t GetDeviceSerial() const { return mDeviceSerial; }
    int32_t GetLockCount() const { return mLockCount; }
    // mNumVerts x mVertSize; -1 when negative or beyond 32 bits.
    int64_t GetByteSize() const;

private:
    // The bytes the data routines exchange; -1 for a header they refuse.
    int64_t ExchangeableBytes(const MetaStreamInterface& stream) const;
    bool ExchangeLocked(MetaStreamInterface& stream, int64_t n);
    // Copies n bytes in through a lock.
    bool FillLocked(const uint8_t* bytes, int64_t n);
    // kind: 0 positions, else 1 + CompressedChannels.
    bool ReadCompressed(MetaStreamInterface& stream, int32_t kind, const float* references);
    bool SerializeStream(MetaStreamInterface& stream, int32_t kind, const float* references);

    std::unique_ptr<plat::d3d9::VertexBuffer> mpDeviceBuffer;
    uint64_t mDeviceSerial = 0;
    uint8_t* mpLockedData = nullptr;
    int32_t mLockCount = 0;
};

class K3IndexBuffer_D3D : public K3IndexBuffer, public K3RenderResource {
public:
    K3IndexBuffer_D3D();
    // Shares the device buffer (it goes with its last holder); the copy is unlocked and its
    // flags are clear.
    K3IndexBuffer_D3D(const K3IndexBuffer_D3D& other);
    ~K3IndexBuffer_D3D() override;

    // Lets go of the device buffer, takes the values and, when there are indices, makes the
    // device buffer (dynamic: default pool, WRITEONLY; others as vertex buffers), with the
    // same retries. False (nothing made) for a format other than 16- or 32-bit indices, a
    // negative count or a byte size beyond 32 bits.
    bool Create(int32_t numIndices, int32_t format, int32_t usage);
    // The index data after the header: mNumIndicies x the index size bytes. Reading makes the
    // buffer from the stored members first. False, before any buffer is made, for an unknown
    // format, a negative count, a byte count beyond 32 bits or beyond what the stream has left,
    // and for compressed data; false too when the stream ends early or the lock fails.
    bool SerializeData(MetaStreamInterface& stream);
    // Locks do not nest: a second Lock answers true and the first Unlock unlocks.
    bool Lock();
    bool Unlock();
    // Lets go of the device buffer; count, format, index size and the lock are cleared.
    void ReleaseDeviceBuffer();

    uint8_t* GetLockedData() const { return mpLockedData; }
    plat::d3d9::IndexBuffer* GetDeviceBuffer() const { return mpDeviceBuffer.get(); }
    // As the vertex buffer's; a copy shares the device buffer and its number.
    uint64_t GetDeviceSerial() const { return mDeviceSerial; }
    bool IsLocked() const { return mbLocked; }
    int32_t GetIndexBytes() const { return mIndexSize; }

private:
    std::shared_ptr<plat::d3d9::IndexBuffer> mpDeviceBuffer;
    uint64_t mDeviceSerial = 0;
    uint8_t* mpLockedData = nullptr;
    bool mbLocked = false;
    int32_t mIndexSize = 2;
};
