#include <gtest/gtest.h>

#include "core/AsyncHeap.h"
#include "core/EngineHeap.h"

// Each case starts and ends without the pool, so the engine heap shows any leak.
struct AsyncHeapTest : ::testing::Test {
    uint32_t base = 0;
    void SetUp() override {
        AsyncHeap::Shutdown();
        base = EngineHeap::GetBytesInUse();
        ASSERT_TRUE(AsyncHeap::Initialize());
    }
    void TearDown() override {
        AsyncHeap::Shutdown();
        EXPECT_EQ(EngineHeap::GetBytesInUse(), base);
    }
};

TEST_F(AsyncHeapTest, ServesFromThePoolAndFromTheEngineHeapBeyondIt) {
    const size_t overhead = AsyncHeap::GetBytesInUse();
    void* small = AsyncHeap::Alloc(4096, 16);
    void* huge = AsyncHeap::Alloc(AsyncHeap::kPoolSize + 1, 32);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(huge, nullptr);
    EXPECT_TRUE(AsyncHeap::Contains(small));
    EXPECT_FALSE(AsyncHeap::Contains(huge));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(huge) % 32, 0u);
    EXPECT_EQ(EngineHeap::GetBlockSize(huge), AsyncHeap::kPoolSize + 1 + 16);
    AsyncHeap::Free(small);
    AsyncHeap::Free(huge);
    AsyncHeap::Free(nullptr);
    EXPECT_EQ(AsyncHeap::GetBytesInUse(), overhead);
}

TEST_F(AsyncHeapTest, OwnerListFreesEveryBlockAndStartsOverEmpty) {
    const size_t overhead = AsyncHeap::GetBytesInUse();
    AsyncHeap::OwnerList owner;
    for (size_t align : {4, 16, 64, 256}) {
        void* p = AsyncHeap::AllocForOwner(owner, 1000, align);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
    }
    void* big = AsyncHeap::AllocForOwner(owner, AsyncHeap::kPoolSize, 16); // engine heap
    ASSERT_NE(big, nullptr);
    EXPECT_GT(AsyncHeap::GetBytesInUse(), overhead);
    AsyncHeap::FreeOwnerList(owner);
    EXPECT_EQ(owner.mpHead, nullptr);
    EXPECT_EQ(AsyncHeap::GetBytesInUse(), overhead);
    AsyncHeap::FreeOwnerList(owner); // an empty list does nothing
}

TEST_F(AsyncHeapTest, ShutdownAndInitializeAgainRebuildsThePool) {
    EXPECT_TRUE(AsyncHeap::Initialize()) << "a second Initialize keeps the pool";
    void* a = AsyncHeap::Alloc(100);
    AsyncHeap::Free(a);
    AsyncHeap::Shutdown();
    EXPECT_FALSE(AsyncHeap::IsInitialized());
    EXPECT_EQ(EngineHeap::GetBytesInUse(), base);
    // Without the pool everything comes from the engine heap.
    void* b = AsyncHeap::Alloc(100);
    EXPECT_EQ(EngineHeap::GetBlockSize(b), 116u);
    AsyncHeap::Free(b);
    ASSERT_TRUE(AsyncHeap::Initialize());
    void* c = AsyncHeap::Alloc(100);
    EXPECT_TRUE(AsyncHeap::Contains(c));
    AsyncHeap::Free(c);
}
