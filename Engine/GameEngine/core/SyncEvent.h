#pragma once
// A signal threads wait for. A manual-reset event stays set until Reset and releases every
// waiter; an auto-reset event releases one waiter and clears itself as it does.
#include <condition_variable>
#include <cstdint>
#include <mutex>

class SyncEvent {
public:
    enum class Mode { AutoReset, ManualReset };

    explicit SyncEvent(Mode mode, bool initiallySet = false);
    SyncEvent(const SyncEvent&) = delete;
    SyncEvent& operator=(const SyncEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;

    // Waits until the event is set. An auto-reset event is cleared by the wait it ends.
    void Wait();
    // As Wait, for at most timeoutMs milliseconds (0 only tests); false on time-out.
    bool WaitFor(uint32_t timeoutMs);

private:
    const Mode mMode;
    bool mSet;
    mutable std::mutex mMutex;
    std::condition_variable mCondition;
};
