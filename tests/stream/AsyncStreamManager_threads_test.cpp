#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/NativeThread.h"
#include "core/AsyncHeap.h"
#include "core/CompletionEvent.h"
#include "stream/AsyncStreamManager.h"
#include "stream/ContainerChunkFetch.h"
#include "support/GatedStream.h"

namespace {

double sGameTime = 0.0;
double FakeGameTime() { return sGameTime; }

// What completions saw, in the order they ran.
struct Log {
    struct Entry {
        int mTag;
        int32_t mStatus;
        uint32_t mBytes;
        std::string mThread;
        std::vector<uint8_t> mBytesSeen;
    };
    std::mutex mLock;
    std::vector<Entry> mEntries;

    static void Record(const AsyncStreamResult& result) {
        auto* tag = static_cast<std::pair<Log*, int>*>(result.mpCallbackData);
        char name[32] = {};
        plat::GetCurrentThreadName(name, sizeof name);
        Entry e{tag->second, result.mStatus, result.mBytesDone, name, {}};
        if (result.mpBuffer && result.mStatus == kAsyncStreamDone) {
            const auto* bytes = static_cast<const uint8_t*>(result.mpBuffer);
            e.mBytesSeen.assign(bytes, bytes + result.mBytesDone);
        }
        std::lock_guard<std::mutex> lock(tag->first->mLock);
        tag->first->mEntries.push_back(std::move(e));
    }
    std::vector<int> Tags() {
        std::lock_guard<std::mutex> lock(mLock);
        std::vector<int> tags;
        for (const Entry& e : mEntries) tags.push_back(e.mTag);
        return tags;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mLock);
        return mEntries.size();
    }
};

struct StreamManager : ::testing::Test {
    void SetUp() override {
        sGameTime = 100.0;
        AsyncStreamManager::SetGameTimeSource(&FakeGameTime);
        // No container decoder unless a test installs its own.
        AsyncStreamManager::SetDecodeHooks({});
        ASSERT_TRUE(AsyncStreamManager::Create());
        manager = AsyncStreamManager::GetInstance();
    }
    void TearDown() override {
        AsyncStreamManager::Destroy();
        AsyncStreamManager::SetPollsInStep(false);
        AsyncStreamManager::SetGameTimeSource(nullptr);
        AsyncStreamManager::SetDecodeHooks(ContainerStreamDecodeHooks());
    }

    // A read of 16 bytes at offset (the log tag is the offset), completed per mode.
    AsyncStreamParams Read(const Ptr<GatedStream>& stream, uint64_t offset, int32_t cls = 0, float deadline = 0.0f,
                           int32_t mode = kAsyncCompleteOnPoll) {
        tags.emplace_back(new std::pair<Log*, int>(&log, int(offset)));
        AsyncStreamParams p;
        p.mpStream = stream.get();
        p.mOffset = offset;
        p.mSize = 16;
        p.mPriorityClass = cls;
        p.mDeadline = deadline;
        p.mCompletionMode = mode;
        p.mpCallback = &Log::Record;
        p.mpCallbackData = tags.back().get();
        return p;
    }

    // Holds the stream's lane busy with a read at offset 0 that has started.
    AsyncStreamHandle Block(const Ptr<GatedStream>& stream) {
        stream->Close();
        const AsyncStreamHandle h = manager->QueueRead(Read(stream, 0));
        stream->WaitForReads(1);
        return h;
    }

    // Polls until every handle has ended; never waits on one, which would move it to the
    // front of its queue.
    void DrainAll() {
        while (manager->GetLiveRequestCount() > 0) {
            manager->Poll();
            std::this_thread::yield();
        }
    }

    AsyncStreamManager* manager = nullptr;
    Log log;
    std::vector<std::unique_ptr<std::pair<Log*, int>>> tags;
};

} // namespace

