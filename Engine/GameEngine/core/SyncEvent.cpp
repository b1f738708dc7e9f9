#include "core/SyncEvent.h"

#include <chrono>

SyncEvent::SyncEvent(Mode mode, bool initiallySet) : mMode(mode), mSet(initiallySet) {}

void SyncEvent::Set() {
    // Notify under the lock: a waiter that wakes may destroy the event at once.
    std::lock_guard<std::mutex> lock(mMutex);
    mSet = true;
    if (mMode == Mode::ManualReset)
        mCondition.notify_all();
    else
        mCondition.notify_one();
}

void SyncEvent::Reset() {
    std::lock_guard<std::mutex> lock(mMutex);
    mSet = false;
}

bool SyncEvent::IsSet() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mSet;
}

void SyncEvent::Wait() {
    std::unique_lock<std::mutex> lock(mMutex);
    mCondition.wait(lock, [this] { return mSet; });
    if (mMode == Mode::AutoReset) mSet = false;
}

bool SyncEvent::WaitFor(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mCondition.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return mSet; }))
        return false;
    if (mMode == Mode::AutoReset) mSet = false;
    return true;
}
