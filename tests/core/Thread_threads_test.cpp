#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "Platform/NativeThread.h"
#include "core/MainThread.h"
#include "core/SyncEvent.h"
#include "core/Thread.h"
#include "core/ThreadScratch.h"

namespace {

struct Seen {
    std::string name;
    int nice = 0;
    bool isMain = true;
    size_t scratchFree = 0;
    std::atomic<bool> ran{false};
};

void Observe(void* argument) {
    auto* seen = static_cast<Seen*>(argument);
    char name[32] = {};
    plat::GetCurrentThreadName(name, sizeof name);
    seen->name = name;
    seen->nice = plat::GetCurrentThreadNice();
    seen->isMain = IsMainThread();
    seen->scratchFree = ThreadScratch::FreeBytes();
    seen->ran = true;
}

} // namespace

TEST(Thread, StartsNamedWithItsPriorityAndIsWaitedFor) {
    SetMainThread();
    const int ownNice = plat::GetCurrentThreadNice();
    struct Case {
        const char* name;
        int priority;
        const char* expectedName; // empty: whatever the system gave
        int niceChange;           // +1 lower, 0 the same, -1 higher or the same
        size_t scratchSize;
    } cases[] = {
        {"AsyncLane0", 0, "AsyncLane0", 0, 64 * 1024},
        {"AsyncStreamManagerLane7", 2, "AsyncStreamMana", +1, 4096},
        {"Exactly15Chars", 1, "Exactly15Chars", -1, 0},
        {"", 3, "", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        ThreadParams params;
        params.mName = c.name;
        params.mpEntry = Observe;
        params.mpArgument = &seen;
        params.mPriority = c.priority;
        params.mStackSize = 256 * 1024;
        params.mScratchSize = c.scratchSize;
        Thread* thread = Thread::Create(params);
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(thread->GetName(), c.name);
        thread->Wait();
        thread->Wait(); // a second wait returns at once
        delete thread;
        ASSERT_TRUE(seen.ran);
        if (*c.expectedName) {
            EXPECT_EQ(seen.name, c.expectedName);
        }
        EXPECT_FALSE(seen.isMain);
        EXPECT_EQ(seen.scratchFree, c.scratchSize);
        if (c.niceChange > 0 && ownNice < 19) {
            EXPECT_GT(seen.nice, ownNice);
        } else if (c.niceChange == 0) {
            EXPECT_EQ(seen.nice, ownNice);
        } else if (c.niceChange < 0) {
            EXPECT_LE(seen.nice, ownNice);
        }
    }
    EXPECT_TRUE(IsMainThread());
}

namespace {
void UseStack(void* argument) {
    // Far more than the tiny stack asked for: the minimum must cover it.
    volatile char buffer[64 * 1024];
    std::memset(const_cast<char*>(buffer), 1, sizeof buffer);
    static_cast<std::atomic<int>*>(argument)->fetch_add(buffer[100]);
}
} // namespace

TEST(Thread, TinyStackRequestIsRaisedToAWorkableSize) {
    std::atomic<int> sum{0};
    ThreadParams params;
    params.mpEntry = UseStack;
    params.mpArgument = &sum;
    params.mStackSize = 4096;
    Thread* thread = Thread::Create(params);
    ASSERT_NE(thread, nullptr);
    thread->Wait();
    delete thread;
    EXPECT_EQ(sum.load(), 1);
}

TEST(Thread, WithoutEntryNothingStarts) {
    ThreadParams params;
    params.mName = "Nothing";
    EXPECT_EQ(Thread::Create(params), nullptr);
}

namespace {
struct Handshake {
    SyncEvent go{SyncEvent::Mode::ManualReset};
    SyncEvent finished{SyncEvent::Mode::ManualReset};
};
void WaitThenFinish(void* argument) {
    // Shared: the thread may still be leaving Set when the test has ended.
    auto* box = static_cast<std::shared_ptr<Handshake>*>(argument);
    std::shared_ptr<Handshake> h = *box;
    delete box;
    h->go.Wait();
    h->finished.Set();
}
} // namespace

TEST(Thread, DeletingWithoutWaitLetsTheThreadRunToItsEnd) {
    auto h = std::make_shared<Handshake>();
    ThreadParams params;
    params.mName = "Detached";
    params.mpEntry = WaitThenFinish;
    params.mpArgument = new std::shared_ptr<Handshake>(h);
    Thread* thread = Thread::Create(params);
    ASSERT_NE(thread, nullptr);
    delete thread; // closes the handle only
    h->go.Set();
    h->finished.Wait();
}

TEST(MainThreadDeathTest, FirstThreadToAskBecomesMainWithoutSetMainThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process: nothing has claimed the main thread yet.
    EXPECT_EXIT(
        {
            bool otherWasMain = false;
            std::thread first([&] { otherWasMain = IsMainThread(); });
            first.join();
            const bool meAfter = IsMainThread();
            SetMainThread();
            std::exit(otherWasMain && !meAfter && IsMainThread() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
