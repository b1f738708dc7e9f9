#pragma once
// Event stores over a real folder: the resource runtime as the engine starts it (locations,
// the asynchronous stream manager, the object cache) with a scratch folder mounted as
// "<User>/", the store types registered, and frames built by hand for the stores to keep.
// TearDown waits for every save, shuts the cache down and checks that no sibling file of an
// unfinished save is left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/EventFrame.h"
#include "core/LinearHeap.h"
#include "core/MainThread.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceDirectory.h"
#include "resource/ResourceLogicalLocation.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/support/ResourceRuntimeTearDown.h"
#include "stream/AsyncStreamManager.h"
#include "online/EventFilter.h"
#include "online/EventStorage.h"

namespace onlinetest {

inline MetaClassDescription* StoreClass() { return GetMetaClassDescription<EventStorage>(); }
inline MetaClassDescription* PageClass() { return GetMetaClassDescription<EventStoragePage>(); }

// Frames made by hand, as the frame code makes them: on a linear heap, groups newest first.
class Frames {
public:
    EventLoggerEvent* Make(uint32_t frameId, EventLoggerEvent* parent = nullptr) {
        auto* frame = mHeap.New<EventLoggerEvent>();
        frame->mpHeap = &mHeap;
        frame->mEventID = frameId;
        frame->mpParent = parent;
        return frame;
    }
    static void Sym(EventLoggerEvent* f, const char* key, const char* value, int severity = 10) {
        EventFrame::AddItemToEvent(*f, Symbol(key), EventItemValue::FromSymbol(Symbol(value), severity), 0);
    }
    static void Int(EventLoggerEvent* f, const char* key, int64_t value, int severity = 10) {
        EventFrame::AddItemToEvent(*f, Symbol(key), EventItemValue::FromInt64(value, severity), 0);
    }
    static void Dbl(EventLoggerEvent* f, const char* key, double value, int severity = 10) {
        EventFrame::AddItemToEvent(*f, Symbol(key), EventItemValue::FromDouble(value, severity), 0);
    }

private:
    LinearHeap mHeap{65536};
};

// The values of key in a stored event, or null.
inline const EventItemGroup* GroupOf(const EventLoggerEvent* event, const char* key) {
    return event ? event->FindGroup(Symbol(key)) : nullptr;
}

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        SetMainThread(); // as engine initialisation does: pages are written only here
        RegisterIntrinsicMetaClasses();
        RegisterEventStoreMetaClasses();
        char pattern[] = "/tmp/ge-estore-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mFolder = std::string(pattern) + "/";
        ResourceLogicalLocation::InitializeRegistry();
        mUser = ResourceConcreteLocation_Directory::FindOrCreate(Symbol("<User>/"), mFolder.c_str(), false);
        ASSERT_TRUE(mUser);
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("<User>"), 0, Ptr<ResourceLogicalLocation>(mUser.get())));
        ASSERT_TRUE(AsyncStreamManager::Create());
        mCache = new ObjCacheMgr;
    }

    void TearDown() override {
        Settle();
        test::ShutDownObjectCache(mCache);
        Settle();
        AsyncStreamManager::Destroy();
        mUser = nullptr;
        ResourceLogicalLocation::DestroyAll();
        ForgetMasterLocation();
        ResourceDirectory::ReleaseCached();
        for (const auto& file : std::filesystem::directory_iterator(mFolder))
            EXPECT_NE(file.path().extension(), ".new") << "left behind: " << file.path();
        std::error_code ec;
        std::filesystem::remove_all(mFolder, ec);
    }

    // Runs completions until no request is in flight (bounded).
    static void Settle() {
        AsyncStreamManager* manager = AsyncStreamManager::GetInstance();
        for (int i = 0; manager && i < 20000 && manager->GetLiveRequestCount() != 0; ++i) {
            manager->Poll();
            if (manager->GetLiveRequestCount() != 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // A new storage named name in "<User>/", its (empty) file made as a save needs it.
    Handle<EventStorage> NewStore(const char* name) {
        if (!mUser->HasResource(Symbol(name))) mUser->CreateResource(name, 2);
        auto* storage = static_cast<EventStorage*>(StoreClass()->NewObject());
        String text(name);
        Meta::PerformOperation(storage, StoreClass(), nullptr, MetaOperation_SetObjectName, &text);
        Ptr<HandleObjectInfo> record =
            mCache->CreateHandleObjectInfo(mUser->GetAddress().MakeChildAddress(Symbol(name)), storage, StoreClass());
        return Handle<EventStorage>(record.get());
    }

    // The record of name in "<User>/", loading on first use.
    Handle<EventStorage> OpenStore(const char* name) {
        return Handle<EventStorage>(mUser->GetAddress().MakeChildAddress(Symbol(name)));
    }

    // Stores frame in storage as a delivery would: AddEvent, then ForgetEvent.
    static void Deliver(EventStorage& storage, const EventLoggerEvent* frame, const EventFilter& keys = EventFilter()) {
        storage.AddEvent(keys, *frame);
        storage.ForgetEvent(*frame);
    }

    // The folder's listing read again after files changed behind its back.
    void Refresh() { static_cast<ResourceConcreteLocation_Directory*>(mUser.get())->GetDirectory()->Refresh(); }

    std::vector<uint8_t> FileBytes(const std::string& name) const {
        std::ifstream in(mFolder + name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    bool FileExists(const std::string& name) const { return std::filesystem::exists(mFolder + name); }

    // A page or store read back from its file; its Serialize answer in *result.
    template <class T> std::unique_ptr<T, void (*)(T*)> ReadFile(const std::string& name, int* result = nullptr) {
        auto* object = static_cast<T*>(GetMetaClassDescription<T>()->NewObject());
        MetaStream meta;
        int answer = eMetaOp_Fail;
        if (meta.Open(StreamOf(FileBytes(name)), MetaStreamInterface::eMode_Read, 0))
            answer = Meta::PerformOperation(object, GetMetaClassDescription<T>(), nullptr, MetaOperation_Serialize, &meta);
        if (result) *result = answer;
        return {object, [](T* p) { GetMetaClassDescription<T>()->DeleteObject(p); }};
    }

    std::string mFolder;
    Ptr<ResourceConcreteLocation> mUser;
    ObjCacheMgr* mCache = nullptr;
};

} // namespace onlinetest
