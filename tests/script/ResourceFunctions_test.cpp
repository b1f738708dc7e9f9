#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceLocation_QMArchive.h"
#include "resource/ResourceRuntimeHooks.h"
#include "resource/support/ArchiveBytes.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptValues.h"
#include "script/support/ScriptCacheFixture.h"

namespace {

// A resource whose dependants never load.
struct BrokenDeps {
    int32_t mValue = 0;
    GE_META_CLASS("ScriptTest::BrokenDeps", 0) {
        d.InstallOperation(MetaOperation_LoadDependantResources,
                           [](void*, MetaClassDescription*, MetaMemberDescription*, void*) { return int(eMetaOp_Fail); });
    }
    static constexpr const char* kMetaExtension = "brokendeps";
};

double gNow = 0.0;

// The script folder holds disk.prop (answer = 42), other.prop, a.bin ("abc"), empty.bin,
// broken.prop (not a property set), only.lenc, plain.lua and the archive pack.qma (holding
// inner.bin); the folder "other/" is a second location, "Other".
class ResourceFunctionsTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ScriptCacheFixture::SetUp();
        GetMetaClassDescription<BrokenDeps>();
        PropertySet stored;
        stored.SetKeyValue(Symbol("answer"), int32_t(42), true);
        WriteSet("disk.prop", stored);
        WriteSet("other.prop", stored);
        WriteScript("a.bin", "abc");
        WriteScript("empty.bin", "");
        WriteScript("broken.prop", "not a property set");
        WriteScript("only.lenc", "x");
        WriteScript("plain.lua", "x = 1");
        const Bytes archive = HandPlainContainer(BuildArchivePayload({{"inner.bin", Bytes{'i', 'n'}, 0}}));
        WriteScript("pack.qma", std::string(archive.begin(), archive.end()));
        mOther = Path("other") + "/";
        std::filesystem::create_directories(mOther);
        ASSERT_TRUE(ResourceConcreteLocation_Directory::FindOrCreate(Symbol("Other"), String(mOther), false));
        ResourceRuntimeHooks::SetClock([] { return gNow; });
        gNow = 100.0;
    }
    void TearDown() override {
        ResourceRuntimeHooks::SetClock(nullptr);
        ResourceRuntimeHooks::SetFrameSkip(nullptr);
        ScriptCacheFixture::TearDown();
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
    HandleObjectInfo* Record(const std::string& address) {
        HandleObjectInfo* record = mCache->FindHandleObjectInfo(ResourceAddress(String(address))).get();
        return record == mCache->GetEmptyRecord() ? nullptr : record;
    }
    // Lua text of a path.
    static std::string Quoted(const std::string& text) { return "'" + text + "'"; }

    std::string mOther;
};

TEST_F(ResourceFunctionsTest, EveryResourceFunctionIsRealAndTheInertOnesAnswerTheirFixedValue) {
    const char* names[] = {
        "Load", "PreLoad", "PreloadAsync", "ResourceIsLoaded", "Unload", "UnloadAll", "ResourceSetNonPurgable",
        "Save", "SavePrefs", "Create", "ResourceExists", "ResourceDelete", "Revert", "ResourceCopy",
        "ResourceGetURL", "ResourceGetName", "ResourceResolveURLToConcrete",
        "ResourceResolveAddressToConcreteLocationID", "ResourceAddressGetResourceName", "ResourceGetSymbols",
        "ResourceGetNames", "ResourceLocationGetSymbols", "ResourceLocationGetNames", "ResourceSetLoadingCall",
        "ResourceGetLoadingCall", "ResourceGetURLAsLocal", "ResourceOpenUser", "ResourceSaveManifest",
        "ResourceLoadManifest",
    };
    const ScriptFunctionList* list = GetScriptFunctionList(kFamilyResources);
    ASSERT_NE(list, nullptr);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const ScriptFunctionNode* found = nullptr;
        for (const ScriptFunctionNode* n = list->mpFirst; n; n = n->mpNext)
            if (std::string(n->mpName) == name) found = n;
        ASSERT_NE(found, nullptr);
        EXPECT_FALSE(found->mbStub);
    }
    const struct {
        const char* call;
        const char* result;
    } inert[] = {
        {"ResourceGetURLAsLocal('disk.prop')", "nil"},
        {"ResourceOpenUser('disk.prop')", "none"},
        {"ResourceSaveManifest('m')", "none"},
        {"ResourceLoadManifest('m')", "none"},
    };
    for (const auto& c : inert) EXPECT_EQ(Call(c.call), c.result) << c.call;
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(ResourceFunctionsTest, PreLoadReportsDependantsThatFailAndStillAnswersTheProxy) {
    auto texts = [] {
        std::vector<std::string> out;
        ConsoleBase* console = GetEngineConsole();
        for (size_t i = 0; i < console->GetLineCount(); ++i) out.push_back(console->GetLine(i).mText);
        return out;
    };
    MakeRecord("deps.brokendeps", GetMetaClassDescription<BrokenDeps>());
    EXPECT_EQ(Call("type(PreLoad('qmcache:deps.brokendeps'))"), "table");
    EXPECT_EQ(texts(), std::vector<std::string>{"\"K3 Object\": Failed to load all dependant resources."});
    // A set's dependants load: nothing is printed for it.
    GetEngineConsole()->ClearLines();
    EXPECT_EQ(Call("type(PreLoad('disk.prop'))"), "table");
    for (const std::string& text : texts()) EXPECT_EQ(text.find("dependant"), std::string::npos) << text;
}

