#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/EngineObjectCache.h"
#include "app/EngineOnlineServices.h"
#include "core/EventFrame.h"
#include "core/EventLog.h"
#include "meta/Meta.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "resource/Handle.h"
#include "resource/HandleObjectInfo.h"
#include "resource/PropertySet.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceLogicalRegistry.h"
#include "support/EngineTestKit.h"

namespace {

using enginetest::EngineFixture;

struct Value {
    uint8_t kind;
    int severity;
    uint64_t bits;
    int64_t Int() const { return int64_t(bits); }
    double Dbl() const {
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
};

struct Event {
    int cycle;
    uint32_t id, parentId;
    std::vector<std::pair<Symbol, std::vector<Value>>> groups; // the frame's list order
    const std::vector<Value>* Find(const char* key) const {
        for (const auto& g : groups)
            if (g.first == Symbol(key)) return &g.second;
        return nullptr;
    }
};

struct TestLogBase : EventLog {
    explicit TestLogBase(EventLog::Key key) : EventLog(key) {}
    int cycle = 0;
    std::vector<Event> events;
    int OnEventEnd(EventLoggerEvent* frame) override {
        Event e{cycle, frame->mEventID, frame->mpParent ? frame->mpParent->mEventID : 0, {}};
        for (const EventItemGroup* g = frame->mpFirstGroup; g; g = g->mpNext) {
            std::vector<Value> values;
            for (const EventItemValue* v = g->mpFirstValue; v; v = v->mpNext)
                values.push_back({v->mKind, v->mSeverity, v->mBits});
            e.groups.emplace_back(g->mKey, values);
        }
        events.push_back(e);
        return 1;
    }
    // The events holding key, in delivery order.
    std::vector<const Event*> With(const char* key) const {
        std::vector<const Event*> out;
        for (const Event& e : events)
            if (e.Find(key)) out.push_back(&e);
        return out;
    }
};
using TestLog = RegisteredEventLog<TestLogBase>;

// The program's online services, with the test log registered once the registry exists,
// as the event-log manager's stores will be.
struct ListenedOnline : EngineOnlineServices {
    TestLog& log;
    explicit ListenedOnline(TestLog& l) : log(l) {}
    void CreateEventLogs() override {
        EngineOnlineServices::CreateEventLogs();
        ++log.cycle;
        EventLog::Register(Ptr<EventLog>(&log));
    }
};

class EngineEventsTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EngineSubsystems::Get().online = &mOnline;
        EngineSubsystems::Get().objectCache = &mCache;
    }
    void TearDown() override {
        EngineFixture::TearDown();
        EventFrame::Shutdown();
    }

