#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <future>
#include <set>
#include <thread>

#include "core/ThreadPool.h"
#include "stream/AsyncStreamManager.h"
#include "stream/ContainerChunkCache.h"
#include "stream/ContainerChunkWork.h"
#include "stream/DataStream_Container.h"
#include "core/LittleEndian.h"
#include "resource/support/ContainerBytes.h"
#include "resource/support/ContainerTestUtil.h"
#include "resource/support/TestKey.h"
#include "resource/support/TestStream.h"

namespace {

constexpr uint32_t kW = 65536;
constexpr int kThreads = 3;

class ContainerStreamThreads : public WithTestKey {};

} // namespace

// Chunk reads run on the calling thread without a stream manager and on the source's
// lane with one; both must give the same bytes.
class ContainerStreamLanes : public WithTestKey, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        WithTestKey::SetUp();
        if (GetParam()) {
            ASSERT_TRUE(AsyncStreamManager::Create());
        }
    }
    void TearDown() override {
        AsyncStreamManager::Destroy();
        WithTestKey::TearDown();
    }
};

INSTANTIATE_TEST_SUITE_P(Manager, ContainerStreamLanes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OnLanes" : "OnTheReader"; });

TEST_P(ContainerStreamLanes, ThreeThreadsReadRandomOffsetsEachWithItsOwnCache) {
    const int cachesBefore = ContainerChunkCache::GetLiveCount();
    for (const NamedPayload& payload : RoundTripPayloads())
        for (const ContainerForm& form : kContainerForms) {
            SCOPED_TRACE(payload.mName + " as " + form.mName);
            Ptr<DataStream> destination = TestStream::Make();
            DataStream_Container::WriteContainer(destination, TestStream::Make(payload.mBytes), 0, kW,
                                                 form.mCompress, form.mEncipher);
            Ptr<DataStream> stream;
            DataStream_Container::Open(stream, destination, 0);
            ASSERT_TRUE(stream);
            const Bytes image = DecodedImage(payload.mBytes, form, kW);

            std::atomic<int> mismatches{0};
            std::mutex cachesLock;
            std::set<ContainerChunkCache*> caches;
            std::barrier allAlive(kThreads); // caches compared while every thread still has one
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                // Each reader has its own window onto the shared container state.
                Ptr<DataStream> own;
                stream->MakeSubStream(own, 0, 0);
                threads.emplace_back([&, own, t] {
                    mismatches += CheckRandomReads(*own, image, 1000 + t, 60);
                    {
                        std::lock_guard guard(cachesLock);
                        caches.insert(ContainerChunkCache::GetForThread());
                    }
                    allAlive.arrive_and_wait();
                });
            }
            // The first stream may die while the readers still work.
            stream = nullptr;
            for (std::thread& thread : threads) thread.join();
            EXPECT_EQ(mismatches, 0);
            EXPECT_EQ(caches.size(), size_t(kThreads)) << "one cache per reading thread";
            EXPECT_EQ(caches.count(nullptr), 0u);
        }
    EXPECT_EQ(ContainerChunkCache::GetLiveCount(), cachesBefore) << "caches die with their threads";
    if (GetParam()) {
        EXPECT_TRUE(AsyncStreamManager::GetInstance()->IsLaneStarted(kDataStreamLaneMemory)) << "the source's lane";
        EXPECT_FALSE(AsyncStreamManager::GetInstance()->IsLaneStarted(0));
    }
}

TEST_P(ContainerStreamLanes, DamagedChunksFailTheReadAndAreNotCached) {
    const Bytes payload = RandomBytes(6 * kW, 53);
    Ptr<DataStream> source = TestStream::Make(HandChunkedFromPayload("ZCMQ", kW, payload));
    Ptr<DataStream> stream;
    DataStream_Container::Open(stream, source, 0);
    ASSERT_TRUE(stream);
    TestStream::Of(source).mFailReadsFrom = ReadLE64(&TestStream::Of(source).mBytes[12 + 8 * 4]);
    bool ok = true;
    ReadRange(*stream, 3 * kW + 7, kW, &ok);
    EXPECT_FALSE(ok) << "parts of chunks 3 and 4";
    const Bytes whole = ReadRange(*stream, 0, 6 * kW, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Bytes(whole.begin(), whole.begin() + 3 * kW), Bytes(payload.begin(), payload.begin() + 3 * kW));
    TestStream::Of(source).mFailReadsFrom = UINT64_MAX;
    EXPECT_EQ(ReadRange(*stream, 3 * kW + 7, kW, &ok), Bytes(payload.begin() + 3 * kW + 7, payload.begin() + 4 * kW + 7));
    EXPECT_TRUE(ok);
}

