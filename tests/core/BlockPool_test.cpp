#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "core/BlockPool.h"
#include "core/EngineHeap.h"
#include "core/StdAllocator.h"

namespace {

char* At(void* p) { return static_cast<char*>(p); }

// A pool of 32-byte blocks: a first chunk of 4, later chunks of 2.
struct SmallPool : ::testing::Test {
    BlockPool pool{false, "Test", 32, 4, 2, -2};
};

} // namespace

TEST_F(SmallPool, BlocksComeInAddressOrderWithinAChunk) {
    void* b[4];
    for (void*& p : b) p = pool.Alloc();
    for (int i = 1; i < 4; ++i) EXPECT_EQ(At(b[i]) - At(b[i - 1]), 32);
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    EXPECT_EQ(pool.GetBytesInUse(), 4u * 32);
    for (void* p : b) pool.Free(p);
    EXPECT_EQ(pool.GetBytesInUse(), 0u);
    // A freed block heads the list again.
    void* again = pool.Alloc();
    EXPECT_EQ(again, b[3]);
    pool.Free(again);
}

TEST_F(SmallPool, NewerChunkWithRoomServesBeforeOlderFreedBlocks) {
    std::vector<void*> old;
    for (int i = 0; i < 4; ++i) old.push_back(pool.Alloc());
    void* fresh = pool.Alloc(); // grows: a chunk of 2 goes first on the list
    ASSERT_EQ(pool.GetChunkCount(), 2u);
    pool.Free(old[1]);
    void* next = pool.Alloc();
    EXPECT_EQ(next, At(fresh) + 32) << "the newest chunk's second block comes first";
    void* reused = pool.Alloc(); // the newest chunk is full now
    EXPECT_EQ(reused, old[1]);
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    for (void* p : {old[0], reused, old[2], old[3], fresh, next}) pool.Free(p);
}

TEST_F(SmallPool, TrimReleasesAllFreeOlderChunksButNeverTheNewest) {
    std::vector<void*> blocks;
    for (int i = 0; i < 8; ++i) blocks.push_back(pool.Alloc()); // chunks of 4, 2, 2
    ASSERT_EQ(pool.GetChunkCount(), 3u);
    for (int i = 0; i < 4; ++i) pool.Free(blocks[i]); // the oldest chunk is all free
    BlockPool::TrimAll();
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    EXPECT_EQ(pool.GetSize(), 4u * 32);
    for (int i = 4; i < 8; ++i) pool.Free(blocks[i]);
    BlockPool::TrimAll();
    EXPECT_EQ(pool.GetChunkCount(), 1u) << "the newest chunk stays even when all free";
    // The remaining chunk still serves.
    void* p = pool.Alloc();
    EXPECT_NE(p, nullptr);
    pool.Free(p);
}

// The pool counts its chunks with room to skip walking full ones; a count gone wrong
// (through a trim, a freed last block, a run given back) would grow the pool instead of
// serving the free block of an older chunk.
TEST_F(SmallPool, AFreeBlockInAnOlderChunkServesBeforeThePoolGrowsAfterATrim) {
    std::vector<void*> blocks;
    for (int i = 0; i < 8; ++i) blocks.push_back(pool.Alloc()); // chunks of 4, 2, 2
    for (int i = 0; i < 4; ++i) pool.Free(blocks[i]);
    BlockPool::TrimAll(); // the oldest chunk goes; the two left are full
    ASSERT_EQ(pool.GetChunkCount(), 2u);
    for (int round = 0; round < 3; ++round) {
        pool.Free(blocks[4 + round % 2]); // the older chunk's block
        void* again = pool.Alloc();
        EXPECT_EQ(again, blocks[4 + round % 2]) << round;
        EXPECT_EQ(pool.GetChunkCount(), 2u) << round;
        blocks[4 + round % 2] = again;
    }
    void* grown = pool.Alloc(); // now every chunk is full
    EXPECT_EQ(pool.GetChunkCount(), 3u);
    pool.Free(grown);
    for (int i = 4; i < 8; ++i) pool.Free(blocks[i]);
}

TEST(BlockPool, GrowCountZeroFallsBackToTheEngineHeap) {
    const uint32_t base = EngineHeap::GetBytesInUse();
    {
        BlockPool pool(false, "NoGrow", 24, 2, 0, -2);
        void* a = pool.Alloc();
        void* b = pool.Alloc();
        const uint32_t withChunk = EngineHeap::GetBytesInUse();
        void* c = pool.Alloc(); // full, may not grow
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(EngineHeap::GetBlockSize(c), 24u + 16);
        EXPECT_EQ(pool.GetChunkCount(), 1u);
        pool.Free(c); // no chunk owns it: back to the engine heap
        EXPECT_EQ(EngineHeap::GetBytesInUse(), withChunk);
        pool.Free(a);
        pool.Free(b);
    }
    EXPECT_EQ(EngineHeap::GetBytesInUse(), base) << "the destructor releases the chunks";
}

