#include "stream/ContainerChunkWork.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "core/CompletionEvent.h"
#include "core/ThreadPool.h"

namespace {

std::atomic<ThreadPool*> gChunkPool{nullptr};

ThreadPool* ChunkPool() {
    ThreadPool* pool = gChunkPool.load(std::memory_order_acquire);
    return pool ? pool : ThreadPool::GetDefault();
}

// Items are taken one at a time by the calling thread and by pool runners helping it.
// The caller waits only for items a runner has taken, never for a runner still waiting
// for a processor: a runner that starts late finds nothing left and only lets go of the
// batch, which lives until its last holder is done.
struct ChunkBatch {
    void (*mpWork)(void*, size_t) = nullptr;
    void* mpContext = nullptr;
    size_t mCount = 0;
    std::atomic<size_t> mNext{0};
    std::atomic<int> mHolders{1};
    CompletionEvent mEvent; // one pending count per item

    void Drain() {
        for (size_t i; (i = mNext.fetch_add(1, std::memory_order_relaxed)) < mCount;) {
            mpWork(mpContext, i);
            mEvent.EndPending(true);
        }
    }
    void Release() {
        if (mHolders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
};

void RunRunner(void* argument) {
    ChunkBatch* batch = static_cast<ChunkBatch*>(argument);
    batch->Drain();
    batch->Release();
}

} // namespace

void SetContainerChunkPool(ThreadPool* pool) { gChunkPool.store(pool, std::memory_order_release); }

unsigned GetContainerChunkWorkers() {
    ThreadPool* pool = ChunkPool();
    return pool ? pool->GetMaxWorkers() : 0;
}

void RunContainerChunkWork(size_t count, void (*work)(void* context, size_t index), void* context) {
    ThreadPool* pool = count > 1 ? ChunkPool() : nullptr;
    ChunkBatch* batch = pool ? new (std::nothrow) ChunkBatch() : nullptr;
    if (!batch) {
        for (size_t i = 0; i < count; ++i) work(context, i);
        return;
    }
    batch->mpWork = work;
    batch->mpContext = context;
    batch->mCount = count;
    for (size_t i = 0; i < count; ++i) batch->mEvent.BeginPending();
    const size_t runners = std::min<size_t>(pool->GetMaxWorkers(), count - 1);
    for (size_t r = 0; r < runners; ++r) {
        batch->mHolders.fetch_add(1, std::memory_order_relaxed);
        if (!pool->Submit(RunRunner, batch)) batch->Release();
    }
    batch->Drain();
    batch->mEvent.Wait();
    batch->Release();
}

void SubmitContainerChunkWork(void (*work)(void* context), void* context) {
    ThreadPool* pool = ChunkPool();
    if (!pool || !pool->Submit(work, context)) work(context);
}
