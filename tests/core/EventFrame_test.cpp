#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/EngineHeap.h"
#include "core/EventFrame.h"
#include "core/EventLog.h"
#include "core/LinearHeap.h"
#include "core/support/RecordingEventLog.h"

namespace {

using eventtest::RecordedEvent;
using eventtest::RecordedValue;
using eventtest::RecordingEventLog;

const Symbol kKey("Test Key");
const Symbol kOther("Other Key");
const Symbol kEventFrameKey("EventFrame");

int32_t FrameNumberMinusFive() { return -5; }

class EventFrameTest : public ::testing::Test {
protected:
    void SetUp() override { EventFrame::Initialize(); }
    void TearDown() override {
        while (EventFrame::HasCurrent()) EventFrame::End();
        EventFrame::SetFrameNumberSource(nullptr);
        EventFrame::Shutdown();
    }
};

TEST_F(EventFrameTest, OnlySeverityAboveZeroMakesAFrameAnEvent) {
    RecordingEventLog log(5);
    RecordingEventLog lowLog(0);

    EventFrame::Begin(__FILE__, __LINE__);
    EXPECT_EQ(EventFrame::GetCurrentMaxSeverity(), -1);
    EventLog::AddSymbolItem(kKey, Symbol("quiet"), 0, eEventItem_Add);
    EventLog::AddAgentItem(Symbol("Boris"), 0);
    EXPECT_EQ(EventFrame::GetCurrentMaxSeverity(), 0);
    EXPECT_EQ(EventFrame::End(), 1);
    EXPECT_TRUE(log.events.empty());

    EventFrame::Begin(__FILE__, __LINE__);
    EventLog::AddSymbolItem(kKey, Symbol("quiet"), 0, eEventItem_Add);
    EventLog::AddInt64Item(kOther, 3, 10, eEventItem_Add);
    // The highest answer of the logs, never below 1.
    EXPECT_EQ(EventFrame::End(), 5);
    ASSERT_EQ(log.events.size(), 1u);
    ASSERT_EQ(lowLog.events.size(), 1u);
    EXPECT_GT(log.events[0].id, 0u);
    EXPECT_EQ(log.events[0].id, lowLog.events[0].id);
    EXPECT_EQ(log.events[0].maxSeverity, 10);
}

TEST_F(EventFrameTest, EndWithoutAnyLogDeliversNothingAndGivesNoId) {
    EventFrame::Begin(__FILE__, __LINE__);
    EventLog::AddInt64Item(kKey, 1, 10, eEventItem_Add);
    EventLoggerEvent* frame = EventFrame::GetCurrent();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(EventFrame::End(), 1);
    RecordingEventLog log;
    EventFrame::Begin(__FILE__, __LINE__);
    EventLog::AddInt64Item(kKey, 1, 10, eEventItem_Add);
    EventFrame::End();
    ASSERT_EQ(log.events.size(), 1u);
}

TEST_F(EventFrameTest, ValueOfSeverityTwentyReachesEveryLogAtOnce) {
    RecordingEventLog first(1, 3);
    RecordingEventLog second(1, 7);
    RecordingEventLog third(1, -4);
    EventFrame::Begin(__FILE__, __LINE__);
    EXPECT_EQ(EventLog::AddInt64Item(kKey, 5, 19, eEventItem_Add), 1);
    EXPECT_TRUE(first.items.empty());
    EXPECT_EQ(EventLog::AddInt64Item(kKey, 8, 20, eEventItem_Accumulate), 7);
    ASSERT_EQ(first.items.size(), 1u);
    ASSERT_EQ(second.items.size(), 1u);
    ASSERT_EQ(third.items.size(), 1u);
    // The value handed on is the merged one, in the frame that is open.
    EXPECT_EQ(first.items[0].frame, EventFrame::GetCurrent());
    EXPECT_EQ(int64_t(first.items[0].value.bits), 13);
    EXPECT_EQ(first.items[0].value.severity, 20);
    EXPECT_TRUE(first.events.empty());
    EventFrame::End();
    EXPECT_EQ(first.events.size(), 1u);
}

TEST_F(EventFrameTest, ChildDeliveredFirstGivesItsParentTheLowerId) {
    RecordingEventLog log;
    EventFrame::Begin(__FILE__, __LINE__);
    EventLog::AddSymbolItem(kKey, Symbol("outer"), 10, eEventItem_Add);
    EventFrame::Begin(__FILE__, __LINE__);
    EventLog::AddSymbolItem(kKey, Symbol("inner"), 10, eEventItem_Add);
    EventFrame::End();
    ASSERT_EQ(log.events.size(), 1u);
    const RecordedEvent child = log.events[0];
    EXPECT_NE(child.parentId, 0u);
    EXPECT_LT(child.parentId, child.id);
    EventFrame::End();
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[1].id, child.parentId);
    EXPECT_EQ(log.events[1].parentId, 0u);
    // A later event takes a later id.
    EventFrame::Begin(__FILE__, __LINE__);
    EventLog::AddSymbolItem(kKey, Symbol("later"), 10, eEventItem_Add);
    EventFrame::End();
    ASSERT_EQ(log.events.size(), 3u);
    EXPECT_GT(log.events[2].id, child.id);
}

