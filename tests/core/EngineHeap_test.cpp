#include <gtest/gtest.h>

#include "core/EngineHeap.h"

TEST(EngineHeap, BlockSizeIsRequestPlusHeaderAndTotalsReturnToBaseline) {
    const uint32_t base = EngineHeap::GetBytesInUse();
    const uint64_t allocatedBefore = EngineHeap::GetBytesAllocatedTotal();
    uint64_t requested = 0;
    struct Case { size_t size, align; } cases[] = {{1, 4}, {100, 8}, {4096, 16}, {7, 32}, {0, 64}};
    void* blocks[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i) {
        blocks[i] = EngineHeap::Alloc(cases[i].size, cases[i].align);
        ASSERT_NE(blocks[i], nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % cases[i].align, 0u);
        EXPECT_EQ(EngineHeap::GetBlockSize(blocks[i]), cases[i].size + 16);
        requested += cases[i].size + 16;
    }
    EXPECT_GT(EngineHeap::GetBytesInUse(), base);
    EXPECT_EQ(EngineHeap::GetBytesAllocatedTotal() - allocatedBefore, requested);
    for (void* b : blocks) EngineHeap::Free(b);
    EXPECT_EQ(EngineHeap::GetBytesInUse(), base);
    EXPECT_EQ(EngineHeap::GetBytesAllocatedTotal() - allocatedBefore, requested) << "frees do not count back";
    EXPECT_EQ(EngineHeap::GetBlockSize(nullptr), 0u);
    EngineHeap::Free(nullptr);
}

TEST(EngineHeap, RefusesRequestsItCannotRecord) {
    const uint32_t base = EngineHeap::GetBytesInUse();
    struct Case { size_t size, align; } cases[] = {
        {16, 12}, {16, 24}, {16, size_t(1) << 31}, {size_t(1) << 32, 16}, {~size_t(0), 4}};
    const uint64_t allocatedBefore = EngineHeap::GetBytesAllocatedTotal();
    for (const Case& c : cases) EXPECT_EQ(EngineHeap::Alloc(c.size, c.align), nullptr) << c.size << "/" << c.align;
    EXPECT_EQ(EngineHeap::GetBytesInUse(), base);
    EXPECT_EQ(EngineHeap::GetBytesAllocatedTotal(), allocatedBefore);
}

TEST(EngineHeapDeathTest, DamagedMagicAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* p = static_cast<uint32_t*>(EngineHeap::Alloc(32, 16));
            p[-4] = 0xdeadbeef; // the magic word of the header
            EngineHeap::Free(p);
        },
        "damaged block header");
}

TEST(EngineHeap, TheTestSwitchFailsExactlyTheNthAllocation) {
    EngineHeap::FailNthAllocation(2);
    void* first = EngineHeap::Alloc(16);
    void* second = EngineHeap::Alloc(16);
    void* third = EngineHeap::Alloc(16);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    EngineHeap::FailNthAllocation(1);
    EngineHeap::FailNthAllocation(0); // switched off again before it fires
    void* fourth = EngineHeap::Alloc(16);
    EXPECT_NE(fourth, nullptr);
    for (void* p : {first, third, fourth}) EngineHeap::Free(p);
}
