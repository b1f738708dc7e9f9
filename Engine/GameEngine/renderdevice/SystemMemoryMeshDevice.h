#pragma once
// The mesh device used until a render device installs its own: buffers whose data stays
// in system memory. Every vertex stream is served by the plain routine (mNumVerts x
// mVertSize bytes as they are; index data mNumIndicies x the index size bytes). Compressed
// buffers are refused (it has no decoders), and so is a size that overflows 32 bits or,
// when reading, does not fit in what is left of the stream, before anything is allocated.
// The vertex-data accessors read its data bytes (ReadComponentAsFloats: float components
// only, it has no decoders). The other operations only record that they were asked
// (Calls), while recording is on (tests switch it on), so that tests see what a mesh hands
// its device.
#include <cstdint>
#include <vector>

#include "renderdevice/K3IndexBuffer.h"
#include "renderdevice/K3VertexBuffer.h"
#include "renderdevice/MeshDevice.h"

// A block of data bytes from the engine heap.
class SystemMemoryData {
public:
    SystemMemoryData() = default;
    SystemMemoryData(const SystemMemoryData&) = delete;
    SystemMemoryData& operator=(const SystemMemoryData&) = delete;
    ~SystemMemoryData() { Free(); }

    // Size := n bytes (content undefined); false (empty) when the heap refuses.
    bool Resize(uint32_t n);
    // A copy of n bytes; false (empty) when refused.
    bool Assign(const void* bytes, uint32_t n);
    void Free();
    // Frees, then owns data (n bytes from the engine heap, aligned to 4 at least).
    void Adopt(uint8_t* data, uint32_t n);
    uint8_t* GetData() const { return mpData; }
    uint32_t GetSize() const { return mSize; }

private:
    uint8_t* mpData = nullptr;
    uint32_t mSize = 0;
};

class SystemMemoryVertexBuffer : public K3VertexBuffer {
public:
    SystemMemoryData mData;
};

class SystemMemoryIndexBuffer : public K3IndexBuffer {
public:
    SystemMemoryData mData;
};

class SystemMemoryMeshDevice : public MeshDevice {
public:
    enum class Op : int32_t {
        eRefusedCompressed,        // mpObject: the buffer
        eBuildReferenceDirections, // mpObject: the mesh; mArg: the ReferenceKind
        eCreateMeshProperties,     // mpObject: the mesh
        eInitVertexAnimationSamples,
        eAttachToHandle,           // mpObject: the mesh; mpRecord: the record
    };
    struct Call {
        Op mOp;
        const void* mpObject = nullptr;
        const HandleObjectInfo* mpRecord = nullptr;
        int32_t mArg = 0;
    };

    // The one stand-in.
    static SystemMemoryMeshDevice& Get();

    K3IndexBuffer* NewIndexBuffer() override;
    K3VertexBuffer* NewVertexBuffer() override;
    bool SerializeIndexData(K3IndexBuffer& buffer, MetaStreamInterface& stream) override;
    bool SerializeVertexData(K3VertexBuffer& buffer, StreamRoutine routine, int32_t uvSet, const float* references,
                             D3DMesh& mesh, MetaStreamInterface& stream) override;
    // Records the request and answers false (it decodes nothing compressed).
    bool BuildReferenceDirections(D3DMesh& mesh, ReferenceKind kind, std::vector<float>& out) override;
    void CreateMeshProperties(D3DMesh& mesh) override;
    void InitVertexAnimationSamples(D3DMesh& mesh) override;
    void AttachToHandle(D3DMesh& mesh, HandleObjectInfo& record) override;
    void GetTriangleSetDefaults(uint32_t out[3]) override;
    float GetVertexAlpha(const D3DMesh& mesh, int32_t vertex) override;
    float GetAverageVertexAlpha(const D3DMesh& mesh) override;
    bool ReadComponentAsFloats(K3VertexBuffer& buffer, float* dst, uint32_t strideBytes, int32_t limit,
                               int32_t slot) override;

    // What was asked since the last ClearCalls, oldest first.
    const std::vector<Call>& GetCalls() const { return mCalls; }
    void ClearCalls() { mCalls.clear(); }
    // Calls are kept only while on (off at first).
    void SetRecording(bool on) { mRecording = on; }
    // The words GetTriangleSetDefaults answers (0, 0, 0 at first).
    void SetTriangleSetDefaults(uint32_t a, uint32_t b, uint32_t c);

private:
    void Record(Op op, const void* object, int32_t arg = 0, const HandleObjectInfo* record = nullptr);
    // n bytes of data exchanged with the stream into or out of data.
    static bool SerializeData(SystemMemoryData& data, uint64_t n, MetaStreamInterface& stream);

    std::vector<Call> mCalls;
    bool mRecording = false;
    uint32_t mTriangleSetDefaults[3] = {};
};