TEST_F(EventFrameTest, IdsStartAtOneInTheProcess) {
    // A fresh process: the counter is the process's, so only a new one starts at 1.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RecordingEventLog log;
            EventFrame::Begin(__FILE__, __LINE__);
            EventLog::AddInt64Item(kKey, 1, 10, eEventItem_Add);
            EventFrame::End();
            EventFrame::Begin(__FILE__, __LINE__);
            EventLog::AddInt64Item(kKey, 1, 10, eEventItem_Add);
            EventFrame::End();
            const bool ok = log.events.size() == 2 && log.events[0].id == 1 && log.events[1].id == 2;
            std::fprintf(stderr, ok ? "ids 1 2\n" : "ids wrong\n");
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "ids 1 2");
}

// One table of merges under one key: each step adds a value in a mode; the group must hold
// the expected values afterwards, and the frame's highest severity must follow every add.
struct Add {
    EventItemValue value;
    int mode;
    int maxSeverityAfter;
};
struct MergeCase {
    const char* name;
    std::vector<Add> adds;
    std::vector<EventItemValue> expected;
};

EventItemValue Sym(const char* text, int sev = 10) { return EventItemValue::FromSymbol(Symbol(text), sev); }
EventItemValue Int(int64_t v, int sev = 10) { return EventItemValue::FromInt64(v, sev); }
EventItemValue Dbl(double v, int sev = 10) { return EventItemValue::FromDouble(v, sev); }

