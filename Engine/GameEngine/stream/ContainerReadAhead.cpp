#include "stream/ContainerReadAhead.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/EngineHeap.h"
#include "stream/ContainerChunkFetch.h"
#include "stream/ContainerChunkWork.h"
#include "stream/DataStreamContainerImpl.h"

struct ContainerReadAhead::Job {
    ContainerReadAhead* mpOwner;
    DataStreamContainerImpl* mpImpl; // a reference
    uint32_t mSlot;
    int32_t mChunk;
    int32_t mPriorityClass;
    float mDeadline;
};

ContainerReadAhead::~ContainerReadAhead() { EngineHeap::Free(mpBlock); }

void ContainerReadAhead::BeginRead(DataStreamContainerImpl& impl, uint64_t position, uint64_t size,
                                   int32_t priorityClass, float deadline) {
    const uint32_t window = impl.mWindow;
    const uint64_t first = position / window;
    Job* jobs[kMaxDepth];
    uint32_t jobCount = 0;
    {
        std::lock_guard guard(mLock);
        // A read at the very start is not yet a sequence: a header read alone would
        // otherwise decode a whole depth of chunks for nothing.
        const bool sequential = mEnd != 0 && first == mEnd / window;
        mEnd = position + size;
        if (!sequential) return;
        const unsigned workers = GetContainerChunkWorkers();
        if (workers == 0) return;
        if (mDepth == 0) {
            // Enough queued chunks to keep every worker and the reader busy, with as many
            // again decoded while they are copied out.
            const uint32_t depth = std::min<uint32_t>(kMaxDepth, 2 * (workers + 1));
            mpBlock = static_cast<uint8_t*>(EngineHeap::Alloc(size_t(depth) * window, 32));
            if (!mpBlock) return;
            mDepth = depth;
        }
        const uint64_t end = std::min<uint64_t>(first + mDepth, impl.GetChunkCount());
        for (uint64_t c = first; c < end; ++c) QueueLocked(impl, uint32_t(c), priorityClass, deadline, jobs, jobCount);
    }
    Submit(jobs, jobCount);
}

ContainerReadAhead::CopyResult ContainerReadAhead::Copy(DataStreamContainerImpl& impl, uint32_t chunk,
                                                        uint32_t offset, uint32_t size, void* out, bool finished,
                                                        int32_t priorityClass, float deadline) {
    std::unique_lock lock(mLock);
    if (mDepth == 0) return kNotHeld;
    const uint32_t index = chunk % mDepth;
    Slot& slot = mSlots[index];
    if (slot.mChunk != int32_t(chunk) || slot.mState == kEmpty) return kNotHeld;
    // A reader never sleeps while there is a queued chunk it could decode itself: this
    // one first, then those after it, which the next chunks of the read will want.
    // Waiting for a worker to start or finish could take longer than decoding here.
    while (slot.mChunk == int32_t(chunk) && (slot.mState == kRunning || slot.mState == kQueued)) {
        uint32_t take = index;
        for (uint32_t k = 1; slot.mState != kQueued && k < mDepth; ++k) {
            const uint32_t other = (index + k) % mDepth;
            if (mSlots[other].mState == kQueued && uint32_t(mSlots[other].mChunk) > chunk) {
                take = other;
                break;
            }
        }
        if (mSlots[take].mState != kQueued) {
            mDecoded.wait(lock);
            continue;
        }
        mSlots[take].mState = kRunning;
        const uint32_t taken = uint32_t(mSlots[take].mChunk);
        lock.unlock();
        Decode(impl, take, taken, priorityClass, deadline);
        lock.lock();
    }
    if (slot.mChunk != int32_t(chunk)) return kNotHeld;
    if (slot.mState == kBad) return kFailed;
    ++slot.mCopying;
    lock.unlock();
    std::memcpy(out, mpBlock + size_t(index) * impl.mWindow + offset, size);
    lock.lock();
    --slot.mCopying;
    Job* jobs[1];
    uint32_t jobCount = 0;
    const uint64_t next = uint64_t(chunk) + mDepth;
    if (finished && next < impl.GetChunkCount())
        QueueLocked(impl, uint32_t(next), priorityClass, deadline, jobs, jobCount);
    lock.unlock();
    Submit(jobs, jobCount);
    return kCopied;
}

void ContainerReadAhead::DropQueued() {
    std::lock_guard guard(mLock);
    mEnd = 0;
    for (uint32_t i = 0; i < mDepth; ++i) {
        if (mSlots[i].mState != kQueued) continue;
        mSlots[i].mState = kEmpty;
        mSlots[i].mChunk = -1;
    }
}

void ContainerReadAhead::QueueLocked(DataStreamContainerImpl& impl, uint32_t chunk, int32_t priorityClass,
                                     float deadline, Job** jobs, uint32_t& jobCount) {
    Slot& slot = mSlots[chunk % mDepth];
    if (slot.mChunk == int32_t(chunk) && slot.mState != kEmpty) return;
    // Being written or copied: this chunk is read the ordinary way when its turn comes.
    if (slot.mState == kRunning || slot.mCopying) return;
    Job* job = new (std::nothrow) Job{this, &impl, chunk % mDepth, int32_t(chunk), priorityClass, deadline};
    if (!job) return;
    impl.AddRef();
    slot.mChunk = int32_t(chunk);
    slot.mState = kQueued;
    jobs[jobCount++] = job;
}

void ContainerReadAhead::Submit(Job** jobs, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) SubmitContainerChunkWork(&RunJob, jobs[i]);
}

void ContainerReadAhead::RunJob(void* argument) {
    Job* job = static_cast<Job*>(argument);
    ContainerReadAhead& owner = *job->mpOwner;
    bool mine = false;
    {
        std::lock_guard guard(owner.mLock);
        Slot& slot = owner.mSlots[job->mSlot];
        if (slot.mChunk == job->mChunk && slot.mState == kQueued) {
            slot.mState = kRunning;
            mine = true;
        }
    }
    if (mine) owner.Decode(*job->mpImpl, job->mSlot, uint32_t(job->mChunk), job->mPriorityClass, job->mDeadline);
    job->mpImpl->Release();
    delete job;
}

void ContainerReadAhead::Decode(DataStreamContainerImpl& impl, uint32_t index, uint32_t chunk,
                                int32_t priorityClass, float deadline) {
    // Running: nobody else touches the slot's bytes or retargets it until this is done.
    const bool ok = FetchContainerChunkHere(impl, chunk, mpBlock + size_t(index) * impl.mWindow, priorityClass,
                                            deadline);
    {
        std::lock_guard guard(mLock);
        mSlots[index].mState = ok ? kReady : kBad;
    }
    mDecoded.notify_all();
}
