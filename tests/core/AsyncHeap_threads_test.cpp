#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/AsyncHeap.h"

// The pool and its engine-heap overflow under one lock: blocks filled by one thread
// must hold their bytes until that thread frees them, and the pool ends as it began.
TEST(AsyncHeapThreads, EightThreadsKeepTheirBlocksAndThePoolBalances) {
    ASSERT_TRUE(AsyncHeap::Initialize());
    const size_t start = AsyncHeap::GetBytesInUse();
    std::vector<std::thread> threads;
    std::vector<int> bad(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            AsyncHeap::OwnerList owner;
            for (int round = 0; round < 100; ++round) {
                std::vector<unsigned char*> held;
                for (int i = 0; i < 16; ++i) {
                    // Now and then a block too large for what is left of the pool.
                    const size_t n = (i == 0 && round % 10 == 0) ? (3u << 20) : 64u + 97u * i;
                    auto* p = static_cast<unsigned char*>(AsyncHeap::Alloc(n, 16));
                    if (!p) { ++bad[t]; continue; }
                    std::memset(p, t + 1, 64);
                    held.push_back(p);
                }
                AsyncHeap::AllocForOwner(owner, 256, 32);
                for (unsigned char* p : held) {
                    for (int k = 0; k < 64; ++k)
                        if (p[k] != t + 1) { ++bad[t]; break; }
                    AsyncHeap::Free(p);
                }
            }
            AsyncHeap::FreeOwnerList(owner);
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(bad[t], 0) << "thread " << t;
    EXPECT_EQ(AsyncHeap::GetBytesInUse(), start);
    AsyncHeap::Shutdown();
}
