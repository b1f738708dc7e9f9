// The mesh resource's stored form: members, version, flag bits, the buffer sections
// through the system-memory device, what a read hands the device, the checks of stored
// sizes, and the mesh operations.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/EngineHeap.h"
#include "core/ThreadScratch.h"
#include "meta/MetaStream.h"
#include "resource/HandleObjectInfo.h"
#include "resource/PropertySet.h"
#include "resource/support/ShortChunkBytes.h"
#include "renderdevice/D3DMesh.h"
#include "renderdevice/K3IndexBuffer.h"
#include "renderdevice/K3VertexBuffer.h"
#include "renderdevice/SystemMemoryMeshDevice.h"
#include "scene/support/MeshBuilders.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "stream/AsyncStreamManager.h"
#include "support/HeapGauge.h"

using namespace scenetest;

namespace {

using Op = SystemMemoryMeshDevice::Op;
constexpr int32_t kFloat = K3VertexComponent::eVTypeFloat;

class D3DMeshStoredFormTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        ASSERT_TRUE(CreateEngineConsole(false));
        Device().ClearCalls();
        Device().SetRecording(true);
    }
    void TearDown() override {
        Device().SetRecording(false);
        Device().ClearCalls();
        DestroyEngineConsole();
        SceneFixture::TearDown();
    }
    static SystemMemoryMeshDevice& Device() { return SystemMemoryMeshDevice::Get(); }
    static int Count(Op op) {
        int n = 0;
        for (const auto& call : Device().GetCalls()) n += call.mOp == op;
        return n;
    }
    static std::string Reports() {
        std::string text;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) text += GetEngineConsole()->GetLine(i).mText;
        return text;
    }
};

// The stored form of a new mesh, written from the member table by hand.
ByteBuilder NewMeshBytes() {
    ByteBuilder b;
    b.Block(ByteBuilder().Str(""));                 // mName
    b.U32(13).U32(0x100000);                        // mVersion, mFlags
    for (int i = 0; i < 6; ++i) b.F32(0.0f);        // mBoundingBox
    b.Block(ByteBuilder().Floats({0, 0, 0, 0}));    // mBoundingSphere
    for (int i = 0; i < 6; ++i) b.Block(ByteBuilder().U32(0)); // six empty arrays
    b.U32(1).U32(0);                                // mTriangleStripState, mAnimatedVertexCount
    ByteBuilder slots;
    for (int i = 0; i < 11; ++i) slots.U32(0);
    b.Block(slots);                                 // mTextures
    for (int i = 0; i < 8; ++i) b.F32(1.0f);        // four scales
    b.Block(ByteBuilder().U32(0)).Block(ByteBuilder().U32(0)); // tool entries, tool groups
    b.Chars("0");                                   // mToolProps
    return b;
}

TEST_F(D3DMeshStoredFormTest, ANewMeshStoresItsMembersAloneIn213Bytes) {
    D3DMesh mesh;
    EXPECT_EQ(mesh.mFlags.mFlags, 0x100000u);
    EXPECT_EQ(mesh.mTriangleStripState, 1);
    for (const Vector2& scale : {mesh.mDiffuseScale, mesh.mLightMapScale, mesh.mShadowMapScale, mesh.mDetailScale}) {
        EXPECT_EQ(scale.x, 1.0f);
        EXPECT_EQ(scale.y, 1.0f);
    }
    const std::vector<uint8_t> stored = StoredMesh(mesh);
    EXPECT_EQ(stored.size(), 213u);
    EXPECT_EQ(stored, NewMeshBytes().Get());
    EXPECT_EQ(mesh.mVersion, 13);
}

// Outside a test that asks for them no calls pile up: a long run reads many meshes.
TEST_F(D3DMeshStoredFormTest, TheStandInRecordsOnlyWhileAskedTo) {
    D3DMesh mesh;
    mesh.mAnimatedVertexCount = 1;
    AddStream(mesh, D3DMesh::ePosStream, 1, 12, K3VertexBuffer::eSlotPosition, 3, kFloat);
    AddStream(mesh, D3DMesh::eNormStream, 1, 12, K3VertexBuffer::eSlotNormal, 3, kFloat);
    const std::vector<uint8_t> stored = StoredMesh(mesh);
    for (bool on : {false, true}) {
        Device().SetRecording(on);
        Device().ClearCalls();
        D3DMesh read;
        ASSERT_EQ(ReadMesh(read, stored), eMetaOp_Succeed);
        EXPECT_EQ(Device().GetCalls().size(), on ? 2u : 0u) << on;
    }
}