namespace {

struct LaneRead {
    Bytes mBytes;
    int32_t mStatus = 0;
    int mCachesSeen = 0;
};

void RecordLaneRead(const AsyncStreamResult& result) {
    auto* out = static_cast<LaneRead*>(result.mpCallbackData);
    out->mStatus = result.mStatus;
    const auto* bytes = static_cast<const uint8_t*>(result.mpBuffer);
    if (bytes) out->mBytes.assign(bytes, bytes + result.mBytesDone);
}

} // namespace

TEST_F(ContainerStreamThreads, QueuedReadsOfContainersRunOnTheDecodeLaneWithItsCache) {
    ASSERT_TRUE(AsyncStreamManager::Create());
    AsyncStreamManager* manager = AsyncStreamManager::GetInstance();
    const Bytes payload = RandomBytes(3 * kW, 54);
    Ptr<DataStream> inner;
    DataStream_Container::Open(inner, TestStream::Make(HandChunkedFromPayload("ECMQ", kW, payload)), 0);
    ASSERT_TRUE(inner);
    // A container stored inside another: its chunk reads go to the lane its reader runs
    // on, so they must not wait for that lane.
    Bytes nested = HandChunkedFromPayload("ZCMQ", 4096, payload);
    Ptr<DataStream> outerSource;
    DataStream_Container::Open(outerSource, TestStream::Make(HandChunkedFromPayload("ZCMQ", kW, nested)), 0);
    ASSERT_TRUE(outerSource);
    Ptr<DataStream> outer;
    DataStream_Container::Open(outer, outerSource, 0);
    ASSERT_TRUE(outer);

    const int cachesBefore = ContainerChunkCache::GetLiveCount();
    struct Case {
        const char* mName;
        Ptr<DataStream> mpStream;
        uint64_t mOffset;
        uint32_t mSize;
    } cases[] = {
        {"part of a chunk", inner, kW + 100, 300},
        {"across chunks", inner, 1000, 2 * kW},
        {"nested container", outer, 5000, 70000},
    };
    for (const Case& c : cases) {
        LaneRead seen;
        AsyncStreamParams params;
        params.mpStream = c.mpStream;
        params.mOffset = c.mOffset;
        params.mSize = c.mSize;
        params.mpCallback = &RecordLaneRead;
        params.mpCallbackData = &seen;
        manager->WaitForRequest(manager->QueueRead(params));
        EXPECT_EQ(seen.mStatus, kAsyncStreamDone) << c.mName;
        EXPECT_EQ(seen.mBytes, Bytes(payload.begin() + c.mOffset, payload.begin() + c.mOffset + c.mSize)) << c.mName;
    }
    EXPECT_TRUE(manager->IsLaneStarted(7)) << "container over memory";
    EXPECT_EQ(ContainerChunkCache::GetLiveCount(), cachesBefore + 1) << "the decode lane made its cache";
    AsyncStreamManager::Destroy();
    EXPECT_EQ(ContainerChunkCache::GetLiveCount(), cachesBefore) << "and dropped it as it ended";
}

TEST_F(ContainerStreamThreads, ReadersShareChunksCachedByOtherThreads) {
    const Bytes payload = RandomBytes(20 * 4096, 51);
    Ptr<DataStream> stream;
    DataStream_Container::Open(stream, TestStream::Make(HandChunkedFromPayload("ECMQ", 4096, payload)), 0);
    ASSERT_TRUE(stream);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Small reads over few chunks, so entries are published, found and
            // replaced across threads.
            for (int r = 0; r < 3000; ++r) {
                const uint64_t at = (uint64_t(r) * 7919 + uint64_t(t) * 104729) % (payload.size() - 64);
                if (ReadRange(*stream, at, 64) != Bytes(payload.begin() + at, payload.begin() + at + 64)) ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches, 0);
}

