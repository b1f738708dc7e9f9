// Sections stored as QMCZ containers when the compression switch is on.
#include <gtest/gtest.h>

#include "core/LittleEndian.h"
#include "meta/MetaStream.h"
#include "support/MemoryLocation.h"
#include "meta/support/StreamBytes.h"

namespace {

constexpr uint32_t kWindow = MetaStream::kCompressWindow;

// Bytes that deflate well but are not all alike.
std::vector<uint8_t> CompressiblePattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t((i / 16) * 7 + seed);
    return b;
}

// A stored form with mainSize bytes in the main section and asyncSize in the async one.
std::vector<uint8_t> Write(size_t mainSize, size_t asyncSize, bool compress) {
    std::vector<uint8_t> main = CompressiblePattern(mainSize, 1), async = CompressiblePattern(asyncSize, 2);
    MetaStream w;
    EXPECT_TRUE(w.OpenForWrite(Symbol("big.test"), compress));
    EXPECT_TRUE(w.SerializeBytes(main.data(), uint32_t(main.size())));
    EXPECT_TRUE(w.BeginAsyncSection());
    EXPECT_TRUE(w.WriteData(async.data(), async.size()));
    w.EndAsyncSection();
    return BytesOf(w.CloseToStream());
}

// Reads n bytes of the current section and checks that the rest of it is zeros.
std::vector<uint8_t> ReadSection(MetaStream& r, size_t n) {
    std::vector<uint8_t> b(n);
    EXPECT_TRUE(r.SerializeBytes(b.data(), uint32_t(n)));
    std::vector<uint8_t> rest(size_t(r.GetSectionSize() - r.GetPos()), 0xEE);
    EXPECT_TRUE(r.SerializeBytes(rest.data(), uint32_t(rest.size())));
    EXPECT_EQ(rest, std::vector<uint8_t>(rest.size(), 0));
    return b;
}

// The stored section field i (0 main, 2 async) of a stored form.
uint32_t SizeField(const std::vector<uint8_t>& stored, int i) { return ReadLE32(&stored[4 + 4 * i]); }

} // namespace

TEST(MetaStreamCompressed, SectionsOverTheThresholdAreStoredAsContainersAndReadBackEqual) {
    struct Row {
        size_t mainSize, asyncSize;
        bool compress;
        bool mainCompressed, asyncCompressed;
    } rows[] = {
        {32768, 0, true, false, false},
        {32769, 0, true, true, false},
        {32769, 40000, false, false, false},
        {100, 200000, true, false, true},
        {65536 * 3 + 5, 32769, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.mainSize << " + " << row.asyncSize << (row.compress ? " on" : " off"));
        const std::vector<uint8_t> stored = Write(row.mainSize, row.asyncSize, row.compress);
        ASSERT_GE(stored.size(), 20u);
        const uint32_t mainField = SizeField(stored, 0), asyncField = SizeField(stored, 2);
        EXPECT_EQ((mainField & MetaStream::kSectionCompressedBit) != 0, row.mainCompressed);
        EXPECT_EQ((asyncField & MetaStream::kSectionCompressedBit) != 0, row.asyncCompressed);
        if (row.mainCompressed) {
            EXPECT_EQ(std::string(stored.begin() + 20, stored.begin() + 24), "ZCMQ"); // no records
            EXPECT_EQ(ReadLE32(&stored[24]), kWindow);
            EXPECT_LT(mainField & ~MetaStream::kSectionCompressedBit, row.mainSize);
        } else {
            EXPECT_EQ(mainField, row.mainSize);
        }

        MetaStream r;
        ASSERT_TRUE(r.Open(StreamOf(stored), MetaStream::eMode_Read, 0));
        // A compressed section reads as whole chunks: the bytes written, then zeros.
        const auto padded = [](size_t n, bool c) { return c ? (n + kWindow - 1) / kWindow * kWindow : n; };
        EXPECT_EQ(r.GetSectionSize(), padded(row.mainSize, row.mainCompressed));
        EXPECT_EQ(ReadSection(r, row.mainSize), CompressiblePattern(row.mainSize, 1));
        ASSERT_TRUE(r.BeginAsyncSection());
        EXPECT_EQ(r.GetSectionSize(), padded(row.asyncSize, row.asyncCompressed));
        // A window onto a compressed section reads the decoded bytes.
        r.SetPos(1);
        Ptr<DataStream> window = r.ReadSubStream(row.asyncSize - 1);
        ASSERT_TRUE(window);
        const std::vector<uint8_t> async = CompressiblePattern(row.asyncSize, 2);
        EXPECT_EQ(BytesOf(window), std::vector<uint8_t>(async.begin() + (row.asyncSize ? 1 : 0), async.end()));
        EXPECT_FALSE(r.HasFailed());
    }
}