TEST_F(StreamManager, RequestsRunOnTheLaneTheirStreamNames) {
    struct Case {
        int32_t mLane, mSubLane;
        int mExpected;
    };
    const Case cases[] = {{0, -1, 0}, {3, -1, 3}, {4, 0, 4}, {4, 3, 7}};
    for (const Case& c : cases) {
        Ptr<GatedStream> stream = new GatedStream(c.mLane, c.mSubLane);
        EXPECT_FALSE(manager->IsLaneStarted(c.mExpected));
        const AsyncStreamHandle h = manager->QueueRead(Read(stream, 8, 0, 0.0f, kAsyncCompleteOnLane));
        ASSERT_NE(h, 0u);
        manager->WaitForRequest(h);
        EXPECT_TRUE(manager->IsLaneStarted(c.mExpected));
    }
    ASSERT_EQ(log.Count(), 4u);
    const char* names[] = {"AsyncStreamMgr0", "AsyncStreamMgr3", "AsyncStreamMgr4", "AsyncStreamMgr7"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(log.mEntries[i].mThread, names[i]);
    for (int lane : {1, 2, 5, 6}) EXPECT_FALSE(manager->IsLaneStarted(lane));
}

TEST_F(StreamManager, StreamsThatNameNoLaneAreRefused) {
    struct Case {
        int32_t mLane, mSubLane;
    };
    for (Case c : {Case{-1, -1}, Case{8, -1}, Case{4, -1}, Case{4, 4}, Case{5, 0}}) {
        Ptr<GatedStream> stream = new GatedStream(c.mLane, c.mSubLane);
        EXPECT_EQ(manager->QueueRead(Read(stream, 0)), 0u) << c.mLane << "/" << c.mSubLane;
    }
    EXPECT_EQ(manager->QueueRead(AsyncStreamParams{}), 0u);
    AsyncStreamParams copy;
    copy.mpStream = new GatedStream();
    EXPECT_EQ(manager->QueueCopy(copy), 0u); // no source
    EXPECT_EQ(manager->GetLiveRequestCount(), 0u);
}

TEST_F(StreamManager, DecodeLanesMakeTheirCacheOnTheirOwnThread) {
    static std::atomic<int> started{0}, ended{0};
    static std::mutex namesLock;
    static std::vector<std::string> names;
    started = ended = 0;
    names.clear();
    AsyncStreamDecodeHooks hooks;
    hooks.mpDecodeLaneStarted = [] {
        char name[32] = {};
        plat::GetCurrentThreadName(name, sizeof name);
        std::lock_guard<std::mutex> lock(namesLock);
        names.push_back(name);
        ++started;
    };
    hooks.mpDecodeLaneEnding = [] { ++ended; };
    AsyncStreamManager::SetDecodeHooks(hooks);
    for (auto [lane, sub] : {std::pair{0, -1}, {3, -1}, {4, 0}, {4, 2}}) {
        Ptr<GatedStream> stream = new GatedStream(lane, sub);
        manager->WaitForRequest(manager->QueueRead(Read(stream, 0)));
    }
    AsyncStreamManager::Destroy();
    EXPECT_EQ(started.load(), 2);
    EXPECT_EQ(ended.load(), 2);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"AsyncStreamMgr4", "AsyncStreamMgr6"}));
}

TEST_F(StreamManager, HigherClassFirstThenEarlierDeadline) {
    Ptr<GatedStream> stream = new GatedStream();
    Block(stream);
    manager->QueueRead(Read(stream, 16, 0, 5.0f));
    manager->QueueRead(Read(stream, 32, 0, 1.0f));
    manager->QueueRead(Read(stream, 48, 1, 9.0f));
    stream->Open();
    DrainAll();
    EXPECT_EQ(stream->ReadOffsets(), (std::vector<uint64_t>{0, 48, 32, 16}));
}

