#include <gtest/gtest.h>

#include <random>

#include "core/EngineHeap.h"
#include "stream/DataStreamBuffer.h"
#include "stream/DataStreamMemory.h"
#include "stream/DataStreamNull.h"
#include "support/FakeStream.h"

namespace {

DataStreamMemory& AsMemory(const Ptr<DataStream>& s) { return *static_cast<DataStreamMemory*>(s.get()); }

int AllocatedPages(const DataStreamMemory& m) {
    int n = 0;
    for (int32_t i = 0; i < m.mPageCount; ++i) n += m.mpPages[i] != nullptr;
    return n;
}

// Leaves freed 64 KB heap blocks full of 0xAB, so a page taken without clearing shows it.
void DirtyTheHeap() {
    void* blocks[8];
    for (void*& b : blocks) {
        b = EngineHeap::Alloc(DataStreamMemory::kPageSize, 32);
        std::memset(b, 0xAB, DataStreamMemory::kPageSize);
    }
    for (void* b : blocks) EngineHeap::Free(b);
}

} // namespace

TEST(DataStreamMemory, SparseWriteMakesOnePageAndCountsTheGap) {
    DirtyTheHeap();
    Ptr<DataStream> s = DataStreamMemory::Create(ResourceAddress("memory:m"));
    const std::vector<uint8_t> ten = Pattern(10, 1);
    uint32_t done = 0;
    ASSERT_TRUE(WriteBytes(*s, 200000, ten, &done));
    EXPECT_EQ(done, 10u);
    EXPECT_EQ(s->GetSize(), 200010u);
    EXPECT_EQ(AsMemory(s).mPageCount, 4);
    EXPECT_EQ(AsMemory(s).mPageCapacity, 8);
    EXPECT_EQ(AllocatedPages(AsMemory(s)), 1);

    // Never-allocated pages are counted and leave the caller's bytes as they were; the
    // unwritten start of the allocated page reads as zeros, never stale heap bytes.
    bool ok = false;
    const std::vector<uint8_t> all = ReadBytes(*s, 0, 300000, &ok, 0xEE);
    EXPECT_TRUE(ok);
    ASSERT_EQ(all.size(), 200010u);
    const size_t page3 = 3 * DataStreamMemory::kPageSize;
    EXPECT_EQ(std::count(all.begin(), all.begin() + page3, 0xEE), std::ptrdiff_t(page3));
    EXPECT_EQ(std::count(all.begin() + page3, all.begin() + 200000, 0), std::ptrdiff_t(200000 - page3));
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + 200000, all.end()), ten);

    // At or past the size: nothing, successfully.
    for (uint64_t at : {200010ull, 300000ull, ~0ull}) {
        EXPECT_TRUE(ReadBytes(*s, at, 10, &ok).empty());
        EXPECT_TRUE(ok);
    }
}

TEST(DataStreamMemory, RandomWritesReadBackAsAFlatArray) {
    Ptr<DataStream> s = DataStreamMemory::Create(ResourceAddress("memory:m"));
    std::vector<uint8_t> reference;
    std::mt19937 rng(7);
    for (int i = 0; i < 60; ++i) {
        const uint64_t at = std::uniform_int_distribution<uint64_t>(0, 400000)(rng);
        const std::vector<uint8_t> bytes = Pattern(std::uniform_int_distribution<size_t>(0, 150000)(rng), uint8_t(i));
        ASSERT_TRUE(WriteBytes(*s, at, bytes));
        if (reference.size() < at + bytes.size()) reference.resize(at + bytes.size(), 0);
        std::copy(bytes.begin(), bytes.end(), reference.begin() + at);
    }
    EXPECT_EQ(s->GetSize(), reference.size());
    const std::vector<uint8_t> all = ReadBytes(*s, 0, uint32_t(reference.size()), nullptr, 0);
    EXPECT_EQ(all, reference); // gaps in allocated pages are zeros, untouched ones kept 0
    for (int i = 0; i < 50; ++i) {
        const uint64_t at = std::uniform_int_distribution<uint64_t>(0, reference.size())(rng);
        const uint32_t n = std::uniform_int_distribution<uint32_t>(0, 200000)(rng);
        const size_t to = std::min<size_t>(at + n, reference.size());
        EXPECT_EQ(ReadBytes(*s, at, n, nullptr, 0), std::vector<uint8_t>(reference.begin() + at, reference.begin() + to));
    }
}

