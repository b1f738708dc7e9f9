#include "resource/ContainerChunkFetch.h"

#include <algorithm>

#include "core/AsyncHeap.h"
#include "resource/ContainerChunkCodec.h"
#include "resource/ContainerChunkWork.h"
#include "resource/DataStreamContainerImpl.h"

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

} // namespace

bool FetchContainerChunks(DataStreamContainerImpl& impl, ContainerChunkJob* jobs, size_t count,
                          int32_t priorityClass, float deadline) {
    bool all = true;
    for (size_t first = 0; first < count; first += kGroupSize) {
        const size_t n = std::min(kGroupSize, count - first);
        all = FetchGroup(impl, jobs + first, n, priorityClass, deadline) && all;
    }
    return all;
}
