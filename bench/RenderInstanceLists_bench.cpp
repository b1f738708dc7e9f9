// Sorting and drawing a frame's render instances: 10,000 instances over 50 effects in one
// pass, SortPasses and DrawPasses (null device backend, the default effect driver) beside
// std::sort of the same 64-bit keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Platform/Direct3D9.h"
#include "renderdevice/K3EffectBinary.h"
#include "renderdevice/K3VertexArray.h"
#include "renderdevice/RenderDevice.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstanceLists.h"

namespace {

constexpr int kListsBenchInstances = 10000;
constexpr int kListsBenchEffects = 50;

class ListsBenchEffect : public K3Effect {
public:
    ListsBenchEffect() : K3Effect(nullptr) {}
    int32_t GetPassCount() const override { return 1; }
};

// The keys of one frame: opaque keys over 50 effects and 8 layers, in a scrambled order.
std::vector<uint64_t> ListsBenchKeys() {
    std::vector<uint64_t> keys;
    uint32_t x = 12345;
    for (int i = 0; i < kListsBenchInstances; ++i) {
        x = x * 1664525u + 1013904223u;
        keys.push_back(
            MakeOpaqueSortKey(0, int32_t(x >> 29), 1000 + (x >> 8) % kListsBenchEffects));
    }
    return keys;
}

struct ListsBenchFrame {
    std::vector<std::unique_ptr<ListsBenchEffect>> effects;
    K3VertexArray array;
    RenderInstanceLists lists;

    ListsBenchFrame() {
        for (int i = 0; i < kListsBenchEffects; ++i)
            effects.push_back(std::make_unique<ListsBenchEffect>());
    }
    void Push() {
        lists.Reset();
        RewindRenderFrameHeap();
        for (uint64_t key : ListsBenchKeys()) {
            RenderInstance* r = NewRenderInstance();
            r->mSortKey = key;
            r->mpEffect = effects[(uint32_t(key) - 1000) % kListsBenchEffects].get();
            r->mpVertexArray = &array;
            r->AddDrawRange(4, 0, 2);
            lists.Push(4, r);
        }
    }
};

void BM_RenderInstanceLists_SortPasses(benchmark::State& state) {
    ListsBenchFrame frame;
    for (auto _ : state) {
        state.PauseTiming();
        frame.Push();
        state.ResumeTiming();
        frame.lists.SortPasses(RenderInstanceLists::kAllPasses);
        benchmark::DoNotOptimize(frame.lists.GetSorted(4));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kListsBenchInstances);
}
BENCHMARK(BM_RenderInstanceLists_SortPasses);

void BM_RenderInstanceLists_DrawPasses(benchmark::State& state) {
    RenderDevice::ResetForTest();
    plat::d3d9::SetBackend(nullptr);
    if (!RenderDevice::Create(nullptr)) {
        state.SkipWithError("no null device");
        return;
    }
    ListsBenchFrame frame;
    frame.Push();
    frame.lists.SortPasses(RenderInstanceLists::kAllPasses);
    for (auto _ : state)
        frame.lists.DrawPasses(RenderInstanceLists::kAllPasses);
    state.SetItemsProcessed(int64_t(state.iterations()) * kListsBenchInstances);
    RewindRenderFrameHeap();
    RenderDevice::ResetForTest();
}
BENCHMARK(BM_RenderInstanceLists_DrawPasses);

void BM_Baseline_StdSortKeys(benchmark::State& state) {
    const std::vector<uint64_t> keys = ListsBenchKeys();
    std::vector<uint64_t> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = keys;
        state.ResumeTiming();
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kListsBenchInstances);
}
BENCHMARK(BM_Baseline_StdSortKeys);

} // namespace
