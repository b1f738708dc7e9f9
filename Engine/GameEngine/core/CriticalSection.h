#pragma once
// A re-entrant lock: the thread that holds it may enter again, and must leave once per
// entry. CriticalSectionLock holds one for the lifetime of a scope.
#include <mutex>

class CriticalSection {
public:
    // The spin count is accepted for callers that tune it; the lock here does its own
    // spinning before it sleeps, so the value is not used.
    explicit CriticalSection(unsigned spinCount = 0) { (void)spinCount; }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { mMutex.lock(); }
    // True when the lock was taken (or already held by this thread) without waiting.
    bool TryEnter() { return mMutex.try_lock(); }
    // Only the holding thread may leave, once per Enter.
    void Leave() { mMutex.unlock(); }

    // For std::lock_guard / std::unique_lock.
    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex mMutex;
};

class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& section) : mSection(section) { mSection.Enter(); }
    ~CriticalSectionLock() { mSection.Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& mSection;
};