TEST(DataStreamMemory, CopyWritesStraightFromThePages) {
    Ptr<DataStream> s = DataStreamMemory::Create(ResourceAddress("memory:m"));
    ASSERT_TRUE(WriteBytes(*s, 70000, Pattern(100000)));
    Ptr<FakeStream> sink = FakeStream::Make({});
    DataStreamCopyRequest copy;
    copy.mpDestination = sink;
    copy.mSize = 170000;
    copy.mbEnd = true;
    EXPECT_TRUE(s->Copy(copy));
    EXPECT_EQ(copy.mBytesCopied, 170000u);
    // Page 0 was never written: skipped (counted, no write). Then one write per page piece.
    ASSERT_EQ(sink->mWrites.size(), 2u);
    EXPECT_EQ(sink->mWrites[0].mOffset, 65536u);
    EXPECT_EQ(sink->mWrites[0].mSize, 65536u);
    EXPECT_FALSE(sink->mWrites[0].mbEnd);
    EXPECT_EQ(sink->mWrites[1].mSize, 170000u - 131072u);
    EXPECT_TRUE(sink->mWrites[1].mbEnd);
    EXPECT_EQ(std::vector<uint8_t>(sink->mBytes.begin() + 70000, sink->mBytes.end()), Pattern(100000));

    // More than the stream holds: cut at its size, never bytes past it.
    Ptr<FakeStream> wide = FakeStream::Make({});
    copy.mpDestination = wide;
    copy.mSize = 500000;
    EXPECT_TRUE(s->Copy(copy));
    EXPECT_EQ(copy.mBytesCopied, 170000u);
    EXPECT_EQ(wide->mBytes.size(), 170000u);

    Ptr<FakeStream> refusing = FakeStream::Make({});
    refusing->mbRefuseWrites = true;
    copy.mpDestination = refusing;
    EXPECT_FALSE(s->Copy(copy));
    EXPECT_EQ(copy.mBytesCopied, 65536u); // the skipped page

    Ptr<FakeStream> shortSink = FakeStream::Make({});
    shortSink->mWriteLimit = 10;
    copy.mpDestination = shortSink;
    EXPECT_TRUE(s->Copy(copy));
    EXPECT_EQ(copy.mBytesCopied, 65546u);
}

TEST(DataStreamMemory, MemoryBufferAndNullStreamsReportTheMemoryLane) {
    char bytes[16] = {};
    const Ptr<DataStream> streams[] = {
        DataStreamMemory::Create(ResourceAddress("memory:a")),
        DataStreamBuffer::Create(ResourceAddress("memory:b"), bytes, sizeof bytes),
        DataStreamNull::Create(ResourceAddress("memory:c")),
    };
    for (const Ptr<DataStream>& s : streams) EXPECT_EQ(InfoOf(*s).mLane, kDataStreamLaneMemory);
    EXPECT_EQ(DataStreamMemory::CreateForName(Symbol("x"))->mResourceAddress, ResourceAddress("memory:x"));
}

TEST(DataStreamBuffer, ViewsTheCallersBytesAndNeverGrows) {
    std::vector<uint8_t> bytes = Pattern(100);
    Ptr<DataStream> s = DataStreamBuffer::CreateForName(Symbol("b"), bytes.data(), bytes.size());
    EXPECT_EQ(s->mResourceAddress, ResourceAddress("memory:b"));
    EXPECT_EQ(s->GetSize(), 100u);
    EXPECT_EQ(ReadBytes(*s, 95, 10), std::vector<uint8_t>(bytes.begin() + 95, bytes.end()));
    uint32_t done = 0;
    EXPECT_TRUE(WriteBytes(*s, 98, std::vector<uint8_t>(5, 0xFF), &done));
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(bytes[99], 0xFF);
    EXPECT_TRUE(WriteBytes(*s, 100, Pattern(5), &done));
    EXPECT_EQ(done, 0u);
    EXPECT_TRUE(ReadBytes(*s, ~0ull, 5).empty());
    EXPECT_EQ(s->GetSize(), 100u);

    // Nothing to view: a null stream.
    EXPECT_NE(dynamic_cast<DataStreamNull*>(DataStreamBuffer::Create(ResourceAddress("memory:n"), nullptr, 10).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<DataStreamNull*>(DataStreamBuffer::Create(ResourceAddress("memory:n"), bytes.data(), 0).get()),
              nullptr);
}

TEST(DataStreamBuffer, ReadStreamIntoBufferOwnsACopy) {
    Ptr<FakeStream> source = FakeStream::Make(Pattern(5000));
    Ptr<DataStream> copy = ReadStreamIntoBuffer(Ptr<DataStream>(source));
    ASSERT_TRUE(copy);
    auto* buffer = dynamic_cast<DataStreamBuffer*>(copy.get());
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(buffer->mbOwnsData);
    EXPECT_EQ(copy->mResourceAddress, source->mResourceAddress);
    source->mBytes.assign(5000, 0); // the copy does not follow the source
    EXPECT_EQ(ReadBytes(*copy, 0, 5000), Pattern(5000));

    // A failing source: what arrived is kept, the rest reads as zeros.
    Ptr<FakeStream> failing = FakeStream::Make(Pattern(5000));
    failing->mFailReadsFrom = 1000;
    Ptr<DataStream> partial = ReadStreamIntoBuffer(Ptr<DataStream>(failing));
    ASSERT_TRUE(partial);
    const std::vector<uint8_t> got = ReadBytes(*partial, 0, 5000);
    ASSERT_EQ(got.size(), 5000u);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 1000), Pattern(1000));
    EXPECT_EQ(std::count(got.begin() + 1000, got.end(), 0), 4000);

    Ptr<DataStream> empty = ReadStreamIntoBuffer(Ptr<DataStream>(FakeStream::Make({})));
    EXPECT_NE(dynamic_cast<DataStreamNull*>(empty.get()), nullptr);
    EXPECT_FALSE(ReadStreamIntoBuffer(nullptr));
}

TEST(DataStreamNull, EveryTransferMovesNothingAndSucceeds) {
    Ptr<DataStream> s = DataStreamNull::CreateForName(Symbol("empty"));
    EXPECT_EQ(s->mResourceAddress, ResourceAddress(Symbol("empty"), kAddressMemory));
    bool ok = false;
    EXPECT_TRUE(ReadBytes(*s, 0, 10, &ok).empty());
    EXPECT_TRUE(ok);
    uint32_t done = 5;
    EXPECT_TRUE(WriteBytes(*s, 0, Pattern(3), &done));
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(InfoOf(*s).mSize, 0u);
}
