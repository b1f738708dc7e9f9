#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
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

// Blocks made on one thread and freed on another: every block comes back once, and the
// chunks the threads held in their caches can be trimmed once the threads have ended.
TEST(BlockPoolThreads, BlocksFreedOnAnotherThreadComeBack) {
    BlockPool pool(false, "Handoff", 40, 32, 32, -2);
    constexpr int kPairs = 4, kBlocks = 2000;
    std::vector<std::thread> threads;
    std::vector<int> bad(kPairs, 0);
    for (int t = 0; t < kPairs; ++t) {
        threads.emplace_back([&, t] {
            std::vector<unsigned char*> made(kBlocks);
            for (int i = 0; i < kBlocks; ++i) {
                made[i] = static_cast<unsigned char*>(pool.Alloc());
                std::memset(made[i], (t + i) & 0xff, 40);
            }
            std::thread consumer([&] {
                void* own = pool.Alloc(); // so this thread has a cache its frees go through
                for (int i = kBlocks - 1; i >= 0; --i) {
                    if (made[i][39] != ((t + i) & 0xff)) ++bad[t];
                    pool.Free(made[i]);
                }
                pool.Free(own);
            });
            consumer.join();
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kPairs; ++t) EXPECT_EQ(bad[t], 0) << "pair " << t;
    EXPECT_EQ(pool.GetBytesInUse(), 0u);
    BlockPool::TrimAll();
    EXPECT_EQ(pool.GetChunkCount(), 1u) << "no ended thread still holds a chunk";
}

// A living thread's cached blocks count as free in another thread's statistics; a pool
// destroyed and made again while that thread lives is not confused with the old one.
TEST(BlockPoolThreads, ALivingThreadsCacheAndARemadePool) {
    auto pool = std::make_unique<BlockPool>(false, "Remade", 32, 128, 128, -2);
    std::mutex lock;
    std::condition_variable wake;
    int step = 0; // 1: worker holds a block; 2: pool remade; 3: worker done
    void* held = nullptr;
    bool served = false;
    std::thread worker([&] {
        held = pool->Alloc();
        {
            std::lock_guard<std::mutex> guard(lock);
            step = 1;
        }
        wake.notify_all();
        std::unique_lock<std::mutex> guard(lock);
        wake.wait(guard, [&] { return step == 2; });
        // The worker's cache still names the old pool's chunk; the new pool must not use it.
        void* a = pool->Alloc();
        void* b = pool->Alloc();
        served = a && b && a != b;
        pool->Free(a);
        pool->Free(b);
        step = 3;
        wake.notify_all();
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        wake.wait(guard, [&] { return step == 1; });
        EXPECT_EQ(pool->GetBytesInUse(), 32u) << "the worker's cached run counts free";
        pool->Free(held);
        EXPECT_EQ(pool->GetBytesInUse(), 0u);
        pool.reset();
        pool = std::make_unique<BlockPool>(false, "Remade", 32, 128, 128, -2);
        step = 2;
    }
    wake.notify_all();
    {
        std::unique_lock<std::mutex> guard(lock);
        wake.wait(guard, [&] { return step == 3; });
    }
    worker.join();
    EXPECT_TRUE(served);
    EXPECT_EQ(pool->GetBytesInUse(), 0u);
    EXPECT_EQ(pool->GetChunkCount(), 1u);
}
