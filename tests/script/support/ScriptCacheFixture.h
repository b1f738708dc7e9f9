#pragma once
// ScriptFixture with the object cache: property sets and notes live as cache-only records
// ("qmcache:<name>"), and resource names are looked up in the mounted script folder. A
// test poses as a running script thread, so readers report.
#include "meta/MetaClass.h"
#include "stream/AsyncStreamManager.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/support/ResourceRuntimeTearDown.h"
#include "script/ScriptObject.h"
#include "script/support/ScriptFixture.h"

namespace test {

// A second resource class, so that class clashes and "Handle<...>" names can be seen.
struct ScriptNote {
    int32_t mValue = 0;
    GE_META_CLASS("ScriptTest::Note", 0) { (void)d; }
    static constexpr const char* kMetaExtension = "snote";
};

class ScriptCacheFixture : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        GetMetaClassDescription<PropertySet>();
        GetMetaClassDescription<ScriptNote>();
        ASSERT_TRUE(AsyncStreamManager::Create());
        mCache = new ObjCacheMgr;
        L = Start();
        ScriptManager::SetCurrent(nullptr, L);
    }
    void TearDown() override {
        ScriptManager::Shutdown(); // proxies let go of their records first
        ShutDownObjectCache(mCache);
        EXPECT_EQ(HandleObjectInfo::GetLiveRecordCount(), 0) << "a record outlived its holders";
        AsyncStreamManager::Destroy();
        ScriptFixture::TearDown();
    }

    // A cache-only record holding a new object of class desc.
    HandleObjectInfo* MakeRecord(const char* name, MetaClassDescription* desc) {
        HandleObjectInfo* record =
            mCache
                ->CreateHandleObjectInfo(ResourceAddress(String("qmcache:") + name),
                                         desc->NewObject(), desc)
                .get();
        record->SetKeepLoaded(true);
        return record;
    }
    PropertySet* MakeSet(const char* name, HandleObjectInfo** outRecord = nullptr) {
        HandleObjectInfo* record = MakeRecord(name, GetMetaClassDescription<PropertySet>());
        if (outRecord) *outRecord = record;
        return static_cast<PropertySet*>(record->GetObject());
    }

    // Runs source and returns the first result as text (through tostring).
    std::string Eval(const std::string& source) {
        EXPECT_TRUE(Run("result = tostring(" + source + ")"));
        return Global("result");
    }
    size_t Errors() { return Lines("ScriptError").size(); }

    ObjCacheMgr* mCache = nullptr;
    lua_State* L = nullptr;
};

} // namespace test
