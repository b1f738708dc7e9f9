// The event-log script functions and the session log, over a scratch "<User>/" and
// "<Temp>/" and the loopback resource server.
#include <gtest/gtest.h>

#include <vector>

#include "core/EventFrame.h"
#include "core/EventLog.h"
#include "core/MainThread.h"
#include "core/SessionID.h"
#include "online/EventLogManager.h"
#include "online/EventStorage.h"
#include "online/SessionLog.h"
#include "online/support/NetworkCacheFixture.h"

namespace {

// What a registered log saw: per delivered frame, its parent and its first value per key.
struct EventLogSeenFrame {
    const EventLoggerEvent* frame;
    const EventLoggerEvent* parent;
    std::vector<std::pair<std::string, EventItemValue>> items;
};

class EventLogRecorder : public EventLog {
public:
    explicit EventLogRecorder(Key key) : EventLog(key) {}
    int OnEventEnd(EventLoggerEvent* frame) override {
        EventLogSeenFrame seen{frame, frame->mpParent, {}};
        for (EventItemGroup* g = frame->mpFirstGroup; g; g = g->mpNext)
            seen.items.push_back({g->mKey.AsString(), *g->mpFirstValue});
        mSeen.push_back(seen);
        return 1;
    }
    std::vector<EventLogSeenFrame> mSeen;
};

class LuaEventLogTest : public onlinetest::NetworkCacheFixture {
protected:
    void SetUp() override {
        NetworkCacheFixture::SetUp();
        SetMainThread();
        RegisterEventStoreMetaClasses();
        mUserFolder = Path("user") + "/";
        std::filesystem::create_directories(mUserFolder);
        mUser = ResourceConcreteLocation_Directory::FindOrCreate(Symbol("<User>/"), String(mUserFolder), false);
        ASSERT_TRUE(mUser);
        EventFrame::Initialize();
        EventLogManager::Create();
        SessionLog::SetHost(&mHost);
    }
    void TearDown() override {
        EventLogManager::Destroy();
        SessionLog::SetHost(nullptr);
        EventFrame::Shutdown();
        mUser = nullptr;
        NetworkCacheFixture::TearDown();
    }
    // Adds one event of its own (a frame with key = int64 value).
    static void EventLogTestEvent(const char* key, int64_t value) {
        EventFrame::Begin(__FILE__, __LINE__);
        EventLog::AddInt64Item(Symbol(key), value, 10, eEventItem_Accumulate);
        EventFrame::End();
    }
    // The rows of a query as "id:tag:data;" with tag its text form.
    std::string QueryRows(const std::string& storage, const std::string& query) {
        Thread("rows = QueryEventLog('" + storage + "', " + query + ") text = '' " +
               "if rows then for i, r in ipairs(rows) do text = text .. r.id .. ':' .. tostring(r.data) .. ';' end "
               "else text = 'none' end");
        return Global("text");
    }
    // A stored log of an earlier session in "<User>/": file name, one event.
    void PutEarlierSessionStore(const char* file) {
        MetaClassDescription* desc = GetMetaClassDescription<EventStorage>();
        auto* storage = static_cast<EventStorage*>(desc->NewObject());
        String name(file);
        Meta::PerformOperation(storage, desc, nullptr, MetaOperation_SetObjectName, &name);
        storage->mSessionID = 1;
        ASSERT_TRUE(mUser->CreateResource(name, 2));
        Ptr<HandleObjectInfo> record =
            mCache->CreateHandleObjectInfo(mUser->GetAddress().MakeChildAddress(Symbol(file)), storage, desc);
        ASSERT_TRUE(record && record->GetObject() == storage);
        storage->MakeOpenPage();
        ASSERT_TRUE(HandleBase(record.get()).Save());
        storage->WaitForPendingSave();
        mCache->ReleaseHandleObjectInfo(record.get());
    }

