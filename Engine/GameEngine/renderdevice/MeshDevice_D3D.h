#pragma once
// The render device's mesh device (renderdevice/MeshDevice.h): buffers on the device
// (renderdevice/K3MeshBuffer_D3D.h) with their data routines, reference directions from the
// buffers already read, the mesh property set, rest samples, memory accounting and the
// vertex-data accessors. RenderDevice::Create installs the one instance; Shutdown and
// ResetForTest take it out again. Main thread only.
//
// Mesh properties: the set named "\"<mName>\" Mesh Properties" under "qmcache:". A loaded set
// of that name is reused as it is; else a new one (property flag 0x10000) gets the mesh's
// "Visible" key and each texture's keys (docs/meshes.md lists them), is put in the cache as
// a loaded object and held by the mesh.
#include <cstdint>
#include <vector>

#include "renderdevice/MeshDevice.h"

class PropertySet;
class Symbol;

class MeshDevice_D3D : public MeshDevice {
public:
    // The one instance.
    static MeshDevice_D3D& Get();

    K3IndexBuffer* NewIndexBuffer() override;
    K3VertexBuffer* NewVertexBuffer() override;
    // Buffers of another device are refused (false).
    bool SerializeIndexData(K3IndexBuffer& buffer, MetaStreamInterface& stream) override;
    // The plain routine refuses a compressed buffer (its data could not be read in step).
    bool SerializeVertexData(K3VertexBuffer& buffer, StreamRoutine routine, int32_t uvSet, const float* references,
                             D3DMesh& mesh, MetaStreamInterface& stream) override;
    // Two floats a vertex of the position stream, for a normal or tangent stream that holds
    // no more vertices than the positions (false, out empty, otherwise, and without
    // positions or an index buffer of this device). Missing normals or UVs count as 0.
    bool BuildReferenceDirections(D3DMesh& mesh, ReferenceKind kind, std::vector<float>& out) override;
    void CreateMeshProperties(D3DMesh& mesh) override;
    // Positions from the first of the interleaved, software-skinning and position streams
    // carrying slot 0, normals likewise with slot 2: mAnimatedVertexCount samples each, at
    // the sample buffers' stride (at most three values a sample).
    void InitVertexAnimationSamples(D3DMesh& mesh) override;
    // Object size: the mesh, its triangle sets and vertex animations, each buffer object
    // and the software-skinning stream's data; device size: the accounted sizes of the
    // index buffer and every stream but the software-skinning one. Both reach the record
    // in kilobytes only when the device size is not 0.
    void AttachToHandle(D3DMesh& mesh, HandleObjectInfo& record) override;
    // The default render-state block's words.
    void GetTriangleSetDefaults(uint32_t out[3]) override;
    float GetVertexAlpha(const D3DMesh& mesh, int32_t vertex) override;
    float GetAverageVertexAlpha(const D3DMesh& mesh) override;
    bool ReadComponentAsFloats(K3VertexBuffer& buffer, float* dst, uint32_t strideBytes, int32_t limit,
                               int32_t slot) override;

    // The keys a texture of kind adds to set, named prefix + " - " + key text, each made
    // with its default when missing (kind 1: none).
    static void AddTexturePropertyKeys(Symbol prefix, int32_t kind, PropertySet& set);
};
