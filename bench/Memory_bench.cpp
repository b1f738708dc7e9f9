// Pool and TLSF allocation beside glibc malloc on the same pattern: take a batch of
// blocks, then free them in a shuffled order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/BlockPool.h"
#include "core/EngineHeap.h"
#include "core/TLSFHeap.h"

namespace {

constexpr int kBatch = 1024;

std::vector<int> ShuffledOrder() {
    std::vector<int> order(kBatch);
    for (int i = 0; i < kBatch; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    return order;
}

// Sizes for the mixed pattern: mostly small, some up to 4 KB (the Lua heap's range).
std::vector<size_t> MixedSizes() {
    std::mt19937 rng(11);
    std::vector<size_t> sizes(kBatch);
    for (size_t& s : sizes) s = rng() % 8 == 0 ? rng() % 4096 + 1 : rng() % 128 + 1;
    return sizes;
}

template <class AllocFn, class FreeFn> void Run(benchmark::State& state, AllocFn alloc, FreeFn free) {
    static const std::vector<int> order = ShuffledOrder();
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) blocks[i] = alloc(i);
        benchmark::DoNotOptimize(blocks.data());
        for (int i : order) free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void Fixed_Malloc(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(0));
    Run(state, [&](int) { return std::malloc(size); }, [](void* p) { std::free(p); });
}

void Fixed_BlockPool(benchmark::State& state) {
    BlockPool* pool = BlockPool::FindForSize(static_cast<size_t>(state.range(0)));
    Run(state, [&](int) { return pool->Alloc(); }, [&](void* p) { pool->Free(p); });
}

void Fixed_EngineHeap(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(0));
    Run(state, [&](int) { return EngineHeap::Alloc(size, 8); }, [](void* p) { EngineHeap::Free(p); });
}

void Mixed_Malloc(benchmark::State& state) {
    static const std::vector<size_t> sizes = MixedSizes();
    Run(state, [&](int i) { return std::malloc(sizes[i]); }, [](void* p) { std::free(p); });
}

void Mixed_TLSF(benchmark::State& state) {
    static const std::vector<size_t> sizes = MixedSizes();
    constexpr size_t kPool = 8u << 20;
    void* mem = EngineHeap::Alloc(kPool, 32);
    TLSFHeap heap;
    heap.Initialize(-1, mem, static_cast<char*>(mem) + kPool);
    Run(state, [&](int i) { return heap.Alloc(sizes[i]); }, [&](void* p) { heap.Free(p); });
    EngineHeap::Free(mem);
}

} // namespace

BENCHMARK(Fixed_Malloc)->Arg(24)->Arg(64)->Arg(256);
BENCHMARK(Fixed_BlockPool)->Arg(24)->Arg(64)->Arg(256);
BENCHMARK(Fixed_EngineHeap)->Arg(24)->Arg(64)->Arg(256);
BENCHMARK(Mixed_Malloc);
BENCHMARK(Mixed_TLSF);