TEST_F(ContainerStreamThreads, ChunksDecodeInParallelOnTheChunkPool) {
    ThreadPool pool(4, "ContainerDecode");
    SetContainerChunkPool(&pool);
    Bytes payload = RandomBytes(40 * kW, 52);
    for (size_t i = 0; i < payload.size(); i += 3) payload[i] = 0; // compressible, not trivially
    for (const ContainerForm& form : {kContainerForms[1], kContainerForms[2]}) {
        Ptr<DataStream> destination = TestStream::Make();
        DataStream_Container::WriteContainer(destination, TestStream::Make(payload), 0, kW, true, form.mEncipher);
        // Encoded in parallel, stored exactly as when encoded one by one.
        SetContainerChunkPool(nullptr);
        Ptr<DataStream> serial = TestStream::Make();
        DataStream_Container::WriteContainer(serial, TestStream::Make(payload), 0, kW, true, form.mEncipher);
        SetContainerChunkPool(&pool);
        EXPECT_EQ(TestStream::Of(serial).mBytes, TestStream::Of(destination).mBytes) << form.mName;

        Ptr<DataStream> stream;
        DataStream_Container::Open(stream, destination, 0);
        ASSERT_TRUE(stream);
        std::atomic<int> mismatches{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] { mismatches += CheckRandomReads(*stream, payload, 2000 + t, 40); });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(mismatches, 0) << form.mName;

        // A damaged chunk among many fails the read and only that chunk. Read through a
        // fresh stream: the one above may still hold the chunk, decoded before the damage.
        Bytes& stored = TestStream::Of(destination).mBytes;
        const uint64_t chunk5 = ReadLE64(&stored[12 + 8 * 5]);
        stored[chunk5] ^= 0x06;
        Ptr<DataStream> damaged;
        DataStream_Container::Open(damaged, destination, 0);
        ASSERT_TRUE(damaged);
        bool ok = true;
        const Bytes got = ReadRange(*damaged, 0, 10 * kW, &ok);
        EXPECT_FALSE(ok) << form.mName;
        EXPECT_EQ(Bytes(got.begin(), got.begin() + 5 * kW), Bytes(payload.begin(), payload.begin() + 5 * kW));
    }
    SetContainerChunkPool(nullptr);
}

// ---- decoding ahead of a sequential reader

namespace {

// Runs every job queued on a pool of one worker before returning (the pool is first in,
// first out).
void DrainPool(ThreadPool& pool) {
    std::promise<void> done;
    pool.Submit([](void* promise) { static_cast<std::promise<void>*>(promise)->set_value(); }, &done);
    done.get_future().wait();
}

Bytes CompressiblePayload(size_t size, uint32_t seed) {
    Bytes payload = RandomBytes(size, seed);
    for (size_t i = 0; i < payload.size(); i += 3) payload[i] = 0;
    return payload;
}

constexpr uint32_t kSmallW = 4096;

} // namespace

TEST_P(ContainerStreamLanes, SequentialReadsDecodeTheNextChunksOnThePool) {
    ThreadPool pool(1, "ReadAhead"); // a read-ahead depth of 4 chunks
    SetContainerChunkPool(&pool);
    const Bytes payload = CompressiblePayload(24 * kSmallW, 61);
    for (const char* tag : {"ZCMQ", "ECMQ"}) {
        SCOPED_TRACE(tag);
        Ptr<DataStream> source = TestStream::Make(HandChunkedFromPayload(tag, kSmallW, payload));
        Ptr<DataStream> stream;
        DataStream_Container::Open(stream, source, 0);
        ASSERT_TRUE(stream);
        TestStream& counted = TestStream::Of(source);
        const auto expect = [&](uint64_t at, uint32_t size) {
            bool ok = false;
            EXPECT_EQ(ReadRange(*stream, at, size, &ok), Bytes(payload.begin() + at, payload.begin() + at + size)) << at;
            EXPECT_TRUE(ok) << at;
        };
        expect(0, 2 * kSmallW);      // a first read: nothing ahead yet
        expect(2 * kSmallW, kSmallW); // continues it: chunks 2 to 5 queued, 6 once 2 is done
        DrainPool(pool);
        const int onReader = counted.mReads - counted.mReadsElsewhere;
        expect(3 * kSmallW, 4 * kSmallW);
        if (!GetParam()) {
            EXPECT_EQ(counted.mReads - counted.mReadsElsewhere, onReader) << "chunks 3 to 6 were decoded ahead";
            EXPECT_GT(counted.mReadsElsewhere, 0);
        }
        // Small reads straddling chunks, to the end; then a jump back is no sequence.
        for (uint64_t at = 7 * kSmallW; at < payload.size(); at += 3000)
            expect(at, uint32_t(std::min<uint64_t>(3000, payload.size() - at)));
        expect(kSmallW + 5, 2 * kSmallW);
        DrainPool(pool);
    }
    SetContainerChunkPool(nullptr);
}