TEST_F(D3DMeshStoredFormTest, AnyVersionIsWrittenAs13AndReadBackWithoutLegacyComponents) {
    D3DMesh mesh;
    mesh.mVersion = 7;
    K3VertexBuffer* positions = AddStream(mesh, D3DMesh::ePosStream, 2, 16, 0, 4, K3VertexComponent::eVTypeS16N);
    positions->SetComponent(5, 8, 4, K3VertexComponent::eVTypeU8N);
    const std::vector<uint8_t> stored = StoredMesh(mesh);

    D3DMesh read;
    ASSERT_EQ(ReadMesh(read, stored), eMetaOp_Succeed);
    EXPECT_EQ(read.mVersion, 13);
    K3VertexBuffer* readPositions = read.GetVertexStream(D3DMesh::ePosStream);
    ASSERT_NE(readPositions, nullptr);
    for (int32_t slot = 0; slot < K3VertexBuffer::kComponentSlots; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(readPositions->mVertexComponents[slot].mOffset, positions->mVertexComponents[slot].mOffset);
        EXPECT_EQ(readPositions->mVertexComponents[slot].mCount, positions->mVertexComponents[slot].mCount);
        EXPECT_EQ(readPositions->mVertexComponents[slot].mType, positions->mVertexComponents[slot].mType);
    }
}

// The streams in stored order with the kind a read gives them and the single component a
// mesh stored below version 10 gives them (count 0: kind and components as stored).
struct LegacyRow {
    int32_t mStream;
    int32_t mKind;
    int32_t mSlot;
    uint32_t mCount;
    int32_t mType;
};
const LegacyRow kLegacyRows[] = {
    {D3DMesh::ePosStream, 1, 0, 3, 1},           {D3DMesh::eNormStream, 2, 2, 3, 1},
    {D3DMesh::eBlendWeightStream, 4, 3, 3, 1},   {D3DMesh::eBlendIdxStream, 5, 4, 4, 8},
    {D3DMesh::eUV1Stream, 3, 1, 2, 1},           {D3DMesh::eUV2Stream, 3, 9, 2, 1},
    {D3DMesh::eUV3Stream, 3, 10, 2, 1},          {D3DMesh::eUV4Stream, 3, 11, 2, 1},
    {D3DMesh::eTangentStream, 2, 7, 3, 1},       {D3DMesh::eColorStream, 6, 5, 4, 3},
    {D3DMesh::eSmoothNormStream, 2, 8, 3, 1},    {D3DMesh::eColor2Stream, 0, 6, 0, 0},
    {D3DMesh::eInterleavedStream, 0, 0, 0, 0},   {D3DMesh::eSoftwareSkinningStream, 0, 3, 0, 0},
};
constexpr int32_t kStoredKind = 77;

// A slot other than slot, for a second stored component.
int32_t LegacyOtherSlot(int32_t slot) { return (slot + 1) % K3VertexBuffer::kComponentSlots; }

// A mesh holding every stream, each with one stored component in its row's slot that no
// legacy declaration matches and a second one in the next slot, and the stored kind 77;
// stored as version storedVersion.
std::vector<uint8_t> EveryStreamStoredAs(uint32_t storedVersion) {
    D3DMesh mesh;
    AddIndices(mesh, 3);
    for (const LegacyRow& row : kLegacyRows) {
        K3VertexBuffer* buffer = AddStream(mesh, row.mStream, 2, 4, row.mSlot, 2, K3VertexComponent::eVTypeU16);
        buffer->mVertexComponents[row.mSlot].mOffset = 2;
        buffer->SetComponent(LegacyOtherSlot(row.mSlot), 0, 1, K3VertexComponent::eVTypeU8);
        buffer->mType = kStoredKind;
    }
    std::vector<uint8_t> stored = StoredMesh(mesh);
    PatchU32(stored, kVersionOffset, storedVersion);
    return stored;
}

TEST_F(D3DMeshStoredFormTest, ReadingGivesKindsAndBelowVersion10TheLegacyComponents) {
    for (uint32_t version : {9u, 10u}) {
        SCOPED_TRACE(version);
        D3DMesh read;
        ASSERT_EQ(ReadMesh(read, EveryStreamStoredAs(version)), eMetaOp_Succeed);
        EXPECT_EQ(read.mVersion, int32_t(version));
        for (const LegacyRow& row : kLegacyRows) {
            SCOPED_TRACE(row.mStream);
            K3VertexBuffer* buffer = read.GetVertexStream(row.mStream);
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(buffer->mType, row.mKind ? row.mKind : kStoredKind);
            const K3VertexComponent& c = buffer->mVertexComponents[row.mSlot];
            const bool legacy = version < 10 && row.mCount;
            EXPECT_EQ(c.mOffset, legacy ? 0u : 2u);
            EXPECT_EQ(c.mCount, legacy ? row.mCount : 2u);
            EXPECT_EQ(c.mType, legacy ? row.mType : int32_t(K3VertexComponent::eVTypeU16));
            // The legacy component is the whole layout: the other stored one is gone.
            EXPECT_EQ(buffer->HasComponent(LegacyOtherSlot(row.mSlot)), !legacy);
        }
        ASSERT_NE(read.GetIndexBuffer(), nullptr);
        EXPECT_EQ(DataOf(read.GetIndexBuffer()).size(), 6u);
    }
}

