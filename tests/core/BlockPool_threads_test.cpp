#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/BlockPool.h"

// Each thread fills its blocks with its own pattern and checks them before freeing:
// a block handed out twice, or a free-list link written into a live block, shows up.
TEST(BlockPoolThreads, EightThreadsKeepEveryBlockIntact) {
    BlockPool pool(false, "Threads", 48, 64, 32, -2);
    constexpr int kThreads = 8, kRounds = 300, kHeld = 40;
    std::vector<std::thread> threads;
    std::vector<int> bad(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<unsigned char*> held;
            for (int r = 0; r < kRounds; ++r) {
                for (int i = 0; i < kHeld; ++i) {
                    auto* p = static_cast<unsigned char*>(pool.Alloc(48, "ThreadData"));
                    if (!p) { ++bad[t]; continue; }
                    std::memset(p, (t * 31 + i) & 0xff, 48);
                    held.push_back(p);
                }
                for (size_t i = 0; i < held.size(); ++i) {
                    const unsigned char want = (t * 31 + int(i)) & 0xff;
                    for (int k = 0; k < 48; ++k) {
                        if (held[i][k] != want) { ++bad[t]; break; }
                    }
                    pool.Free(held[i]);
                }
                held.clear();
                if (r % 50 == 0) BlockPool::TrimAll();
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(bad[t], 0) << "thread " << t;
    EXPECT_EQ(pool.GetBytesInUse(), 0u);
}

TEST(BlockPoolThreads, SizeClassPoolServesConcurrentThreads) {
    std::vector<std::thread> threads;
    BlockPool* seen[8] = {}; // every thread must get the same cached class
    for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] {
        seen[t] = BlockPool::FindForSize(100);
        void* p = seen[t]->Alloc();
        seen[t]->Free(p);
    });
    for (auto& th : threads) th.join();
    for (BlockPool* p : seen) EXPECT_EQ(p, seen[0]);
}