TEST_F(StreamManager, SetRequestDeadlineOnlyMovesARequestEarlier) {
    Ptr<GatedStream> stream = new GatedStream();
    Block(stream);
    const AsyncStreamHandle a = manager->QueueRead(Read(stream, 16, 0, 1.0f));
    const AsyncStreamHandle b = manager->QueueRead(Read(stream, 32, 0, 5.0f));
    const AsyncStreamHandle c = manager->QueueRead(Read(stream, 48, 0, 3.0f));
    AsyncStreamParams p;
    ASSERT_TRUE(manager->GetRequestParams(a, p));
    EXPECT_FLOAT_EQ(p.mDeadline, 101.0f); // absolute

    manager->SetRequestDeadline(a, 10.0f); // later: ignored
    manager->SetRequestDeadline(b, 0.5f);  // earlier: b moves to the front
    ASSERT_TRUE(manager->GetRequestParams(a, p));
    EXPECT_FLOAT_EQ(p.mDeadline, 101.0f);
    ASSERT_TRUE(manager->GetRequestParams(b, p));
    EXPECT_FLOAT_EQ(p.mDeadline, 100.5f);
    manager->SetRequestPriority(c, 2, 50.0f); // a new class re-files, whatever the deadline
    stream->Open();
    DrainAll();
    EXPECT_EQ(stream->ReadOffsets(), (std::vector<uint64_t>{0, 48, 32, 16}));
}

TEST_F(StreamManager, WaitingRunsAFinishedRequestsCompletionHereOnce) {
    Ptr<GatedStream> stream = new GatedStream();
    const AsyncStreamHandle h = manager->QueueRead(Read(stream, 100));
    // Done on the lane, completion pending until polled or waited for.
    while (manager->GetCompletedCount() == 0) std::this_thread::yield();
    EXPECT_EQ(log.Count(), 0u);
    manager->WaitForRequest(h);
    ASSERT_EQ(log.Count(), 1u);
    char here[32] = {};
    plat::GetCurrentThreadName(here, sizeof here);
    EXPECT_EQ(log.mEntries[0].mThread, here);
    EXPECT_EQ(log.mEntries[0].mStatus, kAsyncStreamDone);
    EXPECT_EQ(log.mEntries[0].mBytes, 16u);
    manager->Poll();
    manager->WaitForRequest(h); // handle gone: returns at once
    EXPECT_EQ(log.Count(), 1u);
    AsyncStreamParams p;
    EXPECT_FALSE(manager->GetRequestParams(h, p));
}

TEST_F(StreamManager, WaitingMovesAQueuedRequestToTheFront) {
    Ptr<GatedStream> stream = new GatedStream();
    Block(stream);
    manager->QueueRead(Read(stream, 16, 3));
    const AsyncStreamHandle b = manager->QueueRead(Read(stream, 32, 0));
    std::thread waiter([&] { manager->WaitForRequest(b); });
    AsyncStreamParams p;
    do {
        std::this_thread::yield();
        ASSERT_TRUE(manager->GetRequestParams(b, p));
    } while (p.mPriorityClass != 1);
    stream->Open();
    waiter.join();
    DrainAll();
    EXPECT_EQ(stream->ReadOffsets(), (std::vector<uint64_t>{0, 32, 16}));
}

TEST_F(StreamManager, StaleHandleIsInvalidAfterItsSlotIsReused) {
    Ptr<GatedStream> stream = new GatedStream();
    const AsyncStreamHandle first = manager->QueueRead(Read(stream, 16));
    DrainAll();
    stream->Close();
    const AsyncStreamHandle second = manager->QueueRead(Read(stream, 32));
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    AsyncStreamParams p;
    EXPECT_FALSE(manager->GetRequestParams(first, p));
    manager->CancelRequest(first);      // nothing
    manager->SetRequestDeadline(first, -5.0f);
    EXPECT_TRUE(manager->GetRequestParams(second, p));
    stream->Open();
    DrainAll();
    EXPECT_EQ(log.Tags(), (std::vector<int>{16, 32}));
    EXPECT_EQ(log.mEntries[1].mStatus, kAsyncStreamDone);
}

