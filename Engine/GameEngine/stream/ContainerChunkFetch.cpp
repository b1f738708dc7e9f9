#include "stream/ContainerChunkFetch.h"

#include <algorithm>
#include <new>

#include "core/AsyncHeap.h"
#include "core/CompletionEvent.h"
#include "stream/AsyncStreamManager.h"
#include "stream/ContainerChunkCache.h"
#include "stream/ContainerChunkCodec.h"
#include "stream/ContainerChunkWork.h"
#include "stream/DataStreamContainerImpl.h"

namespace {

// Chunks fetched together: bounds the staging block at 2 MB.
constexpr size_t kGroupSize = 32;

struct DecodeJob {
    ContainerDecodeKind mKind;
    uint8_t* mpStored;
    uint32_t mLength;
    ContainerChunkJob* mpChunk;
};

struct DecodeGroup {
    DecodeJob* mpJobs;
    uint32_t mWindow;
};

void Decode(void* context, size_t index) {
    const DecodeGroup& group = *static_cast<DecodeGroup*>(context);
    DecodeJob& job = group.mpJobs[index];
    job.mpChunk->mbOk = DecodeContainerChunk(job.mKind, job.mpStored, job.mLength, job.mpChunk->mpOut, group.mWindow);
}

// The manager when the source's stored chunks are read on its lane; null when they are
// read on the calling thread.
AsyncStreamManager* LanesFor(DataStreamContainerImpl& impl) {
    AsyncStreamManager* manager = AsyncStreamManager::GetInstance();
    const int32_t lane = manager ? AsyncStreamManager::GetLaneFor(*impl.mpSource) : -1;
    // A lane thread that waited for its own lane would wait forever.
    return lane >= 0 && lane != AsyncStreamManager::GetCurrentLane() ? manager : nullptr;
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
        block = static_cast<uint8_t*>(AsyncHeap::Alloc(staging, 32));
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

    DecodeGroup group{decodes, window};
    RunContainerChunkWork(decodeCount, Decode, &group);

    bool all = true;
    for (size_t j = 0; j < count; ++j) all = all && jobs[j].mbOk;
    AsyncHeap::Free(block);
    return all;
}

// The chunk reads of a group go to the source's lane, woken once; the lane hands each
// stored chunk that needs decoding to DecodeOnPool and the event counts it until done.
bool FetchGroupOnLanes(AsyncStreamManager& manager, DataStreamContainerImpl& impl, ContainerChunkJob* jobs,
                       size_t count, int32_t priorityClass, float deadline) {
    const uint32_t window = impl.mWindow;
    CompletionEvent event;
    int32_t laneCounts[AsyncStreamManager::kLaneCount] = {};
    bool all = true;
    for (size_t j = 0; j < count; ++j) {
        const uint32_t chunk = jobs[j].mChunk;
        const uint64_t length = impl.GetStoredLength(chunk);
        // A chunk stored empty cannot decode, and a read of size 0 would mean the whole
        // source.
        if (length == 0) {
            all = false;
            continue;
        }
        AsyncStreamParams params;
        params.mDecodeKind = ContainerDecodeKindFor(length, window, impl.mbEnciphered);
        params.mpStream = impl.mpSource;
        params.mPriorityClass = priorityClass;
        params.mDeadline = deadline;
        params.mOffset = impl.mBaseOffset + impl.mChunkOffsets[chunk];
        params.mSize = uint32_t(length);
        params.mpBuffer = jobs[j].mpOut;
        params.mBufferSize = window;
        manager.QueueReadWithEventAndCounter(laneCounts, event, params);
    }
    manager.ReleaseDeferredSignals(laneCounts);
    all = event.Wait() && all;
    for (size_t j = 0; j < count; ++j) jobs[j].mbOk = all;
    return all;
}

struct LaneDecode {
    ContainerDecodeKind mKind;
    void* mpRaw;
    uint32_t mRawSize;
    void* mpOut;
    uint32_t mWindow;
    CompletionEvent* mpEvent;
};

void RunLaneDecode(void* context) {
    auto* work = static_cast<LaneDecode*>(context);
    const bool ok = DecodeContainerChunk(work->mKind, work->mpRaw, work->mRawSize, work->mpOut, work->mWindow);
    CompletionEvent* event = work->mpEvent;
    AsyncHeap::Free(work->mpRaw);
    delete work;
    // Last: the reader may destroy the event as soon as it ends.
    event->EndPending(ok);
}

void DecodeOnPool(CompletionEvent& event, int32_t kind, void* raw, uint32_t rawSize, void* out, uint32_t outSize) {
    event.BeginPending();
    auto* work = new (std::nothrow) LaneDecode{ContainerDecodeKind(kind), raw, rawSize, out, outSize, &event};
    if (!work) {
        AsyncHeap::Free(raw);
        event.EndPending(false);
        return;
    }
    SubmitContainerChunkWork(RunLaneDecode, work);
}

void MakeLaneCache() { ContainerChunkCache::CreateForThread(); }
void DropLaneCache() { ContainerChunkCache::DestroyForThread(); }

} // namespace

bool FetchContainerChunkHere(DataStreamContainerImpl& impl, uint32_t chunk, uint8_t* out, int32_t priorityClass,
                             float deadline) {
    const uint32_t window = impl.mWindow;
    const uint64_t length = impl.GetStoredLength(chunk);
    const ContainerDecodeKind kind = ContainerDecodeKindFor(length, window, impl.mbEnciphered);
    // Deciphering works in place, so only a plain raw chunk lands straight in out.
    uint8_t* stored = kind == kContainerDecodeRaw ? out : static_cast<uint8_t*>(AsyncHeap::Alloc(length, 32));
    if (!stored) return false;
    bool ok;
    if (AsyncStreamManager* manager = LanesFor(impl)) {
        // Read only: a decode handed to the pool could wait behind this very job.
        CompletionEvent event;
        AsyncStreamParams params;
        params.mDecodeKind = kContainerDecodeRaw;
        params.mpStream = impl.mpSource;
        params.mPriorityClass = priorityClass;
        params.mDeadline = deadline;
        params.mOffset = impl.mBaseOffset + impl.mChunkOffsets[chunk];
        params.mSize = uint32_t(length);
        params.mpBuffer = stored;
        params.mBufferSize = uint32_t(length);
        manager->QueueReadWithEvent(event, params);
        ok = event.Wait();
    } else {
        ok = ReadStored(impl, chunk, stored, priorityClass, deadline);
    }
    if (ok && kind != kContainerDecodeRaw) ok = DecodeContainerChunk(kind, stored, uint32_t(length), out, window);
    if (stored != out) AsyncHeap::Free(stored);
    return ok;
}

AsyncStreamDecodeHooks ContainerStreamDecodeHooks() {
    AsyncStreamDecodeHooks hooks;
    hooks.mpDecodeLaneStarted = &MakeLaneCache;
    hooks.mpDecodeLaneEnding = &DropLaneCache;
    hooks.mpDecodeChunk = &DecodeOnPool;
    return hooks;
}

bool FetchContainerChunks(DataStreamContainerImpl& impl, ContainerChunkJob* jobs, size_t count,
                          int32_t priorityClass, float deadline) {
    AsyncStreamManager* manager = LanesFor(impl);
    bool all = true;
    for (size_t first = 0; first < count; first += kGroupSize) {
        const size_t n = std::min(kGroupSize, count - first);
        all = (manager ? FetchGroupOnLanes(*manager, impl, jobs + first, n, priorityClass, deadline)
                       : FetchGroup(impl, jobs + first, n, priorityClass, deadline)) &&
              all;
    }
    return all;
}