TEST(BlockPool, BlockSizesHoldTheLinkAndStayAligned) {
    struct Case { size_t asked, block; } cases[] = {{1, 16}, {8, 16}, {12, 16}, {16, 16}, {20, 24}, {80, 80}, {81, 88}};
    for (const Case& c : cases) {
        BlockPool pool(false, "Size", c.asked, 2, 2, -2);
        EXPECT_EQ(pool.GetBlockSize(), c.block) << c.asked;
        void* a = pool.Alloc();
        void* b = pool.Alloc();
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
        pool.Free(a);
        pool.Free(b);
    }
}

TEST(BlockPool, FindForSizeAnswersTheSizeClasses) {
    struct Case { size_t n; const char* label; } cases[] = {
        {0, "Block8"},     {1, "Block8"},     {8, "Block8"},     {9, "Block12"},   {13, "Block20"},
        {21, "Block24"},   {25, "Block32"},   {33, "Block40"},   {41, "Block48"},  {49, "Block64"},
        {65, "Block80"},   {81, "Block128"},  {129, "Block160"}, {161, "Block256"}, {257, "Block512"},
        {512, "Block512"}, {513, nullptr},    {1u << 20, nullptr}};
    for (const Case& c : cases) {
        BlockPool* pool = BlockPool::FindForSize(c.n);
        if (!c.label) {
            EXPECT_EQ(pool, nullptr) << c.n;
            continue;
        }
        ASSERT_NE(pool, nullptr) << c.n;
        EXPECT_STREQ(pool->GetLabel(), c.label);
        EXPECT_TRUE(pool->IsSizeClass());
        EXPECT_GE(pool->GetBlockSize(), c.n);
    }
    EXPECT_EQ(BlockPool::FindForSize(13), BlockPool::FindForSize(20)) << "callers may cache the answer";
}

TEST(BlockPool, FreedBlockIsMarkedAndATakenOneIsNot) {
    BlockPool pool(false, "Marker", 32, 2, 2, -2);
    auto* a = static_cast<uint32_t*>(pool.Alloc());
    auto* b = static_cast<uint32_t*>(pool.Alloc());
    EXPECT_NE(a[2], BlockPool::kFreeMarker);
    pool.Free(a);
    EXPECT_EQ(a[2], BlockPool::kFreeMarker);
    EXPECT_EQ(*reinterpret_cast<void**>(a), nullptr) << "the list was empty when a came back";
    pool.Free(b);
    EXPECT_EQ(*reinterpret_cast<void**>(b), a);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(BlockPoolDeathTest, UseOfAFreedBlockIsCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            BlockPool pool(false, "Poison", 64, 2, 2, -2);
            auto* p = static_cast<char*>(pool.Alloc());
            pool.Free(p);
            p[40] = 1;
        },
        "use-after-poison");
}
#endif

TEST(BlockPoolDeathTest, FreeOfAPointerInsideABlockAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            BlockPool pool(false, "Inside", 64, 2, 2, -2);
            char* p = static_cast<char*>(pool.Alloc());
            pool.Free(p + 8);
        },
        "is not a block");
}

TEST(StdAllocator, NodesComeFromTheSizeClassAndArraysFromTheHeap) {
    using Node = std::map<int, int, std::less<int>, StdAllocator<std::pair<const int, int>>>;
    const uint32_t base = EngineHeap::GetBytesInUse();
    {
        Node m;
        for (int i = 0; i < 1000; ++i) m[i * 7 % 1000] = i;
        int prev = -1;
        for (auto& [k, v] : m) {
            EXPECT_GT(k, prev);
            prev = k;
        }
        for (int i = 0; i < 1000; i += 2) m.erase(i);
        EXPECT_EQ(m.size(), 500u);
    }
    std::vector<int, StdAllocator<int>> array(100, 5);
    EXPECT_EQ(EngineHeap::GetBlockSize(array.data()), 100 * sizeof(int) + 16);
    array.clear();
    array.shrink_to_fit();
    BlockPool::TrimAll();
    EXPECT_LE(EngineHeap::GetBytesInUse(), base + 2 * 16384) << "at most one chunk per class stays";
}

