// Damaged stored forms: every one must fail the open or the read cleanly, never read
// outside its section and never allocate more than the input could describe.
#include <gtest/gtest.h>

#include <random>

#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/StreamBytes.h"
#include "meta/support/StreamTestTypes.h"

using namespace StreamTest;

namespace {

int Serialize(MetaStream& s, Fixture& f) {
    return Meta::PerformOperation(&f, GetMetaClassDescription<Fixture>(), nullptr, MetaOperation_Serialize, &s);
}

std::vector<uint8_t> WriteFixture() {
    MetaStream s;
    s.OpenForWrite(Symbol(), false);
    Fixture f = MakeFixture();
    Serialize(s, f);
    return BytesOf(s.CloseToStream());
}

// A count, then in the asynchronous section two nested streams each holding a Fixture.
std::vector<uint8_t> WriteBundle() {
    MetaStream s;
    s.OpenForWrite(Symbol(), false);
    uint32_t count = 2;
    s.Serialize4Bytes(&count);
    s.BeginAsyncSection();
    for (uint32_t i = 0; i < count; ++i) {
        s.BeginNestedStream();
        Fixture f = MakeFixture();
        Serialize(s, f);
        s.EndNestedStream();
    }
    s.EndAsyncSection();
    return BytesOf(s.CloseToStream());
}

bool Opens(const std::vector<uint8_t>& bytes) {
    MetaStream s;
    return s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0);
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Reads what WriteBundle wrote, whatever the bytes hold, checking that the position
// never leaves the section. True when everything read back.
bool ReadBundle(const std::vector<uint8_t>& bytes) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return false;
    s.SetStreamFlags(MetaStream::eStreamFlag_SkipVersionCheck);
    bool ok = true;
    uint32_t count = 0;
    ok = s.Serialize4Bytes(&count) && ok;
    ok = s.BeginAsyncSection() && ok;
    for (uint32_t i = 0; i < count && i < 4; ++i) {
        if (!s.BeginNestedStream()) {
            ok = false;
            break;
        }
        Fixture f;
        ok = Serialize(s, f) == eMetaOp_Succeed && ok;
        EXPECT_LE(s.GetPos(), s.GetSectionSize());
        ok = s.EndNestedStream() && ok;
    }
    EXPECT_LE(s.GetPos(), s.GetSectionSize());
    Ptr<DataStream> rest = s.ReadSubStream(UINT64_MAX);
    if (rest) {
        EXPECT_LE(rest->GetSize(), bytes.size());
    }
    s.EndAsyncSection();
    EXPECT_LE(s.GetPos(), s.GetSectionSize());
    return ok && !s.HasFailed();
}

// Header of WriteFixture(): tag, three sizes, count, two records = 44 bytes.
constexpr size_t kHeader = 4 + 12 + 4 + 2 * 12;

} // namespace

TEST(MetaStreamCorrupt, EveryCutOfTheStoredFormFailsTheOpen) {
    const auto good = WriteFixture();
    ASSERT_TRUE(Opens(good));
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(Opens({good.begin(), good.begin() + cut})) << "cut at " << cut;
}

TEST(MetaStreamCorrupt, BadHeadersFailTheOpen) {
    const auto good = WriteFixture();
    const uint32_t mainSize = uint32_t(good.size() - kHeader);
    struct Row {
        const char* name;
        size_t at;
        uint32_t value;
    } rows[] = {
        {"tag letters in reading order", 0, MakeMetaStreamTag('5', 'V', 'S', 'M')},
        {"tag MSV0", 0, MakeMetaStreamTag('M', 'S', 'V', '0')},
        {"tag MSV6", 0, MakeMetaStreamTag('M', 'S', 'V', '6')},
        {"container tag", 0, MakeMetaStreamTag('Q', 'M', 'C', 'Z')},
        {"main size one too large", 4, mainSize + 1},
        {"main size all ones", 4, 0xFFFFFFFF},
        {"main marked compressed", 4, mainSize | MetaStream::kSectionCompressedBit},
        {"debug section past the end", 8, 1},
        {"async section past the end", 12, 0x7FFFFFFF},
        {"record count past the end", 16, 3},
        {"record count huge", 16, 0xFFFFFFFF},
    };
    for (const Row& row : rows) {
        auto bad = good;
        PutU32(bad, row.at, row.value);
        EXPECT_FALSE(Opens(bad)) << row.name;
    }
}

