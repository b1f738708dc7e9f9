// Streams beside the plain memory operations they wrap, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "stream/DataStreamBuffer.h"
#include "stream/DataStreamMemory.h"
#include "stream/ResourceAddress.h"

namespace {

constexpr size_t kTotal = 4u << 20;
constexpr uint32_t kChunk = 4096;

// A serialiser filling a memory stream 4 KB at a time.
void BM_MemoryStreamWrite(benchmark::State& state) {
    std::vector<char> chunk(kChunk, 'x');
    for (auto _ : state) {
        Ptr<DataStream> s = DataStreamMemory::Create(ResourceAddress("memory:bench"));
        DataStreamIORequest r;
        r.mpBuffer = chunk.data();
        r.mSize = kChunk;
        for (uint64_t at = 0; at < kTotal; at += kChunk) {
            r.mOffset = at;
            s->Write(r);
        }
        benchmark::DoNotOptimize(s.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTotal);
}
BENCHMARK(BM_MemoryStreamWrite);

void BM_Baseline_VectorAppend(benchmark::State& state) {
    std::vector<char> chunk(kChunk, 'x');
    for (auto _ : state) {
        std::vector<char> v;
        for (size_t at = 0; at < kTotal; at += kChunk) v.insert(v.end(), chunk.begin(), chunk.end());
        benchmark::DoNotOptimize(v.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTotal);
}
BENCHMARK(BM_Baseline_VectorAppend);

// Reading 4 KB pieces through a window of a window of a buffer stream.
void BM_NestedWindowRead(benchmark::State& state) {
    std::vector<char> data(kTotal, 'y'), out(kChunk);
    Ptr<DataStream> buffer = DataStreamBuffer::Create(ResourceAddress("memory:b"), data.data(), data.size());
    Ptr<DataStream> outer, inner;
    buffer->MakeSubStream(outer, 16, kTotal - 32);
    outer->MakeSubStream(inner, 16, 0);
    DataStreamIORequest r;
    r.mpBuffer = out.data();
    r.mSize = kChunk;
    for (auto _ : state) {
        for (uint64_t at = 0; at + kChunk <= kTotal - 48; at += kChunk) {
            r.mOffset = at;
            inner->Read(r);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (kTotal - 48));
}
BENCHMARK(BM_NestedWindowRead);

void BM_Baseline_Memcpy(benchmark::State& state) {
    std::vector<char> data(kTotal, 'y'), out(kChunk);
    for (auto _ : state) {
        for (uint64_t at = 0; at + kChunk <= kTotal - 48; at += kChunk) std::memcpy(out.data(), data.data() + 32 + at, kChunk);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (kTotal - 48));
}
BENCHMARK(BM_Baseline_Memcpy);

} // namespace
