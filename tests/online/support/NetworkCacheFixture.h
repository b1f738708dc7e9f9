#pragma once
// The network document cache as the engine runs it: scripts, a scratch "<Temp>/" folder, a
// "Data" folder mounted into the master, the object cache, the default thread pool, the
// web request manager and the loopback server standing in for the resource server (its
// /bulk route). TearDown waits for every request, then shuts down in the engine's order.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/ThreadPool.h"
#include "meta/IntrinsicTypes.h"
#include "online/HttpManager.h"
#include "online/NetworkCacheMgr.h"
#include "online/support/HttpTestHost.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/support/ResourceRuntimeTearDown.h"
#include "script/LuaCallback.h"
#include "script/ScriptLoader.h"
#include "script/support/ScriptFixture.h"
#include "stream/AsyncStreamManager.h"
#include "support/LoopbackHttpServer.h"

namespace onlinetest {

class NetworkCacheFixture : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        RegisterIntrinsicMetaClasses();
        mTempFolder = Path("temp") + "/";
        mDataFolder = Path("data") + "/";
        std::filesystem::create_directories(mTempFolder);
        std::filesystem::create_directories(mDataFolder);
        mTemp = ResourceConcreteLocation_Directory::FindOrCreate(Symbol("<Temp>/"), String(mTempFolder), false);
        ASSERT_TRUE(mTemp);
        mData = ResourceConcreteLocation_Directory::FindOrCreate(Symbol("Data"), String(mDataFolder), false);
        ASSERT_TRUE(mData);
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Data"), 1, Ptr<ResourceLogicalLocation>(mData.get())));
        ASSERT_TRUE(AsyncStreamManager::Create());
        mCache = new ObjCacheMgr;
        ASSERT_TRUE(ThreadPool::CreateDefault());
        mHost.resourceUrl = mServer.Url("/bulk");
        HttpManager::Create(&mHost);
        NetworkCacheMgr::Initialize(&mHost);
        Start();
    }
    void TearDown() override {
        Settle();
        NetworkCacheMgr::Shutdown();
        HttpManager::Shutdown();
        ThreadPool::DestroyDefault();
        ClearPostedLuaCallbacks();
        ScriptManager::Shutdown();
        test::ShutDownObjectCache(mCache);
        AsyncStreamManager::Destroy();
        mTemp = nullptr;
        mData = nullptr;
        ScriptFixture::TearDown();
    }

    // Waits until every request has ended, then runs the posted script calls.
    static void Settle() {
        for (int i = 0; i < 30000 && HttpManager::GetInFlightCount() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ScriptManager::Update();
    }
    static NetworkCacheMgr& Cache() { return *NetworkCacheMgr::Get(); }

    // Runs text as a script thread (script errors are reported only there); an error of the
    // text itself fails the test.
    void Thread(const std::string& text) {
        for (const String& s : ScriptExecuteString(String(text))) ADD_FAILURE() << text << ": " << s;
    }
    // A file of the scratch "<Temp>/" folder: its bytes, or "<none>".
    std::string TempFile(const std::string& name) {
        std::ifstream in(mTempFolder + name, std::ios::binary);
        if (!in) return "<none>";
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    void PutTempFile(const std::string& name, const std::string& bytes) {
        std::ofstream(mTempFolder + name, std::ios::binary) << bytes;
        ResourceDirectory::RefreshAll();
    }
    // The POST bodies the server received, in order.
    std::vector<std::string> Posts() {
        std::vector<std::string> out;
        for (const test::LoopbackHttpRequest& r : mServer.Requests())
            if (r.method == "POST") out.push_back(r.body);
        return out;
    }
    // A property set kept in the object cache under name, holding "Count" = count.
    HandleBase MakeSet(const char* name, int32_t count) {
        auto* set = new PropertySet();
        if (count) set->SetKeyValue(Symbol("Count"), count, true);
        Ptr<HandleObjectInfo> record =
            mCache->CreateHandleObjectInfo(ResourceAddress(Symbol(name)), set, GetMetaClassDescription<PropertySet>());
        return HandleBase(record.get());
    }

    std::string mTempFolder, mDataFolder;
    Ptr<ResourceConcreteLocation> mTemp, mData;
    ObjCacheMgr* mCache = nullptr;
    test::HttpTestHost mHost;
    test::LoopbackHttpServer mServer;
};

} // namespace onlinetest
