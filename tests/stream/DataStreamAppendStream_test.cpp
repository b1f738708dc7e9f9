#include <gtest/gtest.h>

#include <random>

#include "stream/DataStreamAppendStream.h"
#include "stream/DataStreamMemory.h"
#include "support/FakeStream.h"

namespace {

// Three parts of 300, 0 and 500 bytes and a two-part append stream of the last two.
class AppendFixture : public testing::Test {
protected:
    void SetUp() override {
        a = FakeStream::Make(Pattern(300, 0), kDataStreamLaneMemory);
        b = FakeStream::Make({}, kDataStreamLaneFile);
        c = FakeStream::Make(Pattern(500, 77), kDataStreamLaneFile);
        Ptr<DataStream> bc;
        b->Append(bc, Ptr<DataStream>(c));
        a->Append(joined, bc);
        expected = a->mBytes;
        expected.insert(expected.end(), c->mBytes.begin(), c->mBytes.end());
    }
    DataStreamAppendStream& Joined() { return *static_cast<DataStreamAppendStream*>(joined.get()); }

    Ptr<FakeStream> a, b, c;
    Ptr<DataStream> joined;
    std::vector<uint8_t> expected;
};

} // namespace

TEST_F(AppendFixture, AppendingAnAppendStreamAddsItsPartsOneByOne) {
    ASSERT_NE(dynamic_cast<DataStreamAppendStream*>(joined.get()), nullptr);
    ASSERT_EQ(Joined().mStreams.size(), 3u);
    EXPECT_EQ(Joined().mStreams[0].get(), a.get());
    EXPECT_EQ(Joined().mStreams[1].get(), b.get());
    EXPECT_EQ(Joined().mStreams[2].get(), c.get());
    EXPECT_EQ(joined->mResourceAddress, a->mResourceAddress);

    // Appending to an append stream makes a new flat one and leaves the old alone.
    Ptr<FakeStream> d = FakeStream::Make(Pattern(10));
    Ptr<DataStream> longer;
    joined->Append(longer, Ptr<DataStream>(d));
    auto* flat = dynamic_cast<DataStreamAppendStream*>(longer.get());
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->mStreams.size(), 4u);
    EXPECT_EQ(flat->mStreams[3].get(), d.get());
    EXPECT_EQ(Joined().mStreams.size(), 3u);
    for (const Ptr<DataStream>& part : flat->mStreams) EXPECT_EQ(dynamic_cast<DataStreamAppendStream*>(part.get()), nullptr);
}

TEST_F(AppendFixture, ReadsAcrossPartsEqualTheConcatenation) {
    EXPECT_EQ(joined->GetSize(), 800u);
    std::mt19937 rng(99);
    for (int i = 0; i < 300; ++i) {
        const uint64_t at = std::uniform_int_distribution<uint64_t>(0, 820)(rng);
        const uint32_t size = std::uniform_int_distribution<uint32_t>(0, 820)(rng);
        bool ok = false;
        const std::vector<uint8_t> got = ReadBytes(*joined, at, size, &ok);
        EXPECT_TRUE(ok);
        const size_t from = std::min<size_t>(at, 800), to = std::min<size_t>(at + size, 800);
        EXPECT_EQ(got, std::vector<uint8_t>(expected.begin() + from, expected.begin() + to)) << at << "+" << size;
    }
    // Past the last part: success with fewer bytes.
    bool ok = false;
    EXPECT_EQ(ReadBytes(*joined, 790, 100, &ok).size(), 10u);
    EXPECT_TRUE(ok);
}

TEST_F(AppendFixture, AFailingPartFailsTheRead) {
    c->mFailReadsFrom = 50;
    bool ok = true;
    const std::vector<uint8_t> got = ReadBytes(*joined, 250, 200, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(got.size(), 100u); // 50 from the first part, 50 before the failure
    // A read wholly in the good part still succeeds.
    EXPECT_EQ(ReadBytes(*joined, 0, 300, &ok).size(), 300u);
    EXPECT_TRUE(ok);
}

TEST_F(AppendFixture, WritesFailAndInfoReportsTheFirstPartsLane) {
    uint32_t done = 9;
    EXPECT_FALSE(WriteBytes(*joined, 0, Pattern(4), &done));
    EXPECT_EQ(done, 0u);
    DataStreamInfo info = InfoOf(*joined);
    EXPECT_EQ(info.mLane, kDataStreamLaneDerived);
    EXPECT_EQ(info.mSubLane, kDataStreamLaneMemory);
    // A first part that is itself derived passes on its own sub-lane.
    a->mLane = kDataStreamLaneDerived;
    a->mSubLane = kDataStreamLaneFile;
    EXPECT_EQ(InfoOf(*joined).mSubLane, kDataStreamLaneFile);
}

TEST_F(AppendFixture, CopyWalksThePartsAndMarksTheEnd) {
    Ptr<FakeStream> sink = FakeStream::Make({});
    DataStreamCopyRequest copy;
    copy.mpDestination = sink;
    copy.mDestinationOffset = 5;
    copy.mSourceOffset = 200;
    copy.mSize = 400;
    copy.mbEnd = true;
    EXPECT_TRUE(joined->Copy(copy));
    EXPECT_EQ(copy.mBytesCopied, 400u);
    EXPECT_EQ(std::vector<uint8_t>(sink->mBytes.begin() + 5, sink->mBytes.end()),
              std::vector<uint8_t>(expected.begin() + 200, expected.begin() + 600));
    ASSERT_FALSE(sink->mWrites.empty());
    EXPECT_TRUE(sink->mWrites.back().mbEnd);
    for (size_t i = 0; i + 1 < sink->mWrites.size(); ++i) EXPECT_FALSE(sink->mWrites[i].mbEnd);

    // A failing piece fails the copy, reporting what was written before it.
    c->mFailReadsFrom = 0;
    Ptr<FakeStream> sink2 = FakeStream::Make({});
    copy.mpDestination = sink2;
    copy.mBytesCopied = 0;
    EXPECT_FALSE(joined->Copy(copy));
    EXPECT_EQ(copy.mBytesCopied, 100u);
}
