#include "resource/ContainerChunkFetch.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "core/CompletionEvent.h"
#include "core/EngineHeap.h"
#include "core/ThreadPool.h"
#include "resource/ContainerChunkCodec.h"
#include "resource/DataStreamContainerImpl.h"

namespace {

// Chunks fetched together: bounds the staging block at 2 MB.
constexpr size_t kGroupSize = 32;

std::atomic<ThreadPool*> gDecodePool{nullptr};

ThreadPool* DecodePool() {
    ThreadPool* pool = gDecodePool.load(std::memory_order_acquire);
    return pool ? pool : ThreadPool::GetDefault();
}

struct DecodeJob {
    ContainerDecodeKind mKind;
    uint8_t* mpStored;
    uint32_t mLength;
    ContainerChunkJob* mpChunk;
};

// The decodes of one group, taken one at a time by the reading thread and by pool
// runners helping it. The reader waits only for decodes a runner has taken, never for a
// runner still waiting for a processor: a runner that starts late finds nothing left and
// only lets go of the batch, which lives until its last holder is done.
struct DecodeBatch {
    DecodeJob* mpJobs = nullptr;
    size_t mCount = 0;
    uint32_t mWindow = 0;
    std::atomic<size_t> mNext{0};
    std::atomic<int> mHolders{1};
    CompletionEvent mEvent; // one pending count per decode

    void Drain() {
        for (size_t d; (d = mNext.fetch_add(1, std::memory_order_relaxed)) < mCount;) {
            DecodeJob& job = mpJobs[d];
            job.mpChunk->mbOk = DecodeContainerChunk(job.mKind, job.mpStored, job.mLength, job.mpChunk->mpOut, mWindow);
            mEvent.EndPending(true);
        }
    }
    void Release() {
        if (mHolders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
};

void RunDecodeRunner(void* argument) {
    DecodeBatch* batch = static_cast<DecodeBatch*>(argument);
    batch->Drain();
    batch->Release();
}

void DecodeInPlace(DecodeJob* jobs, size_t count, uint32_t window) {
    for (size_t d = 0; d < count; ++d) {
        DecodeJob& job = jobs[d];
        job.mpChunk->mbOk = DecodeContainerChunk(job.mKind, job.mpStored, job.mLength, job.mpChunk->mpOut, window);
    }
}

bool ReadStored(DataStreamContainerImpl& impl, uint32_t chunk, void* out, int32_t priorityClass, float deadline) {
    const uint64_t length = impl.GetStoredLength(chunk);
    DataStreamIORequest request;
    request.mpBuffer = out;
    request.mSize = uint32_t(length);
    request.mOffset = impl.mBaseOffset + impl.mChunkOffsets[chunk];
    request.mPriorityClass = priorityClass;
    request.mDeadline = deadline;
    return impl.mpSource->Read(request) && request.mBytesDone == length;
}

bool FetchGroup(DataStreamContainerImpl& impl, ContainerChunkJob* jobs, size_t count, int32_t priorityClass,
                float deadline) {
    const uint32_t window = impl.mWindow;
    size_t staging = 0;
    for (size_t j = 0; j < count; ++j) {
        const uint64_t length = impl.GetStoredLength(jobs[j].mChunk);
        if (ContainerDecodeKindFor(length, window, impl.mbEnciphered) != kContainerDecodeRaw) staging += length;
    }
    uint8_t* block = nullptr;
    if (staging) {
        block = static_cast<uint8_t*>(EngineHeap::Alloc(staging, 32));
        if (!block) return false;
    }
    // Raw chunks land in place; the others are staged, then decoded, in parallel when
    // there are several.
    DecodeJob decodes[kGroupSize];
    size_t decodeCount = 0;
    uint8_t* at = block;
    for (size_t j = 0; j < count; ++j) {
        ContainerChunkJob& job = jobs[j];
        const uint32_t length = uint32_t(impl.GetStoredLength(job.mChunk));
        const ContainerDecodeKind kind = ContainerDecodeKindFor(length, window, impl.mbEnciphered);
        if (kind == kContainerDecodeRaw) {
            job.mbOk = ReadStored(impl, job.mChunk, job.mpOut, priorityClass, deadline);
        } else if (ReadStored(impl, job.mChunk, at, priorityClass, deadline)) {
            decodes[decodeCount++] = DecodeJob{kind, at, length, &job};
            at += length;
        } else {
            job.mbOk = false;
        }
    }

    ThreadPool* pool = decodeCount > 1 ? DecodePool() : nullptr;
    DecodeBatch* batch = pool ? new (std::nothrow) DecodeBatch() : nullptr;
    if (batch) {
        batch->mpJobs = decodes;
        batch->mCount = decodeCount;
        batch->mWindow = window;
        for (size_t d = 0; d < decodeCount; ++d) batch->mEvent.BeginPending();
        const size_t runners = std::min<size_t>(pool->GetMaxWorkers(), decodeCount - 1);
        for (size_t r = 0; r < runners; ++r) {
            batch->mHolders.fetch_add(1, std::memory_order_relaxed);
            if (!pool->Submit(RunDecodeRunner, batch)) batch->Release();
        }
        batch->Drain();
        batch->mEvent.Wait();
        batch->Release();
    } else {
        DecodeInPlace(decodes, decodeCount, window);
    }

    bool all = true;
    for (size_t j = 0; j < count; ++j) all = all && jobs[j].mbOk;
    EngineHeap::Free(block);
    return all;
}

} // namespace

void SetContainerDecodePool(ThreadPool* pool) { gDecodePool.store(pool, std::memory_order_release); }

bool FetchContainerChunks(DataStreamContainerImpl& impl, ContainerChunkJob* jobs, size_t count,
                          int32_t priorityClass, float deadline) {
    bool all = true;
    for (size_t first = 0; first < count; first += kGroupSize) {
        const size_t n = std::min(kGroupSize, count - first);
        all = FetchGroup(impl, jobs + first, n, priorityClass, deadline) && all;
    }
    return all;
}