TEST(MetaStreamCorrupt, BadBlockLengthsAndStringLengthsFailTheRead) {
    const auto good = WriteFixture();
    // The Placement block's size word follows mOn, mScale, mAngle and mPos.
    const size_t placementBlock = kHeader + 1 + 4 + 4 + 12;
    const size_t textureBlock = placementBlock + 28;
    const size_t nameLength = textureBlock + 12 + 4;
    ASSERT_EQ(good.size(), nameLength + 4 + 5);
    struct Row {
        const char* name;
        size_t at;
        uint32_t value;
    } rows[] = {
        {"block size 0", placementBlock, 0},
        {"block size 3 (shorter than its own word)", placementBlock, 3},
        {"block past the section", textureBlock, 1000},
        {"block size all ones", textureBlock, 0xFFFFFFFF},
        {"block shorter than its content", placementBlock, 8},
        {"string longer than its block", nameLength, 6},
        {"string length all ones", nameLength, 0xFFFFFFF0},
    };
    for (const Row& row : rows) {
        auto bad = good;
        PutU32(bad, row.at, row.value);
        MetaStream s;
        ASSERT_TRUE(s.Open(StreamOf(bad), MetaStream::eMode_Read, 0)) << row.name;
        Fixture f;
        EXPECT_EQ(Serialize(s, f), eMetaOp_Fail) << row.name;
        EXPECT_TRUE(s.HasFailed()) << row.name;
        EXPECT_LE(s.GetPos(), s.GetSectionSize()) << row.name;
        EXPECT_TRUE(f.mName.empty()) << row.name; // nothing allocated for a length that cannot fit
    }
}

TEST(MetaStreamCorrupt, NestedStreamWithBadHeaderFailsToBegin) {
    auto bundle = WriteBundle();
    ASSERT_TRUE(ReadBundle(bundle));
    // The first nested stream starts the asynchronous section: break its tag, then its
    // main size.
    const size_t mainSize = 4, asyncStart = 20 + mainSize;
    auto badTag = bundle;
    badTag[asyncStart] ^= 0xFF;
    EXPECT_FALSE(ReadBundle(badTag));
    auto badSize = bundle;
    PutU32(badSize, asyncStart + 4, 0x7FFFFFF0);
    EXPECT_FALSE(ReadBundle(badSize));
}

TEST(MetaStreamCorrupt, TenThousandSeededMutationsNeverCrash) {
    const std::vector<uint8_t> seeds[] = {WriteFixture(), WriteBundle()};
    std::mt19937 rng(20261214);
    const uint32_t interesting[] = {0, 1, 3, 4, 5, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFC, 12, 28, 44};
    int opened = 0;
    for (int i = 0; i < 10000; ++i) {
        std::vector<uint8_t> b = seeds[i % 2];
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits && !b.empty(); ++e) {
            const size_t at = rng() % b.size();
            switch (rng() % 5) {
            case 0: b[at] ^= uint8_t(1u << (rng() % 8)); break;
            case 1: b[at] = uint8_t(rng()); break;
            case 2:
                if (at + 4 <= b.size()) PutU32(b, at, interesting[rng() % std::size(interesting)]);
                break;
            case 3: b.resize(at); break;
            case 4: b.insert(b.begin() + long(at), uint8_t(rng())); break;
            }
        }
        // An exact-size copy, so that any read past the input is a sanitizer report.
        ReadBundle(b);
        MetaStream s;
        if (s.Open(StreamOf(b), MetaStream::eMode_Read, 0)) {
            ++opened;
            Fixture f;
            Serialize(s, f);
            EXPECT_LE(s.GetPos(), s.GetSectionSize());
            EXPECT_LE(f.mName.size(), b.size());
        }
    }
    EXPECT_GT(opened, 100); // the mutations reach the readers, not only the header checks
}
