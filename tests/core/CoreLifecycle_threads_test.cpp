// The engine runs its core set-up and teardown once per engine cycle; a restart must
// leave nothing behind and find everything working again.
#include <gtest/gtest.h>

#include <atomic>

#include "core/AsyncHeap.h"
#include "core/AsyncWork.h"
#include "core/EngineConsole.h"
#include "core/EngineHeap.h"
#include "core/ThreadLocalBlock.h"
#include "core/ThreadLocalSlot.h"
#include "core/ThreadPool.h"

namespace {

std::atomic<int> gDestroyed{0};
void CountDestroyed(void* value) {
    ++gDestroyed;
    EngineHeap::Free(value);
}
ThreadLocalSlot gSlot(CountDestroyed);

std::atomic<int> gJobs{0};
void Job(void*) { ++gJobs; }

void Initialise() {
    ThreadLocalBlock::Initialize();
    ASSERT_TRUE(CreateEngineConsole(false));
    ASSERT_TRUE(ThreadPool::CreateDefault());
    ASSERT_TRUE(AsyncHeap::Initialize());
    ASSERT_TRUE(AsyncWork::CreateToken());
}

void Shutdown() {
    AsyncWork::DestroyToken();
    AsyncHeap::Shutdown();
    ThreadPool::DestroyDefault();
    DestroyEngineConsole();
    ThreadLocalBlock::Shutdown();
}

// What a frame or two of a running engine does with these services.
void Use() {
    ASSERT_NE(AsyncWork::GetToken(), nullptr);
    ASSERT_NE(GetDefaultThreadPool(), nullptr);
    ASSERT_TRUE(gSlot.Set(EngineHeap::Alloc(24)));
    void* block = AsyncHeap::Alloc(4096);
    ASSERT_NE(block, nullptr);
    AsyncHeap::OwnerList owner{};
    ASSERT_NE(AsyncHeap::AllocForOwner(owner, 100), nullptr);
    const int before = gJobs;
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(GetDefaultThreadPool()->QueueJob(Job, nullptr));
    ConsolePrintf("cycle %d\n", before);
    AsyncHeap::FreeOwnerList(owner);
    AsyncHeap::Free(block);
    ThreadPool::DestroyDefault(); // runs what is queued
    EXPECT_EQ(gJobs - before, 100);
    ASSERT_TRUE(ThreadPool::CreateDefault());
}

TEST(CoreLifecycle, InitialiseShutdownInitialiseLeavesNothingBehind) {
    // The first cycle warms the size-class pools, which keep their newest chunk.
    Initialise();
    Use();
    Shutdown();
    const uint32_t base = EngineHeap::GetBytesInUse();
    const size_t blocks = ThreadLocalBlock::GetLiveCount();

    for (int cycle = 0; cycle < 3; ++cycle) {
        const int destroyed = gDestroyed;
        Initialise();
        Use();
        Shutdown();
        EXPECT_EQ(gDestroyed - destroyed, 1) << "the slot's value is destroyed at shutdown";
        EXPECT_EQ(AsyncWork::GetToken(), nullptr);
        EXPECT_EQ(GetDefaultThreadPool(), nullptr);
        EXPECT_FALSE(AsyncHeap::IsInitialized());
        EXPECT_EQ(GetEngineConsole(), nullptr);
        EXPECT_EQ(ThreadLocalBlock::GetLiveCount(), blocks);
        EXPECT_EQ(EngineHeap::GetBytesInUse(), base) << "cycle " << cycle;
    }
}

} // namespace