TEST_F(StreamManager, CancellingAQueuedRequestCompletesItOnceWithoutATransfer) {
    Ptr<GatedStream> stream = new GatedStream();
    Block(stream);
    for (int32_t mode : {kAsyncCompleteOnPoll, kAsyncCompleteOnLane}) {
        const AsyncStreamHandle h = manager->QueueRead(Read(stream, 64 + 16 * mode, 0, 0.0f, mode));
        manager->CancelRequest(h);
        manager->CancelRequest(h);
        manager->WaitForRequest(h);
    }
    ASSERT_EQ(log.Count(), 2u);
    for (const Log::Entry& e : log.mEntries) {
        EXPECT_EQ(e.mStatus, kAsyncStreamCancelled);
        EXPECT_EQ(e.mBytes, 0u);
    }
    stream->Open();
    DrainAll();
    EXPECT_EQ(stream->ReadOffsets(), (std::vector<uint64_t>{0}));
    EXPECT_EQ(log.Count(), 3u);
}

TEST_F(StreamManager, CancellingAFinishedRequestCompletesItAsCancelled) {
    Ptr<GatedStream> stream = new GatedStream();
    const AsyncStreamHandle h = manager->QueueRead(Read(stream, 16));
    while (manager->GetCompletedCount() == 0) std::this_thread::yield();
    manager->CancelRequest(h);
    manager->Poll();
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.mEntries[0].mStatus, kAsyncStreamCancelled);
    EXPECT_EQ(manager->GetLiveRequestCount(), 0u);
}

TEST_F(StreamManager, CancelForStreamTakesOnlyItsQueuedRequests) {
    Ptr<GatedStream> stream = new GatedStream();
    Ptr<GatedStream> other = new GatedStream();
    Block(stream);
    manager->QueueRead(Read(stream, 16));
    manager->QueueRead(Read(other, 32));
    manager->QueueRead(Read(stream, 48, 0, 0.0f, kAsyncCompleteOnLane));
    manager->CancelRequestsForStream(stream.get());
    EXPECT_EQ(manager->GetQueuedCount(0), 1);
    stream->Open();
    DrainAll();
    EXPECT_EQ(stream->ReadOffsets(), (std::vector<uint64_t>{0}));
    EXPECT_EQ(other->ReadOffsets(), (std::vector<uint64_t>{32}));
    std::vector<std::pair<int, int32_t>> seen;
    for (const Log::Entry& e : log.mEntries) seen.push_back({e.mTag, e.mStatus});
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::pair<int, int32_t>>{
                        {0, kAsyncStreamDone}, {16, kAsyncStreamCancelled}, {32, kAsyncStreamDone}, {48, kAsyncStreamCancelled}}));
}

TEST_F(StreamManager, PollInsideACompletionDoesNothing) {
    static AsyncStreamManager* sManager;
    static std::vector<int> order;
    sManager = manager;
    order.clear();
    Ptr<GatedStream> stream = new GatedStream();
    AsyncStreamParams p = Read(stream, 0);
    p.mpCallback = [](const AsyncStreamResult& r) {
        order.push_back(int(r.mOffset));
        if (r.mOffset == 0) {
            sManager->Poll();
            order.push_back(-1);
        }
    };
    manager->QueueRead(p);
    while (manager->GetCompletedCount() < 1) std::this_thread::yield();
    p.mOffset = 16;
    manager->QueueRead(p);
    while (manager->GetCompletedCount() < 2) std::this_thread::yield();
    manager->Poll();
    EXPECT_EQ(order, (std::vector<int>{0, -1, 16}));
}

