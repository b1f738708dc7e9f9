#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/EngineHeap.h"
#include "core/TLSFHeap.h"

namespace {

// A TLSF heap over 1 MB of engine-heap memory.
struct Tlsf : ::testing::Test {
    static constexpr size_t kSize = 1 << 20;
    char* mem = static_cast<char*>(EngineHeap::Alloc(kSize, 32));
    TLSFHeap heap;
    size_t overhead = 0;

    void SetUp() override {
        ASSERT_TRUE(heap.Initialize(-1, mem, mem + kSize));
        overhead = heap.GetBytesInUse();
    }
    void TearDown() override { EngineHeap::Free(mem); }

    static void Fill(void* p, size_t n, unsigned seed) {
        auto* b = static_cast<unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed * 131 + i * 7);
    }
    static bool Holds(const void* p, size_t n, unsigned seed) {
        auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i)
            if (b[i] != static_cast<unsigned char>(seed * 131 + i * 7)) return false;
        return true;
    }
};

} // namespace

TEST_F(Tlsf, ChargesBlockSizePlusHeaderAndReturnsToTheOverhead) {
    EXPECT_GT(overhead, 0u);
    EXPECT_LT(overhead, 256u);
    struct Case { size_t size, align; } cases[] = {{1, 4}, {16, 16}, {100, 8}, {4095, 16}, {300, 64}, {1000, 4096}};
    std::vector<void*> blocks;
    size_t charged = 0;
    for (const Case& c : cases) {
        void* p = heap.Alloc(c.size, c.align);
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_TRUE(heap.Contains(p));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.align, 0u) << c.align;
        EXPECT_GE(heap.GetBlockSize(p), c.size + 16);
        EXPECT_LT(heap.GetBlockSize(p), c.size + 16 + 32) << "no block is much larger than asked";
        charged += heap.GetBlockSize(p);
        blocks.push_back(p);
    }
    EXPECT_EQ(heap.GetBytesInUse(), overhead + charged);
    for (void* p : blocks) heap.Free(p);
    EXPECT_EQ(heap.GetBytesInUse(), overhead);
    EXPECT_EQ(heap.GetBlockSize(nullptr), 0u);
    heap.Free(nullptr);
}

TEST_F(Tlsf, FillRatioRisesAndFallsBack) {
    const float empty = heap.GetFillRatio();
    void* a = heap.Alloc(kSize / 4);
    const float quarter = heap.GetFillRatio();
    void* b = heap.Alloc(kSize / 4);
    EXPECT_GT(quarter, empty);
    EXPECT_NEAR(heap.GetFillRatio(), 0.5f, 0.01f);
    heap.Free(a);
    heap.Free(b);
    EXPECT_EQ(heap.GetFillRatio(), empty);
}

TEST_F(Tlsf, FreedNeighboursMergeSoTheWholePoolServesAgain) {
    std::vector<void*> blocks;
    while (void* p = heap.Alloc(1000)) blocks.push_back(p);
    EXPECT_GT(blocks.size(), 900u);
    // Free in an order that leaves holes first, then fills them.
    for (size_t i = 0; i < blocks.size(); i += 2) heap.Free(blocks[i]);
    for (size_t i = 1; i < blocks.size(); i += 2) heap.Free(blocks[i]);
    const size_t largest = kSize - overhead - 16;
    void* all = heap.Alloc(largest);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(heap.GetFillRatio(), 1.0f);
    EXPECT_EQ(heap.Alloc(1), nullptr);
    heap.Free(all);
}

TEST_F(Tlsf, ReallocThatCannotBeServedKeepsTheOldBlock) {
    void* p = heap.Alloc(200);
    Fill(p, 200, 3);
    const size_t used = heap.GetBytesInUse();
    for (size_t size : {kSize, kSize * 4, ~size_t(0) / 2}) {
        EXPECT_EQ(heap.Realloc(p, size), nullptr) << size;
        EXPECT_TRUE(Holds(p, 200, 3));
        EXPECT_EQ(heap.GetBytesInUse(), used);
    }
    // A block that could grow only by moving, with no room to move to.
    void* rest = heap.Alloc(kSize - overhead - 16 - heap.GetBlockSize(p) - 16);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(heap.Realloc(p, 400), nullptr);
    EXPECT_TRUE(Holds(p, 200, 3));
    heap.Free(rest);
    heap.Free(p);
    EXPECT_EQ(heap.GetBytesInUse(), overhead);
}

TEST_F(Tlsf, ReallocGrowsInPlaceMovesAndShrinks) {
    void* p = heap.Realloc(nullptr, 100); // null block: an allocation
    ASSERT_NE(p, nullptr);
    Fill(p, 100, 1);
    void* grown = heap.Realloc(p, 3000); // the free space follows it
    EXPECT_EQ(grown, p);
    EXPECT_TRUE(Holds(grown, 100, 1));
    Fill(grown, 3000, 2);
    void* wall = heap.Alloc(64); // now the next block is taken
    void* moved = heap.Realloc(grown, 5000);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, grown);
    EXPECT_TRUE(Holds(moved, 3000, 2));
    void* shrunk = heap.Realloc(moved, 50);
    EXPECT_EQ(shrunk, moved);
    EXPECT_TRUE(Holds(shrunk, 50, 2));
    EXPECT_LT(heap.GetBlockSize(shrunk), 100u);
    EXPECT_EQ(heap.Realloc(shrunk, 0), nullptr); // size 0 frees
    heap.Free(wall);
    EXPECT_EQ(heap.GetBytesInUse(), overhead);
}