TEST_F(EventFrameTest, MergeModesFollowTheTable) {
    const std::vector<MergeCase> cases = {
        {"add: one Symbol twice keeps one value", {{Sym("a"), 0, 10}, {Sym("a", 12), 0, 12}}, {Sym("a", 12)}},
        {"add: two Symbols in insertion order", {{Sym("a"), 0, 10}, {Sym("b"), 0, 10}}, {Sym("a"), Sym("b")}},
        {"add: two equal integers stay two", {{Int(5), 0, 10}, {Int(5), 0, 10}}, {Int(5), Int(5)}},
        {"add: two equal doubles stay two", {{Dbl(1.5), 0, 10}, {Dbl(1.5), 0, 10}}, {Dbl(1.5), Dbl(1.5)}},
        {"set replaces", {{Int(5), 1, 10}, {Int(7, 3), 1, 10}}, {Int(7, 10)}},
        {"set onto an empty group appends", {{Sym("a", 2), 1, 2}}, {Sym("a", 2)}},
        {"accumulate adds integers", {{Int(5), 2, 10}, {Int(7), 2, 10}}, {Int(12)}},
        {"accumulate adds doubles", {{Dbl(0.25), 2, 10}, {Dbl(0.5), 2, 10}}, {Dbl(0.75)}},
        {"accumulate replaces a Symbol", {{Sym("a"), 2, 10}, {Sym("b"), 2, 10}}, {Sym("b")}},
        {"accumulate wraps instead of overflowing",
         {{Int(INT64_MAX), 2, 10}, {Int(1), 2, 10}},
         {Int(INT64_MIN)}},
        {"max keeps the larger integer", {{Int(5), 3, 10}, {Int(7), 3, 10}, {Int(3), 3, 10}}, {Int(7)}},
        {"max compares signed", {{Int(-1), 3, 10}, {Int(-9), 3, 10}}, {Int(-1)}},
        {"max keeps the larger double", {{Dbl(2.0), 3, 10}, {Dbl(1.0), 3, 10}, {Dbl(4.0), 3, 10}}, {Dbl(4.0)}},
        {"max replaces a Symbol", {{Sym("a"), 3, 10}, {Sym("b"), 3, 10}}, {Sym("b")}},
        {"other kind leaves the value and raises the severity",
         {{Dbl(1.5, 10), 2, 10}, {Int(4, 15), 2, 15}},
         {Dbl(1.5, 15)}},
        {"unknown mode leaves the value", {{Int(5, 1), 1, 1}, {Int(9, 4), 7, 4}}, {Int(5, 4)}},
        {"severity is the larger of the two", {{Int(5, 12), 1, 12}, {Int(6, 3), 1, 12}}, {Int(6, 12)}},
        {"mode add of a Symbol after an integer appends", {{Int(5, 0), 0, 0}, {Sym("a", 1), 0, 1}}, {Int(5, 0), Sym("a", 1)}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EventFrame::Begin(__FILE__, __LINE__);
        for (const Add& a : c.adds) {
            EXPECT_EQ(EventLog::AddItem(kKey, a.value, a.mode), 1);
            EXPECT_EQ(EventFrame::GetCurrentMaxSeverity(), a.maxSeverityAfter);
        }
        const EventItemGroup* group = EventFrame::GetCurrent()->FindGroup(kKey);
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->mValueCount, int(c.expected.size()));
        const EventItemValue* v = group->mpFirstValue;
        for (const EventItemValue& want : c.expected) {
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->mKind, want.mKind);
            EXPECT_EQ(v->mSeverity, want.mSeverity);
            EXPECT_EQ(v->mBits, want.mBits);
            v = v->mpNext;
        }
        EXPECT_EQ(v, nullptr);
        EXPECT_EQ(group->mpLastValue->mpNext, nullptr);
        EventFrame::End();
    }
}

TEST_F(EventFrameTest, NewKeysGoInFrontAndTheFrameNumberComesLast) {
    RecordingEventLog log;
    EventFrame::SetFrameNumberSource(&FrameNumberMinusFive);
    EventFrame::Begin(__FILE__, __LINE__);
    EventLog::AddSymbolItem(kKey, Symbol("x"), 0, eEventItem_Add);
    EventLog::AddInt64Item(kOther, 1, 10, eEventItem_Add);
    EventLog::AddSymbolItem(kKey, Symbol("y"), 0, eEventItem_Add);
    EventFrame::End();
    ASSERT_EQ(log.events.size(), 1u);
    const RecordedEvent& e = log.events[0];
    ASSERT_EQ(e.groups.size(), 3u);
    EXPECT_EQ(e.groups[0].key, kEventFrameKey);
    EXPECT_EQ(e.groups[1].key, kOther);
    EXPECT_EQ(e.groups[2].key, kKey);
    ASSERT_EQ(e.groups[0].values.size(), 1u);
    EXPECT_EQ(e.groups[0].values[0].kind, eEventValue_Int64);
    EXPECT_EQ(e.groups[0].values[0].severity, 0);
    EXPECT_EQ(int64_t(e.groups[0].values[0].bits), -5); // sign-extended
    EXPECT_EQ(e.groups[2].values.size(), 2u);
}

