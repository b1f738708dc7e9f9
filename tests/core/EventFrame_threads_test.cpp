#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "core/EngineHeap.h"
#include "core/EventFrame.h"
#include "core/EventLog.h"
#include "core/support/RecordingEventLog.h"

namespace {

const Symbol kThreadKey("Thread");
const Symbol kStepKey("Step");

// Keeps no lock of its own: the registry's lock is what keeps its calls apart.
struct UnlockedLogBase : EventLog {
    explicit UnlockedLogBase(EventLog::Key key) : EventLog(key) {}
    struct Seen {
        uint32_t id, parentId;
        int64_t thread;
    };
    std::vector<Seen> seen;
    int items = 0;
    int OnEventEnd(EventLoggerEvent* frame) override {
        const EventItemGroup* g = frame->FindGroup(kThreadKey);
        seen.push_back({frame->mEventID, frame->mpParent ? frame->mpParent->mEventID : 0,
                        g ? g->mpFirstValue->GetInt64() : -1});
        return 1;
    }
    int OnItem(EventLoggerEvent*, EventItemValue*) override { return ++items; }
};
using UnlockedLog = RegisteredEventLog<UnlockedLogBase>;

class EventFrameThreadsTest : public ::testing::Test {
protected:
    void SetUp() override { EventFrame::Initialize(); }
    void TearDown() override { EventFrame::Shutdown(); }
};

TEST_F(EventFrameThreadsTest, FourThreadsRecordAtOnceWithUniqueIds) {
    UnlockedLog log;
    constexpr int kThreads = 4;
    constexpr int kRounds = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kRounds; ++i) {
                EventFrame::Begin(__FILE__, __LINE__);
                EventLog::AddInt64Item(kThreadKey, t, 10, eEventItem_Set);
                EventFrame::Begin(__FILE__, __LINE__);
                EventLog::AddInt64Item(kThreadKey, t, 10, eEventItem_Set);
                EventLog::AddInt64Item(kStepKey, i, 25, eEventItem_Accumulate);
                EventFrame::End();
                {
                    EventLogSuppressor quiet;
                    EventFrame::Begin(__FILE__, __LINE__);
                }
                EventFrame::End();
            }
        });
    }
    for (std::thread& th : threads) th.join();

    ASSERT_EQ(log.seen.size(), size_t(kThreads * kRounds * 2));
    EXPECT_EQ(log.items, kThreads * kRounds);
    std::set<uint32_t> ids;
    for (const auto& s : log.seen) {
        EXPECT_TRUE(ids.insert(s.id).second) << "id " << s.id << " twice";
        EXPECT_GE(s.thread, 0);
        if (s.parentId) {
            EXPECT_LT(s.parentId, s.id);
        }
    }
}

TEST_F(EventFrameThreadsTest, AThreadsStateGoesWithTheThread) {
    UnlockedLog log;
    // Made once beforehand, so the thread's run allocates nothing that outlives it.
    EventFrame::Begin(__FILE__, __LINE__);
    EventLog::AddInt64Item(kThreadKey, 0, 10, eEventItem_Add);
    EventFrame::End();
    const uint32_t before = EngineHeap::GetBytesInUse();
    uint32_t during = 0;
    std::thread worker([&] {
        EventFrame::Begin(__FILE__, __LINE__);
        EventLog::AddInt64Item(kThreadKey, 1, 10, eEventItem_Add);
        EventFrame::End();
        during = EngineHeap::GetBytesInUse();
    });
    worker.join();
    EXPECT_GE(during, before + EventFrame::kThreadHeapPageSize);
    EXPECT_EQ(EngineHeap::GetBytesInUse(), before);
    EXPECT_EQ(log.seen.size(), 2u);
}

// Workers record all the time (events and immediate values) while the main thread makes
// and destroys logs and restarts the registry: no delivery may reach a log that is being
// built or taken apart, nor a registry that is gone.
TEST_F(EventFrameThreadsTest, RestartsAndLogsComingAndGoingWhileThreadsRecord) {
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            while (!stop.load()) {
                EventFrame::Begin(__FILE__, __LINE__);
                EventLog::AddInt64Item(kThreadKey, t, 10, eEventItem_Set);
                EventLog::AddInt64Item(kStepKey, 1, 25, eEventItem_Accumulate);
                EventFrame::End();
                rounds.fetch_add(1);
            }
        });
    }
    for (int i = 0; i < 300; ++i) {
        auto log = std::make_unique<eventtest::RecordingEventLog>();
        const int seen = rounds.load();
        while (rounds.load() < seen + 3) std::this_thread::yield();
        log.reset();
        if (i % 10 == 9) {
            EventFrame::Shutdown();
            std::this_thread::yield();
            EventFrame::Initialize();
        }
    }
    stop.store(true);
    for (std::thread& th : threads) th.join();
    EXPECT_TRUE(EventFrame::IsInitialized());
}

} // namespace
