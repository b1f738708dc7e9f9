#pragma once
// One worker lane of the asynchronous stream manager: a queue of requests in service
// order, the count of wake-ups its thread has yet to take, and the thread itself.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/IntrusiveList.h"

class AsyncStreamManager;
struct AsyncStreamRequest;
class Thread;

class AsyncStreamLane {
public:
    AsyncStreamLane() = default;
    AsyncStreamLane(const AsyncStreamLane&) = delete;
    AsyncStreamLane& operator=(const AsyncStreamLane&) = delete;

    // The queue and its requests' positions, class and deadline are guarded by mLock;
    // every *Locked operation expects the caller to hold it.
    std::mutex mLock;

    // Files the request before the first queued one of a lower class, or of the same
    // class with a deadline that is not earlier than its own.
    void FileLocked(AsyncStreamRequest* request);
    // Puts the request first whatever its class and deadline.
    void PushFrontLocked(AsyncStreamRequest* request);
    // Takes the first request off the queue; null when the queue is empty.
    AsyncStreamRequest* TakeFirstLocked();
    // False when the request is not in this queue.
    bool UnlinkLocked(AsyncStreamRequest* request);
    int32_t GetCountLocked() const { return mQueue.GetCount(); }
    AsyncStreamRequest* GetFirstLocked() const { return mQueue.GetHead(); }
    static AsyncStreamRequest* NextOf(AsyncStreamRequest* request);

    // The lane's semaphore: Signal adds wake-ups, WaitForSignal takes one (waiting for
    // it when there is none).
    void Signal(int32_t count = 1);
    void WaitForSignal();

    // Set once, under mLock, when the first request arrives; joined by the manager.
    Thread* mpThread = nullptr;
    AsyncStreamManager* mpOwner = nullptr;
    int32_t mIndex = 0;
    bool mbDecodeLane = false;
    bool mbClosed = false;  // under mLock: the manager is going, new requests fail

private:
    IntrusiveList<AsyncStreamRequest, 0> mQueue;
    std::mutex mSignalLock;
    std::condition_variable mSignalled;
    int64_t mSignals = 0;
};
