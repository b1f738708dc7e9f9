#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/CompletionEvent.h"
#include "core/ThreadPool.h"
#include "core/ThreadPool_Default.h"
#include "Platform/SystemInfo.h"

namespace {

constexpr int kSubmitters = 4;
constexpr int kJobsPerSubmitter = 2500;

struct JobRecord {
    std::atomic<int> runs{0};
    CompletionEvent* done = nullptr;
};

void RunJob(void* argument) {
    auto* job = static_cast<JobRecord*>(argument);
    job->runs.fetch_add(1);
    job->done->EndPending(true);
}

} // namespace

TEST(ThreadPool, JobsFromFourSubmittersRunExactlyOnceInEveryShape) {
    ThreadPool pool(4);
    auto jobs = std::make_unique<JobRecord[]>(kSubmitters * kJobsPerSubmitter);
    CompletionEvent done;
    for (int i = 0; i < kSubmitters * kJobsPerSubmitter; ++i) jobs[i].done = &done;

    std::vector<std::thread> submitters;
    for (int s = 0; s < kSubmitters; ++s) {
        submitters.emplace_back([&, s] {
            ThreadPool::Batch batch;
            for (int i = 0; i < kJobsPerSubmitter; ++i) {
                JobRecord* job = &jobs[s * kJobsPerSubmitter + i];
                done.BeginPending();
                // Each submitter mixes the three shapes of submission.
                switch (i % 3) {
                case 0: ASSERT_TRUE(pool.Submit(RunJob, job)); break;
                case 1: ASSERT_TRUE(pool.QueueJob(RunJob, job)); break;
                default:
                    ASSERT_TRUE(ThreadPool::AddWorkItem(batch, RunJob, job));
                    if (batch.GetCount() == 50) pool.SubmitBatch(batch);
                }
            }
            pool.SubmitBatch(batch);
            EXPECT_EQ(batch.GetCount(), 0);
        });
    }
    for (auto& t : submitters) t.join();
    ASSERT_TRUE(done.Wait());
    for (int i = 0; i < kSubmitters * kJobsPerSubmitter; ++i) ASSERT_EQ(jobs[i].runs.load(), 1) << i;
    EXPECT_LE(pool.GetWorkerCount(), 4u);
    EXPECT_GE(pool.GetWorkerCount(), 1u);
}

namespace {
struct OrderLog {
    std::mutex mutex;
    std::vector<int> order;
};
struct OrderJob {
    OrderLog* log;
    int index;
};
void LogOrder(void* argument) {
    auto* job = static_cast<OrderJob*>(argument);
    std::lock_guard<std::mutex> lock(job->log->mutex);
    job->log->order.push_back(job->index);
}
} // namespace

TEST(ThreadPool, OneWorkerRunsJobsFirstInFirstOut) {
    OrderLog log;
    std::vector<OrderJob> jobs;
    for (int i = 0; i < 200; ++i) jobs.push_back({&log, i});
    {
        ThreadPool pool(1);
        ThreadPool::Batch batch;
        for (int i = 0; i < 100; ++i) ASSERT_TRUE(ThreadPool::AddWorkItem(batch, LogOrder, &jobs[i]));
        pool.SubmitBatch(batch);
        for (int i = 100; i < 200; ++i) ASSERT_TRUE(pool.Submit(LogOrder, &jobs[i]));
        EXPECT_EQ(pool.GetWorkerCount(), 1u);
    } // the destructor runs what is still queued
    ASSERT_EQ(log.order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(log.order[i], i);
}

namespace {
struct Chain {
    ThreadPool* pool;
    std::atomic<int> remaining;
    std::atomic<int> ran{0};
};
void ChainJob(void* argument) {
    auto* chain = static_cast<Chain*>(argument);
    chain->ran.fetch_add(1);
    if (chain->remaining.fetch_sub(1) > 1) chain->pool->QueueJob(ChainJob, chain);
}
} // namespace

TEST(ThreadPool, DestroyRunsQueuedJobsAndJobsTheyQueue) {
    auto* pool = new ThreadPool(3);
    Chain chain{pool, 500};
    ASSERT_TRUE(pool->QueueJob(ChainJob, &chain));
    delete pool;
    EXPECT_EQ(chain.ran.load(), 500);
}

TEST(ThreadPool, RefusesANullFunctionAndFreesAnUnsubmittedBatch) {
    ThreadPool pool(0);
    EXPECT_EQ(pool.GetMaxWorkers(), 1u);
    EXPECT_FALSE(pool.Submit(nullptr, nullptr));
    EXPECT_FALSE(pool.QueueJob(nullptr, nullptr));
    ThreadPool::Batch batch;
    EXPECT_FALSE(ThreadPool::AddWorkItem(batch, nullptr, nullptr));
    EXPECT_EQ(batch.GetCount(), 0);
    pool.SubmitBatch(batch); // empty: nothing happens
    EXPECT_EQ(pool.GetWorkerCount(), 0u);

    int never = 0;
    {
        ThreadPool::Batch dropped;
        ThreadPool::AddWorkItem(dropped, [](void* p) { ++*static_cast<int*>(p); }, &never);
        EXPECT_EQ(dropped.GetCount(), 1);
    } // freed unrun (ASan checks the free)
    EXPECT_EQ(never, 0);
}

namespace {
unsigned ThreeProcessors() { return 3; }
unsigned NoProcessors() { return 0; }
} // namespace

TEST(ThreadPool, DefaultPoolFollowsTheProcessorCountAndCanBeMadeAgain) {
    ASSERT_EQ(GetDefaultThreadPool(), nullptr);
    ThreadPool::SetProcessorCountProvider(ThreeProcessors);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(ThreadPool::CreateDefault());
        ThreadPool* pool = GetDefaultThreadPool();
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(ThreadPool::GetDefault(), pool);
        EXPECT_NE(dynamic_cast<ThreadPool_Default*>(pool), nullptr);
        EXPECT_EQ(pool->GetMaxWorkers(), 3u);
        EXPECT_TRUE(ThreadPool::CreateDefault());
        EXPECT_EQ(GetDefaultThreadPool(), pool);

        CompletionEvent done;
        JobRecord jobs[64];
        for (JobRecord& job : jobs) {
            job.done = &done;
            done.BeginPending();
            ASSERT_TRUE(pool->QueueJob(RunJob, &job));
        }
        EXPECT_TRUE(done.Wait());
        ThreadPool::DestroyDefault();
        EXPECT_EQ(GetDefaultThreadPool(), nullptr);
    }
    ThreadPool::DestroyDefault(); // nothing to destroy

    ThreadPool::SetProcessorCountProvider(NoProcessors);
    EXPECT_EQ(ThreadPool::GetProcessorCount(), 1u);
    ThreadPool::SetProcessorCountProvider(nullptr);
    // The processors this process may run on (a CPU mask narrows them), not all the machine has.
    EXPECT_EQ(ThreadPool::GetProcessorCount(), unsigned(plat::ProcessorCount()));
}
