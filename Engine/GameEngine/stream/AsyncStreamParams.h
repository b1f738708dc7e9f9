#pragma once
// What a caller of the asynchronous stream manager fills in, and what its completion
// function receives.
#include <cstdint>

#include "core/Ptr.h"
#include "stream/DataStream.h"
#include "stream/HandleTable.h"

// A request's handle; 0 is never a valid handle.
using AsyncStreamHandle = ObjectHandle;

struct AsyncStreamResult;
using AsyncStreamCallbackFunction = void (*)(const AsyncStreamResult& result);

enum AsyncStreamStatus : int32_t {
    kAsyncStreamDone = 2,
    kAsyncStreamFailed = -1,
    kAsyncStreamCancelled = -2,
};

enum AsyncStreamCompletionMode : int32_t {
    kAsyncCompleteOnPoll = 0,  // on the main thread, at the next Poll (or in a wait)
    kAsyncCompleteOnLane = 1,  // on the lane thread as soon as the transfer ends
};

// Copied into the request when it is queued.
struct AsyncStreamParams {
    // Container chunk decoding for reads with a CompletionEvent: 0 none, 1 inflate,
    // 2 decipher, 3 decipher then inflate.
    int32_t mDecodeKind = -1;
    Ptr<DataStream> mpStream;      // read or written; destination of a copy
    Ptr<DataStream> mpCopySource;  // source of a copy
    int32_t mPriorityClass = 0;    // higher classes first
    // Seconds from now when queued; the request keeps it as an absolute game time.
    // Earlier first within a class.
    float mDeadline = 0.0f;
    uint64_t mOffset = 0;
    // 0: the stream's whole size, which must then be below 4 GiB (the request fails
    // otherwise, rather than moving only part of the stream).
    uint32_t mSize = 0;
    // Null: the manager allocates a buffer that lives until the completion returns, so
    // the completion must use or copy the bytes.
    void* mpBuffer = nullptr;
    uint32_t mBufferSize = 0;      // size of the buffer to allocate; 0 = mSize
    int32_t mCompletionMode = kAsyncCompleteOnPoll;
    // A write or copy that ended whole pushes its destination to the disk (DataStream::Sync)
    // on the transfer's own thread, before the completion; a refused push fails it.
    bool mbSyncWhenDone = false;
    AsyncStreamCallbackFunction mpCallback = nullptr;
    void* mpCallbackData = nullptr;
};

struct AsyncStreamResult : AsyncStreamParams {
    int32_t mStatus = 0;       // AsyncStreamStatus
    uint32_t mBytesDone = 0;
};
