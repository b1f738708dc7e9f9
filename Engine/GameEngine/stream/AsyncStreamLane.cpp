#include "stream/AsyncStreamLane.h"

#include "stream/AsyncStreamRequest.h"

void AsyncStreamLane::FileLocked(AsyncStreamRequest* request) {
    AsyncStreamRequest* position = mQueue.GetHead();
    const int32_t cls = request->mParams.mPriorityClass;
    while (position) {
        const int32_t other = position->mParams.mPriorityClass;
        if (other < cls || (other == cls && !(position->mDeadline < request->mDeadline))) break;
        position = mQueue.Next(position);
    }
    mQueue.InsertBefore(position, request);
}

void AsyncStreamLane::PushFrontLocked(AsyncStreamRequest* request) { mQueue.PushFront(request); }

AsyncStreamRequest* AsyncStreamLane::TakeFirstLocked() {
    AsyncStreamRequest* first = mQueue.GetHead();
    if (first) mQueue.Remove(first);
    return first;
}

bool AsyncStreamLane::UnlinkLocked(AsyncStreamRequest* request) {
    if (!mQueue.IsLinked(request)) return false;
    return mQueue.Remove(request);
}

AsyncStreamRequest* AsyncStreamLane::NextOf(AsyncStreamRequest* request) {
    return IntrusiveList<AsyncStreamRequest, 0>::Next(request);
}

void AsyncStreamLane::Signal(int32_t count) {
    if (count <= 0) return;
    std::lock_guard<std::mutex> lock(mSignalLock);
    mSignals += count;
    if (count == 1)
        mSignalled.notify_one();
    else
        mSignalled.notify_all();
}

void AsyncStreamLane::WaitForSignal() {
    std::unique_lock<std::mutex> lock(mSignalLock);
    mSignalled.wait(lock, [this] { return mSignals > 0; });
    --mSignals;
}
