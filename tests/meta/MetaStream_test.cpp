#include "meta/MetaStream.h"

#include <gtest/gtest.h>

#include "meta/Meta.h"
#include "meta/support/ByteBuilder.h"
#include "support/MemoryLocation.h"
#include "meta/support/StreamBytes.h"
#include "meta/support/StreamTestTypes.h"

using namespace StreamTest;

namespace {

MetaClassDescription* FixtureDesc() { return GetMetaClassDescription<Fixture>(); }
uint32_t CrcOf(MetaClassDescription* d) { return d->GetSerializedVersionInfo()->mVersionCrc; }

int Serialize(MetaStream& s, Fixture& f) {
    return Meta::PerformOperation(&f, FixtureDesc(), nullptr, MetaOperation_Serialize, &s);
}

std::vector<uint8_t> Write(Fixture f) {
    MetaStream s;
    EXPECT_TRUE(s.OpenForWrite(Symbol("fixture.test"), false));
    EXPECT_EQ(Serialize(s, f), eMetaOp_Succeed);
    Ptr<DataStream> out = s.CloseToStream();
    return out ? BytesOf(out) : std::vector<uint8_t>{};
}

// The main section of MakeFixture() from the stored-form rules, with the Placement
// block's content given (so tests can add an unknown tail).
ByteBuilder FixtureMain(const ByteBuilder& placement) {
    ByteBuilder m;
    m.Chars("1")                                 // mOn: '1'
        .F32(1.5f)                               // mScale, bare
        .F32(-0.25f)                             // mAngle, bare
        .Floats({1, 2, 3})                       // mPos: flags 0x6, bare
        .Block(placement)                        // mPlace: default serialiser, in a block
        .Block(ByteBuilder()                     // mXform: Transform, default serialiser, in a block
                   .Floats({0.5f, -0.5f, 0.5f, 0.5f})  // mRot: Quaternion x y z w, bare
                   .Floats({10, 20, -30}))             // mTrans: Vector3, bare
        .Block(ByteBuilder().Sym("wood.d3dtx"))  // mTexture: in a block, a Symbol (v5)
        .Block(ByteBuilder().Str("crate"));      // mName: in a block
    return m;                                    // mCache: 0x1, absent
}

ByteBuilder PlacementContent() { return ByteBuilder().Floats({4, 5, 6, 7, 8, 9}); }

struct Record {
    const char* type;
    uint32_t crc;
};

std::vector<uint8_t> StoredForm(const ByteBuilder& main, std::initializer_list<Record> records,
                                const ByteBuilder& async = ByteBuilder()) {
    ByteBuilder b;
    b.Chars("5VSM").U32(uint32_t(main.Size())).U32(0).U32(uint32_t(async.Size())).U32(uint32_t(records.size()));
    for (const Record& r : records) b.Sym(r.type).U32(r.crc);
    return b.Bytes(main.Get()).Bytes(async.Get()).Get();
}

std::vector<uint8_t> HandMadeFixture() {
    return StoredForm(FixtureMain(PlacementContent()),
                      {{"StreamTest::Fixture", CrcOf(FixtureDesc())},
                       {"StreamTest::Placement", CrcOf(GetMetaClassDescription<Placement>())},
                       {"Transform", CrcOf(GetMetaClassDescription<Transform>())}});
}

// Opens bytes for reading and reads a Fixture; the result of the serialise call.
int ReadFixture(const std::vector<uint8_t>& bytes, Fixture& f, uint32_t flags = 0) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return -1;
    s.SetStreamFlags(flags);
    return Serialize(s, f);
}

} // namespace

TEST(MetaStreamLayout, WriterMatchesBytesMadeByHandFromTheRules) {
    const std::vector<uint8_t> expected = HandMadeFixture();
    ASSERT_EQ(FixtureMain(PlacementContent()).Size(), 1u + 4 + 4 + 12 + (4 + 24) + (4 + 28) + (4 + 8) + (4 + 4 + 5));
    EXPECT_EQ(Write(MakeFixture()), expected);
}

TEST(MetaStreamLayout, ReaderReadsBytesMadeByHand) {
    Fixture f;
    ASSERT_EQ(ReadFixture(HandMadeFixture(), f), eMetaOp_Succeed);
    EXPECT_TRUE(SameFixture(f, MakeFixture()));
    EXPECT_EQ(f.mCache, 0); // never stored: keeps what construction gave it
}