TEST_F(StreamManager, CompletionThatWaitsForItselfReturns) {
    static AsyncStreamManager* sManager;
    static AsyncStreamHandle handles[2];
    static std::atomic<int> calls{0};
    sManager = manager;
    calls = 0;
    Ptr<GatedStream> stream = new GatedStream();
    const AsyncStreamHandle blocker = Block(stream);
    AsyncStreamParams p = Read(stream, 16);
    p.mpCallback = [](const AsyncStreamResult& r) {
        const AsyncStreamHandle self = handles[r.mCompletionMode];
        sManager->WaitForRequest(self);
        sManager->CancelRequest(self);
        ++calls;
    };
    handles[0] = manager->QueueRead(p);
    p.mCompletionMode = kAsyncCompleteOnLane;
    handles[1] = manager->QueueRead(p);
    stream->Open();
    manager->WaitForRequest(blocker);
    manager->WaitForRequest(handles[1]);
    manager->WaitForRequest(handles[0]);
    EXPECT_EQ(calls.load(), 2);
}

TEST_F(StreamManager, DestroyJoinsLanesAndFreesQueuedRequestsWithoutCallingThem) {
    Ptr<GatedStream> stream = new GatedStream();
    Ptr<GatedStream> memory = new GatedStream(kDataStreamLaneMemory);
    Block(stream);
    manager->QueueRead(Read(stream, 16));
    manager->QueueRead(Read(stream, 32, 0, 0.0f, kAsyncCompleteOnLane));
    AsyncStreamParams copy = Read(stream, 48);
    copy.mpCopySource = memory.get();
    manager->QueueCopy(copy);
    std::vector<uint8_t> buffer(16);
    CompletionEvent event;
    AsyncStreamParams chunk;
    chunk.mpStream = stream.get();
    chunk.mSize = 16;
    chunk.mpBuffer = buffer.data();
    chunk.mDecodeKind = 0;
    manager->QueueReadWithEvent(event, chunk);
    EXPECT_EQ(manager->GetQueuedCount(0), 4);
    copy = chunk = AsyncStreamParams{};

    std::thread destroyer([] { AsyncStreamManager::Destroy(); });
    while (AsyncStreamManager::GetInstance()) std::this_thread::yield();
    stream->Open();
    destroyer.join();
    EXPECT_EQ(log.Count(), 0u);                   // not even the running one: never polled
    EXPECT_EQ(stream->ReadOffsets(), (std::vector<uint64_t>{0}));
    EXPECT_FALSE(event.Wait());                   // its reader is not left waiting
    EXPECT_EQ(stream->mRefCount.load(), 1);       // every request let go of it
    EXPECT_EQ(memory->mRefCount.load(), 1);
}

TEST_F(StreamManager, LaneThatSubmitsDuringDestroyStartsNoThread) {
    static AsyncStreamManager* sManager;
    static Ptr<GatedStream> sFile;
    sManager = manager;
    sFile = new GatedStream(kDataStreamLaneFile);
    Ptr<GatedStream> memory = new GatedStream(kDataStreamLaneMemory);
    memory->Close();
    AsyncStreamParams p = Read(memory, 0, 0, 0.0f, kAsyncCompleteOnLane);
    p.mpCallback = [](const AsyncStreamResult&) {
        AsyncStreamParams chunk;
        chunk.mpStream = sFile.get();
        chunk.mSize = 4;
        sManager->QueueRead(chunk);
    };
    manager->QueueRead(p);
    memory->WaitForReads(1);
    std::thread destroyer([] { AsyncStreamManager::Destroy(); });
    while (AsyncStreamManager::GetInstance()) std::this_thread::yield();
    memory->Open();
    destroyer.join();
    EXPECT_TRUE(sFile->ReadOffsets().empty());
    EXPECT_EQ(sFile->mRefCount.load(), 1);
    sFile = nullptr;
}

