// The render device's mesh device: installed with the device, meshes read and written
// through it, reference directions, mesh properties, rest samples, the memory report, the
// vertex-data accessors and damaged meshes read end to end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "meta/MetaStream.h"
#include "meta/support/MainSection.h"
#include "meta/support/StreamBytes.h"
#include "renderdevice/BlendMode.h"
#include "renderdevice/K3MeshBuffer_D3D.h"
#include "renderdevice/K3RenderStateBlock.h"
#include "renderdevice/MeshDevice_D3D.h"
#include "renderdevice/D3DMesh.h"
#include "scene/RenderMeshInstances.h"
#include "renderdevice/SystemMemoryMeshDevice.h"
#include "renderdevice/support/MeshDeviceBytes.h"
#include "support/BitWriter.h"
#include "support/HeapGauge.h"
#include "renderdevice/support/TextureFixture.h"

namespace {

using namespace texturetest;

using namespace meshdevicetest;

int MeshDeviceRead(D3DMesh& mesh, const std::vector<uint8_t>& section) {
    return ReadSection(&mesh, GetMetaClassDescription<D3DMesh>(), section);
}

class MeshDeviceTest : public TextureFixture {
protected:
    void SetUp() override {
        TextureFixture::SetUp();
        RegisterMeshTypes();
    }
    static void RegisterMeshTypes() {
        GetMetaClassDescription<D3DMesh>();
        GetMetaClassDescription<PropertySet>();
    }
    // The console lines on channel, joined.
    static std::vector<std::string> Lines(const char* channel) {
        std::vector<std::string> lines;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
            if (GetEngineConsole()->GetLine(i).mChannel == channel) lines.push_back(GetEngineConsole()->GetLine(i).mText);
        return lines;
    }
    std::vector<std::string> Calls(const std::string& prefix) { return State().CallsStartingWith(prefix); }
};

TEST_F(MeshDeviceTest, TheDeviceInstallsItsMeshDeviceAndTakesItOutAgain) {
    EXPECT_EQ(&GetMeshDevice(), &MeshDevice_D3D::Get());
    RenderTriangleSetInstance instance;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(instance.mRenderState[i], K3RenderStateBlock::GetDefault().mData[size_t(i)]);
    RenderDevice::Shutdown();
    EXPECT_EQ(&GetMeshDevice(), &SystemMemoryMeshDevice::Get());
    // A headless run's device (the null backend) installs it too.
    d3d::SetBackend(nullptr);
    ASSERT_TRUE(RenderDevice::Create(&mWindowTag));
    EXPECT_EQ(&GetMeshDevice(), &MeshDevice_D3D::Get());
    RenderDevice::ResetForTest();
    EXPECT_EQ(&GetMeshDevice(), &SystemMemoryMeshDevice::Get());
}

TEST_F(MeshDeviceTest, MeshesRoundTripThroughTheDevice) {
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::vector<float> normals = {0, 0, 1, 0, 0.6f, 0.8f, 0, 0, -1};
    const std::vector<float> uvs = {0, 0, 0.5f, 0.25f, 1, 1};
    D3DMesh mesh;
    mesh.mName = "tri.d3dmesh";
    mesh.mVersion = 9;
    MeshDeviceAddIndices(mesh, {0, 1, 2});
    MeshDeviceAddStream(mesh, D3DMesh::ePosStream, 3, 12, {{0, 0, 3, kMeshDeviceFloat}}, MeshDeviceBytes(positions));
    MeshDeviceAddStream(mesh, D3DMesh::eNormStream, 3, 12, {{2, 0, 3, kMeshDeviceFloat}}, MeshDeviceBytes(normals));
    MeshDeviceAddStream(mesh, D3DMesh::eUV1Stream, 3, 8, {{1, 0, 2, kMeshDeviceFloat}}, MeshDeviceBytes(uvs));
    // The kinds a read gives them, so that the read mesh writes the same bytes.
    for (auto [stream, kind] : {std::pair{D3DMesh::ePosStream, 1}, {D3DMesh::eNormStream, 2}, {D3DMesh::eUV1Stream, 3}})
        mesh.GetVertexStream(stream)->mType = kind;
    const std::vector<uint8_t> stored = MeshDeviceStored(mesh);
    EXPECT_EQ(mesh.mVersion, 13);

    D3DMesh read;
    ASSERT_EQ(MeshDeviceRead(read, stored), eMetaOp_Succeed);
    EXPECT_EQ(read.mVersion, 13);
    EXPECT_EQ(read.mFlags.mFlags & 0x601FFFu, uint32_t(D3DMesh::eHasIndexBuffer | D3DMesh::eHasPosStream |
                                                        D3DMesh::eHasNormStream | D3DMesh::eHasUV1Stream));
    for (int32_t stream = 0; stream < D3DMesh::kStreamCount; ++stream) {
        SCOPED_TRACE(stream);
        K3VertexBuffer* original = mesh.GetVertexStream(stream);
        K3VertexBuffer* back = read.GetVertexStream(stream);
        ASSERT_EQ(back != nullptr, original != nullptr);
        if (!back) continue;
        EXPECT_NE(dynamic_cast<K3VertexBuffer_D3D*>(back), nullptr);
        EXPECT_EQ(MeshDeviceDataOf(back), MeshDeviceDataOf(original));
    }
    EXPECT_EQ(MeshDeviceDataOf(read.GetIndexBuffer()), MeshDeviceBytes(std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(MeshDeviceStored(read), stored);

    // Stored as version 9, whatever the component tables say, each stream gets its single
    // legacy component.
    for (auto [stream, slot] : {std::pair{D3DMesh::ePosStream, 0}, {D3DMesh::eNormStream, 2}, {D3DMesh::eUV1Stream, 1}})
        mesh.GetVertexStream(stream)->SetComponent(slot, 4, 1, kMeshDeviceFloat);
    std::vector<uint8_t> old = MeshDeviceStored(mesh);
    const uint32_t nine = 9;
    std::memcpy(old.data() + 8 + mesh.mName.size(), &nine, 4);
    D3DMesh legacy;
    ASSERT_EQ(MeshDeviceRead(legacy, old), eMetaOp_Succeed);
    EXPECT_EQ(legacy.mVersion, 9);
    const struct {
        int32_t mStream, mSlot;
        uint32_t mCount;
        const std::vector<float>* mValues;
    } rows[] = {{D3DMesh::ePosStream, 0, 3, &positions}, {D3DMesh::eNormStream, 2, 3, &normals},
                {D3DMesh::eUV1Stream, 1, 2, &uvs}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mStream);
        const K3VertexComponent c = legacy.GetVertexStream(row.mStream)->mVertexComponents[row.mSlot];
        EXPECT_EQ(c.mOffset, 0u);
        EXPECT_EQ(c.mCount, row.mCount);
        EXPECT_EQ(c.mType, kMeshDeviceFloat);
        std::vector<float> values(row.mValues->size(), -1.0f);
        ASSERT_TRUE(D3DMesh::ReadComponentAsFloats(*legacy.GetVertexStream(row.mStream), values.data(),
                                                   row.mCount * 4, 3, row.mSlot));
        EXPECT_EQ(values, *row.mValues);
    }
}

// A version-9 stream's stored table is stale: its data is read with the legacy layout
// whatever the table says, never refused or converted by it.
TEST_F(MeshDeviceTest, VersionNineStreamsReadTheirDataWithTheLegacyLayout) {
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const struct {
        const char* what;
        std::vector<MeshDeviceSlot> table;
    } cases[] = {
        {"a component outside the vertex", {{0, 8, 3, kMeshDeviceFloat}}},
        {"a type the device converts", {{0, 0, 6, K3VertexComponent::eVTypeU16}}},
        {"a second component", {{0, 0, 3, kMeshDeviceFloat}, {5, 0, 4, K3VertexComponent::eVTypeU16}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const char* name = "stale.d3dmesh";
        MeshDeviceSections sections(name, D3DMesh::eHasIndexBuffer | D3DMesh::eHasPosStream);
        sections.Index(K3IndexBuffer::eFormatIndex16, 3, false).Append(MeshDeviceBytes(std::vector<uint16_t>{0, 1, 2}));
        sections.Stream(3, 12, c.table, false).Append(MeshDeviceBytes(positions));
        std::vector<uint8_t> stored = sections.Get();
        const uint32_t nine = 9;
        std::memcpy(stored.data() + 8 + std::strlen(name), &nine, 4);
        D3DMesh mesh;
        ASSERT_EQ(MeshDeviceRead(mesh, stored), eMetaOp_Succeed);
        EXPECT_EQ(mesh.mVersion, 9);
        EXPECT_EQ(mesh.GetVertexCount(), 3);
        K3VertexBuffer* stream = mesh.GetVertexStream(D3DMesh::ePosStream);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->mVertSize, 12);
        EXPECT_EQ(MeshDeviceDataOf(stream), MeshDeviceBytes(positions));
        for (int32_t slot = 1; slot < K3VertexBuffer::kComponentSlots; ++slot) EXPECT_FALSE(stream->HasComponent(slot));
        std::vector<float> values(positions.size(), -1.0f);
        ASSERT_TRUE(D3DMesh::ReadComponentAsFloats(*stream, values.data(), 12, 3, K3VertexBuffer::eSlotPosition));
        EXPECT_EQ(values, positions);
    }
}

TEST_F(MeshDeviceTest, CompressedStreamsLoadTheirDecodedValues) {
    const uint32_t flags = D3DMesh::eHasIndexBuffer | D3DMesh::eHasUV1Stream;
    MeshDeviceSections sections("packed.d3dmesh", flags);
    sections.Index(K3IndexBuffer::eFormatIndex16, 2, true).Append({10, 0}).Bits(MeshDeviceIndexBits());
    sections.Stream(2, 12, {{1, 0, 2, kMeshDeviceFloat}}, true).Append(MeshDeviceUVFields()).Bits(MeshDeviceUVBits());
    D3DMesh mesh;
    ASSERT_EQ(MeshDeviceRead(mesh, sections.Get()), eMetaOp_Succeed);
    EXPECT_EQ(MeshDeviceDataOf(mesh.GetIndexBuffer()), MeshDeviceBytes(std::vector<uint16_t>{10, 15}));
    float uv[2][2] = {};
    ASSERT_TRUE(D3DMesh::ReadComponentAsFloats(*mesh.GetVertexStream(D3DMesh::eUV1Stream), &uv[0][0], 8, 2, 1));
    EXPECT_EQ(uv[0][0], 0.25f);
    EXPECT_EQ(uv[0][1], 0.75f);
    EXPECT_EQ(uv[1][0], 0.25f);
    EXPECT_EQ(uv[1][1], 1.25f);
    // Such a mesh is not written again.
    MetaStream meta;
    Ptr<DataStream> out = EmptyStream();
    ASSERT_TRUE(meta.Open(out, MetaStreamInterface::eMode_Write, 0));
    EXPECT_EQ(Meta::PerformOperation(&mesh, GetMetaClassDescription<D3DMesh>(), nullptr, MetaOperation_Serialize, &meta),
              eMetaOp_Fail);
}

TEST_F(MeshDeviceTest, ReferenceDirectionsComeFromTheBuffersReadSoFar) {
    // One triangle whose u runs along y; vertex 1's normal leans towards y (hand-computed
    // angles of the reference directions' own tests).
    D3DMesh mesh;
    MeshDeviceAddIndices(mesh, {0, 1, 2});
    MeshDeviceAddStream(mesh, D3DMesh::ePosStream, 3, 16, {{0, 0, 3, kMeshDeviceFloat}},
                        MeshDeviceBytes(std::vector<float>{0, 0, 0, 9, 1, 0, 0, 9, 0, 1, 0, 9}));
    MeshDeviceAddStream(mesh, D3DMesh::eNormStream, 3, 12, {{2, 0, 3, kMeshDeviceFloat}},
                        MeshDeviceBytes(std::vector<float>{0, 0, 1, 0, 0.6f, 0.8f, 0, 0, 1}));
    MeshDeviceAddStream(mesh, D3DMesh::eUV1Stream, 3, 8, {{1, 0, 2, kMeshDeviceFloat}},
                        MeshDeviceBytes(std::vector<float>{0, 0, 0, 1, 1, 0}));
    D3DMeshTriangleSet set;
    set.mNumPrimitives = 1;
    mesh.mTriangleSets.PushBack(set);
    MeshDevice& device = GetMeshDevice();
    std::vector<float> out;
    ASSERT_TRUE(device.BuildReferenceDirections(mesh, MeshDevice::ReferenceKind::eTangents, out));
    const float expected[3][2] = {{float(M_PI / 2), float(M_PI / 2)}, {float(M_PI / 2), 2.21429744f},
                                  {float(M_PI / 2), float(M_PI / 2)}};
    ASSERT_EQ(out.size(), 6u);
    for (int v = 0; v < 3; ++v) {
        EXPECT_NEAR(out[2 * v], expected[v][0], 1e-5f) << v;
        EXPECT_NEAR(out[2 * v + 1], expected[v][1], 1e-5f) << v;
    }
    // The flat triangle's normal points straight up: (0, 0) for every vertex.
    ASSERT_TRUE(device.BuildReferenceDirections(mesh, MeshDevice::ReferenceKind::eNormals, out));
    EXPECT_EQ(out, std::vector<float>(6, 0.0f));
    // A stream of more vertices than the positions would be decoded past them: refused.
    mesh.GetVertexStream(D3DMesh::eNormStream)->mNumVerts = 4;
    EXPECT_FALSE(device.BuildReferenceDirections(mesh, MeshDevice::ReferenceKind::eNormals, out));
    EXPECT_TRUE(out.empty());
    mesh.GetVertexStream(D3DMesh::eNormStream)->mNumVerts = 3;
    mesh.SetIndexBuffer(nullptr);
    EXPECT_FALSE(device.BuildReferenceDirections(mesh, MeshDevice::ReferenceKind::eNormals, out));
}

TEST_F(MeshDeviceTest, RestSamplesComeFromTheFirstStreamCarryingTheirSlot) {
    // Position values 100 + stream x 10 + vertex, normals 200 + ...: each source tells apart.
    auto values = [](float base, int32_t stream, uint32_t perVertex) {
        std::vector<float> v;
        for (int vertex = 0; vertex < 4; ++vertex)
            for (uint32_t i = 0; i < perVertex; ++i) v.push_back(base + float(stream * 10 + vertex) + 0.25f * float(i));
        return v;
    };
    const struct {
        const char* what;
        bool interleavedPositions, skinningPositions, skinningNormals;
        int32_t positionFrom, normalFrom;
    } rows[] = {
        {"own streams", false, false, false, D3DMesh::ePosStream, D3DMesh::eNormStream},
        {"software skinning first", false, true, true, D3DMesh::eSoftwareSkinningStream,
         D3DMesh::eSoftwareSkinningStream},
        {"interleaved positions, skinned normals", true, false, true, D3DMesh::eInterleavedStream,
         D3DMesh::eSoftwareSkinningStream},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        D3DMesh mesh;
        mesh.mAnimatedVertexCount = 3;
        // Positions carry four floats: only three reach each 12-byte sample.
        MeshDeviceAddStream(mesh, D3DMesh::ePosStream, 4, 16, {{0, 0, 4, kMeshDeviceFloat}},
                            MeshDeviceBytes(values(100, D3DMesh::ePosStream, 4)));
        MeshDeviceAddStream(mesh, D3DMesh::eNormStream, 4, 12, {{2, 0, 3, kMeshDeviceFloat}},
                            MeshDeviceBytes(values(200, D3DMesh::eNormStream, 3)));
        // Both carry position and normal at 0 and 12 when asked to, else another slot.
        for (auto [stream, positions, normals] :
             {std::tuple{D3DMesh::eInterleavedStream, row.interleavedPositions, false},
              std::tuple{D3DMesh::eSoftwareSkinningStream, row.skinningPositions, row.skinningNormals}}) {
            std::vector<float> v = values(100, stream, 6);
            for (size_t i = 0; i < v.size(); ++i) v[i] += (i % 6 >= 3) ? 100.0f : 0.0f;
            MeshDeviceAddStream(mesh, stream, 4, 24,
                                {{positions ? 0 : 9, 0, 3, kMeshDeviceFloat}, {normals ? 2 : 10, 12, 3, kMeshDeviceFloat}},
                                MeshDeviceBytes(v));
        }
        D3DMesh read;
        ASSERT_EQ(MeshDeviceRead(read, MeshDeviceStored(mesh)), eMetaOp_Succeed);
        for (auto [samples, base, from, offset] :
             {std::tuple{read.mpBasePositionSamples.get(), 100.0f, row.positionFrom, 0},
              std::tuple{read.mpBaseNormalSamples.get(), 200.0f, row.normalFrom, 3}}) {
            ASSERT_NE(samples, nullptr);
            ASSERT_EQ(samples->GetNumVerts(), 3);
            ASSERT_EQ(samples->GetVertSize(), 12);
            const bool own = from == D3DMesh::ePosStream || from == D3DMesh::eNormStream;
            for (int vertex = 0; vertex < 3; ++vertex) {
                const auto* got = static_cast<const float*>(samples->GetSample(vertex));
                for (int i = 0; i < 3; ++i) {
                    const float want = base + float(from * 10 + vertex) + 0.25f * float(own ? i : i + offset);
                    EXPECT_EQ(got[i], want) << from << " vertex " << vertex << " value " << i;
                }
            }
        }
    }
}

TEST_F(MeshDeviceTest, AMeshGetsItsPropertySetOnceWithTheKeysOfItsTextures) {
    D3DMesh mesh;
    mesh.mName = "hero.d3dmesh";
    const char* textureNames[D3DMesh::kTextureKindCount] = {"diffuse", "light", "bump", "env", "detail", "detailBump",
                                                           "spec", "sss", "toon", "outline", "shadow"};
    for (int32_t kind = 0; kind < D3DMesh::kTextureKindCount; ++kind) {
        D3DMeshTexture texture;
        texture.mNameSymbol = Symbol(textureNames[kind]);
        mesh.mTextures[kind].PushBack(texture);
    }
    const std::vector<uint8_t> stored = MeshDeviceStored(mesh);
    D3DMesh read;
    ASSERT_EQ(MeshDeviceRead(read, stored), eMetaOp_Succeed);
    EXPECT_EQ(read.mPropertyKeyPrefix, Symbol("Mesh hero"));
    Ptr<HandleObjectInfo> record =
        mCache->FindHandleObjectInfo(ResourceAddress(Symbol("\"hero.d3dmesh\" Mesh Properties"), kAddressCache));
    ASSERT_NE(record.get(), mCache->GetEmptyRecord());
    ASSERT_EQ(read.mhMeshProperties.GetHandleObjectInfo(), record.get());
    auto* set = static_cast<PropertySet*>(record->GetObject());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->mPropertyFlags & 0x10000u, 0x10000u);
    bool visible = false;
    EXPECT_TRUE(set->GetKeyValue(Symbol("Mesh hero - Visible"), visible, false));
    EXPECT_TRUE(visible);

    const std::pair<const char*, float> transform[] = {
        {"Alpha", 1.0f},          {"Move U", 0.0f},         {"Move V", 0.0f},          {"Scale U", 1.0f},
        {"Scale V", 1.0f},        {"Scale Origin U", 0.0f}, {"Scale Origin V", 0.0f},  {"Shear U", 0.0f},
        {"Shear V", 0.0f},        {"Shear Origin U", 0.0f}, {"Shear Origin V", 0.0f}, {"Rotate Origin U", 0.0f},
        {"Rotate Origin V", 0.0f}, {"Rotate", 0.0f}};
    auto key = [&](int32_t kind, const char* text) { return Symbol(std::string_view(std::string(textureNames[kind]) + " - " + text)); };
    int expectedKeys = 1;
    for (int32_t kind = 0; kind < D3DMesh::kTextureKindCount; ++kind) {
        SCOPED_TRACE(kind);
        const bool texture = kind != 1, transforms = kind == 0 || kind == 4, bump = kind == 2 || kind == 5;
        EXPECT_EQ(set->HasKey(key(kind, "Texture"), false), texture);
        if (texture) {
            EXPECT_NE(set->GetKeyValuePtr<Handle<K3Texture>>(key(kind, "Texture"), false), nullptr);
        }
        for (auto [text, def] : transform) {
            float value = -7.0f;
            EXPECT_EQ(set->GetKeyValue(key(kind, text), value, false), transforms) << text;
            EXPECT_EQ(value, transforms ? def : -7.0f) << text;
        }
        float bumpScale = 0.0f;
        EXPECT_EQ(set->GetKeyValue(key(kind, "Bump Scale"), bumpScale, false), bump);
        EXPECT_EQ(bumpScale, bump ? 1.0f : 0.0f);
        expectedKeys += (texture ? 1 : 0) + (transforms ? 14 : 0) + (bump ? 1 : 0) + (kind == 0 ? 12 : 0);
    }
    // The diffuse texture's own keys, with their types and defaults.
    float f = 0.0f;
    for (auto [text, value] : {std::pair{"Alpha Ref", -1.0f}, {"Glow Intensity", -1.0f}, {"Light Intensity", 1.0f},
                               {"Light Intensity Diffuse", 1.0f}, {"Light Intensity Specular", 1.0f}}) {
        EXPECT_TRUE(set->GetKeyValue(key(0, text), f, false)) << text;
        EXPECT_EQ(f, value) << text;
    }
    Color color;
    EXPECT_TRUE(set->GetKeyValue(key(0, "Light Color Diffuse"), color, false));
    EXPECT_EQ(color, Color(1, 1, 1, 1));
    EXPECT_TRUE(set->GetKeyValue(key(0, "Render Clear Color"), color, false));
    EXPECT_EQ(color, Color(0, 0, 0, 1));
    visible = false;
    EXPECT_TRUE(set->GetKeyValue(key(0, "Visible"), visible, false));
    EXPECT_TRUE(visible);
    Symbol symbol("x");
    EXPECT_TRUE(set->GetKeyValue(key(0, "Render Scene"), symbol, false));
    EXPECT_EQ(symbol, Symbol());
    EXPECT_TRUE(set->GetKeyValue(key(0, "Render Camera"), symbol, false));
    int32_t size = 0;
    EXPECT_TRUE(set->GetKeyValue(key(0, "Render Size"), size, false));
    EXPECT_EQ(size, 512);
    EnumBlendMode alphaMode(eBlendMode_Normal);
    EXPECT_TRUE(set->GetKeyValue(key(0, "Alpha Mode"), alphaMode, false));
    EXPECT_EQ(alphaMode.mVal, -1);
    EXPECT_EQ(set->GetNumKeys(false), expectedKeys);

    // A second load while the set is loaded takes it as it is.
    set->SetKeyValue(Symbol("Mesh hero - Visible"), false, true);
    D3DMesh again;
    ASSERT_EQ(MeshDeviceRead(again, stored), eMetaOp_Succeed);
    EXPECT_EQ(again.mhMeshProperties.GetHandleObjectInfo(), record.get());
    EXPECT_EQ(record->GetObject(), set);
    EXPECT_TRUE(set->GetKeyValue(Symbol("Mesh hero - Visible"), visible, false));
    EXPECT_FALSE(visible);
    EXPECT_EQ(set->GetNumKeys(false), expectedKeys);
}

TEST_F(MeshDeviceTest, TheMemoryReportCountsDeviceMemoryAndTheSkinnedVertices) {
    constexpr uint64_t kMeshObject = sizeof(D3DMesh), kStream = sizeof(K3VertexBuffer_D3D);
    auto kb = [](uint64_t bytes) { return uint16_t((bytes + 1023) / 1024); };
    const struct {
        const char* what;
        int32_t positions, skinned; // vertices of 12 bytes; -1: no stream
        uint16_t objectKB, deviceKB;
    } rows[] = {
        {"no buffers: nothing reported", -1, -1, 0, 0},
        {"an empty stream holds no device memory", 0, -1, 0, 0},
        {"only skinned vertices: no device memory", -1, 1000, 0, 0},
        {"positions", 200, -1, kb(kMeshObject + kStream), kb(2400)},
        {"positions and skinned vertices", 200, 1000, kb(kMeshObject + 2 * kStream + 12000), kb(2400)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        D3DMesh mesh;
        for (auto [stream, count] : {std::pair{D3DMesh::ePosStream, row.positions},
                                     std::pair{D3DMesh::eSoftwareSkinningStream, row.skinned}})
            if (count >= 0)
                MeshDeviceAddStream(mesh, stream, count, 12, {{0, 0, 3, kMeshDeviceFloat}},
                                    std::vector<uint8_t>(size_t(count) * 12, 1));
        Ptr<HandleObjectInfo> record = mCache->FindOrCreateHandleObjectInfo(
            ResourceAddress(Symbol(std::string_view(std::string("report ") + row.what)), kAddressCache), GetMetaClassDescription<D3DMesh>());
        ASSERT_EQ(Meta::PerformOperation(&mesh, GetMetaClassDescription<D3DMesh>(), nullptr,
                                         MetaOperation_AttachToHandle, record.get()),
                  eMetaOp_Succeed);
        EXPECT_EQ(record->GetSizeKB(), row.objectKB);
        EXPECT_EQ(record->GetSecondarySizeKB(), row.deviceKB);
    }
}

TEST_F(MeshDeviceTest, VertexDataAccessorsReadTheColourStream) {
    const struct {
        const char* what;
        int32_t verts, size; // -1: no colour stream
        std::vector<uint8_t> bytes;
        std::vector<float> alphas; // vertices -1 .. verts
        float average;
    } rows[] = {
        {"no colour stream", -1, 4, {}, {1.0f, 1.0f, 1.0f}, 0.0f},
        {"no vertices", 0, 4, {}, {1.0f, 1.0f}, 0.0f},
        {"three vertices", 3, 4, {9, 9, 9, 0, 9, 9, 9, 51, 9, 9, 9, 255}, {1.0f, 0.0f, 0.2f, 1.0f, 1.0f}, 0.4f},
        {"eight-byte vertices", 2, 8, {0, 0, 0, 102, 1, 1, 1, 1, 0, 0, 0, 0, 2, 2, 2, 2}, {1.0f, 0.4f, 0.0f, 1.0f},
         0.2f},
        {"vertices too small for an alpha", 2, 2, {1, 2, 3, 4}, {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        D3DMesh mesh;
        if (row.verts >= 0)
            MeshDeviceAddStream(mesh, D3DMesh::eColorStream, row.verts, row.size,
                                {{5, 0, uint32_t(row.size), K3VertexComponent::eVTypeU8N}}, row.bytes);
        for (size_t i = 0; i < row.alphas.size(); ++i)
            EXPECT_FLOAT_EQ(mesh.GetVertexAlpha(int32_t(i) - 1), row.alphas[i]) << int32_t(i) - 1;
        EXPECT_FLOAT_EQ(mesh.GetAverageVertexAlpha(), row.average);
        if (K3VertexBuffer* colors = mesh.GetVertexStream(D3DMesh::eColorStream)) {
            EXPECT_EQ(static_cast<K3VertexBuffer_D3D*>(colors)->GetLockCount(), 0);
        }
    }
    // A refused lock reads as no colours.
    D3DMesh mesh;
    MeshDeviceAddStream(mesh, D3DMesh::eColorStream, 1, 4, {{5, 0, 4, K3VertexComponent::eVTypeU8N}}, {1, 2, 3, 0});
    State().results["VertexBufferLock"] = {d3d::kInvalidCall, d3d::kInvalidCall};
    EXPECT_EQ(mesh.GetVertexAlpha(0), 1.0f);
    EXPECT_EQ(mesh.GetAverageVertexAlpha(), 0.0f);
    // Normalised bytes read as floats, one vertex every stride.
    float values[2][5] = {};
    EXPECT_TRUE(D3DMesh::ReadComponentAsFloats(*mesh.GetVertexStream(D3DMesh::eColorStream), &values[0][0], 20, 9, 5));
    EXPECT_FLOAT_EQ(values[0][1], 2.0f / 255.0f);
    EXPECT_EQ(values[0][4], 0.0f);
    EXPECT_FALSE(D3DMesh::ReadComponentAsFloats(*mesh.GetVertexStream(D3DMesh::eColorStream), &values[0][0], 20, 9, 0));
}

// Buffers made before the device was installed keep their data where they were made.
TEST_F(MeshDeviceTest, BuffersOfTheStandInAreStillWrittenAndRead) {
    D3DMesh mesh;
    auto* positions = new SystemMemoryVertexBuffer;
    positions->mNumVerts = 1;
    positions->mVertSize = 12;
    positions->SetComponent(0, 0, 3, kMeshDeviceFloat);
    const std::vector<uint8_t> bytes = MeshDeviceBytes(std::vector<float>{1, 2, 3});
    ASSERT_TRUE(positions->mData.Assign(bytes.data(), 12));
    mesh.SetVertexStream(D3DMesh::ePosStream, positions);
    const std::vector<uint8_t> stored = MeshDeviceStored(mesh);
    D3DMesh read;
    ASSERT_EQ(MeshDeviceRead(read, stored), eMetaOp_Succeed);
    EXPECT_EQ(MeshDeviceDataOf(read.GetVertexStream(D3DMesh::ePosStream)), bytes);
    float back[3] = {};
    EXPECT_TRUE(D3DMesh::ReadComponentAsFloats(*positions, back, 12, 1, 0));
    EXPECT_EQ(back[2], 3.0f);
}

TEST_F(MeshDeviceTest, DamagedMeshesStopWithOneReportBeforeAnyBufferIsMade) {
    using Sections = MeshDeviceSections;
    const std::vector<MeshDeviceSlot> position = {{0, 0, 3, kMeshDeviceFloat}};
    const std::vector<uint8_t> twoVertices(24, 1);
    const struct {
        const char* what;
        uint32_t flags;
        void (*build)(Sections& s, const std::vector<MeshDeviceSlot>& position, const std::vector<uint8_t>& data);
    } rows[] = {
        {"a vertex count x size past 32 bits", D3DMesh::eHasPosStream,
         [](Sections& s, const auto& p, const auto& d) { s.Stream(0x10000, 0x10000, p, false).Append(d); }},
        {"more vertex bytes than the section has", D3DMesh::eHasPosStream,
         [](Sections& s, const auto& p, const auto& d) { s.Stream(1000, 12, p, false).Append(d); }},
        {"a component past the vertex", D3DMesh::eHasPosStream,
         [](Sections& s, const auto&, const auto& d) {
             s.Stream(2, 12, {{0, 4, 3, kMeshDeviceFloat}}, false).Append(d);
         }},
        {"vertices of size 0", D3DMesh::eHasPosStream,
         [](Sections& s, const auto&, const auto& d) { s.Stream(2, 0, {}, false).Append(d); }},
        {"an unknown index format", D3DMesh::eHasIndexBuffer | D3DMesh::eHasPosStream,
         [](Sections& s, const auto& p, const auto& d) {
             s.Index(103, 3, false).Append({0, 0, 1, 0, 2, 0}).Stream(2, 12, p, false).Append(d);
         }},
        {"an index count past the section", D3DMesh::eHasIndexBuffer,
         [](Sections& s, const auto&, const auto&) { s.Index(101, 0x7FFFFFFF, false).Append({0, 0}); }},
        {"compressed bits past the section", D3DMesh::eHasUV1Stream,
         [](Sections& s, const auto&, const auto&) {
             s.Stream(2, 12, {{1, 0, 2, kMeshDeviceFloat}}, true).Append(MeshDeviceUVFields()).Bits(MeshDeviceUVBits(), 1);
         }},
        {"compressed index bits past the section", D3DMesh::eHasIndexBuffer,
         [](Sections& s, const auto&, const auto&) {
             s.Index(101, 2, true).Append({10, 0}).Bits(MeshDeviceIndexBits(), 1);
         }},
        {"a compressed stream claiming far more vertices than its bits hold", D3DMesh::eHasUV1Stream,
         [](Sections& s, const auto&, const auto&) {
             s.Stream(100000, 12, {{1, 0, 2, kMeshDeviceFloat}}, true).Append(MeshDeviceUVFields()).Bits(MeshDeviceUVBits());
         }},
        {"compressed indices claiming far more than their bits hold", D3DMesh::eHasIndexBuffer,
         [](Sections& s, const auto&, const auto&) {
             s.Index(101, 100000, true).Append({10, 0}).Bits(MeshDeviceIndexBits());
         }},
        {"compressed data in a plain stream", D3DMesh::eHasColorStream,
         [](Sections& s, const auto&, const auto& d) {
             s.Stream(2, 12, {{5, 0, 4, K3VertexComponent::eVTypeU8N}}, true).Append(d);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Sections sections("damaged.d3dmesh", row.flags);
        row.build(sections, position, twoVertices);
        GetEngineConsole()->ClearLines();
        State().calls.clear();
        D3DMesh mesh;
        EXPECT_EQ(MeshDeviceRead(mesh, sections.Get()), eMetaOp_Fail);
        const std::vector<std::string> reports = Lines("Render");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("damaged.d3dmesh"), std::string::npos) << reports[0];
        EXPECT_TRUE(Calls("CreateVertexBuffer").empty());
        EXPECT_TRUE(Calls("CreateIndexBuffer").empty());
        EXPECT_TRUE(Calls("VertexBufferLock").empty());
        EXPECT_TRUE(Calls("IndexBufferLock").empty());
    }
}

// A compressed stream's decoded size is held to the file's bytes behind its bits, not to
// the inflated section's: a megabyte of zero bits stored in a compressed main section of a
// few kilobytes may not ask for a hundred megabytes of vertices.
TEST_F(MeshDeviceTest, CompressedStreamsAreBoundedByTheFileBytesBehindThem) {
    MeshDeviceSections sections("zeros.d3dmesh", D3DMesh::eHasUV1Stream);
    testbits::BitWriter zeros;
    for (int i = 0; i < (1 << 20) / 4; ++i) zeros.WriteBits(0, 32);
    sections.Stream(8 << 20, 12, {{1, 0, 2, kMeshDeviceFloat}}, true).Append(MeshDeviceUVFields()).Bits(zeros);
    MetaStream w;
    ASSERT_TRUE(w.OpenForWrite(Symbol("zeros.d3dmesh"), true));
    ASSERT_TRUE(w.WriteData(sections.Get().data(), sections.Get().size()));
    const std::vector<uint8_t> file = BytesOf(w.CloseToStream());
    ASSERT_LT(file.size(), 64u << 10);

    GetEngineConsole()->ClearLines();
    State().calls.clear();
    MetaStream r;
    ASSERT_TRUE(r.Open(StreamOf(file), MetaStream::eMode_Read, 0));
    r.SetStreamFlags(r.GetStreamFlags() | MetaStreamInterface::eStreamFlag_SkipVersionCheck);
    D3DMesh mesh;
    const test::HeapPeak peak;
    EXPECT_EQ(Meta::PerformOperation(&mesh, GetMetaClassDescription<D3DMesh>(), nullptr, MetaOperation_Serialize, &r),
              eMetaOp_Fail);
    if (test::HeapGauge::kGauged) {
        EXPECT_LE(peak.Growth(), 16 << 20);
    }
    const std::vector<std::string> reports = Lines("Render");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("zeros.d3dmesh"), std::string::npos) << reports[0];
    EXPECT_TRUE(Calls("CreateVertexBuffer").empty());
}

} // namespace
