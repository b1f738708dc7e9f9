// Stored meshes ("d3dmesh") read through the render device's mesh device on the fake
// device of headless runs: index data, plain, position, normal, UV and blend-weight
// streams, compressed or not, reference directions, mesh properties and rest samples. The
// device memory a read makes stays within what its bytes can describe; the vertex data
// reads back through the accessors; what reads and can be written reads again alike.
#include <cstring>
#include <vector>

#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "renderdevice/K3MeshBuffer_D3D.h"
#include "renderdevice/MeshDevice_D3D.h"
#include "render/MeshRenderObject.h"
#include "renderdevice/support/MeshDeviceBytes.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/support/ResourceRuntimeTearDown.h"
#include "renderdevice/D3DMesh.h"

namespace {

using namespace meshdevicetest;

// A fresh object cache per input, so the property sets of one input do not pile up.
class MeshFuzzRuntime {
public:
    MeshFuzzRuntime() {
        static const bool registry = (ResourceLogicalLocation::InitializeRegistry(), true);
        (void)registry;
        mCache = new ObjCacheMgr;
    }
    ~MeshFuzzRuntime() { test::ShutDownObjectCache(mCache); }
    MeshFuzzRuntime(const MeshFuzzRuntime&) = delete;
    MeshFuzzRuntime& operator=(const MeshFuzzRuntime&) = delete;

private:
    ObjCacheMgr* mCache = nullptr;
};

int MeshFuzzRead(const std::vector<uint8_t>& bytes, D3DMesh& mesh) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return eMetaOp_Fail;
    // The hand-made seeds carry no version records.
    s.SetStreamFlags(s.GetStreamFlags() | MetaStreamInterface::eStreamFlag_SkipVersionCheck);
    return Meta::PerformOperation(&mesh, GetMetaClassDescription<D3DMesh>(), nullptr, MetaOperation_Serialize, &s);
}

// The device bytes of every buffer the mesh holds.
uint64_t MeshFuzzDeviceBytes(const D3DMesh& mesh) {
    uint64_t bytes = 0;
    if (auto* index = dynamic_cast<K3IndexBuffer_D3D*>(mesh.GetIndexBuffer()))
        if (index->GetDeviceBuffer()) bytes += index->GetDeviceBuffer()->GetSize();
    for (int32_t stream = 0; stream < D3DMesh::kStreamCount; ++stream)
        if (auto* buffer = dynamic_cast<K3VertexBuffer_D3D*>(mesh.GetVertexStream(stream)))
            if (buffer->GetDeviceBuffer() && buffer->GetByteSize() > 0) bytes += uint64_t(buffer->GetByteSize());
    return bytes;
}

std::vector<uint8_t> MeshFuzzStream(const std::vector<uint8_t>& section) {
    MetaStream s;
    if (!s.OpenForWrite(Symbol("seed.d3dmesh"), false)) return {};
    std::vector<uint8_t> bytes = section;
    s.SerializeBytes(bytes.data(), uint32_t(bytes.size()));
    return BytesOf(s.CloseToStream());
}

std::vector<uint8_t> MeshFuzzWritten(D3DMesh& mesh) {
    MetaStream s;
    if (!s.OpenForWrite(Symbol("seed.d3dmesh"), false)) return {};
    if (Meta::PerformOperation(&mesh, GetMetaClassDescription<D3DMesh>(), nullptr, MetaOperation_Serialize, &s) !=
        eMetaOp_Succeed)
        return {};
    return BytesOf(s.CloseToStream());
}

std::vector<float> MeshFuzzRamp(size_t n, float step) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = float(i) * step;
    return v;
}

} // namespace

