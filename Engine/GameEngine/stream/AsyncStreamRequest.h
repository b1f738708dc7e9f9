#pragma once
// One queued read, write or copy of the asynchronous stream manager. Internal to the
// manager and its lanes.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/AsyncHeap.h"
#include "core/IntrusiveList.h"
#include "stream/AsyncStreamParams.h"
#include "stream/HandleTable.h"

class AsyncStreamManager;
class CompletionEvent;

enum AsyncStreamRequestKind : int32_t { kAsyncRead = 0, kAsyncWrite = 1, kAsyncCopy = 2 };

enum AsyncStreamRequestState : int32_t {
    kRequestQueued = 0,
    kRequestRunning = 1,
    kRequestDone = kAsyncStreamDone,
    kRequestFailed = kAsyncStreamFailed,
    kRequestCancelled = kAsyncStreamCancelled,
};

// Where a request's completion stands; changed only under the manager's lock, so a
// waiter never misses a step.
enum AsyncStreamCompletionPhase : int32_t {
    kPhaseTransfer = 0,    // queued or running
    kPhaseReady = 1,       // in the completed list, completion not run
    kPhaseCompleting = 2,  // some thread runs the completion
    kPhaseCompleted = 3,   // the completion has run
};

struct AsyncStreamRequest : HandleTableBase::ObjectBase, ListNode<AsyncStreamRequest, 0> {
    AsyncStreamRequest() = default;
    // Frees the blocks the request owns; a raw chunk still held goes too.
    ~AsyncStreamRequest() override;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    AsyncStreamManager* mpManager = nullptr;
    AsyncStreamHandle mHandle = 0;  // 0 for requests with a CompletionEvent
    int32_t mKind = kAsyncRead;
    // Class, deadline and mpStream change only under the lane's lock, and the class and
    // deadline only while queued.
    AsyncStreamParams mParams;
    double mDeadline = 0.0;  // absolute game time; orders the lane's queue
    int32_t mLane = 0;
    AsyncHeap::OwnerList mBlocks;
    // Set by the thread that transfers, read by the one that completes.
    void* mpTransferBuffer = nullptr;
    uint32_t mTransferBufferSize = 0;
    void* mpRawChunk = nullptr;  // raw container chunk awaiting the decoder
    bool mbTooLarge = false;     // a whole-stream size that does not fit 32 bits
    CompletionEvent* mpEvent = nullptr;
    std::atomic<int32_t> mState{kRequestQueued};
    uint32_t mBytesDone = 0;
    int32_t mPhase = kPhaseTransfer;  // manager lock
    int32_t mWaiters = 0;             // manager lock: threads waiting for the phase to move
};
