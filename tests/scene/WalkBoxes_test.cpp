// Walk boxes: stored sizes, copies, quads turned into triangles, the name a read gives,
// corners outside the vertices, and the footstep materials.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "resource/Handle.h"
#include "scene/WalkBoxes.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "resource/support/ShortChunkBytes.h"
#include "support/HeapGauge.h"

using namespace scenetest;

namespace {

MetaClassDescription* BoxClass() { return GetMetaClassDescription<WalkBoxes>(); }

// What the update saw each time it ran.
struct UpdateSeen {
    int32_t mTris;
    int32_t mQuads;
    String mName;
};
std::vector<UpdateSeen> gSeen;
void RecordUpdate(WalkBoxes& b) { gSeen.push_back({b.mTris.GetSize(), b.mQuads.GetSize(), b.mName}); }

class WalkBoxesTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        gSeen.clear();
        WalkBoxes::SetUpdateHook(&RecordUpdate);
    }
    void TearDown() override {
        WalkBoxes::SetUpdateHook(nullptr);
        SceneFixture::TearDown();
    }
};

WalkBoxes::Vert VertAt(float x, float y, float z) {
    WalkBoxes::Vert v;
    v.mPos = Vector3(x, y, z);
    return v;
}

// Four distinct vertices and one quad over them, no triangles.
WalkBoxes QuadBox() {
    WalkBoxes b;
    b.mVerts.PushBack(VertAt(0, 0, 0));
    b.mVerts.PushBack(VertAt(1, 0, 0));
    b.mVerts.PushBack(VertAt(0, 0, 1));
    b.mVerts.PushBack(VertAt(1, 0, 1));
    WalkBoxes::Quad q;
    for (int32_t i = 0; i < 4; ++i) q.mVerts[i] = i;
    b.mQuads.PushBack(q);
    return b;
}

std::vector<int32_t> Corners(const WalkBoxes::Tri& t) { return {t.mVerts[0], t.mVerts[1], t.mVerts[2]}; }