TEST(StdAllocator, OverAlignedAndLargeNodesUseTheHeap) {
    struct alignas(32) Wide { char b[32]; };
    struct Big { char b[600]; };
    StdAllocator<Wide> wide;
    StdAllocator<Big> big;
    Wide* w = wide.allocate(1);
    Big* g = big.allocate(1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 32, 0u);
    EXPECT_EQ(EngineHeap::GetBlockSize(w), sizeof(Wide) + 16);
    EXPECT_EQ(EngineHeap::GetBlockSize(g), sizeof(Big) + 16);
    wide.deallocate(w, 1);
    big.deallocate(g, 1);
}

TEST(BlockPoolDeathTest, DoubleAndForeignFreesAbort) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A block freed twice: its marker is already set.
    EXPECT_DEATH(
        {
            BlockPool pool(false, "Twice", 32, 4, 4, -2);
            void* p = pool.Alloc();
            void* q = pool.Alloc(); // so p is not the only free block
            pool.Free(p);
            pool.Free(q);
            pool.Free(p);
        },
        "freed twice");
    // A block of another pool, even the first of its chunk (the chunk's own heap block):
    // freeing it here must not hand the other pool's storage to the engine heap.
    EXPECT_DEATH(
        {
            BlockPool mine(false, "Mine", 32, 4, 4, -2);
            BlockPool other(false, "Other", 32, 4, 4, -2);
            void* held = mine.Alloc();
            void* first = other.Alloc();
            mine.Free(first);
            (void)held;
        },
        "not a block of this pool");
    EXPECT_DEATH(
        {
            BlockPool mine(false, "Mine", 32, 4, 4, -2);
            void* heapBlock = EngineHeap::Alloc(32, 16);
            mine.Free(heapBlock);
        },
        "not a block of this pool");
}

// A free into a chunk newer than the one serving this thread must serve next, even when
// it sat among the thread's deferred frees.
TEST_F(SmallPool, FreeIntoANewerChunkServesBeforeTheOlderOne) {
    std::vector<void*> b;
    for (int i = 0; i < 6; ++i) b.push_back(pool.Alloc()); // A = b0..b3, B = b4, b5
    ASSERT_EQ(pool.GetChunkCount(), 2u);
    pool.Free(b[2]);
    EXPECT_EQ(pool.Alloc(), b[2]) << "only A has a free block";
    pool.Free(b[3]); // back onto A, the chunk now serving
    pool.Free(b[5]); // B is newer: it serves first
    EXPECT_EQ(pool.Alloc(), b[5]);
    EXPECT_EQ(pool.Alloc(), b[3]);
    EXPECT_EQ(pool.GetBytesInUse(), 6u * 32);
    for (void* p : b) pool.Free(p);
    EXPECT_EQ(pool.GetBytesInUse(), 0u);
}

// A thread holds the free lists of several chunks at once: a free into a held chunk newer
// than the one serving must serve next, and an emptied run hands over to the next older one.
TEST(BlockPool, FreesIntoHeldChunksServeInListOrder) {
    BlockPool pool(false, "TestHeld", 32, 2, 2, -2);
    std::vector<void*> b;
    for (int i = 0; i < 6; ++i) b.push_back(pool.Alloc()); // C0 = b0, b1; C1 = b2, b3; C2 = b4, b5
    ASSERT_EQ(pool.GetChunkCount(), 3u);
    for (int i : {1, 3, 5}) pool.Free(b[i]);
    EXPECT_EQ(pool.Alloc(), b[5]) << "the newest chunk serves first";
    pool.Free(b[4]); // into the newest chunk, whose run is empty now
    EXPECT_EQ(pool.Alloc(), b[4]);
    EXPECT_EQ(pool.Alloc(), b[3]) << "then the next older chunk";
    pool.Free(b[2]);
    pool.Free(b[4]);
    EXPECT_EQ(pool.Alloc(), b[4]) << "a newer chunk again serves before the older one";
    EXPECT_EQ(pool.Alloc(), b[2]);
    EXPECT_EQ(pool.Alloc(), b[1]);
    EXPECT_EQ(pool.GetBytesInUse(), 6u * 32);
    void* grown = pool.Alloc();
    EXPECT_EQ(pool.GetChunkCount(), 4u) << "every chunk is full";
    pool.Free(grown);
    for (void* p : b) pool.Free(p);
    EXPECT_EQ(pool.GetBytesInUse(), 0u);
}

