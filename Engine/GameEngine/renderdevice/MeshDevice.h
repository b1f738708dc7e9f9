#pragma once
// MeshDevice: everything a mesh needs of the render device, in one interface: its buffers
// and their data routines, the reference directions of compressed normals and tangents,
// the set-up after a load, memory accounting and the triangle-set defaults of mesh render
// objects. The render device installs its implementation at start-up; until then (and in
// the tests below render) meshes use the system-memory stand-in (renderdevice/SystemMemoryMeshDevice.h).
// Main thread only.
#include <cstdint>
#include <vector>

class D3DMesh;
class HandleObjectInfo;
class K3IndexBuffer;
class K3VertexBuffer;
class MetaStreamInterface;

class MeshDevice {
public:
    // How the data of a vertex stream is stored (D3DMesh's stream table).
    enum class StreamRoutine : int32_t { ePlain, ePositions, eNormals, eUVs, eBlendWeights };
    enum class ReferenceKind : int32_t { eNormals, eTangents };

    virtual ~MeshDevice() = default;

    // Empty buffers (no vertices or indices, 16-bit indices, usage 0, no components), owned
    // by the caller, who deletes them through the virtual destructor; null when refused.
    virtual K3IndexBuffer* NewIndexBuffer() = 0;
    virtual K3VertexBuffer* NewVertexBuffer() = 0;

    // The index data that follows the buffer's header: mNumIndicies x the index size
    // bytes, or a compressed encoding (read only). False when the data could not be
    // exchanged; the stream is then out of step with the stored sections.
    virtual bool SerializeIndexData(K3IndexBuffer& buffer, MetaStreamInterface& stream) = 0;
    // The data of one vertex stream after its header, through routine (uvSet names the
    // coordinate set of a UV stream; references are two floats a vertex for a compressed
    // normal or tangent stream, else null). False as above.
    virtual bool SerializeVertexData(K3VertexBuffer& buffer, StreamRoutine routine, int32_t uvSet,
                                     const float* references, D3DMesh& mesh, MetaStreamInterface& stream) = 0;
    // The reference directions (azimuth, inclination per vertex) that decode a compressed
    // normal or tangent stream, from the mesh's positions, index data and (tangents)
    // normals and first UV set; false when they cannot be built.
    virtual bool BuildReferenceDirections(D3DMesh& mesh, ReferenceKind kind, std::vector<float>& out) = 0;

    // The two steps after a mesh was read: its property set; its rest samples (only
    // asked for when mAnimatedVertexCount is above 0 and within its source streams).
    virtual void CreateMeshProperties(D3DMesh& mesh) = 0;
    virtual void InitVertexAnimationSamples(D3DMesh& mesh) = 0;
    // The memory of a mesh attached to its record, given to the record.
    virtual void AttachToHandle(D3DMesh& mesh, HandleObjectInfo& record) = 0;

    // The three engine-wide words every new mesh render object's triangle-set instance
    // starts with.
    virtual void GetTriangleSetDefaults(uint32_t out[3]) = 0;

    // Vertex data, which only the device can reach. The alpha of a vertex of the colour
    // stream: byte 3 of the vertex / 255; 1.0 without a colour stream, for a vertex outside
    // it, a vertex smaller than 4 bytes or a buffer that cannot be locked.
    virtual float GetVertexAlpha(const D3DMesh& mesh, int32_t vertex) = 0;
    // The mean of those alphas over the colour stream; 0 without a colour stream or
    // without vertices in it, or when it cannot be locked.
    virtual float GetAverageVertexAlpha(const D3DMesh& mesh) = 0;
    // Decodes slot's elements of the first min(mNumVerts, limit) vertices of buffer as
    // floats into dst, one vertex every strideBytes (the component's values, up to its
    // count). False for an absent slot or a buffer that cannot be read.
    virtual bool ReadComponentAsFloats(K3VertexBuffer& buffer, float* dst, uint32_t strideBytes, int32_t limit,
                                       int32_t slot) = 0;
};

// The alpha rules of the accessors above on vertex data (numVerts vertices of vertSize bytes
// at data; null data: no stream), for every device to share.
float MeshVertexAlphaOf(const uint8_t* data, int32_t numVerts, int32_t vertSize, int32_t vertex);
float MeshAverageVertexAlphaOf(const uint8_t* data, int32_t numVerts, int32_t vertSize);

// The installed device, else the system-memory stand-in.
MeshDevice& GetMeshDevice();
// Installs device (null: the stand-in again); the caller keeps it alive while installed.
void SetMeshDevice(MeshDevice* device);