std::string ConsoleText() {
    std::string text;
    if (ConsoleBase* c = GetEngineConsole())
        for (size_t i = 0; i < c->GetLineCount(); ++i) text += c->GetLine(i).mText + "\n";
    return text;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(WalkBoxesTest, StoredSizesOfAnEmptyBoxATriangleAndAQuad) {
    WalkBoxes empty;
    ByteBuilder emptyBytes;
    for (int i = 0; i < 5; ++i) emptyBytes.U32(8).U32(0);
    EXPECT_EQ(MainSectionOf(&empty, BoxClass()), emptyBytes.Get());
    ASSERT_EQ(emptyBytes.Get().size(), 40u);

    DCArray<WalkBoxes::Tri> tris;
    tris.PushBack(WalkBoxes::Tri());
    ByteBuilder tri;
    tri.U32(1);                                                      // the array's count
    tri.U32(8).U32(1);                                               // the material's block
    tri.U32(0).U32(uint32_t(-1)).U32(uint32_t(-1)).F32(0.0f);        // flags, normal, buddy, radius
    tri.U32(16).U32(0).U32(0).U32(0);                                // corners
    tri.U32(76).Bytes(std::vector<uint8_t>(72, 0));                  // edges
    tri.U32(16).U32(0).U32(0).U32(0);                                // corner bisectors
    tri.U32(16).F32(0).F32(0).F32(0);                                // corner scales
    EXPECT_EQ(MainSectionOf(&tris, GetMetaClassDescription<DCArray<WalkBoxes::Tri>>()), tri.Get());
    EXPECT_EQ(tri.Get().size(), 4u + 148u);

    WalkBoxes quad = QuadBox();
    const std::vector<uint8_t> stored = MainSectionOf(&quad, BoxClass());
    ByteBuilder quadBlock;
    quadBlock.U32(4 + 4 + 20).U32(1).U32(20).U32(0).U32(1).U32(2).U32(3);
    ASSERT_GE(stored.size(), quadBlock.Get().size());
    EXPECT_EQ(std::vector<uint8_t>(stored.end() - long(quadBlock.Get().size()), stored.end()), quadBlock.Get());
}

TEST_F(WalkBoxesTest, ACopyKeepsEachArraysSizeAndCapacity) {
    WalkBoxes source = QuadBox();
    source.mName = "floor";
    source.mTris.Reserve(9);
    source.mTris.PushBack(WalkBoxes::Tri());
    source.mTris[0].mNormal = 4;
    source.mNormals.Reserve(3);
    WalkBoxes copy;
    BoxClass()->DestroyObject(&copy);
    BoxClass()->CopyConstructObject(&copy, &source);
    EXPECT_EQ(copy.mName, "floor");
    EXPECT_EQ(copy.mTris.GetSize(), 1);
    EXPECT_EQ(copy.mTris.GetCapacity(), 9);
    EXPECT_EQ(copy.mTris[0].mNormal, 4);
    EXPECT_EQ(copy.mVerts.GetSize(), 4);
    EXPECT_EQ(copy.mVerts.GetCapacity(), source.mVerts.GetCapacity());
    EXPECT_EQ(copy.mVerts[3].mPos, Vector3(1, 0, 1));
    EXPECT_EQ(copy.mNormals.GetSize(), 0);
    EXPECT_EQ(copy.mNormals.GetCapacity(), 3);
    EXPECT_NE(copy.mNormals.GetData(), nullptr);
    EXPECT_EQ(copy.mQuads.GetSize(), 1);
    WalkBoxes bare, bareCopy(bare);
    EXPECT_EQ(bareCopy.mTris.GetCapacity(), 0);
    EXPECT_EQ(bareCopy.mTris.GetData(), nullptr);
}

TEST_F(WalkBoxesTest, AQuadReadsBackAsTwoTrianglesAndTheUpdateRunsLast) {
    WalkBoxes source = QuadBox();
    source.mName = "stored name";
    WalkBoxes written = QuadBox();
    written.mName = "stored name";
    const std::vector<uint8_t> stored = MainSectionOf(&written, BoxClass());
    gSeen.clear();

    WalkBoxes read;
    const Symbol address("walk.wbox");
    ASSERT_EQ(ReadSection(&read, BoxClass(), stored, MetaStream::kTagVersion5, address), eMetaOp_Succeed);
    ASSERT_EQ(read.mTris.GetSize(), 2);
    EXPECT_EQ(Corners(read.mTris[0]), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(Corners(read.mTris[1]), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(read.mVerts.GetSize(), 4) << "every position was found";
    EXPECT_EQ(read.mQuads.GetSize(), 0);
    EXPECT_GT(read.mQuads.GetCapacity(), 0) << "the storage stays";
    for (const WalkBoxes::Tri& t : read.mTris) {
        EXPECT_EQ(t.mFootstepMaterial.mVal, 1);
        EXPECT_EQ(t.mNormal, -1);
        EXPECT_EQ(t.mQuadBuddy, -1);
    }
    // The name is the stream's resource Symbol in decimal digits, whatever was stored.
    EXPECT_EQ(read.mName, address.AsString());
    ASSERT_FALSE(read.mName.empty());
    EXPECT_EQ(read.mName.find_first_not_of("0123456789"), String::npos);
    // One update for the whole load, with everything in place.
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen.back().mTris, 2);
    EXPECT_EQ(gSeen.back().mQuads, 0);
    EXPECT_EQ(gSeen.back().mName, address.AsString());

    // Writing wrote the quad, then turned it into triangles in memory.
    EXPECT_EQ(written.mTris.GetSize(), 2);
    EXPECT_EQ(written.mQuads.GetSize(), 0);
    EXPECT_EQ(written.mName, "stored name") << "only reading renames";
    WalkBoxes again;
    ASSERT_EQ(ReadSection(&again, BoxClass(), MainSectionOf(&written, BoxClass())), eMetaOp_Succeed);
    EXPECT_EQ(again.mTris.GetSize(), 2) << "nothing left to turn into triangles";
}

TEST_F(WalkBoxesTest, AddTriFindsOrAddsEachCornerAndReturnsTheNewIndex) {
    WalkBoxes b;
    EXPECT_EQ(b.AddTri(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)), 0);
    EXPECT_EQ(b.AddTri(Vector3(1, 0, 0), Vector3(1, 0, 1), Vector3(0, 0, 1)), 1);
    EXPECT_EQ(b.mVerts.GetSize(), 4);
    EXPECT_EQ(Corners(b.mTris[1]), (std::vector<int32_t>{1, 3, 2}));
    EXPECT_EQ(b.mVerts.GetCapacity(), 4) << "grown by four from empty";
    EXPECT_EQ(gSeen.size(), 2u);
}

TEST_F(WalkBoxesTest, AddTriMergesNearCornersUnlessToldNotTo) {
    WalkBoxes b;
    ASSERT_EQ(b.AddTri(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)), 0);
    // 1e-7 apart (squared 1e-14) merges; 1e-5 apart (squared 1e-10) does not.
    ASSERT_EQ(b.AddTri(Vector3(1e-7f, 0, 0), Vector3(1, 0, 1e-5f), Vector3(0, 0, 1)), 1);
    EXPECT_EQ(Corners(b.mTris[1]), (std::vector<int32_t>{0, 3, 2}));
    ASSERT_EQ(b.AddTri(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), true), 2);
    EXPECT_EQ(Corners(b.mTris[2]), (std::vector<int32_t>{4, 5, 6})) << "no-merge always appends";
    EXPECT_EQ(b.AddVert(Vector3(0, 0, 0)), 0) << "the first match wins";
    EXPECT_EQ(b.mVerts[4].mFlags.mFlags, 0u);
    EXPECT_EQ(gSeen.size(), 3u);
}

