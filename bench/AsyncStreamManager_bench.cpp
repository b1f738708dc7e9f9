// A batch of 64 KB reads from memory through the stream manager's lane, beside the same
// reads made directly on the calling thread, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/CompletionEvent.h"
#include "stream/AsyncStreamManager.h"

namespace {

constexpr uint32_t kChunk = 65536;
constexpr int kChunks = 32;

class BenchMemoryStream : public DataStream {
public:
    BenchMemoryStream() : DataStream(ResourceAddress()), mBytes(size_t(kChunk) * kChunks, 7) {}
    bool Read(DataStreamIORequest& r) override {
        const uint64_t size = mBytes.size();
        uint64_t n = r.mOffset >= size ? 0 : size - r.mOffset;
        if (n > r.mSize) n = r.mSize;
        std::memcpy(r.mpBuffer, mBytes.data() + r.mOffset, size_t(n));
        r.mBytesDone = uint32_t(n);
        return true;
    }
    bool Write(DataStreamIORequest&) override { return false; }
    void GetInfo(DataStreamInfo& info) override {
        info.mSize = mBytes.size();
        info.mLane = kDataStreamLaneMemory;
    }

private:
    std::vector<uint8_t> mBytes;
};

void BM_AsyncStreamBatchedReads(benchmark::State& state) {
    AsyncStreamManager::Create();
    AsyncStreamManager* manager = AsyncStreamManager::GetInstance();
    Ptr<DataStream> stream = new BenchMemoryStream();
    std::vector<uint8_t> out(size_t(kChunk) * kChunks);
    for (auto _ : state) {
        CompletionEvent event;
        int32_t counts[AsyncStreamManager::kLaneCount] = {};
        for (int i = 0; i < kChunks; ++i) {
            AsyncStreamParams p;
            p.mpStream = stream;
            p.mOffset = uint64_t(i) * kChunk;
            p.mSize = kChunk;
            p.mpBuffer = out.data() + size_t(i) * kChunk;
            p.mDecodeKind = 0;
            manager->QueueReadWithEventAndCounter(counts, event, p);
        }
        manager->ReleaseDeferredSignals(counts);
        benchmark::DoNotOptimize(event.Wait());
    }
    AsyncStreamManager::Destroy();
    state.SetBytesProcessed(state.iterations() * int64_t(kChunk) * kChunks);
}
BENCHMARK(BM_AsyncStreamBatchedReads)->UseRealTime();

void BM_Baseline_DirectReads(benchmark::State& state) {
    Ptr<DataStream> stream = new BenchMemoryStream();
    std::vector<uint8_t> out(size_t(kChunk) * kChunks);
    for (auto _ : state) {
        for (int i = 0; i < kChunks; ++i) {
            DataStreamIORequest r;
            r.mpBuffer = out.data() + size_t(i) * kChunk;
            r.mSize = kChunk;
            r.mOffset = uint64_t(i) * kChunk;
            benchmark::DoNotOptimize(stream->Read(r));
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kChunk) * kChunks);
}
BENCHMARK(BM_Baseline_DirectReads)->UseRealTime();

} // namespace
