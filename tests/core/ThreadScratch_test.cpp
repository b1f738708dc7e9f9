#include <gtest/gtest.h>

#include <thread>

#include "core/EngineHeap.h"
#include "core/K3Allocator.h"
#include "core/TempBuffer.h"
#include "core/ThreadScratch.h"

namespace {

// The main thread's stack, as the engine's start-up makes it.
struct Scratch : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(ThreadScratch::CreateDefault());
        ThreadScratch::Unlock();
        ThreadScratch::SetMark(0);
    }
};

} // namespace

TEST_F(Scratch, MarkAndRestoreReleaseEverythingAfterTheMark) {
    EXPECT_TRUE(ThreadScratch::Exists());
    EXPECT_EQ(ThreadScratch::FreeBytes(), ThreadScratch::kDefaultSize);
    char* a = static_cast<char*>(ThreadScratch::Alloc(10, 1));
    const size_t mark = ThreadScratch::GetMark();
    EXPECT_EQ(mark, 10u);
    char* b = static_cast<char*>(ThreadScratch::Alloc(100, 64));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
    EXPECT_GT(b, a);
    ThreadScratch::SetMark(mark);
    EXPECT_EQ(ThreadScratch::GetMark(), mark);
    EXPECT_EQ(ThreadScratch::Alloc(100, 64), b) << "the same memory comes back";
    ThreadScratch::SetMark(ThreadScratch::kDefaultSize + 1); // beyond the stack: ignored
    EXPECT_NE(ThreadScratch::GetMark(), ThreadScratch::kDefaultSize + 1);
    ThreadScratch::SetMark(0);
    EXPECT_TRUE(ThreadScratch::Create(100)) << "a thread with a stack keeps it";
    EXPECT_EQ(ThreadScratch::FreeBytes(), ThreadScratch::kDefaultSize);
}

TEST_F(Scratch, AllocFailsWithNothingTakenWhenLockedOrFull) {
    EXPECT_EQ(ThreadScratch::Alloc(ThreadScratch::kDefaultSize + 1), nullptr);
    EXPECT_EQ(ThreadScratch::Alloc(8, 3), nullptr);
    EXPECT_EQ(ThreadScratch::GetMark(), 0u);
    ThreadScratch::Alloc(1, 1);
    EXPECT_EQ(ThreadScratch::Alloc(ThreadScratch::kDefaultSize, 1), nullptr);
    EXPECT_EQ(ThreadScratch::GetMark(), 1u);
    EXPECT_EQ(ThreadScratch::Lock(), ThreadScratch::kDefaultSize - 1);
    EXPECT_TRUE(ThreadScratch::IsLocked());
    EXPECT_EQ(ThreadScratch::FreeBytes(), 0u);
    EXPECT_EQ(ThreadScratch::Alloc(4), nullptr);
    ThreadScratch::Unlock();
    EXPECT_NE(ThreadScratch::Alloc(4), nullptr);
}

TEST_F(Scratch, TempBufferFallsBackToTheHeapWhenScratchIsLockedOrFull) {
    const uint32_t heapBase = EngineHeap::GetBytesInUse();
    {
        TempBuffer t(1000);
        EXPECT_TRUE(t.IsScratch());
        EXPECT_EQ(ThreadScratch::GetMark(), 1000u);
        {
            TempBuffer inner(500, 32);
            EXPECT_TRUE(inner.IsScratch());
            EXPECT_EQ(reinterpret_cast<uintptr_t>(inner.Get()) % 32, 0u);
        }
        EXPECT_EQ(ThreadScratch::GetMark(), 1000u);
        TempBuffer tooBig(ThreadScratch::kDefaultSize);
        EXPECT_FALSE(tooBig.IsScratch());
        EXPECT_NE(tooBig.Get(), nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(tooBig.Get()) % 32, 0u);
        ThreadScratch::Lock();
        TempBuffer locked(16);
        EXPECT_FALSE(locked.IsScratch());
        EXPECT_EQ(EngineHeap::GetBlockSize(locked.Get()), 32u);
        ThreadScratch::Unlock();
    }
    EXPECT_EQ(ThreadScratch::GetMark(), 0u);
    EXPECT_EQ(EngineHeap::GetBytesInUse(), heapBase);
}

TEST_F(Scratch, OtherThreadsHaveNoStackUntilTheyMakeOne) {
    const uint32_t heapBase = EngineHeap::GetBytesInUse();
    std::thread([] {
        EXPECT_FALSE(ThreadScratch::Exists());
        EXPECT_EQ(ThreadScratch::FreeBytes(), 0u);
        EXPECT_EQ(ThreadScratch::GetMark(), 0u);
        EXPECT_EQ(ThreadScratch::Alloc(4), nullptr);
        ThreadScratch::SetMark(5); // nothing to set
        K3FastTempAllocator fast;
        EXPECT_EQ(fast.Alloc(16), nullptr);
        TempBuffer t(64);
        EXPECT_FALSE(t.IsScratch());
        EXPECT_NE(t.Get(), nullptr);
        EXPECT_FALSE(ThreadScratch::Create(0));
        ASSERT_TRUE(ThreadScratch::Create(4096));
        EXPECT_EQ(ThreadScratch::FreeBytes(), 4096u);
        ThreadScratch::Destroy();
        EXPECT_FALSE(ThreadScratch::Exists());
        ASSERT_TRUE(ThreadScratch::Create(4096)); // left for thread exit to free
    }).join();
    EXPECT_EQ(EngineHeap::GetBytesInUse(), heapBase);
}

TEST_F(Scratch, AllocatorObjects) {
    K3FastTempAllocator fast;
    K3HeapAllocator heap;
    K3Allocator* all[] = {&fast, &heap};
    for (K3Allocator* a : all) {
        void* p = a->Alloc(10);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4, 0u);
        a->Free(p);
    }
    EXPECT_EQ(ThreadScratch::GetMark(), 10u) << "the scratch allocator frees nothing";
}