TEST_F(D3DMeshStoredFormTest, DerivedBoundsTakeTheBoxAndHalfAUnitOfDepth) {
    struct Case {
        Vector3 mMin, mMax;
        float mLower, mUpper;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, -0.5f, 0.5f},
        {{-2, 0, 0}, {0, 0, 0}, -2.0f, 0.5f},
        {{0, -3, 0}, {0, 4, 0}, -3.0f, 4.0f},
        {{0, 0, -7}, {0, 0, 9}, -7.0f, 9.0f},
        {{1, 1, 1}, {2, 2, 2}, -0.5f, 2.0f},
        {{0, 0, 0.25f}, {0, 0, 0.25f}, -0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        D3DMesh mesh;
        mesh.mBoundingBox = BoundingBox(c.mMin, c.mMax);
        const std::vector<uint8_t> stored = StoredMesh(mesh);
        EXPECT_EQ(mesh.mDerivedLowerBound, c.mLower);
        EXPECT_EQ(mesh.mDerivedUpperBound, c.mUpper);
        D3DMesh read;
        ASSERT_EQ(ReadMesh(read, stored), eMetaOp_Succeed);
        EXPECT_EQ(read.mDerivedLowerBound, c.mLower);
        EXPECT_EQ(read.mDerivedUpperBound, c.mUpper);
    }
}

TEST_F(D3DMeshStoredFormTest, ToolPropertiesAreReadPastAndWrittenAsZero) {
    PropertySet props;
    props.SetKeyValue(Symbol("tool key"), 5, true);
    std::vector<uint8_t> stored = NewMeshBytes().Get();
    stored.back() = '1';
    const std::vector<uint8_t> set = MainSectionOf(&props, GetMetaClassDescription<PropertySet>());
    ASSERT_FALSE(set.empty());
    stored.insert(stored.end(), set.begin(), set.end());

    D3DMesh read;
    ASSERT_EQ(ReadMesh(read, stored), eMetaOp_Succeed);
    EXPECT_TRUE(read.mToolProps.mbHasProps);
    EXPECT_EQ(StoredMesh(read), NewMeshBytes().Get());
}

// A mesh with an index buffer and position, normal and first UV streams, a triangle set, a
// texture and a bone entry.
void FillRoundTripMesh(D3DMesh& mesh) {
    mesh.mName = "hero.d3dmesh";
    mesh.mBoundingBox = BoundingBox({-1, -2, -3}, {1, 2, 3});
    mesh.mBoundingSphere = Sphere({0, 0.5f, 0}, 4);
    D3DMesh::TriangleSet* set = mesh.mTriangleSets.EmplaceBack();
    set->mNumPrimitives = 1;
    set->mTxIndex[0] = 0;
    set->mTriStrips.PushBack(7);
    D3DMesh::Texture* texture = mesh.mTextures[0].EmplaceBack();
    texture->mNameSymbol = Symbol("skin");
    texture->mMaxObjAreaPerUVArea = 2.0f;
    mesh.mBoneData.PushBack(D3DMesh::BoneEntry{Symbol("root"), 3});
    AddIndices(mesh, 3);
    // Each stream carries the kind a read gives it.
    AddStream(mesh, D3DMesh::ePosStream, 3, 12, K3VertexBuffer::eSlotPosition, 3, kFloat)->mType = 1;
    AddStream(mesh, D3DMesh::eNormStream, 3, 12, K3VertexBuffer::eSlotNormal, 3, kFloat)->mType = 2;
    AddStream(mesh, D3DMesh::eUV1Stream, 3, 8, K3VertexBuffer::eSlotUV1, 2, kFloat)->mType = 3;
}

// Whether every reflected member of a equals b's through its type's equivalence (the
// eleven texture slots slot by slot: an SArray itself compares bytes). The names of the
// members that differ.
std::vector<std::string> MembersThatDiffer(D3DMesh& a, D3DMesh& b) {
    std::vector<std::string> differ;
    for (MetaMemberDescription* m = GetMetaClassDescription<D3DMesh>()->GetFirstMember(); m; m = m->mpNextMember) {
        if (std::string(m->mpName) == "mTextures") {
            for (int32_t k = 0; k < D3DMesh::kTextureKindCount; ++k)
                if (!Equivalent(a.mTextures[k], b.mTextures[k])) differ.push_back("mTextures");
            continue;
        }
        MetaEquivalenceArgs args;
        args.mpOther = reinterpret_cast<uint8_t*>(&b) + m->mOffset;
        Meta::PerformOperation(reinterpret_cast<uint8_t*>(&a) + m->mOffset, m->GetMemberClassDescription(), m,
                               MetaOperation_Equivalence, &args);
        if (!args.mbEqual) differ.push_back(m->mpName);
    }
    return differ;
}