// Decoded data may be 1,024 times its stored bytes, and a read keeps a few working copies.
GE_FUZZ_HARNESS(D3DMesh, 1 << 20, 6144) {
    GetMetaClassDescription<D3DMesh>();
    fuzz::EnsureFakeRenderDevice();
    FUZZ_CHECK(&GetMeshDevice() == &MeshDevice_D3D::Get());
    MeshFuzzRuntime runtime;
    const std::vector<uint8_t> input(data, data + size);
    D3DMesh mesh;
    const int answer = MeshFuzzRead(input, mesh);
    FUZZ_CHECK(MeshFuzzDeviceBytes(mesh) <= 1024 * uint64_t(size));
    // Every vertex-data accessor on what was read.
    float values[4 * 16];
    for (int32_t stream = 0; stream < D3DMesh::kStreamCount; ++stream)
        if (K3VertexBuffer* buffer = mesh.GetVertexStream(stream))
            for (int32_t slot = 0; slot < K3VertexBuffer::kComponentSlots; ++slot)
                D3DMesh::ReadComponentAsFloats(*buffer, values, 4 * 4, 4, slot);
    mesh.GetAverageVertexAlpha();
    for (int32_t v = -1; v < 3; ++v) mesh.GetVertexAlpha(v);
    // The draw's check: afterwards every texture index it keeps names a texture, and every
    // set it lets through names palettes and entries the mesh has.
    MeshRenderObject::CheckMeshForDraw(mesh);
    for (const D3DMesh::TriangleSet& set : mesh.mTriangleSets) {
        for (int32_t kind = 0; kind < D3DMesh::kTextureKindCount; ++kind)
            FUZZ_CHECK(set.mTxIndex[kind] < mesh.mTextures[kind].GetSize());
        if (set.mbSkippedByDraw) continue;
        FUZZ_CHECK(set.mBonePaletteIndex < mesh.mBonePalettes.GetSize());
        FUZZ_CHECK(set.mLocalTransformPaletteIndex < mesh.mLocalTransformPalettes.GetSize());
        if (set.mLocalTransformPaletteIndex >= 0)
            FUZZ_CHECK(set.mLocalTransformIndex <
                       mesh.mLocalTransformPalettes[set.mLocalTransformPaletteIndex].GetSize());
    }
    // A mesh stored below version 10 takes the components of its version after its data,
    // which that data need not fit: only later meshes are held to reading back alike.
    if (answer != eMetaOp_Succeed || mesh.mVersion < D3DMesh::kFirstVersionWithComponents) return;
    FUZZ_CHECK(mesh.mAnimatedVertexCount <= 0 ||
               (mesh.mpBasePositionSamples && mesh.mpBasePositionSamples->GetNumVerts() == mesh.mAnimatedVertexCount));
    const std::vector<uint8_t> again = MeshFuzzWritten(mesh);
    if (again.empty()) return; // compressed or dynamic buffers are not written
    D3DMesh second;
    FUZZ_CHECK(MeshFuzzRead(again, second) == eMetaOp_Succeed);
    FUZZ_CHECK(second.mVersion == D3DMesh::kCurrentVersion);
    for (int32_t stream = 0; stream < D3DMesh::kStreamCount; ++stream) {
        FUZZ_CHECK((second.GetVertexStream(stream) != nullptr) == (mesh.GetVertexStream(stream) != nullptr));
        FUZZ_CHECK(MeshDeviceDataOf(second.GetVertexStream(stream)) == MeshDeviceDataOf(mesh.GetVertexStream(stream)));
    }
    FUZZ_CHECK(MeshDeviceDataOf(second.GetIndexBuffer()) == MeshDeviceDataOf(mesh.GetIndexBuffer()));
}

