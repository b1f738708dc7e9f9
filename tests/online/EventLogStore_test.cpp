// Event log stores and their manager: the event filter chooses events, the key filter
// chooses what of them is kept, a storage that does not load ignores events, and the
// manager finds, replaces, removes and finally saves its stores.
#include <gtest/gtest.h>

#include <string>

#include "core/EventLog.h"
#include "core/SessionID.h"
#include "online/EventLogManager.h"
#include "online/support/LogManagerFixture.h"

namespace {

using onlinetest::GroupOf;

class EventLogStoreTest : public onlinetest::LogManagerFixture {
protected:
    // One event: a frame holding each key as a Symbol item of severity 10.
    static void Raise(std::initializer_list<const char*> keys) {
        EventFrame::Begin(__FILE__, __LINE__);
        for (const char* key : keys) EventLog::AddSymbolItem(Symbol(key), Symbol("v"), 10, 0);
        EventFrame::End();
    }
    static Set<Symbol> Keys(std::initializer_list<const char*> keys) {
        Set<Symbol> set;
        for (const char* key : keys) set.insert(Symbol(key));
        return set;
    }
    // The events a store kept, leaving out the engine's own "Meta Class Initialized" (a
    // type described for the first time while a store listens).
    static uint32_t Stored(EventStorage* storage) {
        uint32_t count = 0;
        if (storage && storage->GetOpenPage())
            for (const EventLoggerEvent* e = storage->GetOpenPage()->GetFirstEvent(); e; e = e->mpNext)
                count += GroupOf(e, "Meta Class Initialized") == nullptr;
        return count;
    }
};

TEST_F(EventLogStoreTest, TheEventFilterChoosesWhichEventsAreKept) {
    struct Case {
        const char* name;
        std::initializer_list<const char*> include;
        uint32_t kept; // of the three events raised
    };
    const Case cases[] = {
        {"an empty include set takes every event with a group", {}, 3},
        {"{Saving} takes only events with a Saving item", {"Saving"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Handle<EventStorage> handle = NewStore("filter.estore");
        EventLogManager::CreateStore("filter", handle, Keys(c.include), Keys({}));
        Raise({"Saving"});
        Raise({"Loading Handle"});
        Raise({"Saving", "Time"});
        EXPECT_EQ(Stored(handle.GetObject()), c.kept);
        EventLogManager::RemoveStore("filter");
        ASSERT_TRUE(mCache->DeleteResource(handle));
    }
}

TEST_F(EventLogStoreTest, TheKeyFilterKeepsOnlyItsGroups) {
    Handle<EventStorage> handle = NewStore("keys.estore");
    EventLogManager::CreateStore("keys", handle, Keys({}), Keys({"Saving", "Time"}));
    EventFrame::Begin(__FILE__, __LINE__);
    EventLog::AddSymbolItem(Symbol("Other"), Symbol("o"), 10, 0);
    EventFrame::Begin(__FILE__, __LINE__);
    EventLog::AddSymbolItem(Symbol("Saving"), Symbol("slot"), 10, 0);
    EventLog::AddDoubleItem(Symbol("Time"), 2.5, 0, 0);
    EventLog::AddInt64Item(Symbol("Count"), 3, 10, 0);
    EventFrame::End();
    EventFrame::End();
    EventStorage* storage = handle.GetObject();
    ASSERT_EQ(Stored(storage), 1u) << "the outer event has no key that passes";
    const EventLoggerEvent* kept = storage->GetOpenPage()->GetFirstEvent();
    EXPECT_EQ(kept->mGroupCount, 2);
    EXPECT_NE(GroupOf(kept, "Saving"), nullptr);
    EXPECT_NE(GroupOf(kept, "Time"), nullptr);
    EXPECT_EQ(GroupOf(kept, "EventFrame"), nullptr);
    EXPECT_EQ(GroupOf(kept, "EventParentID"), nullptr);
    EXPECT_EQ(GroupOf(kept, "Count"), nullptr);
    // The outer frame passed the event filter but stored nothing: its reservation is gone.
    EXPECT_EQ(storage->GetReservedCount(), 0u);
    EXPECT_EQ(storage->mLastEventID, 2u) << "the reserved id stays used";
}

TEST_F(EventLogStoreTest, AStoreWhoseStorageDoesNotLoadIgnoresEvents) {
    Handle<EventStorage> missing = OpenStore("missing.estore");
    EventLogManager::CreateStore("missing", missing, Keys({}), Keys({}));
    Raise({"Saving"});
    EXPECT_EQ(missing.GetObject(), nullptr);
    EXPECT_FALSE(FileExists("missing.estore"));
}

TEST_F(EventLogStoreTest, TheManagerFindsReplacesAndRemovesStoresByExactName) {
    Handle<EventStorage> first = NewStore("first.estore");
    Handle<EventStorage> second = NewStore("second.estore");
    EventLog_Store* old = EventLogManager::CreateStore("session", first, Keys({}), Keys({}));
    EXPECT_EQ(EventLogManager::FindStore("session"), old);
    EXPECT_EQ(EventLogManager::FindStore("Session"), nullptr);
    EXPECT_EQ(EventLogManager::FindStore("session "), nullptr);

    EventLog_Store* replaced = EventLogManager::CreateStore("session", second, Keys({}), Keys({}));
    EXPECT_EQ(EventLogManager::FindStore("session"), replaced);
    EXPECT_EQ(EventLogManager::GetStoreNames().size(), 1u);
    Raise({"Saving"});
    EXPECT_EQ(Stored(first.GetObject()), 0u) << "the replaced store is gone and unregistered";
    EXPECT_EQ(Stored(second.GetObject()), 1u);

    const String sessionName = String("session_") + std::to_string(SessionID::Init()).c_str();
    EXPECT_FALSE(EventLogManager::HasStoreForSession("session"));
    second.GetHandleObjectInfo()->SetKeepLoaded(true);
    EventLogManager::CreateStore(sessionName, second, Keys({}), Keys({}));
    EXPECT_TRUE(EventLogManager::HasStoreForSession("session"));

    EventLogManager::RemoveStore(sessionName);
    EventLogManager::RemoveStore("nothing by this name");
    EXPECT_EQ(EventLogManager::FindStore(sessionName), nullptr);
    EXPECT_FALSE(second.GetHandleObjectInfo()->HasFlags(HandleObjectInfo::KeepLoaded));
    EXPECT_EQ(second.GetObject()->mPendingSave, 0u) << "a removed store is not saved";
    EventLogManager::RemoveStore("session");
    Raise({"Saving"});
    EXPECT_EQ(Stored(second.GetObject()), 1u) << "a removed store receives nothing";
}

TEST_F(EventLogStoreTest, DestroyingTheManagerSavesEveryOpenStore) {
    Handle<EventStorage> a = NewStore("a.estore");
    Handle<EventStorage> b = NewStore("b.estore");
    EventLogManager::CreateStore("b", b, Keys({}), Keys({}));
    EventLogManager::CreateStore("a", a, Keys({}), Keys({}));
    EventLogManager::SetSessionLogUploadEnabled(true);
    Raise({"Saving"});
    EventLogManager::Destroy();
    EXPECT_FALSE(EventLogManager::Exists());
    Raise({"Saving"});
    Settle();
    for (const char* name : {"a.estore", "b.estore"}) {
        int result = eMetaOp_Fail;
        auto stored = ReadFile<EventStorage>(name, &result);
        EXPECT_EQ(result, eMetaOp_Succeed) << name;
        ASSERT_NE(stored->GetOpenPage(), nullptr) << name;
        // Only the event raised before: the stores were gone for the second. (A type
        // described during the first save may be recorded into the other store too.)
        int saving = 0;
        for (const EventLoggerEvent* e = stored->GetOpenPage()->GetFirstEvent(); e; e = e->mpNext)
            saving += GroupOf(e, "Saving") != nullptr;
        EXPECT_EQ(saving, 1) << name;
    }
    EventLogManager::Create();
    EXPECT_TRUE(EventLogManager::GetStoreNames().empty());
    EXPECT_FALSE(EventLogManager::IsSessionLogUploadEnabled());
}

} // namespace