    std::string mUserFolder;
    Ptr<ResourceConcreteLocation> mUser;
};

TEST_F(LuaEventLogTest, ScriptEventsAreFramesOfTheirOwnInsideTheOpenFrame) {
    auto recorder = std::make_unique<RegisteredEventLog<EventLogRecorder>>();
    mHost.frameTime = 7.9;
    EventFrame::Begin(__FILE__, __LINE__);
    const EventLoggerEvent* outer = EventFrame::GetCurrent();
    Thread("CreateEventLogEvent('k', 2.9) CreateEventLogEvent('s', 'word', true)");
    EventFrame::End();
    ASSERT_EQ(recorder->mSeen.size(), 2u) << "the outer frame holds nothing";
    for (int i : {0, 1}) EXPECT_EQ(recorder->mSeen[i].parent, outer);
    // Each frame also carries the frame number; the values by key.
    auto value = [&](int frame, const char* key) {
        for (const auto& [name, v] : recorder->mSeen[frame].items)
            if (name == Symbol(key).AsString()) return v;
        ADD_FAILURE() << "no " << key;
        return EventItemValue();
    };
    EXPECT_EQ(value(0, "k").mKind, eEventValue_Int64);
    EXPECT_EQ(value(0, "k").GetInt64(), 2);
    EXPECT_EQ(value(0, "k").mSeverity, 10);
    EXPECT_EQ(value(1, "Time").GetInt64(), 7);
    EXPECT_EQ(value(1, "s").mKind, eEventValue_Symbol);
    EXPECT_EQ(value(1, "s").GetSymbol(), Symbol("word"));
}

TEST_F(LuaEventLogTest, NamedLogsKeepQueryAndTrimTheirEvents) {
    Thread("EventLogCreate('a', {'Saving', 'Level'})");
    EXPECT_EQ(Call("EventLogActive('a')"), "true");
    EXPECT_EQ(Call("EventLogActive('A')"), "false");
    EventLog_Store* store = EventLogManager::FindStore("a");
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->mEventFilter.mInclude.Contains(Symbol("Saving")));
    EXPECT_TRUE(store->mKeyFilter.mInclude.Contains(Symbol("Level")));
    Thread("EventLogAddTags('a', {'Extra'}, {'KeyOnly'})");
    EXPECT_TRUE(store->mEventFilter.mInclude.Contains(Symbol("Extra")));
    EXPECT_FALSE(store->mKeyFilter.mInclude.Contains(Symbol("Extra")));
    EXPECT_TRUE(store->mKeyFilter.mInclude.Contains(Symbol("KeyOnly")));

    EventLogTestEvent("Saving", 5); // id 1
    EventFrame::Begin(__FILE__, __LINE__); // id 2: a double 5 and an int64 5 under one key
    EventLog::AddDoubleItem(Symbol("Saving"), 5.0, 10, eEventItem_Add);
    EventLog::AddInt64Item(Symbol("Saving"), 5, 10, eEventItem_Add);
    EventFrame::End();
    EventLogTestEvent("Level", 3); // id 3
    EventLogTestEvent("Other", 1); // not kept
    EXPECT_EQ(QueryRows("a.estore", "{{tag = 'Saving'}}"), "1:5;2:5;2:5;");
    EXPECT_EQ(QueryRows("a.estore", "{{tag = 'Saving', data = 5}}"), "1:5;2:5;") << "never the double";
    EXPECT_EQ(QueryRows("a.estore", "{{tag = 'Level'}, {tag = 'Saving', data = 5.7}}"), "1:5;2:5;3:3;");
    EXPECT_EQ(QueryRows("missing.estore", "{{tag = 'Saving'}}"), "none");

    // Trimming: no match with inclusive keeps all; a match cuts after it, or from it.
    Thread("DeleteAllEventsAfterEvent('a.estore', 'Level', 9, true)");
    EXPECT_EQ(QueryRows("a.estore", "{{tag = 'Saving'}, {tag = 'Level'}}"), "1:5;2:5;2:5;3:3;");
    Thread("DeleteAllEventsAfterEvent('a.estore', 'Saving', 5)");
    EXPECT_EQ(QueryRows("a.estore", "{{tag = 'Saving'}, {tag = 'Level'}}"), "1:5;");
    Thread("DeleteAllEventsAfterEvent('a.estore', 'Saving', 5, true)");
    EXPECT_EQ(QueryRows("a.estore", "{{tag = 'Saving'}}"), "");
    EventLogTestEvent("Level", 4);
    Thread("DeleteAllEventsAfterEvent('a.estore', 'Level', 99)");
    EXPECT_EQ(QueryRows("a.estore", "{{tag = 'Level'}}"), "") << "no match: every event goes";

