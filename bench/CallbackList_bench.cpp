// Calling every callback of an event list beside a vector of std::function, measured in
// the same run.
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "core/CallbackList.h"
#include "meta/MethodOptimizedImpl.h"

namespace {

constexpr int kCallbacks = 64;

struct Sink {
    long total = 0;
    void Add(int* v) { total += *v; }
};

void BM_CallbackListCallAll(benchmark::State& state) {
    Sink sink;
    CallbackList list;
    for (int i = 0; i < kCallbacks; ++i) list.Add(MakeMethodCallback(&sink, &Sink::Add));
    int value = 1;
    for (auto _ : state) benchmark::DoNotOptimize(list.CallAll(&value, nullptr));
    benchmark::DoNotOptimize(sink.total);
}
BENCHMARK(BM_CallbackListCallAll);

void BM_Baseline_VectorOfFunctions(benchmark::State& state) {
    Sink sink;
    std::vector<std::function<void(int*)>> list;
    for (int i = 0; i < kCallbacks; ++i) list.push_back([&sink](int* v) { sink.Add(v); });
    int value = 1;
    for (auto _ : state) {
        int called = 0;
        for (auto& f : list) {
            f(&value);
            ++called;
        }
        benchmark::DoNotOptimize(called);
    }
    benchmark::DoNotOptimize(sink.total);
}
BENCHMARK(BM_Baseline_VectorOfFunctions);

}  // namespace
