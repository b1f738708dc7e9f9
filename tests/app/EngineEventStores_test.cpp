// Event stores in the running engine (headless, in-process): a store with empty filters in
// "<User>/" keeps the engine's own events (never an "Unloading Handle" of a store), every
// shutdown saves it, and after a restart the manager starts again with no store and the
// upload flag cleared, the store's file holding what it kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/EngineObjectCache.h"
#include "app/EngineOnlineServices.h"
#include "core/EventFrame.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "online/EventLogManager.h"
#include "online/EventStorage.h"
#include "online/NetworkCacheMgr.h"
#include "online/SessionLog.h"
#include "resource/Handle.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceLogicalRegistry.h"
#include "support/EngineTestKit.h"

namespace {

using enginetest::EngineFixture;

class EngineEventStoresTest : public EngineFixture {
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

    static void WriteProps(const char* name) {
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

    // A new storage named name in location, registered in the cache.
    static Handle<EventStorage> NewStore(const Ptr<ResourceConcreteLocation>& location, const char* name) {
        location->CreateResource(name, 2);
        MetaClassDescription* desc = GetMetaClassDescription<EventStorage>();
        void* storage = desc->NewObject();
        String text(name);
        Meta::PerformOperation(storage, desc, nullptr, MetaOperation_SetObjectName, &text);
        Ptr<HandleObjectInfo> record = ObjCacheMgr::GetInstance()->CreateHandleObjectInfo(
            location->GetAddress().MakeChildAddress(Symbol(name)), storage, desc);
        return Handle<EventStorage>(record.get());
    }

    EngineOnlineServices mOnline;
    EngineObjectCache mCache;
};

// The Symbol values stored under key, over every event of page.
std::vector<uint64_t> ValuesOf(const EventStoragePage& page, const char* key) {
    std::vector<uint64_t> out;
    for (const EventLoggerEvent* e = page.GetFirstEvent(); e; e = e->mpNext)
        if (const EventItemGroup* g = e->FindGroup(Symbol(key)))
            for (const EventItemValue* v = g->mpFirstValue; v; v = v->mpNext) out.push_back(v->mBits);
    return out;
}

bool Holds(const std::vector<uint64_t>& values, const char* text) {
    return std::find(values.begin(), values.end(), Symbol(text).GetCRC()) != values.end();
}

TEST_F(EngineEventStoresTest, AStoreKeepsTheEnginesEventsAndIsSavedAtEveryShutdown) {
    WriteProps("events.prop");
    const std::string userFolder = std::filesystem::current_path().string() + "/user/";
    std::filesystem::create_directory(userFolder);
    int frame = 0;
    bool checkedRestart = false;
    enginetest::gStepMs = 600; // the first frame is slow, so it is an event of its own
    script.onUpdate = [&] {
        ++frame;
        if (frame == 1) {
            ASSERT_TRUE(EventLogManager::Exists());
            Ptr<ResourceConcreteLocation> game = ResourceConcreteLocation_Directory::FindOrCreate(
                Symbol("Events/"), String(std::filesystem::current_path().string() + "/"), false);
            Ptr<ResourceConcreteLocation> user =
                ResourceConcreteLocation_Directory::FindOrCreate(Symbol("<User>/"), String(userFolder), false);
            ASSERT_TRUE(game && user);
            GetMasterLocation()->AddSubLocation(Symbol("Events"), 0, Ptr<ResourceLogicalLocation>(game.get()));
            Handle<EventStorage> store = NewStore(user, "events.estore");
            store.GetHandleObjectInfo()->SetKeepLoaded(true);
            ASSERT_NE(EventLogManager::CreateStore("events", store, Set<Symbol>(), Set<Symbol>()), nullptr);
            EventLogManager::SetSessionLogUploadEnabled(true);
            // Another store's record unloads without an "Unloading Handle" event.
            Handle<EventStorage> other = NewStore(user, "other.estore");
            EXPECT_TRUE(other.GetHandleObjectInfo()->Unload());
            Handle<PropertySet> props(ResourceAddress(Symbol("events.prop")));
            EXPECT_NE(props.GetObject(), nullptr);
            EXPECT_TRUE(props.GetHandleObjectInfo()->Unload());
            enginetest::gStepMs = 1;
        } else if (frame == 2) {
            GameEngine::RequestRestart();
        } else if (frame == 3) {
            // After the restart: a new manager, no store, the flag cleared.
            checkedRestart = true;
            EXPECT_TRUE(EventLogManager::Exists());
            EXPECT_EQ(EventLogManager::FindStore("events"), nullptr);
            EXPECT_TRUE(EventLogManager::GetStoreNames().empty());
            EXPECT_FALSE(EventLogManager::IsSessionLogUploadEnabled());
        }
    };
    GameEngine::SetFrameLimit(4);
    EXPECT_EQ(GameEngine::Main(""), 0);
    EXPECT_TRUE(checkedRestart);
    EXPECT_FALSE(EventLogManager::Exists());

    // What the store kept was saved by the restart's shutdown.
    std::ifstream in(userFolder + "events.estore", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(bytes.empty());
    MetaClassDescription* desc = GetMetaClassDescription<EventStorage>();
    auto* storage = static_cast<EventStorage*>(desc->NewObject());
    MetaStream meta;
    ASSERT_TRUE(meta.Open(StreamOf(bytes), MetaStreamInterface::eMode_Read, 0));
    ASSERT_EQ(Meta::PerformOperation(storage, desc, nullptr, MetaOperation_Serialize, &meta), eMetaOp_Succeed);
    ASSERT_NE(storage->GetOpenPage(), nullptr);
    const EventStoragePage& page = *storage->GetOpenPage();
    EXPECT_TRUE(Holds(ValuesOf(page, "Loading Handle"), "events.prop"));
    EXPECT_TRUE(Holds(ValuesOf(page, "Unloading Handle"), "events.prop"));
    EXPECT_FALSE(Holds(ValuesOf(page, "Unloading Handle"), "other.estore"));
    EXPECT_FALSE(Holds(ValuesOf(page, "Unloading Handle"), "events.estore"));
    bool slowFrame = false;
    for (const EventLoggerEvent* e = page.GetFirstEvent(); e; e = e->mpNext) {
        slowFrame |= e->FindGroup(Symbol("Frame Time")) != nullptr;
        EXPECT_NE(e->FindGroup(Symbol("EventFrame")), nullptr) << "every kept event has its frame number";
    }
    EXPECT_TRUE(slowFrame);
    EXPECT_EQ(storage->mName, String("events.estore"));
    desc->DeleteObject(storage);
}

} // namespace

// The session log asks the services' host for the internet check and the frame time: it
// must never keep a host that is gone (shut down, or the services object destroyed).
TEST(EngineSessionLogHost, TheSessionLogForgetsTheHostAtShutdownAndWhenTheServicesGo) {
    {
        EngineOnlineServices online;
        online.InitializeSessionLog();
        EXPECT_NE(SessionLog::GetHost(), nullptr);
        online.ShutdownSessionLog();
        EXPECT_EQ(SessionLog::GetHost(), nullptr);
        online.InitializeSessionLog();
        online.CreateNetworkCache();
    }
    EXPECT_EQ(SessionLog::GetHost(), nullptr);
    EXPECT_EQ(NetworkCacheMgr::Get(), nullptr) << "a cache asking a host that is gone";
    EventLogManager::Destroy();
}