TEST_F(WalkBoxesTest, AddNormalReusesTheFirstEntryJustWithinItsReach) {
    WalkBoxes b;
    EXPECT_EQ(b.AddNormal(Vector3(0, 1, 0)), 0);
    EXPECT_EQ(b.mNormals.GetCapacity(), 10) << "grown by ten from empty";
    EXPECT_EQ(b.AddNormal(Vector3(0, 1, 0.0009f)), 0) << "squared 8.1e-7";
    EXPECT_EQ(b.AddNormal(Vector3(0, 1, 0.0011f)), 1) << "squared 1.21e-6";
    EXPECT_EQ(b.AddNormal(Vector3(0, 1, 0.00055f)), 0) << "within both: the first";
    EXPECT_EQ(b.AddNormal(Vector3(NAN, 0, 0)), 2);
    EXPECT_EQ(b.AddNormal(Vector3(NAN, 0, 0)), 3) << "nothing matches a vector that is not a number";
}

TEST_F(WalkBoxesTest, AStoredQuadsNearCornersMergeIntoOneVertex) {
    // Vertex 4 beside vertex 0 at (0, 0, 0), as the quad's first corner.
    const std::pair<Vector3, int32_t> cases[] = {
        {Vector3(1e-7f, 0, 0), 0}, {Vector3(-1e-7f, 0, 1e-7f), 0}, {Vector3(0, 2e-6f, 0), 4},
        {Vector3(NAN, 0, 0), 5}, // matches nothing, not even itself: a vertex of its own
    };
    for (const auto& [at, want] : cases) {
        SCOPED_TRACE(testing::Message() << at.x << " " << at.y << " " << at.z);
        WalkBoxes written = QuadBox();
        written.mVerts.PushBack(VertAt(at.x, at.y, at.z));
        written.mQuads[0].mVerts[0] = 4;
        const std::vector<uint8_t> stored = MainSectionOf(&written, BoxClass());
        WalkBoxes read;
        ASSERT_EQ(ReadSection(&read, BoxClass(), stored), eMetaOp_Succeed);
        ASSERT_EQ(read.mTris.GetSize(), 2);
        EXPECT_EQ(Corners(read.mTris[0]), (std::vector<int32_t>{want, 1, 2}));
        EXPECT_EQ(read.mVerts.GetSize(), want == 5 ? 6 : 5);
    }
}

TEST_F(WalkBoxesTest, ABoxLoadedThroughTheCacheEndsWithItsName) {
    WalkBoxes source = QuadBox();
    source.mName = "anything";
    const std::vector<uint8_t> bytes = StreamBytesOf(&source, BoxClass());
    mGame->Put("Floor.wbox", bytes);
    {
        Handle<WalkBoxes> h(ResourceAddress("floor.wbox"));
        ASSERT_NE(h.GetObject(), nullptr);
        EXPECT_EQ(h->mName, "Floor.wbox");
        EXPECT_EQ(h->mTris.GetSize(), 2);
        EXPECT_EQ(gSeen.back().mName, Symbol("floor.wbox").AsString()) << "the update ran before the naming";
    }
}

