#pragma once
// A pool of worker threads running jobs in first-in first-out order. Workers start on
// demand, up to the pool's limit, and wait while there is nothing to do.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

class Thread;

class ThreadPool {
public:
    using JobFunction = void (*)(void* argument);

    // Items come from the "WorkItem" size class, so the cache's budget sees them; a
    // refused block makes the new-expression null.
    struct WorkItem {
        JobFunction mpFunction;
        void* mpArgument;
        WorkItem* mpNext;

        static void* operator new(size_t size) noexcept;
        static void operator delete(void* block, size_t size) noexcept;
    };

    // Work items gathered by a caller before it hands them to a pool at once. Items still
    // in a batch when it is destroyed are freed without running.
    class Batch {
    public:
        Batch() = default;
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        int GetCount() const { return mCount; }

    private:
        friend class ThreadPool;
        WorkItem* mpHead = nullptr;
        WorkItem* mpTail = nullptr;
        int mCount = 0;
    };

    // maxWorkers 0 counts as 1. Workers are named workerName for debuggers.
    explicit ThreadPool(unsigned maxWorkers, const char* workerName = "ThreadPool");
    // Runs every job still queued (jobs may still queue more), then ends the workers.
    virtual ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // function(argument) runs later on a worker. False (and nothing runs) for a null
    // function or when no work item can be made.
    bool Submit(JobFunction function, void* argument);
    // The job form: the same, for a context pointer.
    bool QueueJob(JobFunction function, void* context) { return Submit(function, context); }

    // Appends a work item to the batch; nothing runs yet. False for a null function or
    // when no work item can be made.
    static bool AddWorkItem(Batch& batch, JobFunction function, void* argument);
    // Moves every item of the batch to the queue, in order, leaving the batch empty.
    void SubmitBatch(Batch& batch);

    unsigned GetMaxWorkers() const { return mMaxWorkers; }
    unsigned GetWorkerCount() const;

    // The process's default pool (made by CreateDefault, a ThreadPool_Default).
    // CreateDefault keeps an existing pool; false only when none could be made.
    // DestroyDefault runs its queued jobs and deletes it; GetDefault is then null.
    static bool CreateDefault();
    static void DestroyDefault();
    static ThreadPool* GetDefault();

    // Where the default pool's worker count comes from. Null restores the machine's
    // processor count. The platform object installs its own once it knows the system.
    using ProcessorCountProvider = unsigned (*)();
    static void SetProcessorCountProvider(ProcessorCountProvider provider);
    static unsigned GetProcessorCount();

private:
    static void WorkerMain(void* pool);
    void WorkerLoop();
    // Under mMutex: appends items and wakes (or starts) workers for them.
    void EnqueueLocked(WorkItem* head, WorkItem* tail, int count);

    const unsigned mMaxWorkers;
    const char* const mpWorkerName;
    mutable std::mutex mMutex;
    std::condition_variable mWork;
    WorkItem* mpHead = nullptr;
    WorkItem* mpTail = nullptr;
    int mQueued = 0;
    // Workers that will take the next item without being started: waiting or starting.
    int mAvailable = 0;
    bool mStopping = false;
    std::vector<Thread*> mWorkers;
};

// The default pool; null before ThreadPool::CreateDefault and after DestroyDefault.
ThreadPool* GetDefaultThreadPool();
