#pragma once
// An engine thread: started from a record, named for debuggers, waited for by its owner.
#include <cstddef>
#include <mutex>

#include "core/String.h"

namespace plat {
struct NativeThread;
}

using ThreadEntry = void (*)(void* argument);

// How to start a thread. Priority: 1 highest, 2 lowest, anything else normal.
// Stack size 0 takes the system default; small sizes are raised to a workable minimum.
// The thread gets a scratch stack (ThreadScratch) of mScratchSize bytes at start, none for 0.
struct ThreadParams {
    String mName;
    ThreadEntry mpEntry = nullptr;
    void* mpArgument = nullptr;
    int mPriority = 0;
    size_t mStackSize = 0;
    size_t mScratchSize = 0;
};

class Thread {
public:
    enum { kPriorityHighest = 1, kPriorityLowest = 2 };

    // Starts params.mpEntry(params.mpArgument) on a new thread named params.mName (when
    // not empty; debuggers see at most its first 15 bytes). Null when there is no entry
    // or the thread cannot start. Delete the result to close it.
    static Thread* Create(const ThreadParams& params);

    // Waits until the thread has ended; at once when it was already waited for.
    // Never call it from the thread itself.
    void Wait();

    // Closes the thread: one that was not waited for runs on by itself to its end.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    const String& GetName() const { return mName; }

private:
    Thread(const String& name, plat::NativeThread* native) : mName(name), mpNative(native) {}

    String mName;
    std::mutex mMutex;
    plat::NativeThread* mpNative;
};