TEST_F(ResourceFunctionsTest, PreloadAsyncStartsAReadWithoutObtainingTheObject) {
    EXPECT_EQ(Call("PreloadAsync('disk.prop')"), "true");
    HandleObjectInfo* disk = Record("disk.prop");
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->GetObject(), nullptr);
    EXPECT_TRUE(disk->HasFlags(HandleObjectInfo::Preloading));
    EXPECT_EQ(Call("PreloadAsync('other.prop', 0)"), "true");
    EXPECT_EQ(Record("other.prop")->GetObject(), nullptr);
    EXPECT_EQ(Call("PreloadAsync('noextension')"), "false");
    EXPECT_EQ(Call("PreloadAsync(nil, 3)"), "false");
    EXPECT_EQ(Errors(), 0u);
    disk->Load(); // waits for the outstanding read
}

TEST_F(ResourceFunctionsTest, ResourceExistsAsksTheLocationsTheCacheOrTheProxy) {
    MakeRecord("cached.prop", GetMetaClassDescription<PropertySet>());
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"ResourceExists('disk.prop')", "true"},
        {"ResourceExists('DISK.PROP')", "true"},
        {"ResourceExists('missing.prop')", "false"},
        {"ResourceExists('only.lua')", "true"},       // only the enciphered form is there
        {"ResourceExists('plain.lenc')", "false"},    // no fallback the other way
        {"ResourceExists('plain.lua')", "true"},
        {"ResourceExists('qmcache:cached.prop')", "true"},
        {"ResourceExists('qmcache:disk.prop')", "false"}, // the cache alone answers
        {"ResourceExists('cached.prop')", "false"},
        {"ResourceExists('')", "false"},
        {"ResourceExists(nil)", "false"},
        {"ResourceExists(true)", "false"},
        {"ResourceExists(Load('disk.prop'))", "true"},
        {"ResourceExists(Load('disk.prop'), 'ignored')", "true"},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(c.call), c.result) << c.call;
    EXPECT_EQ(Errors(), 0u);
    EXPECT_EQ(Call("ResourceExists(" + Quoted(mScripts + "disk.prop") + ")"), "true");
    EXPECT_EQ(Call("ResourceExists(" + Quoted(mOther + "disk.prop") + ")"), "false");
    // The enciphered form is looked for as a plain name, without the folder.
    EXPECT_EQ(Call("ResourceExists(" + Quoted(mOther + "only.lua") + ")"), "true");
}