TEST(MetaStreamCompressed, NestedStreamsInsideACompressedSectionReadBack) {
    MetaStream w;
    ASSERT_TRUE(w.OpenForWrite(Symbol(), true));
    ASSERT_TRUE(w.BeginAsyncSection());
    for (uint8_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(w.BeginNestedStream());
        std::vector<uint8_t> body = CompressiblePattern(30000, i);
        ASSERT_TRUE(w.SerializeBytes(body.data(), uint32_t(body.size())));
        ASSERT_TRUE(w.EndNestedStream());
    }
    w.EndAsyncSection();
    const std::vector<uint8_t> stored = BytesOf(w.CloseToStream());
    // Only the outer sections are compressed: each nested stream is 30000 plain bytes.
    ASSERT_NE(SizeField(stored, 2) & MetaStream::kSectionCompressedBit, 0u);

    MetaStream r;
    ASSERT_TRUE(r.Open(StreamOf(stored), MetaStream::eMode_Read, 0));
    ASSERT_TRUE(r.BeginAsyncSection());
    for (uint8_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(r.BeginNestedStream());
        EXPECT_EQ(r.GetSectionSize(), 30000u);
        std::vector<uint8_t> body(30000);
        EXPECT_TRUE(r.SerializeBytes(body.data(), uint32_t(body.size())));
        EXPECT_EQ(body, CompressiblePattern(30000, i));
        ASSERT_TRUE(r.EndNestedStream());
    }
}

TEST(MetaStreamCompressed, DamagedCompressedSectionsFailCleanly) {
    const std::vector<uint8_t> good = Write(100000, 0, true);
    const uint32_t field = SizeField(good, 0);
    ASSERT_NE(field & MetaStream::kSectionCompressedBit, 0u);
    const size_t container = 20; // no version records
    const uint32_t chunks = ReadLE32(&good[container + 8]);
    ASSERT_EQ(chunks, 2u);
    const size_t firstChunk = container + 20 + 8 * chunks;
    struct Row {
        const char* name;
        size_t at;
        uint32_t value;
        bool opens; // the container's header and table pass; the chunk fails to decode
    } rows[] = {
        {"container tag", container, MakeMetaStreamTag('Q', 'M', 'C', 'X'), false},
        {"window 0", container + 4, 0, false},
        {"window above 64 KB", container + 4, 65537, false},
        {"more chunks than the table holds", container + 8, 1000, false},
        {"last offset past the section", container + 12 + 8 * chunks, 0x7FFFFFF, false},
        {"section size cut below the container", 4, (field - 1), false},
        {"deflate data damaged", firstChunk, 0xFFFFFFFF, true},
        {"a chunk cut short", container + 12 + 8, uint32_t(20 + 8 * chunks + 100), true},
        // 20 bytes cannot inflate to 64 KB: refused before anything is sized by it.
        {"a chunk too short to inflate to the window", container + 12 + 8, uint32_t(firstChunk), false},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> bad = good;
        WriteLE32(&bad[row.at], row.value);
        MetaStream r;
        EXPECT_EQ(r.Open(StreamOf(bad), MetaStream::eMode_Read, 0), row.opens) << row.name;
        if (!row.opens) continue;
        std::vector<uint8_t> bytes(100000, 0xEE);
        EXPECT_FALSE(r.SerializeBytes(bytes.data(), uint32_t(bytes.size()))) << row.name;
        EXPECT_TRUE(r.HasFailed()) << row.name;
        uint32_t more = 0;
        EXPECT_FALSE(r.Serialize4Bytes(&more)) << row.name;
    }
}

TEST(MetaStreamCompressed, OpenResourceTellsWhetherTheResourceWasCompressed) {
    test::MemoryLocation location("Meta", "/meta/compressed/");
    location.ResolveNames();
    for (bool compress : {false, true}) {
        const std::vector<uint8_t> stored = Write(50000, 0, compress);
        location.Put("big.test", stored);
        MetaStream r;
        bool compressed = !compress;
        ASSERT_TRUE(r.OpenResource(Symbol("big.test"), MetaStream::eMode_Read, &compressed));
        EXPECT_EQ(compressed, compress);
    }
}
