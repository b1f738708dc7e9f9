#include <gtest/gtest.h>

#include <random>

#include "core/WeakPtr.h"
#include "stream/DataStreamNull.h"
#include "stream/DataStreamSubStream.h"
#include "support/FakeStream.h"

namespace {

constexpr size_t kParentSize = 5000;

struct WindowSpec {
    uint64_t offset;
    uint64_t size;
};

// The single window equivalent to window `inner` taken inside window `outer`, as
// [begin, limit) in parent coordinates; limit is the bound no transfer may cross (the
// maximum for an unbounded window). Empty (begin == limit) when inner starts past a
// bounded outer's end.
std::pair<uint64_t, uint64_t> Equivalent(WindowSpec outer, WindowSpec inner) {
    constexpr uint64_t kNoBound = ~0ull;
    const uint64_t outerEnd = outer.size ? outer.offset + outer.size : kNoBound;
    if (outer.size && inner.offset >= outer.size) return {outerEnd, outerEnd};
    const uint64_t begin = outer.offset + inner.offset;
    return {begin, inner.size ? std::min(outerEnd, begin + inner.size) : outerEnd};
}

Ptr<DataStream> Window(const Ptr<DataStream>& s, uint64_t offset, uint64_t size, const char* name = "memory:w") {
    Ptr<DataStream> out;
    s->GetSubStream(out, DataStreamRange{ResourceAddress(name), offset, size});
    return out;
}

} // namespace

TEST(DataStreamSubStream, WindowsOfWindowsReadExactlyTheEquivalentBytes) {
    const std::vector<uint8_t> reference = Pattern(kParentSize);
    Ptr<FakeStream> parent = FakeStream::Make(reference);
    std::mt19937 rng(1234);
    auto pick = [&](uint64_t limit) { return std::uniform_int_distribution<uint64_t>(0, limit)(rng); };

    for (int round = 0; round < 400; ++round) {
        const WindowSpec outer{pick(kParentSize + 100), pick(3) == 0 ? 0 : pick(kParentSize)};
        const WindowSpec inner{pick(kParentSize), pick(3) == 0 ? 0 : pick(kParentSize)};
        Ptr<DataStream> outerWindow = Window(parent, outer.offset, outer.size);
        Ptr<DataStream> second = Window(outerWindow, inner.offset, inner.size);
        ASSERT_TRUE(second);
        const auto [begin, limit] = Equivalent(outer, inner);
        const uint64_t end = std::min<uint64_t>(limit, kParentSize); // what the parent holds
        const uint64_t first = std::min<uint64_t>(begin, end);
        SCOPED_TRACE(testing::Message() << "outer " << outer.offset << "+" << outer.size << " inner " << inner.offset
                                        << "+" << inner.size);
        EXPECT_EQ(second->GetSize(), end - first);

        // A window of a window is one window on the parent, or a null stream when empty.
        if (auto* w = dynamic_cast<DataStreamSubStream*>(second.get()))
            EXPECT_EQ(w->GetParent().get(), parent.get());
        else
            EXPECT_NE(dynamic_cast<DataStreamNull*>(second.get()), nullptr);

        parent->mReads.clear();
        for (int k = 0; k < 5; ++k) {
            const uint64_t at = pick(end - first + 20);
            const uint32_t size = uint32_t(pick(kParentSize));
            bool ok = false;
            const std::vector<uint8_t> got = ReadBytes(*second, at, size, &ok);
            EXPECT_TRUE(ok);
            const uint64_t from = std::min(first + at, end);
            const uint64_t to = std::min(from + size, end);
            EXPECT_EQ(got, std::vector<uint8_t>(reference.begin() + from, reference.begin() + to));
        }
        for (const Transfer& t : parent->mReads) {
            EXPECT_GE(t.mOffset, begin);
            EXPECT_LE(t.mOffset + t.mSize, limit);
        }
    }
}

TEST(DataStreamSubStream, OwnAddressWithNoOffsetOrSizeIsTheStreamItself) {
    Ptr<FakeStream> parent = FakeStream::Make(Pattern(100));
    Ptr<DataStream> same;
    parent->MakeSubStream(same, 0, 0);
    EXPECT_EQ(same.get(), parent.get());
    EXPECT_EQ(parent->mRefCount.load(), 2);

    // Another address gives a window over the whole stream carrying that address.
    Ptr<DataStream> other = Window(parent, 0, 0, "memory:other");
    ASSERT_NE(other.get(), parent.get());
    EXPECT_EQ(other->mResourceAddress, ResourceAddress("memory:other"));
    EXPECT_EQ(other->GetSize(), 100u);

    // A window asked for itself is itself too.
    Ptr<DataStream> again;
    other->GetSubStream(again, DataStreamRange{other->mResourceAddress, 0, 0});
    EXPECT_EQ(again.get(), other.get());
}

