#include "core/Thread.h"

#include <new>

#include "Platform/PlatformThreads.h"

namespace {

// Owned by the new thread, so the Thread object may be deleted while it runs.
struct ThreadStart {
    String mName;
    ThreadEntry mpEntry;
    void* mpArgument;
    size_t mScratchSize;
};

void RunThread(void* raw) {
    ThreadStart* start = static_cast<ThreadStart*>(raw);
    if (!start->mName.empty()) Platform::SetCurrentThreadName(start->mName.c_str());
    const ThreadEntry entry = start->mpEntry;
    void* argument = start->mpArgument;
    delete start;
    entry(argument);
}

Platform::ThreadPriority PriorityOf(int selector) {
    switch (selector) {
    case Thread::kPriorityHighest: return Platform::ThreadPriority::Highest;
    case Thread::kPriorityLowest: return Platform::ThreadPriority::Lowest;
    default: return Platform::ThreadPriority::Normal;
    }
}

} // namespace

Thread* Thread::Create(const ThreadParams& params) {
    if (!params.mpEntry) return nullptr;
    auto* start = new (std::nothrow)
        ThreadStart{params.mName, params.mpEntry, params.mpArgument, params.mScratchSize};
    if (!start) return nullptr;
    // Made before the thread starts, so a failure to make it never leaves a thread running.
    auto* thread = new (std::nothrow) Thread(params.mName, nullptr);
    if (!thread) {
        delete start;
        return nullptr;
    }
    thread->mpNative = Platform::StartNativeThread(RunThread, start, params.mStackSize,
                                                   PriorityOf(params.mPriority));
    if (!thread->mpNative) {
        delete start;
        delete thread;
        return nullptr;
    }
    return thread;
}

void Thread::Wait() {
    std::lock_guard<std::mutex> lock(mMutex);
    Platform::JoinNativeThread(mpNative);
    mpNative = nullptr;
}

Thread::~Thread() { Platform::DetachNativeThread(mpNative); }
