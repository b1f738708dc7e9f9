#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "core/WeakPtr.h"
#include "stream/DataStreamAppendStream.h"
#include "stream/DataStreamCached.h"
#include "stream/support/GatedStream.h"
#include "stream/DataStreamMemory.h"

// Stream lanes and job threads share streams: counted references taken and dropped on
// several threads, and positional reads side by side, through windows and append streams.
TEST(DataStreamThreads, SharedStreamsReadInParallelAndDieOnce) {
    std::vector<uint8_t> reference(300000);
    for (size_t i = 0; i < reference.size(); ++i) reference[i] = uint8_t(i * 7 + 3);
    Ptr<DataStream> memory = DataStreamMemory::Create(ResourceAddress("memory:shared"));
    DataStreamIORequest w;
    w.mpBuffer = reference.data();
    w.mSize = uint32_t(reference.size());
    ASSERT_TRUE(memory->Write(w));
    Ptr<DataStream> window, joined;
    memory->MakeSubStream(window, 1000, 200000);
    window->Append(joined, memory);

    WeakPtr<DataStream> watch = memory.get();
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([t, joined, &reference, &mismatches] {
            std::mt19937 rng(t);
            std::vector<uint8_t> out(5000);
            for (int i = 0; i < 400; ++i) {
                Ptr<DataStream> local = joined; // references taken and dropped here
                const uint64_t at = std::uniform_int_distribution<uint64_t>(0, 499999)(rng);
                DataStreamIORequest r;
                r.mpBuffer = out.data();
                r.mSize = uint32_t(out.size());
                r.mOffset = at;
                if (!local->Read(r)) ++mismatches;
                for (uint32_t k = 0; k < r.mBytesDone; ++k) {
                    const uint64_t pos = at + k;
                    const uint8_t expected = pos < 200000 ? reference[1000 + pos] : reference[pos - 200000];
                    if (out[k] != expected) {
                        ++mismatches;
                        break;
                    }
                }
            }
        });
    memory = nullptr;
    window = nullptr;
    joined = nullptr; // the threads' copies keep everything alive
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(watch.Get(), nullptr);
}

// A cached stream reading from its cache while the cache's owner lets it go on another
// thread: the read holds the cache until it ends.
TEST(DataStreamThreads, ACachedReadKeepsItsCacheAliveUntilItEnds) {
    Ptr<DataStream> source = DataStreamMemory::Create(ResourceAddress("memory:source"));
    std::vector<uint8_t> bytes(4096, 0x11);
    DataStreamIORequest w;
    w.mpBuffer = bytes.data();
    w.mSize = uint32_t(bytes.size());
    ASSERT_TRUE(source->Write(w));
    auto* gate = new GatedStream(kDataStreamLaneMemory, -1, 4096);
    Ptr<DataStream> owner(gate);
    gate->Close();
    Ptr<DataStream> cached = DataStreamCached::Create(WeakPtr<DataStream>(gate), source);
    ASSERT_NE(cached.get(), source.get());

    std::vector<uint8_t> out(100);
    bool ok = false;
    uint32_t done = 0;
    std::thread reader([&] {
        DataStreamIORequest r;
        r.mpBuffer = out.data();
        r.mSize = uint32_t(out.size());
        ok = cached->Read(r);
        done = r.mBytesDone;
    });
    gate->WaitForReads(1);
    owner = nullptr; // the owner's last reference goes while the read waits in the cache
    gate->Open();
    reader.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(done, 100u);
    EXPECT_EQ(out[5], GatedStream::ByteAt(5)) << "served by the cache it started on";
}