TEST_F(ResourceFunctionsTest, CreateMakesACacheRecordOrWritesIntoItsLocation) {
    EXPECT_EQ(Call("Create('x.prop')"), "true");
    HandleObjectInfo* x = Record("qmcache:x.prop");
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(x->HasFlags(HandleObjectInfo::KeepLoaded | HandleObjectInfo::CacheOnly));
    EXPECT_NE(x->GetObject(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(mScripts + "x.prop")) << "nothing is written for the cache";
    EXPECT_EQ(Errors(), 0u);

    const int records = HandleObjectInfo::GetRecordCount();
    const struct {
        const char* call;
        const char* why;
    } refused[] = {
        {"Create('x.prop')", "cached already"},
        {"Create('qmcache:x.prop')", "the same record"},
        {"Create('x.unknownextension')", "no type"},
        {"Create('noextension')", "no type"},
        {"Create('locator:y.prop')", "a plain name"},
        {"Create('')", "empty"},
        {"Create('/nowhere/at/all/y.prop')", "no location"},
    };
    for (const auto& c : refused) {
        GetEngineConsole()->ClearLines();
        EXPECT_EQ(Call(c.call), "false") << c.why;
        EXPECT_EQ(Errors(), 1u) << c.why;
    }
    EXPECT_EQ(HandleObjectInfo::GetRecordCount(), records) << "a refused name makes no record";

    // A mounted folder: the new set is written there and loads back.
    const std::string made = mScripts + "made.prop";
    EXPECT_EQ(Call("Create(" + Quoted(made) + ")"), "true");
    EXPECT_TRUE(std::filesystem::exists(made));
    x = Record(made);
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(x->Unload());
    EXPECT_EQ(Call("Load('made.prop') ~= nil"), "true");
}

TEST_F(ResourceFunctionsTest, CreateInAnArchiveKeepsTheNewObjectButAnswersFalse) {
    Ptr<ResourceConcreteLocation> folder = ResourceConcreteLocation::FindByName(Symbol("Scripts"));
    ASSERT_TRUE(folder);
    ASSERT_TRUE(ResourceLocation_QMArchive::Create(Symbol("Pack"), folder->OpenResource(Symbol("pack.qma"), 1, 0)));
    const std::string name = "qmarch:" + mScripts + "pack.qma!new.prop";
    EXPECT_EQ(Call("Create(" + Quoted(name) + ")"), "false");
    HandleObjectInfo* record = Record(name);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->GetObject(), nullptr);
    EXPECT_EQ(Errors(), 1u);
}

