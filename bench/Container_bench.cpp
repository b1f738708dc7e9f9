// Sequential read of a 64 MB QMCZ container beside raw inflate of the same stored
// chunks; archive lookup by name beside std::unordered_map.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <thread>
#include <random>
#include <unordered_map>
#include <vector>

#include "core/AsyncHeap.h"
#include "core/Compression.h"
#include "core/Symbol.h"
#include "core/ThreadPool.h"
#include "stream/AsyncStreamManager.h"
#include "stream/ContainerChunkWork.h"
#include "stream/ContainerFormat.h"
#include "stream/DataStreamBuffer.h"
#include "stream/DataStreamMemory.h"
#include "stream/DataStream_Container.h"
#include "core/LittleEndian.h"
#include "resource/QMArchive2.h"

namespace {

constexpr uint32_t kW = 65536;
constexpr size_t kPayloadSize = 64u << 20;
constexpr uint32_t kReadSize = 1u << 20;

// Word-like text: compresses to about a third, as game data tends to.
std::vector<uint8_t> MakePayload() {
    static const char* words[] = {"agent", "chore", "dialog", "scene", "prop", "mesh", "the", "of", "and", "walk"};
    std::mt19937 gen(1);
    std::vector<uint8_t> out;
    out.reserve(kPayloadSize);
    while (out.size() < kPayloadSize) {
        const char* w = words[gen() % 10];
        out.insert(out.end(), w, w + std::strlen(w));
        out.push_back(uint8_t(gen() % 4 ? ' ' : '0' + gen() % 10));
    }
    out.resize(kPayloadSize);
    return out;
}

// The stored container, made once.
const std::vector<uint8_t>& Container() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> payload = MakePayload();
        Ptr<DataStream> source = DataStreamBuffer::Create(ResourceAddress(), payload.data(), payload.size());
        Ptr<DataStream> stored = DataStreamMemory::Create(ResourceAddress());
        const uint64_t size = DataStream_Container::WriteContainer(stored, source, 0, kW, true, false);
        std::vector<uint8_t> out(size);
        DataStreamIORequest request;
        request.mpBuffer = out.data();
        request.mSize = uint32_t(size);
        stored->Read(request);
        return out;
    }();
    return bytes;
}

// Arguments: decode pool workers (0 decodes on the reading thread, or on the lane); 1 to
// read chunks on the stream manager's lane.
void BM_ContainerSequentialRead(benchmark::State& state) {
    const unsigned workers = unsigned(state.range(0));
    const bool onLanes = state.range(1) != 0;
    // As in the engine: stored chunks are staged in the asynchronous-buffer pool, not in
    // blocks of the C library's heap.
    AsyncHeap::Initialize();
    std::unique_ptr<ThreadPool> pool;
    if (workers) pool = std::make_unique<ThreadPool>(workers, "DecodeBench");
    SetContainerChunkPool(pool.get());
    if (onLanes) AsyncStreamManager::Create();
    const std::vector<uint8_t>& bytes = Container();
    Ptr<DataStream> source =
        DataStreamBuffer::Create(ResourceAddress(), const_cast<uint8_t*>(bytes.data()), bytes.size());
    Ptr<DataStream> stream;
    DataStream_Container::Open(stream, source, 0);
    std::vector<uint8_t> buffer(kReadSize);
    for (auto _ : state) {
        for (uint64_t at = 0; at < kPayloadSize; at += kReadSize) {
            DataStreamIORequest request;
            request.mpBuffer = buffer.data();
            request.mSize = kReadSize;
            request.mOffset = at;
            if (!stream->Read(request)) state.SkipWithError("read failed");
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadSize));
    AsyncStreamManager::Destroy();
    SetContainerChunkPool(nullptr);
}
BENCHMARK(BM_ContainerSequentialRead)
    ->ArgNames({"pool", "lanes"})
    ->ArgsProduct({{0, 1, 2, 4, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Baseline_RawInflateOfTheSameChunks(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Container();
    const uint32_t n = ReadLE32(&bytes[8]);
    std::vector<uint8_t> buffer(kReadSize);
    for (auto _ : state) {
        for (uint32_t i = 0; i < n; ++i) {
            const uint64_t from = ReadLE64(&bytes[12 + 8 * i]), to = ReadLE64(&bytes[20 + 8 * i]);
            uint8_t* out = buffer.data() + (size_t(i) * kW) % kReadSize;
            if (to - from == kW) {
                std::memcpy(out, &bytes[from], kW);
            } else if (!Decompress(out, kW, &bytes[from], to - from)) {
                state.SkipWithError("inflate failed");
            }
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadSize));
}
BENCHMARK(BM_Baseline_RawInflateOfTheSameChunks)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Archive lookup

constexpr int kNames = 100000;

struct ArchiveFixture {
    std::vector<Symbol> mNames;
    std::vector<uint8_t> mFile;
    std::unique_ptr<QMArchive2> mpArchive;
    Ptr<DataStream> mpSource;

    ArchiveFixture() {
        for (int i = 0; i < kNames; ++i) mNames.push_back(Symbol(("texture_" + std::to_string(i) + ".d3dtx").c_str()));
        std::vector<uint64_t> sorted;
        for (Symbol s : mNames) sorted.push_back(s.GetCRC());
        std::sort(sorted.begin(), sorted.end());
        // QMCN around a QMA3 of entries only: no names, one byte of data each.
        const uint64_t payload = 16 + 28ull * kNames;
        mFile.resize(12 + payload);
        WriteLE32(&mFile[0], kContainerTagPlain);
        WriteLE64(&mFile[4], payload);
        uint8_t* p = &mFile[12];
        WriteLE32(p, QMArchive2::kTagPaged);
        WriteLE32(p + 4, 1);
        WriteLE32(p + 8, 0);
        WriteLE32(p + 12, kNames);
        for (int i = 0; i < kNames; ++i) {
            uint8_t* e = p + 16 + 28 * size_t(i);
            WriteLE64(e, sorted[size_t(i)]);
            WriteLE64(e + 8, uint64_t(i));
            WriteLE32(e + 16, 1);
        }
        mpSource = DataStreamBuffer::Create(ResourceAddress(), mFile.data(), mFile.size());
        mpArchive = QMArchive2::Open(mpSource);
    }
};

ArchiveFixture& Archive() {
    static ArchiveFixture fixture;
    return fixture;
}

void BM_ArchiveFindResource(benchmark::State& state) {
    ArchiveFixture& a = Archive();
    if (!a.mpArchive) state.SkipWithError("archive did not open");
    for (auto _ : state) {
        for (Symbol name : a.mNames) benchmark::DoNotOptimize(a.mpArchive->FindResource(name));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNames);
}
BENCHMARK(BM_ArchiveFindResource)->Unit(benchmark::kMicrosecond);

void BM_Baseline_UnorderedMapFind(benchmark::State& state) {
    ArchiveFixture& a = Archive();
    std::unordered_map<Symbol, QMArchive2::ResourceEntry> map;
    for (const QMArchive2::ResourceEntry& e : a.mpArchive->GetEntries()) map[Symbol(e.mNameCRC)] = e;
    for (auto _ : state) {
        for (Symbol name : a.mNames) benchmark::DoNotOptimize(map.find(name));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNames);
}
BENCHMARK(BM_Baseline_UnorderedMapFind)->Unit(benchmark::kMicrosecond);

} // namespace
