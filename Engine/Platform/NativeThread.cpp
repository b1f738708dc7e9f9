#include "Platform/NativeThread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace plat {

struct NativeThread {
    pthread_t mHandle;
};

namespace {

// Linux (and the sanitizers' shadow frames) need far more than the small stacks a
// 32-bit Windows program could ask for.
constexpr size_t kMinStackSize = 128 * 1024;

constexpr int kHighestNice = -5;
constexpr int kLowestNice = 5;

struct StartRecord {
    NativeThreadEntry mEntry;
    void* mArgument;
    ThreadPriority mPriority;
};

void ApplyPriority(ThreadPriority priority) {
    if (priority == ThreadPriority::Normal) return;
    // On Linux a thread has its own nice value, addressed by its thread id.
    const id_t tid = static_cast<id_t>(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0) return;
    const int wanted = priority == ThreadPriority::Highest ? current + kHighestNice
                                                           : current + kLowestNice;
    setpriority(PRIO_PROCESS, tid, wanted); // refused without privileges: keep running as is
}

void* ThreadMain(void* raw) {
    StartRecord record = *static_cast<StartRecord*>(raw);
    delete static_cast<StartRecord*>(raw);
    ApplyPriority(record.mPriority);
    record.mEntry(record.mArgument);
    return nullptr;
}

} // namespace

NativeThread* StartNativeThread(NativeThreadEntry entry, void* argument, size_t stackSize,
                                ThreadPriority priority) {
    if (!entry) return nullptr;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return nullptr;
    if (stackSize != 0) {
        size_t size = stackSize < kMinStackSize ? kMinStackSize : stackSize;
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size = (size + page - 1) / page * page;
        pthread_attr_setstacksize(&attr, size);
    }
    auto* record = new (std::nothrow) StartRecord{entry, argument, priority};
    auto* thread = new (std::nothrow) NativeThread{};
    int rc = (record && thread) ? pthread_create(&thread->mHandle, &attr, ThreadMain, record)
                                : ENOMEM;
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete record;
        delete thread;
        return nullptr;
    }
    return thread;
}

void JoinNativeThread(NativeThread* thread) {
    if (!thread) return;
    pthread_join(thread->mHandle, nullptr);
    delete thread;
}

void DetachNativeThread(NativeThread* thread) {
    if (!thread) return;
    pthread_detach(thread->mHandle);
    delete thread;
}

bool SetCurrentThreadName(const char* name) {
    if (!name || !*name) return false;
    char cut[16];
    std::strncpy(cut, name, sizeof cut - 1);
    cut[sizeof cut - 1] = '\0';
    return pthread_setname_np(pthread_self(), cut) == 0;
}

bool GetCurrentThreadName(char* buffer, size_t capacity) {
    if (!buffer || capacity == 0) return false;
    return pthread_getname_np(pthread_self(), buffer, capacity) == 0;
}

int GetCurrentThreadNice() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

}  // namespace plat