TEST_F(Tlsf, RandomisedStressKeepsEveryBlocksContents) {
    struct Live { void* p; size_t n; unsigned seed; };
    std::vector<Live> live;
    std::mt19937 rng(12345);
    for (int step = 0; step < 40000; ++step) {
        const int op = rng() % 10;
        if (op < 5 || live.empty()) {
            const size_t n = (rng() % 4 == 0) ? rng() % 20000 + 1 : rng() % 300 + 1;
            const size_t align = size_t(1) << (rng() % 8);
            void* p = heap.Alloc(n, align);
            if (!p) continue;
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
            const unsigned seed = rng();
            Fill(p, n, seed);
            live.push_back({p, n, seed});
        } else {
            const size_t i = rng() % live.size();
            Live& l = live[i];
            ASSERT_TRUE(Holds(l.p, l.n, l.seed)) << "step " << step;
            if (op < 8) {
                heap.Free(l.p);
                live[i] = live.back();
                live.pop_back();
            } else {
                const size_t n = rng() % 8000 + 1;
                void* q = heap.Realloc(l.p, n);
                if (!q) {
                    ASSERT_TRUE(Holds(l.p, l.n, l.seed));
                    continue;
                }
                ASSERT_TRUE(Holds(q, std::min(n, l.n), l.seed));
                l.p = q;
                l.n = n;
                Fill(q, n, l.seed);
            }
        }
    }
    for (const Live& l : live) {
        EXPECT_TRUE(Holds(l.p, l.n, l.seed));
        heap.Free(l.p);
    }
    EXPECT_EQ(heap.GetBytesInUse(), overhead);
}

TEST(TLSFHeap, EmptyOrBadRangesServeNothing) {
    TLSFHeap heap;
    EXPECT_EQ(heap.Alloc(16), nullptr);
    EXPECT_EQ(heap.Realloc(nullptr, 16), nullptr);
    EXPECT_EQ(heap.GetFillRatio(), 0.0f);
    EXPECT_FALSE(heap.Contains(nullptr));
    alignas(16) static char buf[256];
    struct Case { void* first; void* end; } bad[] = {
        {nullptr, buf + 256}, {buf, nullptr}, {buf + 256, buf}, {buf, buf + 32}};
    for (const Case& c : bad) {
        EXPECT_FALSE(heap.Initialize(0, c.first, c.end));
        EXPECT_EQ(heap.Alloc(1), nullptr);
    }
    ASSERT_TRUE(heap.Initialize(0, buf + 3, buf + 250)); // unaligned ends are trimmed
    void* p = heap.Alloc(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.Alloc(1, 3), nullptr) << "alignment must be a power of two";
    EXPECT_EQ(heap.Alloc(1, size_t(1) << 62), nullptr) << "no alignment beyond the pool";
    heap.Free(p);
}

TEST(TLSFHeap, ContainsIsTheHalfOpenRange) {
    alignas(16) static char buf[1024];
    TLSFHeap heap;
    ASSERT_TRUE(heap.Initialize(0, buf, buf + 1024));
    EXPECT_TRUE(heap.Contains(buf));
    EXPECT_TRUE(heap.Contains(buf + 1023));
    EXPECT_FALSE(heap.Contains(buf + 1024));
    EXPECT_FALSE(heap.Contains(reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(buf) - 1)));
}

TEST(TLSFHeapDeathTest, DoubleFreeAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    alignas(16) static char buf[1024];
    EXPECT_DEATH(
        {
            TLSFHeap heap;
            heap.Initialize(0, buf, buf + 1024);
            void* p = heap.Alloc(32);
            void* q = heap.Alloc(32); // keeps p from merging away
            heap.Free(p);
            heap.Free(p);
            heap.Free(q);
        },
        "not a live block");
}

// Freeing a block a second time after it merged into the free block before it: its own
// header still reads "in use", so only the physical links show it is gone.
TEST(TLSFHeapDeathTest, DoubleFreeOfAMergedBlockAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        const char* name;
        bool reuse; // the merged space is handed out again before the second free
    } rows[] = {{"merged", false}, {"merged, then reused", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DEATH(
            {
                alignas(16) static char buf[4096];
                TLSFHeap heap;
                heap.Initialize(0, buf, buf + sizeof buf);
                void* a = heap.Alloc(64);
                void* p = heap.Alloc(64);
                void* guard = heap.Alloc(64); // keeps p from merging with the pool's tail
                heap.Free(a);
                heap.Free(p); // p merges into a's free block
                if (row.reuse) heap.Alloc(16);
                heap.Free(p);
                (void)guard;
            },
            "not a live block");
    }
}
