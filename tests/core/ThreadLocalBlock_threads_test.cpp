#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/EngineHeap.h"
#include "core/ThreadLocalBlock.h"
#include "core/ThreadLocalSlot.h"
#include "core/ThreadScratch.h"

namespace {

std::mutex gSeenLock;
std::vector<void*> gSeen;
void Record(void* value) {
    std::lock_guard<std::mutex> guard(gSeenLock);
    gSeen.push_back(value);
}

ThreadLocalSlot gSlot(Record);
ThreadLocalSlot gOtherSlot(Record);
ThreadLocalSlot gNoDestructor;

std::vector<void*> TakeSeen() {
    std::lock_guard<std::mutex> guard(gSeenLock);
    return std::exchange(gSeen, {});
}

} // namespace

TEST(ThreadLocalSlot, IndicesAreDistinct) {
    EXPECT_NE(gSlot.GetIndex(), gOtherSlot.GetIndex());
    EXPECT_NE(gOtherSlot.GetIndex(), gNoDestructor.GetIndex());
}

TEST(ThreadLocalSlot, DestructorRunsAtThreadExitOnlyForNonNullValues) {
    TakeSeen();
    int a = 0, b = 0;
    std::thread([&] {
        EXPECT_EQ(gSlot.Get(), nullptr) << "no thread data yet";
        EXPECT_TRUE(gSlot.Set(&a));
        EXPECT_TRUE(gOtherSlot.Set(nullptr)); // null: no destructor call
        EXPECT_TRUE(gNoDestructor.Set(&b));
        EXPECT_EQ(gSlot.Get(), &a);
    }).join();
    EXPECT_EQ(TakeSeen(), std::vector<void*>{&a});
    // Values are per thread: this thread never set one.
    EXPECT_EQ(gSlot.Get() == &a, false);
    // A thread that cleared its value gets no call.
    std::thread([&] {
        gSlot.Set(&b);
        gSlot.Set(nullptr);
    }).join();
    EXPECT_TRUE(TakeSeen().empty());
}

TEST(ThreadLocalBlock, ShutdownRunsEveryThreadsDestructorsAndInitializeRebuilds) {
    ThreadLocalBlock::Shutdown(); // whatever earlier cases left
    TakeSeen();
    const uint32_t heapBase = EngineHeap::GetBytesInUse();
    ThreadLocalBlock::Initialize();
    ThreadLocalBlock* main = ThreadScratch::GetBlock();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(ThreadScratch::GetBlock(), main) << "one block per thread";
    int mine = 0, theirs = 0;
    gSlot.Set(&mine);
    std::atomic<bool> set{false}, go{false};
    std::thread worker([&] {
        gSlot.Set(&theirs);
        set = true;
        while (!go) std::this_thread::yield();
        // Shutdown took this thread's block: it reads as empty now.
        EXPECT_EQ(gSlot.Get(), nullptr);
    });
    while (!set) std::this_thread::yield();
    TakeSeen();
    ThreadLocalBlock::Shutdown();
    auto seen = TakeSeen();
    std::sort(seen.begin(), seen.end());
    std::vector<void*> want{&mine, &theirs};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(seen, want);
    EXPECT_EQ(ThreadLocalBlock::GetLiveCount(), 0u);
    go = true;
    worker.join();
    EXPECT_TRUE(TakeSeen().empty()) << "no second call at thread exit";
    EXPECT_EQ(gSlot.Get(), nullptr);
    EXPECT_EQ(EngineHeap::GetBytesInUse(), heapBase) << "every block was freed";
    ThreadLocalBlock::Initialize();
    EXPECT_EQ(gSlot.Get(), nullptr) << "the new block starts zeroed";
    EXPECT_EQ(ThreadLocalBlock::GetLiveCount(), 1u);
}