    // A second create of the name keeps its storage; removal stops the store.
    EventLogTestEvent("Level", 6);
    Thread("EventLogCreate('a', {'Level'})");
    EventLogTestEvent("Level", 7);
    EXPECT_EQ(QueryRows("a.estore", "{{tag = 'Level'}}"), "5:6;6:7;") << "one storage for the name";
    Thread("EventLogRemove('a')");
    EXPECT_EQ(Call("EventLogActive('a')"), "false");
    EXPECT_TRUE(Lines("ScriptError").empty());

    // Bad input: the missing answer and one report each.
    HandleBase notStore = MakeSet("p.prop", 1);
    Thread("EventLogCreate('b', {'ok', 3})");
    EXPECT_EQ(Call("EventLogActive('b')"), "false");
    EXPECT_EQ(QueryRows("a.estore", "{{tag = 'Saving', other = 1}}"), "none");
    EXPECT_EQ(QueryRows("p.prop", "{{tag = 'Saving'}}"), "none");
    EXPECT_EQ(Lines("ScriptError").size(), 3u);
}

TEST_F(LuaEventLogTest, AnUploadQueuesEachPageAsTheLogsDocument) {
    Thread("EventLogCreate('Up', {'Saving'})");
    EventLogTestEvent("Saving", 1);
    Thread("done = UploadEventLogResource('Up', 'Up.estore') UploadEventLog('unknown')");
    EXPECT_EQ(Global("done"), "true");
    Settle();
    ASSERT_EQ(Posts().size(), 1u);
    const std::string body = Posts()[0];
    EXPECT_EQ(body.rfind("[{\"elog_up\":{", 0), 0u) << body;
    const std::string page = Symbol("Up.estore").AsString() + ".tmp";
    EXPECT_EQ(TempFile(page), "<none>") << "sent and deleted";
    Thread("done = UploadEventLogResource('Up', 'nothing.estore')");
    EXPECT_EQ(Global("done"), "false");
}

TEST_F(LuaEventLogTest, TheSessionLogUploadsEarlierSessionsWhenAllowedAndOnline) {
    const std::string current = "session_" + std::to_string(SessionID::Get());
    PutEarlierSessionStore("session_1.estore");
    EXPECT_EQ(Call("SessionLogProcess(false)"), "false") << "uploads are off";
    Thread("SessionLogUploadSetEnabled(true)");
    EXPECT_EQ(Call("SessionLogProcess(false)"), "false") << "offline";
    EXPECT_EQ(Call("EventLogGetActiveSessionLogName()"), "nil");
    EXPECT_TRUE(std::filesystem::exists(mUserFolder + "session_1.estore"));

    mHost.online = true;
    EXPECT_EQ(Call("SessionLogProcess(false)"), "true");
    EXPECT_EQ(Call("EventLogGetActiveSessionLogName()"), current);
    EventLog_Store* store = EventLogManager::FindStore(String(current));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->mEventFilter.mInclude.size(), 13u);
    EXPECT_TRUE(store->mKeyFilter.mInclude.Contains(Symbol("Time On Boot")));
    EXPECT_TRUE(std::filesystem::exists(mUserFolder + current + ".estore"));
    EXPECT_FALSE(std::filesystem::exists(mUserFolder + "session_1.estore")) << "uploaded and deleted";
    Settle();
    ASSERT_EQ(Posts().size(), 1u);
    EXPECT_EQ(Posts()[0].rfind("[{\"elog_session\":", 0), 0u) << Posts()[0];
    EXPECT_EQ(QueryRows(current + ".estore", "{{tag = 'Time On Boot'}}").empty(), false);

    // Keeping them pending: queued and deleted now, posted by the next batch upload.
    PutEarlierSessionStore("session_2.estore");
    EXPECT_EQ(Call("SessionLogProcess(true)"), "true");
    Settle();
    EXPECT_EQ(Posts().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(mUserFolder + "session_2.estore"));
    Thread("UploadPendingObjectsToServer()");
    Settle();
    EXPECT_EQ(Posts().size(), 2u);

    // A restart keeps the session id: the same store is found again by its file.
    EventLogManager::Destroy();
    EventLogManager::Create();
    Thread("SessionLogUploadSetEnabled(true)");
    EXPECT_EQ(Call("SessionLogProcess(false)"), "false") << "nothing earlier left to send";
    EXPECT_EQ(Call("EventLogGetActiveSessionLogName()"), current);
}

} // namespace