    // A stored property set in the game folder (the working folder the engine mounts).
    void WriteProps(const char* name) {
        PropertySet set;
        set.SetKeyValue(Symbol("Color"), int32_t(3), true);
        MetaStream meta;
        ASSERT_TRUE(meta.OpenForWrite(Symbol(name), false));
        ASSERT_EQ(Meta::PerformOperation(&set, GetMetaClassDescription<PropertySet>(), nullptr,
                                         MetaOperation_Serialize, &meta),
                  eMetaOp_Succeed);
        const std::vector<uint8_t> bytes = BytesOf(meta.CloseToStream());
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    TestLog mLog;
    ListenedOnline mOnline{mLog};
    EngineObjectCache mCache;
};

TEST_F(EngineEventsTest, TheEnginesOwnEventsReachARegisteredLog) {
    WriteProps("events.prop");
    // Every description starts again, as at a process's first start-up.
    MetaClassDescription::ReleaseAll();

    int frame = 0;
    enginetest::gStepMs = 600; // the first frame is slow
    script.onUpdate = [&] {
        ++frame;
        if (frame == 1) {
            const String folder(std::filesystem::current_path().string() + "/");
            Ptr<ResourceConcreteLocation> location =
                ResourceConcreteLocation_Directory::FindOrCreate(Symbol("Events/"), folder, false);
            ASSERT_TRUE(location);
            GetMasterLocation()->AddSubLocation(Symbol("Events"), 0, Ptr<ResourceLogicalLocation>(location.get()));
            Handle<PropertySet> props(ResourceAddress(Symbol("events.prop")));
            EXPECT_NE(props.GetObject(), nullptr);
            EXPECT_TRUE(props.GetHandleObjectInfo()->Unload());
            enginetest::gStepMs = 1;
        } else if (frame == 2) {
            GameEngine::RequestRestart();
        }
    };
    GameEngine::SetFrameLimit(4);
    EXPECT_EQ(GameEngine::Main(""), 0);
    ASSERT_EQ(mLog.cycle, 2);

    auto symbolValue = [](const std::vector<Value>& v, const char* text) {
        return v.size() == 1 && v[0].kind == eEventValue_Symbol && v[0].severity == 10 && v[0].bits == Symbol(text).GetCRC();
    };

    // Type descriptions are initialised at both start-ups, before the first frame.
    const auto metas = mLog.With("Meta Class Initialized");
    ASSERT_FALSE(metas.empty());
    bool propertySetSeen = false;
    int cycleTwoMetas = 0;
    for (const Event* e : metas) {
        const auto& v = *e->Find("Meta Class Initialized");
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].kind, eEventValue_Symbol);
        EXPECT_EQ(v[0].severity, 10);
        propertySetSeen |= e->cycle == 1 && symbolValue(v, "PropertySet");
        cycleTwoMetas += e->cycle == 2;
        EXPECT_EQ(e->parentId, 0u);
        EXPECT_EQ(e->groups.front().first, Symbol("EventFrame"));
    }
    EXPECT_TRUE(propertySetSeen);
    EXPECT_GT(cycleTwoMetas, 0);

    // The slow first frame is an event of its own, delivered after the loads raised in it.
    const auto frames = mLog.With("Frame");
    ASSERT_FALSE(frames.empty());
    const Event& slow = *frames.front();
    const auto& frameNumber = *slow.Find("Frame");
    ASSERT_EQ(frameNumber.size(), 1u);
    EXPECT_EQ(frameNumber[0].kind, eEventValue_Int64);
    EXPECT_EQ(frameNumber[0].severity, 0);
    EXPECT_EQ(frameNumber[0].Int(), 1);
    const auto* frameTime = slow.Find("Frame Time");
    ASSERT_NE(frameTime, nullptr);
    ASSERT_EQ(frameTime->size(), 1u);
    EXPECT_EQ((*frameTime)[0].kind, eEventValue_Double);
    EXPECT_EQ((*frameTime)[0].severity, 10);
    EXPECT_GT((*frameTime)[0].Dbl(), 0.5);
    EXPECT_EQ(slow.groups[0].first, Symbol("EventFrame"));
    EXPECT_EQ((*slow.Find("EventFrame"))[0].Int(), 1);
    // The fast second frame is no event.
    for (const Event* e : frames) EXPECT_NE((*e->Find("Frame"))[0].Int(), 2);

    const auto loads = mLog.With("Loading Handle");
    const auto unloads = mLog.With("Unloading Handle");
    const Event* load = nullptr;
    for (const Event* e : loads)
        if (symbolValue(*e->Find("Loading Handle"), "events.prop")) load = e;
    const Event* unload = nullptr;
    for (const Event* e : unloads)
        if (symbolValue(*e->Find("Unloading Handle"), "events.prop")) unload = e;
    ASSERT_NE(load, nullptr);
    ASSERT_NE(unload, nullptr);
    EXPECT_EQ(load->parentId, slow.id);
    EXPECT_EQ(unload->parentId, slow.id);
    EXPECT_LT(slow.id, load->id);
    EXPECT_LT(load->id, unload->id);
    EXPECT_EQ((*load->Find("EventFrame"))[0].Int(), 1);

    // "Engine Shutdown" once, at the final shutdown: whole seconds of game time.
    const auto shutdowns = mLog.With("Engine Shutdown");
    ASSERT_EQ(shutdowns.size(), 1u);
    const auto& seconds = *shutdowns[0]->Find("Engine Shutdown");
    ASSERT_EQ(seconds.size(), 1u);
    EXPECT_EQ(seconds[0].kind, eEventValue_Int64);
    EXPECT_EQ(seconds[0].severity, 10);
    EXPECT_EQ(seconds[0].Int(), int64_t(FrameTimer::GetTotalGameTimeD()));
    EXPECT_EQ(shutdowns[0]->cycle, 2);

    // Ids keep rising over the restart.
    uint32_t lastOfFirst = 0, firstOfSecond = UINT32_MAX;
    for (const Event& e : mLog.events) {
        if (e.cycle == 1) lastOfFirst = std::max(lastOfFirst, e.id);
        else firstOfSecond = std::min(firstOfSecond, e.id);
    }
    EXPECT_LT(lastOfFirst, firstOfSecond);
    EXPECT_NE(firstOfSecond, UINT32_MAX);
    // The registry went at the final shutdown, letting go of the log.
    EXPECT_FALSE(EventFrame::IsInitialized());
    EXPECT_EQ(mLog.GetRefCount(), 0);
}

} // namespace
