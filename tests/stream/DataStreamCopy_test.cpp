#include <gtest/gtest.h>

#include "core/ThreadScratch.h"
#include "core/WeakPtr.h"
#include "stream/DataStreamMemory.h"
#include "support/FakeStream.h"

namespace {

// The calling thread gets a 1 MB scratch stack for the test's life.
class ScratchFixture : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ThreadScratch::Create(1u << 20)); }
    void TearDown() override { ThreadScratch::Destroy(); }
};

struct Completions {
    int mCalls = 0;
    bool mbSuccess = false;
    uint64_t mBytes = 0;
    static void Note(const DataStreamCompletion& c) {
        auto* self = static_cast<Completions*>(c.mpUserData);
        ++self->mCalls;
        self->mbSuccess = c.mbSuccess;
        self->mBytes = c.mBytes;
    }
    DataStreamCallback Callback() { return DataStreamCallback{&Note, this}; }
};

} // namespace

TEST_F(ScratchFixture, BounceCopyUsesScratchAndGivesItBack) {
    Ptr<FakeStream> source = FakeStream::Make(Pattern(1300000));
    Ptr<FakeStream> sink = FakeStream::Make({});
    const size_t mark = ThreadScratch::GetMark();
    EXPECT_EQ(source->CopyToStream(sink, 0, 0, 0), 1300000u);
    EXPECT_EQ(sink->mBytes, source->mBytes);
    EXPECT_EQ(ThreadScratch::GetMark(), mark);
    ASSERT_EQ(sink->mWrites.size(), 3u); // 512 KB at a time
    EXPECT_EQ(sink->mWrites[0].mSize, 524288u);
}

TEST_F(ScratchFixture, BounceCopyWorksWithLessThan8KBOfScratch) {
    const size_t free = ThreadScratch::FreeBytes();
    ASSERT_NE(ThreadScratch::Alloc(free - 5000, 4), nullptr);
    const size_t mark = ThreadScratch::GetMark();
    Ptr<FakeStream> source = FakeStream::Make(Pattern(20000));
    Ptr<FakeStream> sink = FakeStream::Make({});
    EXPECT_EQ(source->CopyToStream(sink, 3, 0, 0), 20000u);
    EXPECT_EQ(std::vector<uint8_t>(sink->mBytes.begin() + 3, sink->mBytes.end()), source->mBytes);
    EXPECT_EQ(sink->mWrites[0].mSize, 8192u); // the heap block
    EXPECT_EQ(ThreadScratch::GetMark(), mark);

    // Without any scratch stack (a plain thread) the heap block serves too.
    ThreadScratch::Destroy();
    Ptr<FakeStream> sink2 = FakeStream::Make({});
    EXPECT_EQ(source->CopyToStream(sink2, 0, 0, 0), 20000u);
    EXPECT_EQ(sink2->mBytes, source->mBytes);
}

TEST(DataStreamCopy, StopsAtTheFirstFailedOrShortTransfer) {
    Ptr<FakeStream> source = FakeStream::Make(Pattern(30000));
    {
        Ptr<FakeStream> refusing = FakeStream::Make({});
        refusing->mbRefuseWrites = true;
        DataStreamCopyRequest copy;
        copy.mpDestination = refusing;
        copy.mSize = 30000;
        EXPECT_FALSE(source->Copy(copy));
        EXPECT_EQ(copy.mBytesCopied, 0u);
    }
    {
        // A short write ends the copy with success; the count tells.
        Ptr<FakeStream> shortSink = FakeStream::Make({});
        shortSink->mWriteLimit = 100;
        EXPECT_EQ(source->CopyToStream(shortSink, 0, 0, 30000), 100u);
        EXPECT_EQ(shortSink->mWrites.size(), 1u);
    }
    {
        // A failing read keeps what was written before it.
        source->mFailReadsFrom = 10000;
        Ptr<FakeStream> sink = FakeStream::Make({});
        DataStreamCopyRequest copy;
        copy.mpDestination = sink;
        copy.mSize = 30000;
        EXPECT_FALSE(source->Copy(copy));
        EXPECT_EQ(copy.mBytesCopied, 8192u);
        source->mFailReadsFrom = ~0ull;
    }
    {
        // Size 0 copies from the source offset to the end.
        Ptr<FakeStream> sink = FakeStream::Make({});
        EXPECT_EQ(source->CopyToStream(sink, 0, 29000, 0), 1000u);
        DataStreamCopyRequest copy;
        copy.mSize = 10;
        EXPECT_FALSE(source->Copy(copy)); // no destination
    }
}

