// 1,000 small jobs through the pool (queue, wake, run, wait on a CompletionEvent) beside
// the same jobs started one std::thread each, the cost a pool exists to avoid.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/CompletionEvent.h"
#include "core/ThreadPool.h"

namespace {

constexpr int kJobs = 1000;

struct Work {
    std::atomic<uint64_t> sum{0};
    CompletionEvent* done = nullptr;
};

void SmallJob(void* argument) {
    auto* work = static_cast<Work*>(argument);
    uint64_t x = 0;
    for (int i = 0; i < 200; ++i) x += uint64_t(i) * 2654435761u;
    work->sum.fetch_add(x, std::memory_order_relaxed);
    if (work->done) work->done->EndPending(true);
}

void BM_ThreadPool_QueueJob(benchmark::State& state) {
    ThreadPool pool(unsigned(state.range(0)));
    for (auto _ : state) {
        CompletionEvent done;
        Work work;
        work.done = &done;
        for (int i = 0; i < kJobs; ++i) {
            done.BeginPending();
            pool.QueueJob(SmallJob, &work);
        }
        benchmark::DoNotOptimize(done.Wait());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kJobs);
}
BENCHMARK(BM_ThreadPool_QueueJob)->Arg(1)->Arg(4)->UseRealTime();

void BM_ThreadPool_SubmitBatch(benchmark::State& state) {
    ThreadPool pool(4);
    for (auto _ : state) {
        CompletionEvent done;
        Work work;
        work.done = &done;
        ThreadPool::Batch batch;
        for (int i = 0; i < kJobs; ++i) {
            done.BeginPending();
            ThreadPool::AddWorkItem(batch, SmallJob, &work);
        }
        pool.SubmitBatch(batch);
        benchmark::DoNotOptimize(done.Wait());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kJobs);
}
BENCHMARK(BM_ThreadPool_SubmitBatch)->UseRealTime();

void BM_Baseline_ThreadPerJob(benchmark::State& state) {
    for (auto _ : state) {
        Work work;
        std::vector<std::thread> threads;
        threads.reserve(kJobs);
        for (int i = 0; i < kJobs; ++i) threads.emplace_back(SmallJob, &work);
        for (auto& t : threads) t.join();
        benchmark::DoNotOptimize(work.sum.load());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kJobs);
}
BENCHMARK(BM_Baseline_ThreadPerJob)->UseRealTime();

} // namespace