ByteBuilder VertexHeader(const K3VertexBuffer& b) {
    ByteBuilder h;
    h.U32(uint32_t(b.mNumVerts)).U32(uint32_t(b.mVertSize)).U32(uint32_t(b.mType)).U32(b.mFlags.mFlags);
    h.U32(uint32_t(b.mUsage));
    ByteBuilder components;
    for (const K3VertexComponent& c : b.mVertexComponents) components.U32(c.mOffset).U32(c.mCount).U32(uint32_t(c.mType));
    return h.Block(components);
}

TEST_F(D3DMeshStoredFormTest, BuffersRoundTripMemberEqualAndByteIdenticalInTableOrder) {
    D3DMesh mesh;
    FillRoundTripMesh(mesh);
    const std::vector<uint8_t> stored = StoredMesh(mesh);
    EXPECT_EQ(mesh.mFlags.mFlags, 0x100000u | D3DMesh::eHasIndexBuffer | D3DMesh::eHasPosStream |
                                      D3DMesh::eHasNormStream | D3DMesh::eHasUV1Stream);

    // The sections follow the members: index header and data, then the streams in table
    // order (positions, normals, UV set 1), each header then data.
    ByteBuilder sections;
    const K3IndexBuffer& index = *mesh.GetIndexBuffer();
    sections.U32(101).U32(3).U32(0).U32(0).Bytes(DataOf(&index));
    for (int32_t stream : {D3DMesh::ePosStream, D3DMesh::eNormStream, D3DMesh::eUV1Stream}) {
        const K3VertexBuffer& b = *mesh.GetVertexStream(stream);
        sections.Bytes(VertexHeader(b).Get()).Bytes(DataOf(&b));
    }
    ASSERT_GT(stored.size(), sections.Size());
    EXPECT_EQ(std::vector<uint8_t>(stored.end() - long(sections.Size()), stored.end()), sections.Get());

    D3DMesh read;
    ASSERT_EQ(ReadMesh(read, stored), eMetaOp_Succeed);
    EXPECT_EQ(MembersThatDiffer(mesh, read), std::vector<std::string>());
    EXPECT_EQ(read.mName, "hero.d3dmesh");
    ASSERT_EQ(read.mTriangleSets.GetSize(), 1);
    EXPECT_EQ(read.mTriangleSets[0].mTriStrips[0], 7);
    EXPECT_EQ(read.mTextures[0][0].mMaxObjAreaPerUVArea, 2.0f);
    EXPECT_EQ(DataOf(read.GetIndexBuffer()), DataOf(mesh.GetIndexBuffer()));
    for (int32_t stream = 0; stream < D3DMesh::kStreamCount; ++stream) {
        SCOPED_TRACE(stream);
        EXPECT_EQ(read.GetVertexStream(stream) != nullptr, mesh.GetVertexStream(stream) != nullptr);
        if (!mesh.GetVertexStream(stream)) continue;
        EXPECT_EQ(VertexHeader(*read.GetVertexStream(stream)).Get(), VertexHeader(*mesh.GetVertexStream(stream)).Get());
        EXPECT_EQ(DataOf(read.GetVertexStream(stream)), DataOf(mesh.GetVertexStream(stream)));
    }
    EXPECT_EQ(StoredMesh(read), stored);
}

TEST_F(D3DMeshStoredFormTest, WritingSetsTheBitsOfHeldBuffersAndPassesTheOthers) {
    D3DMesh mesh;
    // Normals and the index buffer claimed but not held; colour set 2 held but not claimed.
    mesh.mFlags.mFlags = D3DMesh::eHasNormStream | D3DMesh::eHasIndexBuffer | D3DMesh::eHasVertexAnimation | 0x20000 |
                         0x2000 | D3DMesh::eDeformable;
    AddStream(mesh, D3DMesh::ePosStream, 1, 12, 0, 3, kFloat);
    AddStream(mesh, D3DMesh::eColor2Stream, 1, 4, 6, 4, K3VertexComponent::eVTypeU8N);
    const std::vector<uint8_t> stored = StoredMesh(mesh);
    const uint32_t expected = D3DMesh::eHasPosStream | D3DMesh::eHasColor2Stream | D3DMesh::eHasVertexAnimation |
                              0x20000 | 0x2000 | D3DMesh::eDeformable;
    uint32_t written;
    std::memcpy(&written, stored.data() + kVersionOffset + 4, 4);
    EXPECT_EQ(written, expected);

    D3DMesh read;
    ASSERT_EQ(ReadMesh(read, stored), eMetaOp_Succeed);
    EXPECT_EQ(read.mFlags.mFlags, expected);
    EXPECT_NE(read.GetVertexStream(D3DMesh::eColor2Stream), nullptr);
    EXPECT_EQ(read.GetVertexStream(D3DMesh::eNormStream), nullptr);
    EXPECT_EQ(read.GetIndexBuffer(), nullptr);
}