GE_FUZZ_SEEDS(D3DMesh) {
    fuzz::EnsureEngine();
    GetMetaClassDescription<D3DMesh>();
    fuzz::EnsureFakeRenderDevice();
    fuzz::Seeds seeds;
    const MeshDeviceSlot position{0, 0, 3, kMeshDeviceFloat};
    // From the writer: indices, positions, normals and UVs; then colours, skinned and
    // interleaved streams with animated vertices; a version-9 mesh.
    {
        D3DMesh mesh;
        mesh.mName = "seed.d3dmesh";
        MeshDeviceAddIndices(mesh, {0, 1, 2, 2, 1, 3});
        MeshDeviceAddStream(mesh, D3DMesh::ePosStream, 4, 12, {position}, MeshDeviceBytes(MeshFuzzRamp(12, 0.5f)));
        MeshDeviceAddStream(mesh, D3DMesh::eNormStream, 4, 12, {{2, 0, 3, kMeshDeviceFloat}},
                            MeshDeviceBytes(MeshFuzzRamp(12, 0.1f)));
        MeshDeviceAddStream(mesh, D3DMesh::eUV1Stream, 4, 8, {{1, 0, 2, kMeshDeviceFloat}},
                            MeshDeviceBytes(MeshFuzzRamp(8, 0.25f)));
        D3DMeshTriangleSet set;
        set.mNumPrimitives = 2;
        mesh.mTriangleSets.PushBack(set);
        D3DMeshTexture texture;
        texture.mNameSymbol = Symbol("seed diffuse");
        mesh.mTextures[0].PushBack(texture);
        seeds.push_back(MeshFuzzWritten(mesh));
        mesh.mAnimatedVertexCount = 3;
        MeshDeviceAddStream(mesh, D3DMesh::eColorStream, 4, 4, {{5, 0, 4, K3VertexComponent::eVTypeU8N}},
                            std::vector<uint8_t>(16, 0x80));
        MeshDeviceAddStream(mesh, D3DMesh::eSoftwareSkinningStream, 4, 24,
                            {position, {2, 12, 3, kMeshDeviceFloat}}, MeshDeviceBytes(MeshFuzzRamp(24, 1.0f)));
        MeshDeviceAddStream(mesh, D3DMesh::eInterleavedStream, 4, 16,
                            {position, {5, 12, 4, K3VertexComponent::eVTypeS8N}}, std::vector<uint8_t>(64, 3));
        seeds.push_back(MeshFuzzWritten(mesh));
        std::vector<uint8_t> old = MeshDeviceStored(mesh);
        const uint32_t nine = 9;
        std::memcpy(old.data() + 8 + mesh.mName.size(), &nine, 4);
        seeds.push_back(MeshFuzzStream(old));
    }
    // One of each compressed stream kind: indices, normals, blend weights, UVs and tangents
    // over plain positions (the normals' reference directions come from them), and
    // positions alone.
    {
        const uint32_t flags = D3DMesh::eHasIndexBuffer | D3DMesh::eHasPosStream | D3DMesh::eHasNormStream |
                               D3DMesh::eHasBlendWeightStream | D3DMesh::eHasUV1Stream | D3DMesh::eHasTangentStream;
        MeshDeviceSections s("seed.d3dmesh", flags);
        s.Index(K3IndexBuffer::eFormatIndex16, 2, true).Append({1, 0}).Bits(MeshDeviceIndexBits());
        s.Stream(2, 12, {position}, false).Append(MeshDeviceBytes(MeshFuzzRamp(6, 0.5f)));
        for (int32_t slot : {2, 3, 1, 7})
            s.Stream(2, 12, {{slot, 0, slot == 1 ? 2u : 3u, kMeshDeviceFloat}}, true)
                .Append(MeshDeviceUVFields())
                .Bits(MeshDeviceUVBits());
        seeds.push_back(MeshFuzzStream(s.Get()));
        testbits::BitWriter positionBits;
        positionBits.WriteBits(0x5A5A5A5A, 32).WriteBits(0x0F0F, 16);
        MeshDeviceSections p("seed.d3dmesh", D3DMesh::eHasPosStream);
        p.Stream(2, 12, {position}, true).Bits(positionBits);
        seeds.push_back(MeshFuzzStream(p.Get()));
    }
    // Hostile headers: sizes past 32 bits or past the bytes, components past the vertex,
    // vertices of size 0, an unknown index format, bits past the section, and compressed
    // streams claiming millions of vertices in a few bytes.
    const std::vector<uint8_t> data(24, 1);
    const struct {
        uint32_t flags;
        int32_t indexFormat, indexCount;
        bool indexCompressed;
        int32_t verts, vertSize;
        MeshDeviceSlot slot;
        bool compressed;
        uint32_t extraBits;
    } hostile[] = {
        {D3DMesh::eHasPosStream, 0, 0, false, 0x10000, 0x10000, position, false, 0},
        {D3DMesh::eHasPosStream, 0, 0, false, 1000, 12, position, false, 0},
        {D3DMesh::eHasPosStream, 0, 0, false, 2, 12, {0, 4, 3, kMeshDeviceFloat}, false, 0},
        {D3DMesh::eHasPosStream, 0, 0, false, 2, 0, {0, 0, 0, 0}, false, 0},
        {D3DMesh::eHasIndexBuffer, 103, 3, false, 0, 0, position, false, 0},
        {D3DMesh::eHasIndexBuffer, 101, 0x7FFFFFFF, false, 0, 0, position, false, 0},
        {D3DMesh::eHasIndexBuffer, 101, 0x10000000, true, 0, 0, position, false, 0},
        {D3DMesh::eHasUV1Stream, 0, 0, false, 2, 12, {1, 0, 2, kMeshDeviceFloat}, true, 1},
        {D3DMesh::eHasUV1Stream, 0, 0, false, 10000000, 12, {1, 0, 2, kMeshDeviceFloat}, true, 0},
    };
    for (const auto& h : hostile) {
        MeshDeviceSections s("hostile.d3dmesh", h.flags);
        if (h.flags & D3DMesh::eHasIndexBuffer) {
            s.Index(h.indexFormat, h.indexCount, h.indexCompressed).Append({0, 0, 1, 0, 2, 0});
            if (h.indexCompressed) s.Bits(MeshDeviceIndexBits());
        } else if (h.compressed) {
            s.Stream(h.verts, h.vertSize, {h.slot}, true).Append(MeshDeviceUVFields()).Bits(MeshDeviceUVBits(), h.extraBits);
        } else {
            s.Stream(h.verts, h.vertSize, {h.slot}, false).Append(data);
        }
        seeds.push_back(MeshFuzzStream(s.Get()));
    }
    // A megabyte of zero bits in a compressed section of a few KB, behind a stream of 8
    // million vertices: the stream may decode only as far as the file's bytes allow.
    {
        MeshDeviceSections s("zeros.d3dmesh", D3DMesh::eHasUV1Stream);
        testbits::BitWriter zeros;
        for (int i = 0; i < (1 << 20) / 4; ++i) zeros.WriteBits(0, 32);
        s.Stream(8 << 20, 12, {{1, 0, 2, kMeshDeviceFloat}}, true).Append(MeshDeviceUVFields()).Bits(zeros);
        seeds.push_back(fuzz::CompressedMainSection(MeshFuzzStream(s.Get())));
    }
    return seeds;
}
