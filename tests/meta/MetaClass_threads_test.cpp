#include "meta/MetaClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "core/EventFrame.h"
#include "core/EventLog.h"
#include "meta/IntrinsicTypes.h"

namespace {

std::atomic<int> gBuilds{0};

struct RacedType {
    int32_t mA = 0;
    String mB;
    GE_META_CLASS("MetaTest::RacedType", 0);
};

void RacedType::BuildMetaClass(MetaClassDescription& d) {
    ++gBuilds;
    // Slow the builder down so that other threads arrive while it runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    GE_META_MEMBER(d, RacedType, mA, 0);
    GE_META_MEMBER(d, RacedType, mB, 0);
}

} // namespace

TEST(MetaClassThreads, FirstBuildHappensOnceAndEveryCallerSeesItComplete) {
    std::atomic<bool> go{false};
    std::atomic<int> incomplete{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            MetaClassDescription* d = GetMetaClassDescription<RacedType>();
            MetaMemberDescription* b = d->GetMemberDescription("mB");
            if (!b || d->GetTypeName() != "MetaTest::RacedType") ++incomplete;
            // Look-ups may run while other types are being built.
            if (!MetaClassDescription::FindBySymbol(Symbol("int"))) GetMetaClassDescription<int32_t>();
        });
    }
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(gBuilds.load(), 1);
    EXPECT_EQ(incomplete.load(), 0);
}

namespace {

struct MetaLockOrderProbe {
    GE_META_CLASS("MetaTest::LockOrderProbe", 0);
};
void MetaLockOrderProbe::BuildMetaClass(MetaClassDescription&) {}

// Looks a type up while it is delivered to, as a log that keeps events may.
struct MetaLookupLogBase : EventLog {
    explicit MetaLookupLogBase(EventLog::Key key) : EventLog(key) {}
    int OnEventEnd(EventLoggerEvent* frame) override {
        MetaClassDescription::FindByHash(Symbol("int").GetCRC());
        if (const EventItemGroup* g = frame->FindGroup(Symbol("Meta Class Initialized")))
            for (const EventItemValue* v = g->mpFirstValue; v; v = v->mpNext) names.push_back(v->GetSymbol());
        return 1;
    }
    std::vector<Symbol> names;
};

} // namespace

// One thread delivers an event to a log that looks a type up; another then builds a new
// description. The event of the build is recorded once the description lock is let go,
// so the two locks are only ever taken in one order.
TEST(MetaClassThreads, TheInitializedEventIsRecordedOutsideTheDescriptionLock) {
    EventFrame::Initialize();
    {
        RegisteredEventLog<MetaLookupLogBase> log;
        std::thread deliver([] {
            EventFrame::Begin(__FILE__, __LINE__);
            EventLog::AddInt64Item(Symbol("Probe"), 1, 10, eEventItem_Add);
            EventFrame::End();
        });
        deliver.join();
        std::thread build([] { GetMetaClassDescription<MetaLockOrderProbe>(); });
        build.join();
        EXPECT_NE(std::find(log.names.begin(), log.names.end(), Symbol("MetaTest::LockOrderProbe")), log.names.end());
    }
    EventFrame::Shutdown();
}
