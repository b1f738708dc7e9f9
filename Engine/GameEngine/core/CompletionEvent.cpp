#include "core/CompletionEvent.h"

CompletionEvent::~CompletionEvent() { Wait(); }

void CompletionEvent::BeginPending() { mPending.fetch_add(1, std::memory_order_acq_rel); }

void CompletionEvent::EndPending(bool ok) {
    if (!ok) mFailures.fetch_add(1, std::memory_order_acq_rel);
    int pending = mPending.load(std::memory_order_acquire);
    while (pending > 1) {
        if (mPending.compare_exchange_weak(pending, pending - 1, std::memory_order_acq_rel))
            return;
    }
    // Possibly the last one: decide under the lock, and notify under it, because a waiter
    // that wakes may destroy the event at once.
    std::lock_guard<std::mutex> lock(mMutex);
    pending = mPending.load(std::memory_order_acquire);
    while (pending > 0) {
        if (mPending.compare_exchange_weak(pending, pending - 1, std::memory_order_acq_rel)) {
            if (pending == 1) mDone.notify_all();
            return;
        }
    }
}

bool CompletionEvent::Wait() {
    std::unique_lock<std::mutex> lock(mMutex);
    mDone.wait(lock, [this] { return mPending.load(std::memory_order_acquire) == 0; });
    return mFailures.load(std::memory_order_acquire) == 0;
}

int CompletionEvent::GetPendingCount() const { return mPending.load(std::memory_order_acquire); }

int CompletionEvent::GetFailureCount() const { return mFailures.load(std::memory_order_acquire); }