TEST_F(ResourceFunctionsTest, ResourceDeleteNeedsAnObjectALoadStateOrAnExistingResource) {
    const struct {
        const char* setup;
        const char* name;
        const char* result;
        const char* file; // still on disk afterwards, or null when it goes
    } cases[] = {
        {"Load('disk.prop')", "disk.prop", "true", nullptr},     // holds its object
        {"", "other.prop", "true", nullptr},                     // never loaded, but there
        {"Load('disk.prop')", "disk.prop", "false", nullptr},    // gone now
        {"Load('broken.prop')", "broken.prop", "false", "broken.prop"}, // failed to load
        {"", "missing.prop", "false", nullptr},
        {"", "noextension", "false", nullptr},
        {"Create('mem.prop')", "qmcache:mem.prop", "true", nullptr}, // no location: only unloaded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Run(c.setup));
        GetEngineConsole()->ClearLines();
        EXPECT_EQ(Call(std::string("ResourceDelete('") + c.name + "')"), c.result);
        EXPECT_EQ(Errors(), std::string(c.result) == "true" ? 0u : 1u);
        if (c.file) {
            EXPECT_TRUE(std::filesystem::exists(mScripts + c.file));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(mScripts + "disk.prop"));
    EXPECT_FALSE(std::filesystem::exists(mScripts + "other.prop"));
    EXPECT_EQ(Call("ResourceIsLoaded('qmcache:mem.prop')"), "false");
}

TEST_F(ResourceFunctionsTest, RevertReloadsUnlessTheNamedLocationIsNoConcreteOne) {
    const struct {
        std::string call;
        bool reverted;
    } cases[] = {
        {"Revert('disk.prop')", true},
        {"Revert('disk.prop', '')", true},
        {"Revert('disk.prop', 'Scripts', 'third')", true}, // three arguments: the second is not read
        {"Revert('disk.prop', " + Quoted(mScripts) + ")", true},
        {"Revert('disk.prop', 'Scripts')", false},     // a plain name
        {"Revert('disk.prop', 'qmcache:disk.prop')", false},
        {"Revert('disk.prop', '/nowhere/')", false},   // no such location
        {"Revert('disk.prop', 'a:b:c<')", false},      // unreadable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_TRUE(Run("p = Load('disk.prop'); p.answer = 7"));
        EXPECT_EQ(Call(c.call), c.reverted ? "true" : "false");
        EXPECT_EQ(Call("Load('disk.prop').answer"), c.reverted ? "42" : "7");
        EXPECT_EQ(Errors(), 0u);
    }
    EXPECT_EQ(Call("Revert('noextension')"), "false");
    EXPECT_EQ(Errors(), 1u);
}

TEST_F(ResourceFunctionsTest, ResourceCopyCopiesTypedOrBytesAndRefusesWhatCannotBeCopied) {
    // Typed: the set is read and a cache copy keeps it in memory.
    ASSERT_TRUE(Run("Load('disk.prop')"));
    EXPECT_EQ(Call("ResourceCopy('disk.prop', 'qmcache:copy.prop')"), "true");
    EXPECT_EQ(Call("Load('qmcache:copy.prop').answer"), "42");

    // Bytes between folders.
    EXPECT_EQ(Call("ResourceCopy('a.bin', " + Quoted(mOther + "b.bin") + ")"), "true");
    EXPECT_EQ(ReadText(mOther + "b.bin"), "abc");

    const struct {
        std::string call;
        const char* why;
    } refused[] = {
        {"ResourceCopy('a.bin', 'qmcache:a.bin')", "into the cache kind"},
        {"ResourceCopy('missing.bin', " + Quoted(mOther + "m.bin") + ")", "no source"},
        {"ResourceCopy('empty.bin', " + Quoted(mOther + "e.bin") + ")", "0 bytes"},
        {"ResourceCopy('a.bin', '/nowhere/x.bin')", "no destination location"},
        {"ResourceCopy('a.bin', " + Quoted(mScripts + "a.bin") + ")", "onto itself"},
        {"ResourceCopy('a.bin', " + Quoted(mScripts + "A.BIN") + ")", "onto itself, spelt otherwise"},
    };
    for (const auto& c : refused) EXPECT_EQ(Call(c.call), "false") << c.why;
    EXPECT_EQ(ReadText(mScripts + "a.bin"), "abc") << "a copy onto itself leaves it whole";
    EXPECT_FALSE(std::filesystem::exists(mOther + "m.bin"));
}

TEST_F(ResourceFunctionsTest, ListingsAreFreshAscendingTablesAndEmptyWhenNothingMatches) {
    ASSERT_TRUE(Run("function list(t) local o = {} for i, v in ipairs(t) do o[i] = tostring(v) end "
                    "return table.concat(o, ',') .. '|' .. #t end"));
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"list(ResourceGetNames('*.bin'))", "a.bin,empty.bin|2"},
        {"list(ResourceGetNames('*.none'))", "|0"},
        {"list(ResourceGetNames())", "|0"},
        {"list(ResourceLocationGetNames('Scripts', '*.PROP'))", "broken.prop,disk.prop,other.prop|3"},
        {"list(ResourceLocationGetNames('<>', '*.bin'))", "a.bin,empty.bin|2"},
        {"#ResourceGetSymbols('*.none')", "0"},
        {"#ResourceLocationGetSymbols('Scripts', '*.lua')", "1"},
        {"rawequal(ResourceGetNames('*.bin'), ResourceGetNames('*.bin'))", "false"},
        {"ResourceLocationGetNames('Nowhere', '*')", "nil"},
        {"ResourceLocationGetSymbols('Nowhere', '*')", "nil"},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(c.call), c.result) << c.call;
    EXPECT_EQ(Errors(), 2u) << "the two unknown locations";

    // Symbols come in ascending order of their 64-bit values.
    ASSERT_TRUE(Run("symbols = ResourceGetSymbols('*.bin')"));
    std::vector<Symbol> want = {Symbol("a.bin"), Symbol("empty.bin")};
    std::sort(want.begin(), want.end());
    lua_getglobal(L, "symbols");
    for (int i = 0; i < 3; ++i) {
        lua_rawgeti(L, -1, i + 1);
        if (i < 2) EXPECT_EQ(ScriptArgToSymbol(L, -1), want[size_t(i)]) << i;
        else EXPECT_TRUE(lua_isnil(L, -1));
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
}