TEST_F(D3DMeshStoredFormTest, ACompressedBufferStopsTheSectionReadsWithAReport) {
    D3DMesh mesh;
    AddStream(mesh, D3DMesh::ePosStream, 2, 12, 0, 3, kFloat);
    AddStream(mesh, D3DMesh::eNormStream, 2, 12, 2, 3, kFloat);
    std::vector<uint8_t> stored = StoredMesh(mesh);
    // The position header starts right after the 213 member bytes: its flags word is the
    // fourth.
    ASSERT_EQ(stored.size(), 213u + 2 * (20 + 148 + 24));
    PatchU32(stored, 213 + 12, K3VertexBuffer::eFlagCompressed);

    D3DMesh read;
    EXPECT_EQ(ReadMesh(read, stored), eMetaOp_Fail);
    ASSERT_NE(read.GetVertexStream(D3DMesh::ePosStream), nullptr);
    EXPECT_TRUE(read.GetVertexStream(D3DMesh::ePosStream)->IsCompressed());
    EXPECT_EQ(read.GetVertexStream(D3DMesh::eNormStream), nullptr);
    EXPECT_EQ(Count(Op::eRefusedCompressed), 1);
    EXPECT_NE(Reports().find("could not be read"), std::string::npos) << Reports();
    // The read still ends with the set-up of what was read.
    EXPECT_EQ(Count(Op::eCreateMeshProperties), 1);
}