TEST_F(StreamManager, LaneCompletionRunsOnTheLaneAndEndsTheHandle) {
    Ptr<GatedStream> stream = new GatedStream(kDataStreamLaneMemory);
    const AsyncStreamHandle h = manager->QueueRead(Read(stream, 5, 0, 0.0f, kAsyncCompleteOnLane));
    manager->WaitForRequest(h);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.mEntries[0].mThread, "AsyncStreamMgr3");
    EXPECT_EQ(log.mEntries[0].mStatus, kAsyncStreamDone);
    ASSERT_EQ(log.mEntries[0].mBytesSeen.size(), 16u);
    EXPECT_EQ(log.mEntries[0].mBytesSeen[0], GatedStream::ByteAt(5));
    AsyncStreamParams p;
    EXPECT_FALSE(manager->GetRequestParams(h, p));
    EXPECT_EQ(manager->GetCompletedCount(), 0);
}

TEST_F(StreamManager, WholeStreamReadIntoAManagerBuffer) {
    Ptr<GatedStream> stream = new GatedStream(kDataStreamLaneFile, -1, 300);
    AsyncStreamParams p = Read(stream, 0);
    p.mSize = 0;
    ASSERT_NE(manager->QueueRead(p), 0u);
    DrainAll();
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.mEntries[0].mBytes, 300u);
    ASSERT_EQ(log.mEntries[0].mBytesSeen.size(), 300u);
    for (size_t i = 0; i < 300; ++i) ASSERT_EQ(log.mEntries[0].mBytesSeen[i], GatedStream::ByteAt(i));
}

TEST_F(StreamManager, WholeStreamOver4GiBFailsWithoutATransfer) {
    Ptr<GatedStream> stream = new GatedStream(kDataStreamLaneFile, -1, (uint64_t(1) << 32) + 10);
    AsyncStreamParams p = Read(stream, 0);
    p.mSize = 0;
    const AsyncStreamHandle h = manager->QueueRead(p);
    ASSERT_NE(h, 0u);
    DrainAll();
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.mEntries[0].mStatus, kAsyncStreamFailed);
    EXPECT_EQ(log.mEntries[0].mBytes, 0u);
    EXPECT_TRUE(stream->ReadOffsets().empty());
}

TEST_F(StreamManager, FailedReadReportsFailure) {
    Ptr<GatedStream> stream = new GatedStream();
    stream->mbFailReads = true;
    ASSERT_NE(manager->QueueRead(Read(stream, 0)), 0u);
    DrainAll();
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.mEntries[0].mStatus, kAsyncStreamFailed);
}

TEST_F(StreamManager, CopyMovesTheWholeSourceToTheDestination) {
    Ptr<GatedStream> source = new GatedStream(kDataStreamLaneMemory, -1, 40);
    Ptr<GatedStream> destination = new GatedStream();
    AsyncStreamParams p = Read(destination, 8);
    p.mSize = 0;
    p.mpCopySource = source.get();
    ASSERT_NE(manager->QueueCopy(p), 0u);
    DrainAll();
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.mEntries[0].mStatus, kAsyncStreamDone);
    EXPECT_EQ(log.mEntries[0].mBytes, 40u);
    const std::vector<uint8_t> written = destination->Written();
    ASSERT_EQ(written.size(), 48u);
    for (size_t i = 0; i < 40; ++i) ASSERT_EQ(written[8 + i], GatedStream::ByteAt(i));
}

TEST_F(StreamManager, DeferredSignalsWakeTheLanesInOneGo) {
    Ptr<GatedStream> stream = new GatedStream();
    int32_t counts[AsyncStreamManager::kLaneCount] = {};
    std::vector<uint8_t> buffers[3];
    CompletionEvent event;
    for (int i = 0; i < 3; ++i) {
        buffers[i].assign(8, 0);
        AsyncStreamParams p;
        p.mpStream = stream.get();
        p.mOffset = 8 * uint64_t(i);
        p.mSize = 8;
        p.mpBuffer = buffers[i].data();
        p.mDecodeKind = 0;
        manager->QueueReadWithEventAndCounter(counts, event, p);
    }
    EXPECT_EQ(counts[0], 3);
    EXPECT_EQ(event.GetPendingCount(), 3);
    EXPECT_EQ(manager->GetQueuedCount(0), 3); // no wake-up sent: nothing taken
    EXPECT_TRUE(stream->ReadOffsets().empty());
    manager->ReleaseDeferredSignals(counts);
    EXPECT_EQ(counts[0], 0);
    EXPECT_TRUE(event.Wait());
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 8; ++j) ASSERT_EQ(buffers[i][j], GatedStream::ByteAt(8 * i + j));
    EXPECT_EQ(manager->GetLiveRequestCount(), 0u); // event reads take no handle
}

