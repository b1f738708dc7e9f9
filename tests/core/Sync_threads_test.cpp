#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/CompletionEvent.h"
#include "core/CriticalSection.h"
#include "core/SyncEvent.h"

TEST(CriticalSection, HolderMayEnterAgainWhileOthersWait) {
    CriticalSection section(4000);
    int counter = 0; // plain int: only the lock keeps the threads apart
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                CriticalSectionLock outer(section);
                CriticalSectionLock inner(section); // re-entry must not deadlock
                ++counter;
                ASSERT_TRUE(section.TryEnter());
                ++counter;
                section.Leave();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 4 * 2000 * 2);
}

TEST(CriticalSection, OtherThreadCannotEnterUntilEveryEntryIsLeft) {
    CriticalSection section;
    section.Enter();
    section.Enter();
    auto tryFromOther = [&] {
        bool entered = false;
        std::thread other([&] {
            entered = section.TryEnter();
            if (entered) section.Leave();
        });
        other.join();
        return entered;
    };
    EXPECT_FALSE(tryFromOther());
    section.Leave();
    EXPECT_FALSE(tryFromOther());
    section.Leave();
    EXPECT_TRUE(tryFromOther());
}

TEST(SyncEvent, AutoResetReleasesOneWaiterPerSet) {
    SyncEvent event(SyncEvent::Mode::AutoReset);
    EXPECT_FALSE(event.WaitFor(0));
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            event.Wait();
            released.fetch_add(1);
        });
    for (int i = 1; i <= 3; ++i) {
        event.Set();
        while (released.load() < i) std::this_thread::yield();
        // The wait it ended cleared it again: no second waiter may pass on the same Set.
        EXPECT_FALSE(event.IsSet());
        EXPECT_EQ(released.load(), i);
    }
    for (auto& t : waiters) t.join();
    event.Set();
    event.Set(); // setting a set event changes nothing
    EXPECT_TRUE(event.WaitFor(0));
    EXPECT_FALSE(event.WaitFor(0));
}

TEST(SyncEvent, ManualResetReleasesEveryWaiterUntilReset) {
    SyncEvent event(SyncEvent::Mode::ManualReset);
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) waiters.emplace_back([&] { event.Wait(); });
    event.Set();
    for (auto& t : waiters) t.join();
    EXPECT_TRUE(event.IsSet());
    EXPECT_TRUE(event.WaitFor(0));
    event.Reset();
    EXPECT_FALSE(event.WaitFor(1));
    SyncEvent startsSet(SyncEvent::Mode::ManualReset, true);
    EXPECT_TRUE(startsSet.WaitFor(0));
}

TEST(CompletionEvent, WaitReturnsWhenTheLastPendingEndsAndReportsFailures) {
    struct Case {
        int jobs;
        int failing; // index of the failing job, -1 for none
    } cases[] = {{0, -1}, {1, -1}, {1, 0}, {64, -1}, {64, 63}, {64, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jobs * 100 + c.failing);
        CompletionEvent event;
        std::atomic<int> finished{0};
        std::vector<std::thread> workers;
        for (int i = 0; i < c.jobs; ++i) {
            event.BeginPending();
            workers.emplace_back([&, i] {
                finished.fetch_add(1);
                event.EndPending(i != c.failing);
            });
        }
        const bool ok = event.Wait();
        EXPECT_EQ(finished.load(), c.jobs); // nothing is left running once Wait returns
        EXPECT_EQ(ok, c.failing < 0);
        EXPECT_EQ(event.GetPendingCount(), 0);
        for (auto& t : workers) t.join();
    }
}

TEST(CompletionEvent, FailureStaysCountedAndUnmatchedEndNeverReleasesEarly) {
    CompletionEvent event;
    EXPECT_TRUE(event.Wait()); // starts set
    event.BeginPending();
    event.EndPending(false);
    EXPECT_FALSE(event.Wait());
    EXPECT_EQ(event.GetFailureCount(), 1);

    // The next round still reports the failure of the first.
    event.BeginPending();
    event.EndPending(true);
    EXPECT_FALSE(event.Wait());

    // An extra EndPending leaves the count at 0: a later BeginPending still blocks Wait.
    CompletionEvent fresh;
    fresh.EndPending(true);
    EXPECT_EQ(fresh.GetPendingCount(), 0);
    fresh.BeginPending();
    EXPECT_EQ(fresh.GetPendingCount(), 1);
    std::atomic<bool> ended{false};
    std::thread late([&] {
        ended = true;
        fresh.EndPending(true);
    });
    EXPECT_TRUE(fresh.Wait());
    EXPECT_TRUE(ended.load());
    late.join();
    fresh.EndPending(false); // unmatched, but a failure is still counted
    EXPECT_FALSE(fresh.Wait());
}

TEST(CompletionEvent, DestroyWaitsForPendingOperations) {
    std::atomic<bool> ended{false};
    std::thread worker;
    {
        CompletionEvent event;
        event.BeginPending();
        worker = std::thread([&] {
            std::this_thread::yield();
            ended = true;
            event.EndPending(true);
        });
    }
    EXPECT_TRUE(ended.load());
    worker.join();
}