TEST(DataStreamSubStream, TransfersAtOrPastABoundedEndMoveNothing) {
    Ptr<FakeStream> parent = FakeStream::Make(Pattern(1000));
    Ptr<DataStream> w = Window(parent, 100, 50);
    for (uint64_t at : {50ull, 51ull, 1ull << 40, ~0ull}) {
        bool ok = false;
        EXPECT_TRUE(ReadBytes(*w, at, 10, &ok).empty()) << at;
        EXPECT_TRUE(ok);
        uint32_t done = 99;
        EXPECT_TRUE(WriteBytes(*w, at, Pattern(10), &done));
        EXPECT_EQ(done, 0u);
    }
    EXPECT_TRUE(parent->mReads.empty());
    EXPECT_TRUE(parent->mWrites.empty());

    // A write reaching past the end is cut at it.
    uint32_t done = 0;
    EXPECT_TRUE(WriteBytes(*w, 45, std::vector<uint8_t>(10, 7), &done));
    EXPECT_EQ(done, 5u);
    ASSERT_EQ(parent->mWrites.size(), 1u);
    EXPECT_EQ(parent->mWrites[0].mOffset, 145u);
    EXPECT_EQ(parent->mWrites[0].mSize, 5u);

    // Copies and asynchronous transfers follow the same rule.
    Ptr<FakeStream> sink = FakeStream::Make({});
    DataStreamCopyRequest copy;
    copy.mpDestination = sink;
    copy.mSourceOffset = 60;
    copy.mSize = 10;
    EXPECT_TRUE(w->Copy(copy));
    EXPECT_EQ(copy.mBytesCopied, 0u);
    int calls = 0;
    uint64_t bytes = 99;
    auto note = [](const DataStreamCompletion& c) {
        auto* p = static_cast<std::pair<int*, uint64_t*>*>(c.mpUserData);
        ++*p->first;
        *p->second = c.mBytes;
    };
    std::pair<int*, uint64_t*> user{&calls, &bytes};
    DataStreamIORequest r;
    std::vector<uint8_t> buffer(10);
    r.mpBuffer = buffer.data();
    r.mSize = 10;
    r.mOffset = 70;
    w->ReadAsync(DataStreamCallback{note, &user}, r);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(bytes, 0u);
    EXPECT_TRUE(sink->mWrites.empty());

    // A window of a window that starts past the end is empty, never "to the end".
    Ptr<DataStream> beyond = Window(w, 50, 0);
    EXPECT_EQ(beyond->GetSize(), 0u);
    EXPECT_TRUE(ReadBytes(*beyond, 0, 10).empty());
}

TEST(DataStreamSubStream, InfoSizeFollowsTheWindowAndLanesTheParent) {
    Ptr<FakeStream> parent = FakeStream::Make(Pattern(1000), kDataStreamLaneMemory);
    const struct {
        uint64_t offset, size, expected;
    } cases[] = {{0, 0, 1000}, {100, 0, 900}, {1000, 0, 0}, {2000, 0, 0}, {100, 50, 50}, {990, 50, 10}, {2000, 50, 0}};
    for (const auto& c : cases) {
        Ptr<DataStream> w = Window(parent, c.offset, c.size);
        const DataStreamInfo info = InfoOf(*w);
        EXPECT_EQ(info.mSize, c.expected) << c.offset << "+" << c.size;
        EXPECT_EQ(info.mLane, kDataStreamLaneMemory);
    }
    // A window with size 0 reads to the parent's end.
    Ptr<DataStream> tail = Window(parent, 990, 0);
    EXPECT_EQ(ReadBytes(*tail, 0, 100).size(), 10u);
}

TEST(DataStreamSubStream, WindowKeepsItsParentAlive) {
    WeakPtr<DataStream> watch;
    Ptr<DataStream> w;
    {
        Ptr<FakeStream> parent = FakeStream::Make(Pattern(10));
        watch = parent.get();
        w = Window(parent, 2, 3);
    }
    EXPECT_NE(watch.Get(), nullptr);
    EXPECT_EQ(ReadBytes(*w, 0, 10), (std::vector<uint8_t>{2, 3, 4}));
    w = nullptr;
    EXPECT_EQ(watch.Get(), nullptr);
}