// Against a model of the pool as if every call took the lock: the newest chunk with a free
// block serves, each chunk's list gives back its last freed block first, and a new chunk
// serves in address order. Long runs of frees spread over many chunks reach every way a
// thread hands frees back (its own run, the deferred list, a full deferred list).
TEST_F(SmallPool, BlocksComeInTheOrderOfTheLockedModelThroughLongRunsOfFrees) {
    struct ModelChunk {
        char* first;
        int count;
        std::vector<char*> free; // back() is the list's head
    };
    std::vector<ModelChunk> chunks; // newest first
    auto modelAlloc = [&]() -> char* {
        for (ModelChunk& c : chunks) {
            if (c.free.empty()) continue;
            char* p = c.free.back();
            c.free.pop_back();
            return p;
        }
        return nullptr; // the pool grows
    };
    std::mt19937 rng(5);
    std::vector<char*> live;
    for (int round = 0; round < 12; ++round) {
        const int allocs = 100 + int(rng() % 150);
        for (int i = 0; i < allocs; ++i) {
            char* expected = modelAlloc();
            char* got = At(pool.Alloc());
            ASSERT_NE(got, nullptr);
            if (!expected) {
                const int count = chunks.empty() ? 4 : 2;
                ModelChunk c{got, count, {}};
                for (int k = count - 1; k >= 1; --k) c.free.push_back(got + 32 * k);
                chunks.insert(chunks.begin(), c);
                expected = got;
            }
            ASSERT_EQ(got, expected) << "round " << round << " allocation " << i;
            live.push_back(got);
        }
        std::shuffle(live.begin(), live.end(), rng);
        const size_t frees = live.size() * (round % 3 == 2 ? 1 : 2) / 3;
        for (size_t i = 0; i < frees; ++i) {
            char* p = live.back();
            live.pop_back();
            pool.Free(p);
            auto c = std::find_if(chunks.begin(), chunks.end(),
                                  [&](const ModelChunk& m) { return p >= m.first && p < m.first + 32 * m.count; });
            ASSERT_NE(c, chunks.end());
            c->free.push_back(p);
        }
    }
    EXPECT_EQ(pool.GetBytesInUse(), live.size() * 32);
    for (char* p : live) pool.Free(p);
    EXPECT_EQ(pool.GetBytesInUse(), 0u);
}

// Enough frees into a newer chunk to go back under the lock while this thread still
// serves from an older chunk: the newer chunk serves next all the same.
TEST(BlockPool, FreesHandedBackFromAFullListServeBeforeTheOlderRun) {
    BlockPool pool(false, "TestRun", 32, 100, 100, -2);
    std::vector<void*> a, b;
    for (int i = 0; i < 100; ++i) a.push_back(pool.Alloc());
    for (int i = 0; i < 100; ++i) b.push_back(pool.Alloc()); // the newer chunk
    ASSERT_EQ(pool.GetChunkCount(), 2u);
    for (int i = 1; i <= 3; ++i) pool.Free(a[i]);
    EXPECT_EQ(pool.Alloc(), a[3]) << "only the older chunk has room";
    for (int i = 0; i < 65; ++i) pool.Free(b[i]);
    EXPECT_EQ(pool.Alloc(), b[64]);
    EXPECT_EQ(pool.Alloc(), b[63]);
    for (int i = 0; i < 63; ++i) pool.Alloc();
    EXPECT_EQ(pool.Alloc(), a[2]) << "the newer chunk is full again";
    EXPECT_EQ(pool.GetBytesInUse(), 199u * 32);
}

// Blocks whose size is not a power of two: the start test of Free must refuse a pointer
// inside any block, near its start or its end, whichever chunk holds it.
TEST(BlockPoolDeathTest, PointersInsideBlocksOfEverySizeAbort) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case { size_t size, offset; } cases[] = {{24, 8}, {24, 16}, {40, 32}, {88, 8}, {88, 80}, {264, 8}};
    for (const Case& c : cases) {
        EXPECT_DEATH(
            {
                BlockPool pool(false, "Inside", c.size, 4, 4, -2);
                char* first = static_cast<char*>(pool.Alloc());
                char* second = static_cast<char*>(pool.Alloc());
                pool.Free(second + c.offset);
                (void)first;
            },
            "is not a block")
            << c.size << " + " << c.offset;
        // The same inside a chunk that is not the one serving.
        EXPECT_DEATH(
            {
                BlockPool pool(false, "Inside", c.size, 2, 2, -2);
                char* old = static_cast<char*>(pool.Alloc());
                pool.Alloc();
                pool.Alloc(); // a second chunk serves now
                pool.Free(old + c.offset);
                pool.Alloc();
            },
            "is not a block")
            << c.size << " + " << c.offset << " in an older chunk";
    }
}

TEST(BlockPoolDeathTest, DoubleFreeInAnOlderChunkAbortsByTheNextAlloc) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            BlockPool pool(false, "Twice", 32, 2, 2, -2);
            void* old = pool.Alloc();
            pool.Alloc();
            pool.Alloc(); // a second chunk serves now
            pool.Free(old);
            pool.Free(old);
            pool.Alloc();
        },
        "freed twice");
}
