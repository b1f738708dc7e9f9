// Engine containers beside the standard ones they stand in for, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <vector>

#include "meta/DCArray.h"
#include "meta/Map.h"
#include "core/Symbol.h"

namespace {

constexpr int kElements = 4096;

void BM_DCArrayPushBack(benchmark::State& state) {
    for (auto _ : state) {
        DCArray<int> a;
        for (int i = 0; i < kElements; ++i) a.PushBack(i);
        benchmark::DoNotOptimize(a.GetData());
    }
}
BENCHMARK(BM_DCArrayPushBack);

void BM_Baseline_VectorPushBack(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<int> a;
        for (int i = 0; i < kElements; ++i) a.push_back(i);
        benchmark::DoNotOptimize(a.data());
    }
}
BENCHMARK(BM_Baseline_VectorPushBack);

Symbol Key(int i) { return Symbol(uint64_t(i) * 0x9E3779B97F4A7C15ull); }

void BM_MapSymbolInsert(benchmark::State& state) {
    for (auto _ : state) {
        Map<Symbol, int> m;
        for (int i = 0; i < kElements; ++i) m[Key(i)] = i;
        benchmark::DoNotOptimize(m.size());
    }
}
BENCHMARK(BM_MapSymbolInsert);

void BM_Baseline_StdMapSymbolInsert(benchmark::State& state) {
    for (auto _ : state) {
        std::map<Symbol, int> m;
        for (int i = 0; i < kElements; ++i) m[Key(i)] = i;
        benchmark::DoNotOptimize(m.size());
    }
}
BENCHMARK(BM_Baseline_StdMapSymbolInsert);

} // namespace
