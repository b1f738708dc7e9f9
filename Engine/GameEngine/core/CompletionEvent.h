#pragma once
// Waits for a group of asynchronous operations. Each operation raises the pending count
// before it starts (BeginPending) and lowers it when it ends (EndPending), saying whether
// it succeeded. The event is set while nothing is pending; it starts set.
#include <atomic>
#include <condition_variable>
#include <mutex>

class CompletionEvent {
public:
    CompletionEvent() = default;
    // Waits for the pending operations first: they still refer to the event.
    ~CompletionEvent();
    CompletionEvent(const CompletionEvent&) = delete;
    CompletionEvent& operator=(const CompletionEvent&) = delete;

    // One more pending operation; the first one clears the event.
    void BeginPending();
    // One pending operation ended; a failure is counted when ok is false. The last one
    // sets the event. An EndPending without a matching BeginPending still counts its
    // failure but leaves the count at 0, so it cannot release a later waiter early.
    void EndPending(bool ok);

    // Waits until nothing is pending; true when no failure was ever counted.
    bool Wait();

    int GetPendingCount() const;
    int GetFailureCount() const;

private:
    // The counts change without the lock except for the step to 0, which is made under it
    // so that a waiter that sees 0 knows the last EndPending is done with the event.
    std::mutex mMutex;
    std::condition_variable mDone;
    std::atomic<int> mPending{0};
    std::atomic<int> mFailures{0};
};
