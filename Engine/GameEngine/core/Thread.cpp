#include "core/Thread.h"

#include <new>

#include "Platform/NativeThread.h"
#include "core/ThreadScratch.h"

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
    if (!start->mName.empty()) plat::SetCurrentThreadName(start->mName.c_str());
    const ThreadEntry entry = start->mpEntry;
    void* argument = start->mpArgument;
    const size_t scratchSize = start->mScratchSize;
    delete start;
    // A thread without a scratch size has no scratch stack; its temporary buffers come
    // from the engine heap.
    if (scratchSize != 0) ThreadScratch::Create(scratchSize);
    entry(argument);
    ThreadScratch::Destroy();
}

plat::ThreadPriority PriorityOf(int selector) {
    switch (selector) {
    case Thread::kPriorityHighest: return plat::ThreadPriority::Highest;
    case Thread::kPriorityLowest: return plat::ThreadPriority::Lowest;
    default: return plat::ThreadPriority::Normal;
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
    thread->mpNative = plat::StartNativeThread(RunThread, start, params.mStackSize,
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
    plat::JoinNativeThread(mpNative);
    mpNative = nullptr;
}

Thread::~Thread() { plat::DetachNativeThread(mpNative); }