TEST(MetaStreamLayout, WritingTheSameObjectTwiceGivesIdenticalBytes) {
    EXPECT_EQ(Write(MakeFixture()), Write(MakeFixture()));
}

TEST(MetaStreamLayout, OlderVersionsHaveOneSectionAndHandlesAsStrings) {
    for (char version : {'1', '4'}) {
        ByteBuilder main;
        main.Chars("0").F32(2).F32(3).Floats({1, 1, 1}).Block(PlacementContent())
            .Block(ByteBuilder().Floats({0, 0, 0, 1, 0, 0, 0}))
            .Block(ByteBuilder().Str("Wood.D3DTX")).Block(ByteBuilder().Str(""));
        ByteBuilder b;
        b.Chars(std::string{version} + "VSM").U32(uint32_t(main.Size())).U32(1)
            .Sym("StreamTest::Fixture").U32(CrcOf(FixtureDesc()));
        // No Placement record: read with the check off.
        MetaStream s;
        ASSERT_TRUE(s.Open(StreamOf(b.Bytes(main.Get()).Get()), MetaStream::eMode_Read, 0)) << version;
        EXPECT_EQ(s.GetStreamVersion(), uint32_t(version - '0'));
        EXPECT_FALSE(s.BeginAsyncSection());
        s.SetStreamFlags(MetaStream::eStreamFlag_SkipVersionCheck);
        Fixture f;
        EXPECT_EQ(Serialize(s, f), eMetaOp_Succeed);
        EXPECT_EQ(f.mTexture.mName, Symbol("wood.d3dtx"));
        EXPECT_EQ(f.mPlace.mB.z, 9.0f);
    }
}

TEST(MetaStreamBlocks, ReaderSkipsAnUnknownTailInsideABlock) {
    ByteBuilder placement = PlacementContent();
    placement.U32(0xDEADBEEF).Str("written by a later build");
    const auto bytes = StoredForm(FixtureMain(placement),
                                  {{"StreamTest::Fixture", CrcOf(FixtureDesc())},
                                   {"StreamTest::Placement", CrcOf(GetMetaClassDescription<Placement>())},
                                   {"Transform", CrcOf(GetMetaClassDescription<Transform>())}});
    Fixture f;
    ASSERT_EQ(ReadFixture(bytes, f), eMetaOp_Succeed);
    EXPECT_TRUE(SameFixture(f, MakeFixture()));
}

TEST(MetaStreamBlocks, SkipToEndOfBlockAndNesting) {
    MetaStream w;
    w.OpenForWrite(Symbol(), false);
    uint32_t a = 1, b = 2, c = 3;
    ASSERT_TRUE(w.BeginBlock());
    w.Serialize4Bytes(&a);
    ASSERT_TRUE(w.BeginBlock());
    w.Serialize4Bytes(&b);
    ASSERT_TRUE(w.EndBlock());
    ASSERT_TRUE(w.EndBlock());
    w.Serialize4Bytes(&c);
    EXPECT_FALSE(w.EndBlock()); // none open
    Ptr<DataStream> out = w.CloseToStream();
    EXPECT_FALSE(out); // the stray EndBlock failed the stream

    MetaStream w2;
    w2.OpenForWrite(Symbol(), false);
    w2.BeginBlock();
    EXPECT_FALSE(w2.CloseToStream()); // a block still open

    MetaStream w3;
    w3.OpenForWrite(Symbol(), false);
    w3.BeginBlock();
    w3.Serialize4Bytes(&a);
    w3.BeginBlock();
    w3.Serialize4Bytes(&b);
    w3.EndBlock();
    w3.EndBlock();
    w3.Serialize4Bytes(&c);
    out = w3.CloseToStream();
    ASSERT_TRUE(out);

    MetaStream r;
    ASSERT_TRUE(r.Open(out, MetaStream::eMode_Read, 0));
    uint32_t v = 0;
    ASSERT_TRUE(r.BeginBlock());
    EXPECT_EQ(r.GetBytesLeft(), 12u);
    r.SkipToEndOfBlock();
    uint64_t dummy;
    EXPECT_FALSE(r.Serialize8Bytes(&dummy)); // nothing may be read past the block's end
    EXPECT_TRUE(r.HasFailed());

    MetaStream r2;
    ASSERT_TRUE(r2.Open(out, MetaStream::eMode_Read, 0));
    ASSERT_TRUE(r2.BeginBlock());
    r2.SkipToEndOfBlock();
    ASSERT_TRUE(r2.EndBlock());
    ASSERT_TRUE(r2.Serialize4Bytes(&v));
    EXPECT_EQ(v, 3u);
}

