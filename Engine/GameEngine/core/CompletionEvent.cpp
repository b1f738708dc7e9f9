#include "core/CompletionEvent.h"

CompletionEvent::~CompletionEvent() { Wait(); }

void CompletionEvent::BeginPending() {
    std::lock_guard<std::mutex> lock(mMutex);
    ++mPending;
}

void CompletionEvent::EndPending(bool ok) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!ok) ++mFailures;
    if (mPending == 0) return;
    // Notify under the lock: a waiter that wakes may destroy the event at once.
    if (--mPending == 0) mDone.notify_all();
}

bool CompletionEvent::Wait() {
    std::unique_lock<std::mutex> lock(mMutex);
    mDone.wait(lock, [this] { return mPending == 0; });
    return mFailures == 0;
}

int CompletionEvent::GetPendingCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPending;
}

int CompletionEvent::GetFailureCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFailures;
}