TEST_F(ContainerStreamThreads, AReaderDecodesQueuedChunksItselfRatherThanWaitForTheirJobs) {
    // Without a stream manager: the lanes hand a first, ordinary read's decoding to the
    // pool, which is held here.
    ThreadPool pool(1, "ReadAhead");
    SetContainerChunkPool(&pool);
    // The only worker is held, so every chunk queued ahead waits behind it.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    pool.Submit([](void* f) { static_cast<std::shared_future<void>*>(f)->wait(); }, &opened);
    const Bytes payload = CompressiblePayload(16 * kSmallW, 62);
    Ptr<DataStream> stream;
    DataStream_Container::Open(stream, TestStream::Make(HandChunkedFromPayload("ZCMQ", kSmallW, payload)), 0);
    ASSERT_TRUE(stream);
    for (uint64_t at = 0; at < payload.size(); at += 5000) {
        const uint32_t size = uint32_t(std::min<uint64_t>(5000, payload.size() - at));
        ASSERT_EQ(ReadRange(*stream, at, size), Bytes(payload.begin() + at, payload.begin() + at + size)) << at;
    }
    // The stream dies with its chunks still queued; their jobs find nothing to do.
    stream = nullptr;
    gate.set_value();
    DrainPool(pool);
    SetContainerChunkPool(nullptr);
}

TEST_P(ContainerStreamLanes, AChunkThatFailedAheadFailsItsReadAndIsFetchedAgainLater) {
    ThreadPool pool(2, "ReadAhead");
    SetContainerChunkPool(&pool);
    const Bytes payload = CompressiblePayload(12 * kSmallW, 63);
    Ptr<DataStream> source = TestStream::Make(HandChunkedFromPayload("ZCMQ", kSmallW, payload));
    Ptr<DataStream> stream;
    DataStream_Container::Open(stream, source, 0);
    ASSERT_TRUE(stream);
    TestStream& stored = TestStream::Of(source);
    stored.mFailReadsFrom = ReadLE64(&stored.mBytes[12 + 8 * 5]); // chunk 5 on
    bool ok = true;
    for (uint64_t at = 0; at < 5 * kSmallW; at += kSmallW) {
        EXPECT_EQ(ReadRange(*stream, at, kSmallW, &ok), Bytes(payload.begin() + at, payload.begin() + at + kSmallW));
        EXPECT_TRUE(ok) << at;
    }
    ReadRange(*stream, 5 * kSmallW, kSmallW, &ok);
    EXPECT_FALSE(ok) << "chunk 5";
    stored.mFailReadsFrom = UINT64_MAX;
    for (uint64_t at : {5 * kSmallW + 100, 6 * kSmallW}) {
        EXPECT_EQ(ReadRange(*stream, at, kSmallW, &ok), Bytes(payload.begin() + at, payload.begin() + at + kSmallW));
        EXPECT_TRUE(ok) << at;
    }
    stream = nullptr;
    SetContainerChunkPool(nullptr);
}

TEST_F(ContainerStreamThreads, SequentialReadersShareOneContainerWhileChunksAreDecodedAhead) {
    ThreadPool pool(4, "ReadAhead");
    SetContainerChunkPool(&pool);
    const Bytes payload = CompressiblePayload(64 * kSmallW, 64);
    Ptr<DataStream> stream;
    DataStream_Container::Open(stream, TestStream::Make(HandChunkedFromPayload("ECMQ", kSmallW, payload)), 0);
    ASSERT_TRUE(stream);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        Ptr<DataStream> own;
        stream->MakeSubStream(own, 0, 0);
        // Steps of different sizes, from different places: the readers take slots
        // from one another, and a reader's sequence breaks whenever another read
        // came between.
        threads.emplace_back([&, own, t] {
            const uint32_t step = 1500 + 2600 * uint32_t(t);
            for (int round = 0; round < 2; ++round)
                for (uint64_t at = uint64_t(t) * 9 * kSmallW % payload.size(); at + step <= payload.size(); at += step)
                    if (ReadRange(*own, at, step) != Bytes(payload.begin() + at, payload.begin() + at + step))
                        ++mismatches;
        });
    }
    stream = nullptr;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches, 0);
    SetContainerChunkPool(nullptr);
}