// Each row: what is changed in the version records, and the serialise result with the
// check on and off.
TEST(MetaStreamVersions, MissingOrChangedRecordFailsUnlessTheCheckIsOff) {
    const uint32_t fixtureCrc = CrcOf(FixtureDesc());
    const uint32_t placementCrc = CrcOf(GetMetaClassDescription<Placement>());
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        bool membersReadWithCheckOn;
    } rows[] = {
        {"fixture record missing",
         StoredForm(FixtureMain(PlacementContent()), {{"StreamTest::Placement", placementCrc}}), false},
        {"fixture CRC changed",
         StoredForm(FixtureMain(PlacementContent()),
                    {{"StreamTest::Fixture", fixtureCrc ^ 1}, {"StreamTest::Placement", placementCrc}}),
         false},
        {"member type record missing", StoredForm(FixtureMain(PlacementContent()), {{"StreamTest::Fixture", fixtureCrc}}),
         true},
        {"no records", StoredForm(FixtureMain(PlacementContent()), {}), false},
    };
    for (Row& row : rows) {
        Fixture checked;
        EXPECT_EQ(ReadFixture(row.bytes, checked), eMetaOp_Fail) << row.name;
        // Reading stops before the members when the object's own record is bad.
        EXPECT_EQ(checked.mOn, row.membersReadWithCheckOn) << row.name;

        Fixture unchecked;
        EXPECT_EQ(ReadFixture(row.bytes, unchecked, MetaStream::eStreamFlag_SkipVersionCheck), eMetaOp_Succeed)
            << row.name;
        EXPECT_TRUE(SameFixture(unchecked, MakeFixture())) << row.name;
    }
}

TEST(MetaStreamVersions, RecordsListEachDefaultSerialisedTypeOnce) {
    MetaStream s;
    s.OpenForWrite(Symbol(), false);
    Fixture a = MakeFixture(), b = MakeFixture();
    Serialize(s, a);
    Serialize(s, b);
    ASSERT_EQ(s.GetVersionRecords().size(), 3u);
    EXPECT_EQ(s.GetVersionRecords()[0].mTypeSymbol, Symbol("StreamTest::Fixture"));
    EXPECT_EQ(s.GetVersionRecords()[1].mTypeSymbol, Symbol("StreamTest::Placement"));
    EXPECT_EQ(s.GetVersionRecords()[2].mTypeSymbol, Symbol("Transform"));
    ASSERT_TRUE(s.FindVersionRecord(FixtureDesc()));
    EXPECT_EQ(s.FindVersionRecord(FixtureDesc())->mVersionCrc, CrcOf(FixtureDesc()));
    EXPECT_FALSE(s.FindVersionRecord(GetMetaClassDescription<Vec3>())); // has its own serialiser
}

