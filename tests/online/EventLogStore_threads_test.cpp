// Events reach a store from several threads at once: every event is kept once with its own
// id, and pages are written only by the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "core/EventLog.h"
#include "online/EventLogManager.h"
#include "online/EventStorageIterator.h"
#include "online/support/LogManagerFixture.h"

namespace {

class EventLogStoreThreadsTest : public onlinetest::LogManagerFixture {};

TEST_F(EventLogStoreThreadsTest, EventsFromManyThreadsAreEachKeptOnce) {
    Handle<EventStorage> handle = NewStore("threads.estore");
    EventStorage* storage = handle.GetObject();
    ASSERT_NE(EventLogManager::CreateStore("threads", handle, Set<Symbol>(), Set<Symbol>()), nullptr);
    constexpr int kThreads = 4;
    constexpr int kEvents = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEvents; ++i) {
                EventFrame::Begin(__FILE__, __LINE__);
                EventLog::AddInt64Item(Symbol("Worker"), t * kEvents + i, 10, 0);
                EventFrame::Begin(__FILE__, __LINE__);
                EventLog::AddSymbolItem(Symbol("Saving"), Symbol("slot"), 10, 0);
                EventFrame::End();
                EventFrame::End();
            }
        });
    for (std::thread& thread : threads) thread.join();
    ASSERT_NE(storage->GetOpenPage(), nullptr);
    // Full pages filled by workers wait for the main thread.
    EXPECT_TRUE(storage->mPages.IsEmpty());
    std::set<uint32_t> ids;
    std::set<int64_t> workers;
    for (const EventLoggerEvent* e = storage->GetOpenPage()->GetFirstEvent(); e; e = e->mpNext) {
        EXPECT_TRUE(ids.insert(e->mEventID).second) << "id " << e->mEventID << " twice";
        if (const EventItemGroup* g = e->FindGroup(Symbol("Worker"))) workers.insert(g->mpFirstValue->GetInt64());
    }
    EXPECT_EQ(ids.size(), size_t(2 * kThreads * kEvents));
    EXPECT_EQ(workers.size(), size_t(kThreads * kEvents));
    EXPECT_EQ(storage->GetReservedCount(), 0u);
    EXPECT_EQ(storage->mLastEventID, uint32_t(2 * kThreads * kEvents));
}

// While workers add events, the main thread deletes events, clears pages, saves the store
// and walks it: each meets the open page and the id bookkeeping only under the store's lock.
TEST_F(EventLogStoreThreadsTest, DeletingClearingSavingAndWalkingWhileOtherThreadsAdd) {
    Handle<EventStorage> handle = NewStore("busy.estore");
    EventStorage* storage = handle.GetObject();
    ASSERT_NE(EventLogManager::CreateStore("busy", handle, Set<Symbol>(), Set<Symbol>()), nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> added{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; !stop.load(); ++i) {
                EventFrame::Begin(__FILE__, __LINE__);
                EventLog::AddInt64Item(Symbol("Worker"), t * 100000 + i, 10, 0);
                EventFrame::End();
                added.fetch_add(1);
            }
        });
    for (int round = 0; round < 16; ++round) {
        const int seen = added.load();
        while (added.load() < seen + 20) std::this_thread::yield();
        size_t walked = 0;
        for (auto it = EventStorageIterator::Begin(*storage); !it.AtEnd(); ++it) ++walked;
        storage->DeleteEvents(1, uint32_t(round * 10));
        if (round % 4 == 0) storage->FlushPage();
        if (round % 8 == 0) storage->ClearPages();
        EXPECT_TRUE(handle.Save());
        Settle();
    }
    stop.store(true);
    for (std::thread& thread : threads) thread.join();
    std::set<uint32_t> ids;
    for (auto it = EventStorageIterator::Begin(*storage); !it.AtEnd(); ++it)
        EXPECT_TRUE(ids.insert((*it)->mEventID).second) << "id " << (*it)->mEventID << " twice";
    EXPECT_FALSE(ids.empty());
}

} // namespace
