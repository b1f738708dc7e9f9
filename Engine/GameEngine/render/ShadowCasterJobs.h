#pragma once
// The shadow grid's caster jobs: one job per caster adds it to its ShadowGridResult on a
// worker of the thread pool. A job is counted in its CompletionEvent before it is queued
// and lowers the count when it ends, so the frame waits on the event before it reads any
// result. The jobs of a frame are gathered into one batch and handed to the pool at once.
// A job the pool cannot take (no pool, or its work item refused) runs at once on the
// calling thread instead: a counted job that never ran would keep the frame waiting.
#include "core/ThreadPool.h"
#include "render/ShadowGrid.h"

class CompletionEvent;

// A record in the frame heap, alive until the event has been waited for.
struct ShadowCasterJob {
    ShadowCasterRecord mCaster;
    ShadowGridResult* mpResult = nullptr;
    CompletionEvent* mpDone = nullptr;
};

class ShadowCasterJobQueue {
public:
    using AddWorkItemFunction = bool (*)(ThreadPool::Batch& batch, ThreadPool::JobFunction function, void* argument);

    // Jobs go to pool (null: each runs at once on the calling thread); addWorkItem is how a
    // job enters the batch (tests give one that refuses).
    explicit ShadowCasterJobQueue(ThreadPool* pool, AddWorkItemFunction addWorkItem = &ThreadPool::AddWorkItem);
    // Hands over what is still gathered, so every counted job ends.
    ~ShadowCasterJobQueue();
    ShadowCasterJobQueue(const ShadowCasterJobQueue&) = delete;
    ShadowCasterJobQueue& operator=(const ShadowCasterJobQueue&) = delete;

    // Counts the job in its event and gathers it; runs it now when the pool cannot take it.
    void Add(ShadowCasterJob* job);
    // Hands the gathered jobs to the pool.
    void Submit();
    int GetGatheredCount() const { return mBatch.GetCount(); }

    // The worker's entry: adds the caster, then ends the job's count.
    static void Run(void* job);
    // Jobs counted and not yet ended, process-wide.
    static int GetRunningCount();

private:
    ThreadPool* mpPool;
    AddWorkItemFunction mpAddWorkItem;
    ThreadPool::Batch mBatch;
};