TEST_F(StreamManager, EventReadsCountFailures) {
    Ptr<GatedStream> failing = new GatedStream();
    failing->mbFailReads = true;
    std::vector<uint8_t> buffer(16);
    struct Case {
        const char* mName;
        DataStream* mpStream;
        int32_t mDecodeKind;
    };
    const Case cases[] = {
        {"read fails", failing.get(), 0},
        {"no stream", nullptr, 0},
        {"decode kind without a decoder", new GatedStream(), 1},
        {"short read", new GatedStream(kDataStreamLaneFile, -1, 8), 0},
    };
    for (const Case& c : cases) {
        Ptr<DataStream> hold = c.mpStream;
        CompletionEvent event;
        AsyncStreamParams p;
        p.mpStream = c.mpStream;
        p.mSize = 16;
        p.mpBuffer = buffer.data();
        p.mDecodeKind = c.mDecodeKind;
        manager->QueueReadWithEvent(event, p);
        EXPECT_FALSE(event.Wait()) << c.mName;
    }
}

TEST_F(StreamManager, DecodeKindsHandTheRawChunkToTheDecoder) {
    struct Seen {
        int32_t mKind;
        uint32_t mRawSize, mOutSize;
        uint8_t mFirstRaw;
    };
    static std::mutex lock;
    static std::vector<Seen> seen;
    seen.clear();
    AsyncStreamDecodeHooks hooks;
    hooks.mpDecodeChunk = [](CompletionEvent& event, int32_t kind, void* raw, uint32_t rawSize, void* out,
                             uint32_t outSize) {
        event.BeginPending();
        {
            std::lock_guard<std::mutex> guard(lock);
            seen.push_back({kind, rawSize, outSize, *static_cast<uint8_t*>(raw)});
        }
        std::memset(out, 0xAB, outSize);
        AsyncHeap::Free(raw);
        event.EndPending(true);
    };
    AsyncStreamManager::SetDecodeHooks(hooks);
    Ptr<GatedStream> stream = new GatedStream();
    std::vector<uint8_t> out(64);
    CompletionEvent event;
    AsyncStreamParams p;
    p.mpStream = stream.get();
    p.mOffset = 4;
    p.mSize = 10;
    p.mBufferSize = 64;
    p.mpBuffer = out.data();
    p.mDecodeKind = 3;
    manager->QueueReadWithEvent(event, p);
    EXPECT_TRUE(event.Wait());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].mKind, 3);
    EXPECT_EQ(seen[0].mRawSize, 10u);
    EXPECT_EQ(seen[0].mOutSize, 64u);
    EXPECT_EQ(seen[0].mFirstRaw, GatedStream::ByteAt(4));
    EXPECT_EQ(out[63], 0xAB);
}