TEST(MetaStreamSections, AsyncSectionAndNestedStreamsRoundTrip) {
    MetaStream w;
    ASSERT_TRUE(w.OpenForWrite(Symbol("bundle.test"), false));
    uint32_t count = 2;
    w.Serialize4Bytes(&count);
    EXPECT_FALSE(w.EndNestedStream()); // none open
    ASSERT_TRUE(w.BeginAsyncSection());
    EXPECT_FALSE(w.BeginAsyncSection()); // already there
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_TRUE(w.BeginNestedStream());
        Fixture f = MakeFixture();
        f.mScale = float(i);
        Serialize(w, f);
        ASSERT_TRUE(w.EndNestedStream());
    }
    const char raw[] = "raw tail";
    ASSERT_TRUE(w.WriteData(raw, sizeof raw));
    w.EndAsyncSection();
    uint32_t after = 0xA5;
    w.Serialize4Bytes(&after);
    EXPECT_TRUE(w.GetVersionRecords().empty()); // the records went into the nested streams
    Ptr<DataStream> out = w.CloseToStream();
    ASSERT_TRUE(out);

    Ptr<DataStream> window;
    {
        MetaStream r;
        ASSERT_TRUE(r.Open(out, MetaStream::eMode_Read, 0));
        uint32_t n = 0, tail = 0;
        ASSERT_TRUE(r.Serialize4Bytes(&n));
        ASSERT_EQ(n, 2u);
        ASSERT_TRUE(r.BeginAsyncSection());
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_TRUE(r.BeginNestedStream());
            EXPECT_EQ(r.GetVersionRecords().size(), 3u);
            Fixture f;
            EXPECT_EQ(Serialize(r, f), eMetaOp_Succeed);
            EXPECT_EQ(f.mScale, float(i));
            EXPECT_EQ(f.mName, "crate");
            ASSERT_TRUE(r.EndNestedStream());
        }
        window = r.ReadSubStream(1000); // clipped to what is left
        r.EndAsyncSection();
        ASSERT_TRUE(r.Serialize4Bytes(&tail));
        EXPECT_EQ(tail, 0xA5u);
        EXPECT_EQ(r.GetPos(), r.GetSectionSize());
    }
    ASSERT_TRUE(window); // outlives the meta stream
    ASSERT_EQ(window->GetSize(), sizeof raw);
    EXPECT_EQ(BytesOf(window), std::vector<uint8_t>(raw, raw + sizeof raw));
}

TEST(MetaStreamSections, PositionsSizesAndWindows) {
    MetaStream w;
    w.OpenForWrite(Symbol(), false);
    uint32_t placeholder = 0, value = 7;
    w.Serialize4Bytes(&placeholder);
    w.Serialize4Bytes(&value);
    EXPECT_EQ(w.GetSectionSize(), 8u);
    w.SetPos(0);
    uint32_t patched = 99;
    w.Serialize4Bytes(&patched); // overwrites the placeholder
    w.SetPos(12);                 // grows with zero bytes
    EXPECT_EQ(w.GetSectionSize(), 12u);
    Ptr<DataStream> out = w.CloseToStream();
    ASSERT_TRUE(out);

    MetaStream r;
    ASSERT_TRUE(r.Open(out, MetaStream::eMode_Read, 0));
    EXPECT_EQ(r.GetSectionSize(), 12u);
    uint32_t v[3] = {};
    for (uint32_t& x : v) ASSERT_TRUE(r.Serialize4Bytes(&x));
    EXPECT_EQ(v[0], 99u);
    EXPECT_EQ(v[1], 7u);
    EXPECT_EQ(v[2], 0u);
    r.SetPos(1000);
    EXPECT_EQ(r.GetPos(), 12u); // clamped
    r.SetPos(4);
    Ptr<DataStream> win = r.ReadSubStream(4);
    ASSERT_TRUE(win);
    EXPECT_EQ(win->GetSize(), 4u);
    EXPECT_EQ(r.GetPos(), 8u);
    EXPECT_FALSE(r.WriteData(v, 4)); // reading
    EXPECT_EQ(r.GetAddressSymbol(), Symbol());
}

TEST(MetaStreamState, ModeFlagsAndStreamType) {
    MetaStream s;
    EXPECT_FALSE(s.IsOpen());
    EXPECT_FALSE(s.Open(nullptr, MetaStream::eMode_Read, 0));
    EXPECT_FALSE(s.Open(EmptyStream(), 3, 0));
    Ptr<DataStream> target = EmptyStream();
    ASSERT_TRUE(s.Open(target, MetaStream::eMode_Write, 1));
    EXPECT_TRUE(s.IsWrite());
    EXPECT_TRUE(s.GetCompress());
    EXPECT_EQ(s.GetStreamType(), MetaStream::eStreamType_Binary);
    EXPECT_EQ(s.GetStreamVersion(), 5u);
    s.SetStreamFlags(MetaStream::eStreamFlag_Corrected);
    EXPECT_EQ(s.GetStreamFlags(), 0x1u);
    Fixture f = MakeFixture();
    Serialize(s, f);
    ASSERT_TRUE(s.Close());
    EXPECT_EQ(BytesOf(target), HandMadeFixture()); // Close wrote into the stream given to Open
    EXPECT_FALSE(s.IsOpen());

    MetaStream noTarget;
    noTarget.OpenForWrite(Symbol("a.test"), false);
    EXPECT_EQ(noTarget.GetAddressSymbol(), Symbol("a.test"));
    EXPECT_FALSE(noTarget.Close()); // nowhere to write until resources can be opened
}