TEST_F(EventFrameTest, IgnoredAddsChangeNothingAndAnswerOne) {
    RecordingEventLog log(1, 9);
    EXPECT_EQ(EventFrame::GetCurrentMaxSeverity(), -10);
    EXPECT_EQ(EventLog::AddInt64Item(kKey, 1, 30, eEventItem_Add), 1);
    EXPECT_FALSE(EventFrame::HasCurrent());
    {
        EventFrameMute noFrame; // nothing open: does nothing
    }

    EventFrame::Begin(__FILE__, __LINE__);
    EventLoggerEvent* frame = EventFrame::GetCurrent();
    {
        EventFrameMute mute;
        EXPECT_EQ(frame->mMuteCount, 1);
        EXPECT_EQ(EventLog::AddInt64Item(kKey, 1, 30, eEventItem_Add), 1);
        // A frame opened inside the mute is not muted.
        EventFrame::Begin(__FILE__, __LINE__);
        EXPECT_EQ(EventLog::AddInt64Item(kOther, 1, 30, eEventItem_Add), 9);
        EventFrame::End();
    }
    EXPECT_EQ(frame->mMuteCount, 0);
    {
        EventLogSuppressor quiet;
        EXPECT_EQ(EventLog::AddInt64Item(kKey, 1, 30, eEventItem_Add), 1);
        EventFrame::Begin(__FILE__, __LINE__); // ignored
        EXPECT_EQ(EventFrame::GetCurrent(), frame);
        EXPECT_EQ(EventFrame::End(), 1); // ignored: the frame stays open
        EXPECT_EQ(EventFrame::GetCurrent(), frame);
    }
    EXPECT_EQ(frame->mGroupCount, 0);
    EXPECT_EQ(frame->mMaxSeverity, -1);
    EXPECT_EQ(log.items.size(), 1u); // only the inner frame's
    EXPECT_EQ(EventFrame::End(), 1);
    EXPECT_EQ(log.events.size(), 1u);
}

// A mute that outlives its frame must not touch the frame that reuses the memory.
TEST_F(EventFrameTest, AMuteWhoseFrameEndedLeavesTheNextFrameAlone) {
    RecordingEventLog log;
    EventLoggerEvent* first = nullptr;
    EventLoggerEvent* second = nullptr;
    {
        EventFrame::Begin(__FILE__, __LINE__);
        first = EventFrame::GetCurrent();
        EventFrameMute mute;
        EventFrame::End();
        EventFrame::Begin(__FILE__, __LINE__);
        second = EventFrame::GetCurrent();
        ASSERT_EQ(second, first); // the rewound heap hands out the same address
        EXPECT_EQ(second->mMuteCount, 0);
    }
    EXPECT_EQ(second->mMuteCount, 0);
    EXPECT_EQ(second->mRefCount, 0);
    EventLog::AddInt64Item(kKey, 1, 10, eEventItem_Add);
    EventFrame::End();
    EXPECT_EQ(log.events.size(), 1u);
}

TEST_F(EventFrameTest, AfterShutdownEveryCallIsANoOp) {
    RecordingEventLog log(4);
    EventFrame::Shutdown();
    EXPECT_FALSE(EventFrame::IsInitialized());
    EventFrame::Begin(__FILE__, __LINE__);
    EXPECT_FALSE(EventFrame::HasCurrent());
    EXPECT_EQ(EventLog::AddInt64Item(kKey, 1, 30, eEventItem_Add), 1);
    EXPECT_EQ(EventFrame::End(), 1);
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(log.items.empty());
    // The registry let go of the log.
    EXPECT_EQ(log.GetRefCount(), 0);
}