TEST_F(StreamManager, FullRequestTableRefusesNewHandlesButNotEventReads) {
    Ptr<GatedStream> stream = new GatedStream();
    const AsyncStreamHandle blocker = Block(stream);
    std::vector<AsyncStreamHandle> handles{blocker};
    for (uint32_t i = 1; i < AsyncStreamManager::kRequestSlots; ++i) {
        handles.push_back(manager->QueueRead(Read(stream, 16)));
        ASSERT_NE(handles.back(), 0u);
    }
    EXPECT_EQ(manager->GetLiveRequestCount(), AsyncStreamManager::kRequestSlots);
    EXPECT_EQ(manager->QueueRead(Read(stream, 4000)), 0u); // refused: nothing queued, no completion
    EXPECT_EQ(manager->GetQueuedCount(0), int32_t(AsyncStreamManager::kRequestSlots - 1));

    std::vector<uint8_t> buffer(8);
    CompletionEvent event;
    AsyncStreamParams chunk;
    chunk.mpStream = stream.get();
    chunk.mOffset = 3000;
    chunk.mSize = 8;
    chunk.mpBuffer = buffer.data();
    chunk.mDecodeKind = 0;
    manager->QueueReadWithEvent(event, chunk);

    manager->CancelRequest(handles[1]); // frees a slot
    const AsyncStreamHandle again = manager->QueueRead(Read(stream, 2000, 5));
    EXPECT_NE(again, 0u);
    stream->Open();
    EXPECT_TRUE(event.Wait());
    for (AsyncStreamHandle h : handles) manager->WaitForRequest(h);
    manager->WaitForRequest(again);
    EXPECT_EQ(log.Count(), size_t(AsyncStreamManager::kRequestSlots) + 1);
    for (const Log::Entry& e : log.mEntries) EXPECT_NE(e.mTag, 4000);
    EXPECT_EQ(manager->GetLiveRequestCount(), 0u);
}

TEST_F(StreamManager, DirectStreamsTransferOnTheSubmittingThread) {
    Ptr<GatedStream> stream = new GatedStream();
    stream->mFlags = 1;
    const AsyncStreamHandle h = manager->QueueRead(Read(stream, 24, 0, 0.0f, kAsyncCompleteOnLane));
    // Already done when QueueRead returned: the base ReadAsync runs at once.
    ASSERT_EQ(log.Count(), 1u);
    char here[32] = {};
    plat::GetCurrentThreadName(here, sizeof here);
    EXPECT_EQ(log.mEntries[0].mThread, here);
    EXPECT_EQ(log.mEntries[0].mStatus, kAsyncStreamDone);
    EXPECT_FALSE(manager->IsLaneStarted(0));
    manager->WaitForRequest(h);
}

// Polls in step (fixed-step runs) deliver in the order requests were queued and only once
// each has finished, whatever the lanes' speed: a read still held on its lane when a later
// one on another lane is done makes the poll wait, then both run, the first first. A read
// queued by a completion waits for the next poll.
TEST_F(StreamManager, PollsInStepWaitForEveryEarlierReadAndKeepTheQueueOrder) {
    AsyncStreamManager::SetPollsInStep(true);
    Ptr<GatedStream> slow = new GatedStream(kDataStreamLaneFile);
    Ptr<GatedStream> fast = new GatedStream(kDataStreamLaneMemory);
    slow->Close();
    manager->QueueRead(Read(slow, 16));
    manager->QueueRead(Read(fast, 32));
    slow->WaitForReads(1);
    // The gate opens only once the later read is done and waits to be polled.
    std::thread opener([&] {
        while (manager->GetCompletedCount() == 0) std::this_thread::yield();
        slow->Open();
    });
    manager->Poll();
    opener.join();
    EXPECT_EQ(log.Tags(), (std::vector<int>{16, 32}));

    struct Chain {
        StreamManager* test;
        Ptr<GatedStream> stream;
        AsyncStreamParams next;
    } chain{this, fast, Read(fast, 64)};
    AsyncStreamParams first = Read(fast, 48);
    first.mpCallbackData = &chain;
    first.mpCallback = [](const AsyncStreamResult& result) {
        auto* c = static_cast<Chain*>(result.mpCallbackData);
        c->test->log.mEntries.push_back({48, result.mStatus, result.mBytesDone, "", {}});
        c->test->manager->QueueRead(c->next);
    };
    manager->QueueRead(first);
    manager->Poll();
    EXPECT_EQ(log.Tags(), (std::vector<int>{16, 32, 48}));
    manager->Poll();
    EXPECT_EQ(log.Tags(), (std::vector<int>{16, 32, 48, 64}));
}