TEST_F(ResourceFunctionsTest, NamesAndAddressesOfResources) {
    const struct {
        std::string call;
        std::string result;
        size_t errors;
    } cases[] = {
        {"ResourceResolveURLToConcrete('disk.prop')", "file:", 0},
        {"ResourceResolveURLToConcrete('missing.prop')", "nil", 1},
        {"ResourceResolveURLToConcrete('')", "nil", 1},
        {"ResourceAddressGetResourceName(" + Quoted("qmarch:" + mScripts + "pack.qma!inner.bin") + ")", "inner.bin", 0},
        {"ResourceAddressGetResourceName('')", "nil", 1},
        {"ResourceResolveAddressToConcreteLocationID('missing.prop')", "nil", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        GetEngineConsole()->ClearLines();
        EXPECT_EQ(Call(c.call).substr(0, c.result.size()), c.result);
        EXPECT_EQ(Errors(), c.errors);
    }
    ASSERT_TRUE(Run("id = ResourceResolveAddressToConcreteLocationID('disk.prop')"));
    lua_getglobal(L, "id");
    EXPECT_EQ(ScriptArgToSymbol(L, -1), Symbol("Scripts"));
    lua_settop(L, 0);
}

TEST_F(ResourceFunctionsTest, UnloadAllAndSavePrefsGoToTheCacheAndTheHost) {
    ASSERT_TRUE(Run("Load('disk.prop')"));
    EXPECT_EQ(Call("UnloadAll()"), "none");
    EXPECT_EQ(Call("ResourceIsLoaded('disk.prop')"), "false");
    mHost.mbSavePrefsResult = false;
    EXPECT_EQ(Call("SavePrefs()"), "false");
    mHost.mbSavePrefsResult = true;
    EXPECT_EQ(Call("SavePrefs()"), "true");
    EXPECT_EQ(mHost.mPrefsSaves, 2);
}

// Records every change of the render delay.
struct FrameSkip : ResourceFrameSkip {
    void RaiseFrameSkip(int32_t atLeast) override {
        mSkip = std::max(mSkip, atLeast);
        mSteps.push_back("raise " + std::to_string(atLeast));
    }
    void SetFrameSkip(int32_t count) override {
        mSkip = count;
        mSteps.push_back("set " + std::to_string(count));
    }
    int32_t mSkip = 1;
    std::vector<std::string> mSteps;
};

TEST_F(ResourceFunctionsTest, TheLoadingCallRaisesTheRenderDelayAndRunsFromAForcedLoadNotice) {
    FrameSkip skip;
    ResourceRuntimeHooks::SetFrameSkip(&skip);
    ASSERT_TRUE(Run("calls = 0; function Loading() calls = calls + 1 end"));
    EXPECT_EQ(Call("ResourceSetLoadingCall('Loading()')"), "none");
    EXPECT_EQ(Call("ResourceGetLoadingCall()"), "Loading()");
    EXPECT_EQ(skip.mSkip, 4);

    const struct {
        double at;
        int calls;
    } notices[] = {
        {100.1, 0}, // within 0.15 s of the set
        {100.2, 1}, // runs
        {100.3, 1}, // within 0.15 s of its run
        {100.4, 2},
    };
    int runs = 0;
    for (const auto& n : notices) {
        gNow = n.at;
        skip.mSkip = 1;
        skip.mSteps.clear();
        mCache->NotifyLoadActivity(true);
        EXPECT_EQ(Global("calls"), std::to_string(n.calls)) << n.at;
        const bool ran = n.calls > runs;
        runs = n.calls;
        // Held at 0 while it runs, raised to at least 4 afterwards.
        const std::vector<std::string> want = ran ? std::vector<std::string>{"set 0", "raise 4"}
                                                  : std::vector<std::string>{};
        EXPECT_EQ(skip.mSteps, want) << n.at;
    }

    // "" replacing a text in force acts at the next render step and raises nothing.
    skip.mSkip = 0;
    EXPECT_EQ(Call("ResourceSetLoadingCall('')"), "none");
    EXPECT_EQ(skip.mSkip, 0);
    EXPECT_EQ(Call("ResourceGetLoadingCall()"), "Loading()");
    mCache->PromoteLoadingCall();
    EXPECT_EQ(Call("ResourceGetLoadingCall()"), "");
    gNow = 200.0;
    mCache->NotifyLoadActivity(true);
    EXPECT_EQ(Global("calls"), "2") << "switched off";

    // A new state forgets the texts: they named functions of the old one.
    ASSERT_TRUE(Run("ResourceSetLoadingCall('Loading()')"));
    L = Start();
    ScriptManager::SetCurrent(nullptr, L);
    EXPECT_EQ(Call("ResourceGetLoadingCall()"), "");
}

TEST_F(ResourceFunctionsTest, TheLoadingCallDoesNotStartAgainFromLoadsItMakes) {
    ASSERT_TRUE(Run("calls = 0; function Loading() calls = calls + 1; Unload('disk.prop'); Load('disk.prop') end"));
    // Every clock reading is 0.2 s later, so only the running call itself can hold it back.
    ResourceRuntimeHooks::SetClock([] { return gNow += 0.2; });
    ASSERT_TRUE(Run("ResourceSetLoadingCall('Loading()')"));
    mCache->NotifyLoadActivity(true);
    EXPECT_EQ(Global("calls"), "1");
}

} // namespace
