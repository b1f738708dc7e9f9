#include "core/ThreadPool.h"

#include <atomic>
#include <new>

#include "Platform/SystemInfo.h"
#include "core/BlockPool.h"
#include "core/Thread.h"
#include "core/ThreadPool_Default.h"

void* ThreadPool::WorkItem::operator new(size_t size) noexcept { return BlockPool::AllocSized(size, "WorkItem"); }

void ThreadPool::WorkItem::operator delete(void* block, size_t size) noexcept { BlockPool::FreeSized(block, size); }

namespace {

std::atomic<ThreadPool*> gDefaultPool{nullptr};
std::atomic<ThreadPool::ProcessorCountProvider> gProcessorCountProvider{nullptr};

void FreeItems(ThreadPool::WorkItem* item) {
    while (item) {
        ThreadPool::WorkItem* next = item->mpNext;
        delete item;
        item = next;
    }
}

} // namespace

ThreadPool::Batch::~Batch() { FreeItems(mpHead); }

ThreadPool::ThreadPool(unsigned maxWorkers, const char* workerName)
    : mMaxWorkers(maxWorkers ? maxWorkers : 1), mpWorkerName(workerName ? workerName : "") {}

ThreadPool::~ThreadPool() {
    std::vector<Thread*> workers;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
        workers = mWorkers;
        mWork.notify_all();
    }
    for (Thread* worker : workers) {
        worker->Wait();
        delete worker;
    }
    // Without any worker (none could start) the queue is still full: run it here rather
    // than lose jobs whose owners wait for them.
    for (;;) {
        WorkItem* item;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            item = mpHead;
            if (!item) break;
            mpHead = item->mpNext;
            if (!mpHead) mpTail = nullptr;
            --mQueued;
        }
        item->mpFunction(item->mpArgument);
        delete item;
    }
}

bool ThreadPool::Submit(JobFunction function, void* argument) {
    if (!function) return false;
    auto* item = new WorkItem{function, argument, nullptr};
    if (!item) return false;
    std::lock_guard<std::mutex> lock(mMutex);
    EnqueueLocked(item, item, 1);
    return true;
}

bool ThreadPool::AddWorkItem(Batch& batch, JobFunction function, void* argument) {
    if (!function) return false;
    auto* item = new WorkItem{function, argument, nullptr};
    if (!item) return false;
    if (batch.mpTail)
        batch.mpTail->mpNext = item;
    else
        batch.mpHead = item;
    batch.mpTail = item;
    ++batch.mCount;
    return true;
}

void ThreadPool::SubmitBatch(Batch& batch) {
    if (!batch.mpHead) return;
    std::lock_guard<std::mutex> lock(mMutex);
    EnqueueLocked(batch.mpHead, batch.mpTail, batch.mCount);
    batch.mpHead = batch.mpTail = nullptr;
    batch.mCount = 0;
}

void ThreadPool::EnqueueLocked(WorkItem* head, WorkItem* tail, int count) {
    if (mpTail)
        mpTail->mpNext = head;
    else
        mpHead = head;
    mpTail = tail;
    mQueued += count;
    // Once stopping, the worker list is being joined: the running workers drain the queue.
    while (!mStopping && mAvailable < mQueued && mWorkers.size() < mMaxWorkers) {
        ThreadParams params;
        params.mName = mpWorkerName;
        params.mpEntry = WorkerMain;
        params.mpArgument = this;
        Thread* worker = Thread::Create(params);
        if (!worker) break; // the queued jobs wait for a worker that can start
        mWorkers.push_back(worker);
        ++mAvailable;
    }
    for (int i = 0; i < count; ++i) mWork.notify_one();
}

unsigned ThreadPool::GetWorkerCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<unsigned>(mWorkers.size());
}

void ThreadPool::WorkerMain(void* pool) { static_cast<ThreadPool*>(pool)->WorkerLoop(); }

void ThreadPool::WorkerLoop() {
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mWork.wait(lock, [this] { return mpHead || mStopping; });
        WorkItem* item = mpHead;
        if (!item) return; // stopping and drained
        mpHead = item->mpNext;
        if (!mpHead) mpTail = nullptr;
        --mQueued;
        --mAvailable;
        lock.unlock();
        item->mpFunction(item->mpArgument);
        delete item;
        lock.lock();
        ++mAvailable;
    }
}

bool ThreadPool::CreateDefault() {
    if (gDefaultPool.load()) return true;
    auto* pool = new (std::nothrow) ThreadPool_Default();
    if (!pool) return false;
    gDefaultPool.store(pool);
    return true;
}

void ThreadPool::DestroyDefault() { delete gDefaultPool.exchange(nullptr); }

ThreadPool* ThreadPool::GetDefault() { return gDefaultPool.load(); }

ThreadPool* GetDefaultThreadPool() { return gDefaultPool.load(); }

void ThreadPool::SetProcessorCountProvider(ProcessorCountProvider provider) {
    gProcessorCountProvider.store(provider);
}

unsigned ThreadPool::GetProcessorCount() {
    const ProcessorCountProvider provider = gProcessorCountProvider.load();
    const unsigned count = provider ? provider() : unsigned(plat::ProcessorCount());
    return count ? count : 1;
}
