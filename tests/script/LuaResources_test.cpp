#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "script/support/ScriptCacheFixture.h"

namespace {

class LuaResourcesTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ScriptCacheFixture::SetUp();
        PropertySet stored;
        stored.SetKeyValue(Symbol("answer"), int32_t(42), true);
        WriteSet("disk.prop", stored);
        MakeSet("cached.prop");
    }
    void WriteSet(const char* name, PropertySet& set) {
        MetaStream meta;
        ASSERT_TRUE(meta.OpenForWrite(Symbol(name), false));
        ASSERT_EQ(Meta::PerformOperation(&set, GetMetaClassDescription<PropertySet>(), nullptr,
                                         MetaOperation_Serialize, &meta),
                  eMetaOp_Succeed);
        const std::vector<uint8_t> bytes = BytesOf(meta.CloseToStream());
        WriteScript(name, std::string(bytes.begin(), bytes.end()));
    }
    HandleObjectInfo* Record(const char* name) {
        return mCache->FindHandleObjectInfo(ResourceAddress(name)).get();
    }
};

TEST_F(LuaResourcesTest, LoadAnswersTheRecordsProxyOrNil) {
    struct Case {
        const char* call;
        const char* result; // tostring of the result; "table" for a proxy
        size_t errors;
    };
    const Case cases[] = {
        {"Load('disk.prop').answer", "42", 0},
        {"rawequal(Load('disk.prop'), Load('DISK.PROP'))", "true", 0},
        {"rawequal(Load(Load('disk.prop')), Load('disk.prop'))", "true", 0},
        {"type(PreLoad('cached.prop'))", "table", 0},
        {"ResourceIsLoaded('disk.prop')", "true", 0},
        {"ResourceGetName('disk.prop')", "disk.prop", 0},
        {"Load('missing.prop')", "nil", 1},
        {"Load('noextension')", "nil", 1},
        {"Load(nil)", "nil", 1},
        {"Load(true)", "nil", 2}, // the argument, then the missing resource
        {"PreLoad('missing.prop')", "nil", 1},
        {"ResourceIsLoaded('missing.prop')", "false", 0},
        {"ResourceGetName('cached.prop')", "nil", 1}, // lives in the cache only
        {"ResourceGetURL('missing.prop')", "nil", 1},
        {"Save('noextension')", "false", 1},
        {"PreloadAsync('noextension')", "false", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        GetEngineConsole()->ClearLines();
        EXPECT_EQ(Eval(c.call), c.result);
        EXPECT_EQ(Errors(), c.errors);
        EXPECT_EQ(lua_gettop(L), 0);
    }
    // The folder's resolved address (names travel as Symbols in addresses).
    EXPECT_EQ(Eval("ResourceGetURL('disk.prop')").rfind("file:", 0), 0u);
}

TEST_F(LuaResourcesTest, AMissingNameIsReportedInAThreadAndOutside) {
    ScriptManager::SetCurrent(nullptr, nullptr);
    ASSERT_TRUE(Run("outside = Load('missing.prop')"));
    EXPECT_EQ(Global("outside"), "nil");
    EXPECT_EQ(Errors(), 1u);
    ASSERT_TRUE(Run("ThreadStart(function() inside = Load('missing.prop'); done = true end)"));
    ScriptManager::Update();
    EXPECT_EQ(Global("done"), "true");
    EXPECT_EQ(Global("inside"), "nil");
    ASSERT_EQ(Errors(), 2u);
    for (const std::string& line : Lines("ScriptError")) EXPECT_NE(line.find("missing.prop"), std::string::npos);

    // A NUL in the name shows escaped, on the report's own line.
    GetEngineConsole()->ClearLines();
    ASSERT_TRUE(Run("ThreadStart(function() Load('ab\\0cd.prop') end)"));
    ScriptManager::Update();
    ASSERT_EQ(Errors(), 1u);
    EXPECT_NE(Lines("ScriptError")[0].find("\"ab\\0cd.prop\""), std::string::npos) << Lines("ScriptError")[0];
}

TEST_F(LuaResourcesTest, UnloadKeepLoadedAndSave) {
    ASSERT_TRUE(Run("Unload('disk.prop')"));
    HandleObjectInfo* disk = Record("disk.prop");
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(Eval("ResourceIsLoaded('disk.prop')"), "false") << "loaded, then unloaded";
    EXPECT_EQ(disk->GetObject(), nullptr);

    ASSERT_TRUE(Run("ResourceSetNonPurgable('disk.prop', true); Unload('disk.prop')"));
    EXPECT_NE(disk->GetObject(), nullptr) << "kept loaded";
    ASSERT_TRUE(Run("ResourceSetNonPurgable('disk.prop', false); Unload('disk.prop')"));
    EXPECT_EQ(disk->GetObject(), nullptr);

    // A change saved through the script reaches the file.
    ASSERT_TRUE(Run("local p = Load('disk.prop'); p.answer = 7; saved = Save('disk.prop')"));
    EXPECT_EQ(Global("saved"), "true");
    ASSERT_TRUE(Run("Unload('disk.prop')"));
    EXPECT_EQ(Eval("Load('disk.prop').answer"), "7");
    EXPECT_EQ(Errors(), 0u);
}

} // namespace

namespace {

// Every teardown of the state, a restart as much as the engine's shutdown, lets go of what
// points into it: the input mappers' handlers and cursor names, the cache's loading call.
TEST_F(LuaResourcesTest, EveryStateTeardownReleasesInputHandlersAndTheLoadingCall) {
    mCache->SetLoadingCall("ShowLoading");
    const int before = mHost.mInputHandlerReleases;
    ScriptManager::Initialize(true, true); // a restart: the old state goes first
    EXPECT_EQ(mHost.mInputHandlerReleases, before + 1);
    EXPECT_EQ(mCache->GetLoadingCall(), "");
    ScriptManager::Shutdown();
    EXPECT_EQ(mHost.mInputHandlerReleases, before + 2);
}

} // namespace