TEST_F(EventFrameTest, RegistrationKeepsOrderAndUnregisterRemovesTheFirstEntry) {
    EventFrame::Shutdown();
    {
        RecordingEventLog unregistered;
        EXPECT_EQ(unregistered.GetRefCount(), 0);
        EXPECT_FALSE(EventLog::Register(Ptr<EventLog>(&unregistered)));
        EXPECT_EQ(unregistered.GetRefCount(), 0);
    }
    EventFrame::Initialize();

    std::vector<std::string> calls;
    struct NamedLogBase : EventLog {
        NamedLogBase(EventLog::Key key, const char* n, std::vector<std::string>& c) : EventLog(key), name(n), calls(c) {}
        int OnEventEnd(EventLoggerEvent*) override {
            calls.push_back(name);
            return 1;
        }
        std::string name;
        std::vector<std::string>& calls;
    };
    using NamedLog = RegisteredEventLog<NamedLogBase>;
    NamedLog a("a", calls), b("b", calls), c("c", calls);
    EXPECT_EQ(a.GetRefCount(), 1);
    EXPECT_TRUE(EventLog::Register(Ptr<EventLog>(&a)));
    EXPECT_EQ(a.GetRefCount(), 2);
    auto deliverOne = [] {
        EventFrame::Begin(__FILE__, __LINE__);
        EventLog::AddInt64Item(kKey, 1, 10, eEventItem_Add);
        EventFrame::End();
    };
    deliverOne();
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c", "a"}));
    calls.clear();
    EventLog::Unregister(Ptr<EventLog>(&a));
    EXPECT_EQ(a.GetRefCount(), 1);
    deliverOne();
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "c", "a"}));
    calls.clear();
    EventLog::Unregister(Ptr<EventLog>(&c));
    EventLog::Unregister(Ptr<EventLog>(&c)); // no longer there: nothing happens
    deliverOne();
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "a"}));
}

TEST_F(EventFrameTest, TheNestIsReleasedAtOnceWhenItsOutermostFrameEnds) {
    RecordingEventLog log;
    constexpr int kDepth = 10000;
    for (int i = 0; i < kDepth; ++i) {
        EventFrame::Begin(__FILE__, __LINE__);
        EventLog::AddInt64Item(kKey, i, i % 2 ? 10 : 0, eEventItem_Add);
        EventLog::AddSymbolItem(kOther, Symbol("nest"), 0, eEventItem_Add);
    }
    const LinearHeap* heap = EventFrame::GetThreadHeap();
    ASSERT_NE(heap, nullptr);
    EXPECT_GT(heap->GetPageCount(), 1);
    const EventLoggerEvent* deepest = EventFrame::GetCurrent();
    EXPECT_GT(heap->GetPageIdOf(deepest), heap->GetFirstPageId());
    for (int i = 0; i < kDepth; ++i) EventFrame::End();
    EXPECT_FALSE(EventFrame::HasCurrent());
    EXPECT_EQ(log.events.size(), size_t(kDepth / 2));
    // Every odd frame was an event; its even parent got an id through it first.
    EXPECT_LT(log.events.back().parentId, log.events.back().id);
    EXPECT_EQ(heap->GetBytesLeft(), EventFrame::kThreadHeapPageSize);
    EventFrame::Begin(__FILE__, __LINE__);
    EXPECT_EQ(heap->GetPageIdOf(EventFrame::GetCurrent()), heap->GetFirstPageId());
    EventFrame::End();
}

TEST_F(EventFrameTest, AFrameTheHeapCannotHoldIsLostWithoutUnbalancingTheStack) {
    RecordingEventLog log;
    std::thread worker([] {
        // A fresh thread: its state (1), its thread block (2), then its first page (3).
        EngineHeap::FailNthAllocation(3);
        EventFrame::Begin(__FILE__, __LINE__);
        EngineHeap::FailNthAllocation(0);
        EXPECT_FALSE(EventFrame::HasCurrent());
        EventFrame::Begin(__FILE__, __LINE__); // above a lost frame: lost too
        EXPECT_EQ(EventLog::AddInt64Item(kKey, 1, 10, eEventItem_Add), 1);
        EXPECT_EQ(EventFrame::End(), 1);
        EXPECT_EQ(EventFrame::End(), 1);
        EventFrame::Begin(__FILE__, __LINE__);
        EXPECT_TRUE(EventFrame::HasCurrent());
        EventLog::AddInt64Item(kKey, 1, 10, eEventItem_Add);
        EventFrame::End();
        EXPECT_FALSE(EventFrame::HasCurrent());
    });
    worker.join();
    EXPECT_EQ(log.events.size(), 1u);
}

} // namespace