TEST(DataStreamCopy, CopyAsyncWhoseReadFailsCallsBackOnceAndNeverWrites) {
    Ptr<FakeStream> source = FakeStream::Make(Pattern(1000));
    source->mbFailEveryRead = true;
    Ptr<FakeStream> sink = FakeStream::Make({});
    Completions done;
    DataStreamCopyRequest copy;
    copy.mpDestination = sink;
    copy.mSize = 1000;
    source->CopyAsync(done.Callback(), copy);
    EXPECT_EQ(done.mCalls, 1);
    EXPECT_FALSE(done.mbSuccess);
    EXPECT_TRUE(sink->mWrites.empty());
    EXPECT_EQ(sink->mRefCount.load(), 2); // the request let go of its reference

    source->mbFailEveryRead = false;
    copy.mSourceOffset = 100;
    copy.mDestinationOffset = 10;
    copy.mSize = 500;
    source->CopyAsync(done.Callback(), copy);
    EXPECT_EQ(done.mCalls, 2);
    EXPECT_TRUE(done.mbSuccess);
    EXPECT_EQ(done.mBytes, 500u);
    EXPECT_EQ(std::vector<uint8_t>(sink->mBytes.begin() + 10, sink->mBytes.end()),
              std::vector<uint8_t>(source->mBytes.begin() + 100, source->mBytes.begin() + 600));
    ASSERT_EQ(sink->mWrites.size(), 1u);
    EXPECT_FALSE(sink->mWrites[0].mbEnd);

    // A write that fails reaches the caller with its result.
    sink->mbRefuseWrites = true;
    source->CopyAsync(done.Callback(), copy);
    EXPECT_EQ(done.mCalls, 3);
    EXPECT_FALSE(done.mbSuccess);
}

TEST(DataStreamCopy, DestinationOutlivesTheWriteThatCompletesTheCopy) {
    // The callback runs inside the destination's WriteAsync. When it drops the caller's
    // last reference, the destination must still live until that write has returned.
    Ptr<FakeStream> source = FakeStream::Make(Pattern(100));
    struct Caller {
        DataStreamCopyRequest mCopy;
        WeakPtr<DataStream> mWatch;
        bool mbAliveAfterRelease = false;
    } caller;
    {
        Ptr<FakeStream> sink = FakeStream::Make({});
        caller.mWatch = sink.get();
        caller.mCopy.mpDestination = sink;
    }
    caller.mCopy.mSize = 100;
    const DataStreamCallback callback{[](const DataStreamCompletion& c) {
                                          auto* self = static_cast<Caller*>(c.mpUserData);
                                          self->mCopy.mpDestination = nullptr;
                                          self->mbAliveAfterRelease = self->mWatch.Get() != nullptr;
                                      },
                                      &caller};
    source->CopyAsync(callback, caller.mCopy);
    EXPECT_TRUE(caller.mbAliveAfterRelease);
    EXPECT_EQ(caller.mWatch.Get(), nullptr);
}

TEST(DataStreamRefCount, TheLastHolderDeletesTheStream) {
    WeakPtr<DataStream> watch;
    {
        Ptr<DataStream> a = DataStreamMemory::Create(ResourceAddress("memory:x"));
        watch = a.get();
        Ptr<DataStream> b = a;
        EXPECT_EQ(a->mRefCount.load(), 2);
        a = nullptr;
        EXPECT_NE(watch.Get(), nullptr);
    }
    EXPECT_EQ(watch.Get(), nullptr);
}