TEST_F(WalkBoxesTest, CornersOutsideTheVerticesAreDroppedAndReportedOncePerLoad) {
    WalkBoxes bad = QuadBox();
    bad.mVerts.PopBack(); // three vertices left: the quad's last corner is outside
    auto tri = [](int32_t a, int32_t b, int32_t c) {
        WalkBoxes::Tri t;
        t.mVerts[0] = a, t.mVerts[1] = b, t.mVerts[2] = c;
        return t;
    };
    bad.mTris.PushBack(tri(0, 5, 1));
    bad.mTris.PushBack(tri(0, 1, 2));
    bad.mTris.PushBack(tri(-1, 0, 1));
    bad.mTris.PushBack(tri(2, 1, 3));
    ASSERT_TRUE(CreateEngineConsole(false));
    WalkBoxes written = bad;
    const std::vector<uint8_t> stored = MainSectionOf(&written, BoxClass());
    GetEngineConsole()->ClearLines();
    gSeen.clear();

    WalkBoxes read;
    const Symbol address("Cellar.wbox");
    EXPECT_EQ(ReadSection(&read, BoxClass(), stored, MetaStream::kTagVersion5, address), eMetaOp_Succeed);
    const std::string report = ConsoleText();
    DestroyEngineConsole();
    ASSERT_EQ(read.mTris.GetSize(), 1);
    EXPECT_EQ(Corners(read.mTris[0]), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(read.mQuads.GetSize(), 0) << "the quad was skipped";
    ASSERT_EQ(gSeen.size(), 1u) << "no triangle was added for the quad";
    EXPECT_EQ(gSeen[0].mTris, 1) << "dropped before the update";
    EXPECT_EQ(Count(report, "triangle"), 1u) << report;
    EXPECT_EQ(Count(report, "3 walk-box triangle"), 1u) << report;
    EXPECT_EQ(Count(report, "1 walk-box quad"), 1u) << report;
    EXPECT_EQ(Count(report, "Cellar.wbox"), 2u) << "named by its text: " << report;
}

TEST_F(WalkBoxesTest, ACutShortBoxFailsAfterTheUpdateStillRan) {
    WalkBoxes source = QuadBox();
    std::vector<uint8_t> stored = MainSectionOf(&source, BoxClass());
    stored.resize(stored.size() - 6);
    WalkBoxes read;
    EXPECT_EQ(ReadSection(&read, BoxClass(), stored), eMetaOp_Fail);
    EXPECT_FALSE(gSeen.empty());
    EXPECT_EQ(read.mQuads.GetSize(), 0);
}

// A box of about 63 KB whose compressed section claims far more than its chunks can give,
// its triangle count claiming a share of it: refused at open (one-byte chunks), or failing
// as the damaged chunks are reached without reserving for the claim.
TEST_F(WalkBoxesTest, BoxesClaimingMoreThanTheirChunksCanGiveCostLittle) {
    for (const ShortChunkShape& shape : {kShortChunksOfOneByte, kShortChunksUndecodable}) {
        SCOPED_TRACE(testing::Message() << "chunks of " << shape.mLength << " bytes");
        ByteBuilder head;
        head.Block(ByteBuilder().Str("")).U32(uint32_t(shape.Claim() - 64)).U32(uint32_t(shape.Claim() / 1024));
        const std::vector<uint8_t> stored =
            ShortChunkStoredForm(std::vector<uint8_t>(4, 0), HandShortChunkContainer(head.Get(), shape));
        WalkBoxes read;
        const test::HeapPeak peak;
        EXPECT_EQ(ReadStream(&read, BoxClass(), stored, true), eMetaOp_Fail);
        if (test::HeapGauge::kGauged) {
            EXPECT_LE(peak.Growth(), 16 << 20);
        }
    }
}

TEST(WalkBoxFootsteps, EachMaterialNameMapsToItsValueAndBack) {
    const std::vector<std::pair<const char*, int32_t>> names = {
        {"Default", 1},        {"Carpet", 2},         {"Concrete", 3},     {"Concrete (Wet)", 4}, {"Dirt", 5},
        {"Grass", 6},          {"Grass (Tall)", 7},   {"Gravel", 8},       {"Leaves", 9},         {"Linoleum", 10},
        {"Metal (Thick)", 11}, {"Metal (Thin)", 12},  {"Mud", 13},         {"Puddle", 14},        {"Sand", 15},
        {"Snow", 16},          {"Tile (Hard)", 17},   {"Wood", 18}};
    MetaClassDescription* d = GetMetaClassDescription<SoundFootsteps::EnumMaterial>();
    for (const auto& [name, value] : names) {
        SCOPED_TRACE(name);
        SoundFootsteps::EnumMaterial m;
        String text(name);
        EXPECT_EQ(Meta::PerformOperation(&m, d, nullptr, MetaOperation_FromString, &text), eMetaOp_Succeed);
        EXPECT_EQ(m.mVal, value);
        String back;
        EXPECT_EQ(Meta::PerformOperation(&m, d, nullptr, MetaOperation_ToString, &back), eMetaOp_Succeed);
        EXPECT_EQ(back, name);
    }
    SoundFootsteps::EnumMaterial m;
    m.mVal = 3;
    String lower("concrete (wet)");
    EXPECT_EQ(Meta::PerformOperation(&m, d, nullptr, MetaOperation_FromString, &lower), eMetaOp_Fail);
    EXPECT_EQ(m.mVal, 3);
    m.mVal = 19;
    String out("unchanged");
    EXPECT_EQ(Meta::PerformOperation(&m, d, nullptr, MetaOperation_ToString, &out), eMetaOp_Fail);
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(WalkBoxes::Tri().mFootstepMaterial.mVal, 1);
}

} // namespace