// A damaged mesh is named by the file it was read from, the name stored in it beside.
TEST_F(D3DMeshStoredFormTest, ADamagedMeshIsReportedUnderItsFilesName) {
    D3DMesh mesh;
    mesh.mName = "inside.d3dmesh";
    AddStream(mesh, D3DMesh::ePosStream, 2, 12, 0, 3, kFloat);
    std::vector<uint8_t> stored = StoredMesh(mesh);
    stored.resize(stored.size() - 8); // the vertex data cut short
    struct Case {
        const char* file;
        const char* named;
    };
    const Case cases[] = {
        {"copy.d3dmesh", "D3DMesh copy.d3dmesh (stored name inside.d3dmesh): "},
        {"INSIDE.d3dmesh", "D3DMesh inside.d3dmesh: "},
        {"", "D3DMesh inside.d3dmesh: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        GetEngineConsole()->ClearLines();
        MetaStream meta;
        ASSERT_TRUE(meta.Open(StreamOf(StoredStream(stored, MetaStream::kTagVersion5)), MetaStreamInterface::eMode_Read, 0));
        meta.SetStreamFlags(meta.GetStreamFlags() | MetaStreamInterface::eStreamFlag_SkipVersionCheck);
        meta.SetName(c.file);
        D3DMesh read;
        EXPECT_EQ(Meta::PerformOperation(&read, GetMetaClassDescription<D3DMesh>(), nullptr, MetaOperation_Serialize, &meta),
                  eMetaOp_Fail);
        EXPECT_EQ(Reports().rfind(c.named, 0), 0u) << Reports();
    }
}

TEST_F(D3DMeshStoredFormTest, ACompressedNormalStreamAsksForItsReferenceDirectionsFirst) {
    D3DMesh mesh;
    AddStream(mesh, D3DMesh::eTangentStream, 2, 12, 7, 3, kFloat);
    std::vector<uint8_t> stored = StoredMesh(mesh);
    PatchU32(stored, 213 + 12, K3VertexBuffer::eFlagCompressed);
    D3DMesh read;
    EXPECT_EQ(ReadMesh(read, stored), eMetaOp_Fail);
    ASSERT_EQ(Device().GetCalls().size(), 3u);
    EXPECT_EQ(Device().GetCalls()[0].mOp, Op::eBuildReferenceDirections);
    EXPECT_EQ(Device().GetCalls()[0].mArg, int32_t(MeshDevice::ReferenceKind::eTangents));
    EXPECT_EQ(Device().GetCalls()[1].mOp, Op::eRefusedCompressed);
}

// Writes mesh through a binary meta stream; the answer and the main section's size.
std::pair<int, uint32_t> WriteAlone(D3DMesh& mesh) {
    MetaStream meta;
    Ptr<DataStream> out = EmptyStream();
    EXPECT_TRUE(meta.Open(out, MetaStreamInterface::eMode_Write, 0));
    const int answer = Serialize(&mesh, GetMetaClassDescription<D3DMesh>(), meta);
    EXPECT_TRUE(meta.Close());
    const std::vector<uint8_t> all = BytesOf(out);
    uint32_t mainSize = 0;
    if (all.size() >= 8) std::memcpy(&mainSize, all.data() + 4, 4);
    return {answer, mainSize};
}

TEST_F(D3DMeshStoredFormTest, AMeshWithACompressedOrDynamicBufferIsNotWritten) {
    struct Case {
        const char* mName;
        void (*mMake)(D3DMesh&);
    };
    const Case cases[] = {
        {"compressed index buffer",
         [](D3DMesh& m) { AddIndices(m, 3)->mFlags.Set(K3IndexBuffer::eFlagCompressed); }},
        {"compressed stream",
         [](D3DMesh& m) {
             AddStream(m, D3DMesh::eUV2Stream, 1, 8, 9, 2, kFloat)->mFlags.Set(K3VertexBuffer::eFlagCompressed);
         }},
        {"dynamic stream",
         [](D3DMesh& m) { AddStream(m, D3DMesh::ePosStream, 1, 12, 0, 3, kFloat)->mUsage = K3VertexBuffer::eUsageDynamic; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        D3DMesh mesh;
        mesh.mVersion = 7;
        AddStream(mesh, D3DMesh::eNormStream, 1, 12, 2, 3, kFloat);
        c.mMake(mesh);
        const auto [answer, mainSize] = WriteAlone(mesh);
        EXPECT_EQ(answer, eMetaOp_Fail);
        EXPECT_EQ(mainSize, 0u);
        EXPECT_EQ(mesh.mVersion, 7);
    }
}

TEST_F(D3DMeshStoredFormTest, SizesBeyondTheStreamAreRefusedBeforeAnythingIsAllocated) {
    struct Case {
        const char* mName;
        bool mIndex;
        uint32_t mCount, mSize; // vertex count and size, or index count and format
    };
    const Case cases[] = {
        {"vertex bytes past the section", false, 1000, 12},
        {"vertex bytes past 32 bits", false, 0x10000000, 0x100},
        {"vertex bytes of nearly 2 GiB", false, 0x7FFFFFF, 16},
        {"negative vertex count", false, 0xFFFFFFFF, 12},
        {"index bytes past the section", true, 1000, 101},
        {"index bytes past 32 bits", true, 0x40000000, 102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        D3DMesh mesh;
        if (c.mIndex) AddIndices(mesh, 2);
        else AddStream(mesh, D3DMesh::ePosStream, 2, 12, 0, 3, kFloat);
        std::vector<uint8_t> stored = StoredMesh(mesh);
        PatchU32(stored, 213, c.mIndex ? c.mSize : c.mCount);
        PatchU32(stored, 213 + 4, c.mIndex ? c.mCount : c.mSize);
        const uint32_t before = EngineHeap::GetBytesInUse();
        D3DMesh read;
        EXPECT_EQ(ReadMesh(read, stored), eMetaOp_Fail);
        EXPECT_LT(EngineHeap::GetBytesInUse(), before + 4096);
        if (c.mIndex) EXPECT_TRUE(DataOf(read.GetIndexBuffer()).empty());
        else EXPECT_TRUE(DataOf(read.GetVertexStream(D3DMesh::ePosStream)).empty());
    }
}

// An animated count beyond its source streams, or with no source stream, refuses the read.
TEST_F(D3DMeshStoredFormTest, RestSamplesAreAskedForOnlyWithinTheirSourceStreams) {
    struct Case {
        int32_t mAnimated;
        int32_t mInterleavedVerts; // 0: no interleaved stream
        bool mAsked;
        bool mNormals = true;      // false: no normal stream at all
        bool mPositions = true;    // false: no position stream at all
    };
    const Case cases[] = {
        {0, 0, false}, {4, 0, true}, {3, 0, true}, {5, 0, false},
        // Positions come from the interleaved stream (6 vertices), normals still from the
        // normal stream (4).
        {5, 6, false}, {4, 6, true},
        {0, 0, false, false, false}, {1, 0, false, false, true}, {1, 0, false, true, false},
        {1, 0, false, false, false}, {0x7FFFFFFF, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mAnimated << " over " << c.mInterleavedVerts << (c.mNormals ? "" : ", no normals")
                                        << (c.mPositions ? "" : ", no positions"));
        D3DMesh mesh;
        mesh.mName = "statue";
        mesh.mAnimatedVertexCount = c.mAnimated;
        if (c.mPositions) AddStream(mesh, D3DMesh::ePosStream, 4, 12, K3VertexBuffer::eSlotPosition, 3, kFloat);
        if (c.mNormals) AddStream(mesh, D3DMesh::eNormStream, 4, 12, K3VertexBuffer::eSlotNormal, 3, kFloat);
        if (c.mInterleavedVerts)
            AddStream(mesh, D3DMesh::eInterleavedStream, c.mInterleavedVerts, 12, K3VertexBuffer::eSlotPosition, 3, kFloat);
        const std::vector<uint8_t> stored = StoredMesh(mesh);
        Device().ClearCalls();
        GetEngineConsole()->ClearLines();
        D3DMesh read;
        const bool refused = c.mAnimated > 0 && !c.mAsked;
        ASSERT_EQ(ReadMesh(read, stored), refused ? eMetaOp_Fail : eMetaOp_Succeed);
        EXPECT_EQ(Count(Op::eCreateMeshProperties), 1);
        EXPECT_EQ(Count(Op::eInitVertexAnimationSamples), c.mAsked ? 1 : 0);
        EXPECT_EQ(GetEngineConsole()->GetLineCount(), refused ? 1u : 0u) << Reports();
        if (refused) {
            EXPECT_NE(Reports().find("statue"), std::string::npos) << Reports();
            EXPECT_NE(Reports().find("animates"), std::string::npos) << Reports();
        }
        EXPECT_EQ(read.mpBasePositionSamples, nullptr);
    }
}

// A device whose data routines take blocks of the thread's scratch and keep them, as
// decoders of compressed streams do.
class ScratchTakingMeshDevice : public SystemMemoryMeshDevice {
public:
    bool SerializeIndexData(K3IndexBuffer& buffer, MetaStreamInterface& stream) override {
        mTaken += ThreadScratch::Alloc(256) != nullptr;
        return SystemMemoryMeshDevice::SerializeIndexData(buffer, stream);
    }
    bool SerializeVertexData(K3VertexBuffer& buffer, StreamRoutine routine, int32_t uvSet, const float* references,
                             D3DMesh& mesh, MetaStreamInterface& stream) override {
        mTaken += ThreadScratch::Alloc(1024) != nullptr;
        return SystemMemoryMeshDevice::SerializeVertexData(buffer, routine, uvSet, references, mesh, stream);
    }
    int mTaken = 0;
};

// The sections' scratch is given back after the read or write, also when a section stops;
// what was taken before stays.
TEST_F(D3DMeshStoredFormTest, ScratchTakenByTheSectionsIsGivenBackAfterThem) {
    ASSERT_TRUE(ThreadScratch::CreateDefault());
    ScratchTakingMeshDevice device;
    SetMeshDevice(&device);
    D3DMesh mesh;
    AddIndices(mesh, 6);
    AddStream(mesh, D3DMesh::ePosStream, 3, 12, K3VertexBuffer::eSlotPosition, 3, kFloat);
    AddStream(mesh, D3DMesh::eNormStream, 3, 12, K3VertexBuffer::eSlotNormal, 3, kFloat);
    const size_t start = ThreadScratch::GetMark();
    void* before = ThreadScratch::Alloc(64);
    ASSERT_NE(before, nullptr);
    const size_t mark = ThreadScratch::GetMark();
    const std::vector<uint8_t> stored = StoredMesh(mesh);
    EXPECT_EQ(ThreadScratch::GetMark(), mark) << "writing";
    std::vector<uint8_t> cut = stored;
    cut.resize(cut.size() - 4); // the normals' data ends early
    for (const std::vector<uint8_t>* bytes : {&stored, static_cast<const std::vector<uint8_t>*>(&cut)}) {
        D3DMesh read;
        ReadMesh(read, *bytes);
        EXPECT_EQ(ThreadScratch::GetMark(), mark) << (bytes == &cut ? "a cut read" : "reading");
    }
    SetMeshDevice(nullptr);
    EXPECT_EQ(device.mTaken, 3 + 3 + 3);
    ThreadScratch::SetMark(start);
}

TEST_F(D3DMeshStoredFormTest, LockAndUnlockSucceedAndAttachingReachesTheDevice) {
    MetaClassDescription* d = GetMetaClassDescription<D3DMesh>();
    auto* mesh = static_cast<D3DMesh*>(d->NewObject());
    ASSERT_NE(mesh, nullptr);
    Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(ResourceAddress("hero.d3dmesh"), mesh, d);
    ASSERT_TRUE(record);
    EXPECT_EQ(Count(Op::eAttachToHandle), 1);
    ASSERT_EQ(Device().GetCalls().back().mpObject, mesh);
    EXPECT_EQ(Device().GetCalls().back().mpRecord, record.get());
    EXPECT_EQ(Meta::PerformOperation(mesh, d, nullptr, MetaOperation_Lock, record.get()), eMetaOp_Succeed);
    EXPECT_EQ(Meta::PerformOperation(mesh, d, nullptr, MetaOperation_Unlock, record.get()), eMetaOp_Succeed);
    {
        HandleLock<D3DMesh> lock(record.get());
        EXPECT_EQ(record->GetLockCount(), 1);
    }
    EXPECT_EQ(record->GetLockCount(), 0);
    EXPECT_EQ(record->GetObject(), mesh);
}

TEST_F(D3DMeshStoredFormTest, PreloadingAMeshPreloadsEachNamedTextureAtTheCallersPriority) {
    GetMetaClassDescription<K3Texture>();
    for (const char* name : {"a.d3dtx", "b.d3dtx", "c.d3dtx"}) mGame->Put(name, {1, 2, 3});
    D3DMesh mesh;
    mesh.mTextures[0].EmplaceBack()->mName.SetObject(ResourceAddress("a.d3dtx"));
    mesh.mTextures[0].EmplaceBack(); // no texture named
    mesh.mTextures[4].EmplaceBack()->mName.SetObject(ResourceAddress("b.d3dtx"));
    mesh.mTextures[10].EmplaceBack()->mName.SetObject(ResourceAddress("c.d3dtx"));
    float priority = 2.5f;
    ASSERT_EQ(Meta::PerformOperation(&mesh, GetMetaClassDescription<D3DMesh>(), nullptr,
                                     MetaOperation_PreloadDependantResources, &priority),
              eMetaOp_Succeed);
    for (int32_t kind : {0, 4, 10}) {
        SCOPED_TRACE(kind);
        HandleObjectInfo* record = mesh.mTextures[kind][0].mName.GetHandleObjectInfo();
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->HasFlags(HandleObjectInfo::Preloading));
        AsyncStreamParams params;
        ASSERT_TRUE(AsyncStreamManager::GetInstance()->GetRequestParams(record->GetAsyncRequest(), params));
        EXPECT_EQ(params.mDeadline, 2.5f);
        AsyncStreamManager::GetInstance()->WaitForRequest(record->GetAsyncRequest());
    }
}

// Seeded mutations of a rich stored mesh: every read ends cleanly (the sanitizer builds
// watch), whatever it answers.
TEST_F(D3DMeshStoredFormTest, MutatedStoredMeshesReadWithoutFault) {
    D3DMesh mesh;
    FillRoundTripMesh(mesh);
    mesh.mAnimatedVertexCount = 2;
    D3DMesh::VertexAnimation* animation = mesh.mVertexAnimations.EmplaceBack();
    animation->mResourceGroupMembership[Symbol("g")] = 0.5f;
    mesh.mBonePalettes.EmplaceBack()->EmplaceBack();
    mesh.mLocalTransformPalettes.EmplaceBack()->EmplaceBack();
    mesh.mSkinningData.EmplaceBack();
    D3DMesh::AnimatedVertexEntry* entry = mesh.mToolAnimatedVertexEntries.EmplaceBack();
    entry->mBufferIndices.PushBack(4);
    mesh.mToolAnimatedVertexGroupEntries[Symbol("grp")].mSubEntries[Symbol("sub")].mVertexIndices.PushBack(1);
    AddStream(mesh, D3DMesh::eInterleavedStream, 3, 20, 0, 3, kFloat);
    const std::vector<uint8_t> stored = StoredMesh(mesh);

    std::mt19937 random(20240611);
    for (int i = 0; i < 10000; ++i) {
        std::vector<uint8_t> bytes = stored;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0: bytes[at] = uint8_t(random()); break;
            case 1: bytes[at] ^= uint8_t(1u << (random() % 8)); break;
            case 2: bytes[at] = 0xFF; break;
            default: bytes.resize(at + 1); break;
            }
        }
        D3DMesh read;
        ReadMesh(read, bytes);
        if (i % 1000 == 0) Device().ClearCalls();
    }
    Device().ClearCalls();
}

} // namespace

// Index data of a mesh in a compressed section whose damaged chunks promise 57 MB: the
// buffer grows only by what arrives, and a failed read keeps nothing.
TEST(MeshDeviceByteBuffers, IndexDataGrowsAsItsBytesArrive) {
    const std::vector<uint8_t> stored =
        ShortChunkStoredForm(std::vector<uint8_t>(4, 0), HandShortChunkContainer({}, kShortChunksUndecodable));
    MetaStream s;
    ASSERT_TRUE(s.Open(StreamOf(stored), MetaStreamInterface::eMode_Read, 0));
    SystemMemoryIndexBuffer buffer;
    buffer.mNumIndicies = int32_t((kShortChunksUndecodable.Claim() - 64) / buffer.GetIndexSize());
    const test::HeapPeak peak;
    EXPECT_FALSE(SystemMemoryMeshDevice::Get().SerializeIndexData(buffer, s));
    EXPECT_EQ(buffer.mData.GetData(), nullptr);
    if (test::HeapGauge::kGauged) {
        EXPECT_LE(peak.Growth(), 16 << 20);
    }
}
