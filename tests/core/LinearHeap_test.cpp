#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/EngineHeap.h"
#include "core/LinearHeap.h"

namespace {

struct Tracked {
    std::vector<int>* log;
    int id;
    Tracked(std::vector<int>* l, int i) : log(l), id(i) {}
    ~Tracked() { log->push_back(id); }
};

struct Plain {
    int a = 7;
    double b = 2.5;
};

} // namespace

TEST(LinearHeap, DestroysObjectsNewestFirstAndKeepsItsPages) {
    std::vector<int> log;
    LinearHeap heap(256);
    std::vector<void*> firstRound;
    for (int i = 0; i < 20; ++i) {
        Tracked* t = heap.New<Tracked>(&log, i);
        ASSERT_NE(t, nullptr);
        firstRound.push_back(t);
        Plain* p = heap.New<Plain>(); // no destructor: not wrapped
        EXPECT_EQ(p->a, 7);
    }
    EXPECT_EQ(heap.GetObjectCount(), 20);
    const int pages = heap.GetPageCount();
    const size_t total = heap.GetTotalBytes();
    EXPECT_GT(pages, 1);
    heap.DestroyAllObjects();
    std::vector<int> newestFirst;
    for (int i = 19; i >= 0; --i) newestFirst.push_back(i);
    EXPECT_EQ(log, newestFirst);
    EXPECT_EQ(heap.GetObjectCount(), 0);
    EXPECT_EQ(heap.GetPageCount(), pages);
    EXPECT_EQ(heap.GetTotalBytes(), total);
    // The rewind reuses the same memory from the first page on.
    log.clear();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(heap.New<Tracked>(&log, i), firstRound[i]);
        heap.New<Plain>();
    }
    EXPECT_EQ(heap.GetPageCount(), pages);
}

TEST(LinearHeap, AllocAlignsAndMovesToANewPageWhenFull) {
    LinearHeap heap(100);
    EXPECT_EQ(heap.GetBytesLeft(), 100u);
    EXPECT_EQ(heap.GetFirstPageId(), -1);
    char* a = static_cast<char*>(heap.Alloc(10, 1));
    char* b = static_cast<char*>(heap.Alloc(8, 8));
    EXPECT_EQ(b - a, 16);
    EXPECT_EQ(heap.GetBytesLeft(), 100u - 24);
    EXPECT_EQ(heap.GetFirstPageId(), 1);
    char* c = static_cast<char*>(heap.Alloc(80, 4)); // does not fit: page 2
    EXPECT_EQ(heap.GetPageIdOf(a), 1);
    EXPECT_EQ(heap.GetPageIdOf(c), 2);
    char* big = static_cast<char*>(heap.Alloc(500, 256)); // a page larger than the default
    EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 256, 0u);
    EXPECT_EQ(heap.GetPageIdOf(big), 3);
    EXPECT_EQ(heap.GetPageIdOf(&heap), -1);
    EXPECT_EQ(heap.GetPageCount(), 3);
    EXPECT_EQ(heap.Alloc(1, 3), nullptr);
}

TEST(LinearHeap, ReleaseAllAndFreeFirstPageReturnEverything) {
    const uint32_t base = EngineHeap::GetBytesInUse();
    std::vector<int> log;
    {
        LinearHeap heap(128);
        heap.New<Tracked>(&log, 1);
        heap.Alloc(90); // page 1 is nearly full
        heap.New<Tracked>(&log, 2); // on page 2
        heap.FreeFirstPage();
        EXPECT_EQ(log, std::vector<int>{1}) << "an object dies with its page";
        EXPECT_EQ(heap.GetFirstPageId(), 2);
        EXPECT_EQ(heap.GetPageCount(), 1);
        heap.ReleaseAll();
        EXPECT_EQ(log, (std::vector<int>{1, 2}));
        EXPECT_EQ(heap.GetPageCount(), 0);
        EXPECT_EQ(heap.GetTotalBytes(), 0u);
        EXPECT_EQ(heap.GetFirstPageId(), -1);
        EXPECT_EQ(EngineHeap::GetBytesInUse(), base);
        heap.Alloc(10);
        EXPECT_EQ(heap.GetFirstPageId(), 1) << "numbering starts over";
        heap.New<Tracked>(&log, 3);
    }
    EXPECT_EQ(log.back(), 3) << "the destructor destroys what is left";
    EXPECT_EQ(EngineHeap::GetBytesInUse(), base);
}