TEST(MetaStreamState, OpenResourceFindsTheResourceThroughItsLocation) {
    MetaStream none;
    bool compressed = true;
    EXPECT_FALSE(none.OpenResource(Symbol("crate.fixture"), MetaStream::eMode_Read, &compressed)); // nothing resolves
    EXPECT_FALSE(compressed);

    test::MemoryLocation location("Meta", "/meta/test/");
    location.ResolveNames();
    location.Put("crate.fixture", {}); // exists, empty
    MetaStream w;
    ASSERT_TRUE(w.OpenResource(Symbol("crate.fixture"), MetaStream::eMode_Write, nullptr));
    EXPECT_EQ(w.GetAddressSymbol(), Symbol("crate.fixture"));
    Fixture f = MakeFixture();
    Serialize(w, f);
    ASSERT_TRUE(w.Close());
    ASSERT_NE(location.Get("crate.fixture"), nullptr);
    EXPECT_EQ(*location.Get("crate.fixture"), HandMadeFixture());

    MetaStream r;
    EXPECT_FALSE(r.OpenResource(Symbol("missing.fixture"), MetaStream::eMode_Read, nullptr));
    EXPECT_FALSE(r.OpenResource(Symbol("crate.fixture"), 3, nullptr));
    // By name, and by the concrete address the name resolves to.
    for (const ResourceAddress& address :
         {ResourceAddress(Symbol("crate.fixture")), ResourceAddress("/meta/test/crate.fixture", kAddressFile)}) {
        ASSERT_TRUE(r.OpenResource(address, MetaStream::eMode_Read, &compressed));
        EXPECT_FALSE(compressed);
        EXPECT_EQ(r.GetAddressSymbol(), Symbol("crate.fixture"));
        Fixture back;
        EXPECT_EQ(Serialize(r, back), eMetaOp_Succeed);
        EXPECT_TRUE(SameFixture(back, MakeFixture()));
        r.Close();
    }
    EXPECT_EQ(location.mOpens, (std::map<int32_t, int>{{1, 2}, {2, 1}}));
}

// Sections are fetched 64 KB at a time: values and strings that straddle a fetch, reads
// of more than a fetch, and going back to an earlier position must all read what was written.
TEST(MetaStreamSections, ReadsAcrossFetchBoundariesAndBackwards) {
    MetaStream w;
    w.OpenForWrite(Symbol(), false);
    std::vector<uint64_t> positions;
    for (uint32_t i = 0; i < 30000; ++i) {
        positions.push_back(w.GetPos());
        uint32_t v = i * 2654435761u;
        w.Serialize4Bytes(&v);
        String text(i % 13, char('a' + i % 26)); // odd lengths shift later values off alignment
        w.SerializeString(&text);
    }
    std::vector<uint8_t> big(150000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 31);
    ASSERT_TRUE(w.SerializeBytes(big.data(), uint32_t(big.size())));
    const std::vector<uint8_t> stored = BytesOf(w.CloseToStream());

    MetaStream r;
    ASSERT_TRUE(r.Open(StreamOf(stored), MetaStream::eMode_Read, 0));
    auto readAt = [&](uint32_t i) {
        r.SetPos(positions[i]);
        uint32_t v = 0;
        String text;
        EXPECT_TRUE(r.Serialize4Bytes(&v) && r.SerializeString(&text)) << i;
        EXPECT_EQ(v, i * 2654435761u) << i;
        EXPECT_EQ(text, String(i % 13, char('a' + i % 26))) << i;
    };
    for (uint32_t i = 0; i < 30000; ++i) readAt(i);
    std::vector<uint8_t> back(big.size());
    ASSERT_TRUE(r.SerializeBytes(back.data(), uint32_t(back.size())));
    EXPECT_EQ(back, big);
    for (uint32_t i : {29999u, 0u, 17000u, 16999u, 1u}) readAt(i);
    EXPECT_FALSE(r.HasFailed());
}
