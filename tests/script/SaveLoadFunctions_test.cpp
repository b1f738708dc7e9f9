// The bundle, saved-game and localisation script functions, a table per family, over a
// real "<User>/" folder and the save/load manager with a recording world.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <iterator>
#include <string>
#include <vector>

#include "meta/Set.h"
#include "resource/ResourcePatchSet.h"
#include "resource/SaveLoadManager.h"
#include "resource/support/RecordingSaveLoadWorld.h"
#include "script/LuaSaveLoad.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptValues.h"
#include "script/support/ScriptCacheFixture.h"

namespace {

namespace fs = std::filesystem;

// This test program's family table: the script manager's own and the three families here.
const ScriptFamilyAdder kAdders[] = {&AddScriptManagerFamilies, &AddLocalizationScriptFunctions,
                                     &AddSaveLoadScriptFunctions, &AddBundleScriptFunctions};
const bool kAddersInstalled = (SetScriptFamilyAdders(kAdders, std::size(kAdders)), true);

class SaveLoadFunctionsTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(kAddersInstalled);
        ScriptCacheFixture::SetUp();
        GetMetaClassDescription<ResourceBundle>();
        GetMetaClassDescription<SaveGame>();
        mUserFolder = Path("user") + "/";
        fs::create_directories(mUserFolder);
        mUser = ResourceConcreteLocation_Directory::FindOrCreate(Symbol("<User>/"), String(mUserFolder), false);
        ASSERT_TRUE(mUser);
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("<User>/"), 0, Ptr<ResourceLogicalLocation>(mUser)));
        SaveLoadManager::SetWorld(&mWorld);
        SaveLoadManager::Initialize();
    }
    void TearDown() override {
        Settle();
        SaveLoadManager::Shutdown();
        SaveLoadManager::SetWorld(nullptr);
        ResourcePatchSet::DeleteAll();
        mUser = nullptr;
        ScriptCacheFixture::TearDown();
    }

    // Calls the expression: "none" when it gave no value, else tostring of the first.
    std::string Call(const std::string& expression) {
        std::string message;
        EXPECT_TRUE(Run("local function keep(...) _n = select('#', ...); _v = tostring((...)) end keep(" +
                            expression + ")",
                        &message))
            << expression << ": " << message;
        EXPECT_EQ(lua_gettop(L), 0);
        return Global("_n") == "0" ? "none" : Global("_v");
    }
    // Polls until no bundle write is in flight (bounded).
    static void Settle() {
        for (int i = 0; i < 20000 && ResourceBundle::IsSaving(); ++i) {
            AsyncStreamManager::GetInstance()->Poll();
            if (ResourceBundle::IsSaving()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    std::vector<std::string> UserFiles() {
        std::vector<std::string> out;
        for (const auto& f : fs::directory_iterator(mUserFolder)) out.push_back(f.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<Symbol> Names(const List<Symbol>& list) { return std::vector<Symbol>(list.begin(), list.end()); }

    std::string mUserFolder;
    Ptr<ResourceConcreteLocation> mUser;
    test::RecordingSaveLoadWorld mWorld;
};

TEST_F(SaveLoadFunctionsTest, SaveGameKeepsTheFileNameAndSavesIntoTheUserFolder) {
    struct Case {
        const char* argument; // Lua expression
        const char* result;
    } cases[] = {
        {"'slot1'", "slot1.bundle"},       {"'dir/x.sav'", "x.bundle"},  {"[[a\\b]]", "b.bundle"},
        {"'a!b.sav'", "b.bundle"},         {"''", "nil"},                {"'dir/'", "nil"},
        {"[[a\\b/c]]", "nil"},             {"[[x\\../../y]]", "nil"},    {"nil", "nil"},
        {"7", "7.bundle"},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(std::string("SaveGame(") + c.argument + ")"), c.result) << c.argument;
    Settle();
    EXPECT_EQ(UserFiles(), (std::vector<std::string>{"7.bundle", "b.bundle", "slot1.bundle", "x.bundle"}));
    EXPECT_FALSE(fs::exists(Path("y.bundle")));
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(SaveLoadFunctionsTest, LoadGameRequestsALoadAndHoldsTheRenderer) {
    ASSERT_EQ(Call("SaveGame('slot1')"), "slot1.bundle");
    Settle();
    ASSERT_TRUE(Run("seen = 'old'; LoadGame('slot1'); after = seen"));
    EXPECT_EQ(Global("after"), "old");
    const Handle<ResourceBundle>& pending = SaveLoadManager::Get()->GetPendingLoad();
    ASSERT_FALSE(pending.IsEmpty());
    EXPECT_EQ(pending.GetObjectName(), Symbol("slot1.bundle"));
    EXPECT_EQ(mWorld.mRenderDelay, 3);
    EXPECT_TRUE(SaveLoadManager::Update());
    EXPECT_TRUE(mWorld.mNextLoaded);

    // Loaded by name through another record while its write may still be under way: the
    // load waits for the write instead of reading a half-made file.
    SaveLoadManager::CreateRuntimePropertySet(Symbol("rt.prop"))->SetKeyValue(Symbol("K"), int32_t(1), true);
    ASSERT_EQ(Call("SaveGame('fresh')"), "fresh.bundle");
    ASSERT_TRUE(Run("LoadGame('fresh')"));
    EXPECT_TRUE(SaveLoadManager::Update());
    EXPECT_FALSE(ResourceBundle::IsSaving());

    mWorld.mRenderDelay = 0;
    for (const char* none : {"LoadGame('')", "LoadGame(nil)", "LoadGame({})"}) {
        EXPECT_EQ(Call(none), "none");
        EXPECT_TRUE(SaveLoadManager::Get()->GetPendingLoad().IsEmpty()) << none;
    }
    EXPECT_EQ(mWorld.mRenderDelay, 0);
}

TEST_F(SaveLoadFunctionsTest, NewGameAndResetGameRequestTheirSets) {
    EXPECT_EQ(Call("NewGame('a.lua')"), "none");
    EXPECT_TRUE(SaveLoadManager::Get()->GetPendingPatchSets().empty()) << "no bootable enabled set: empty list";
    using PS = ResourcePatchSet;
    std::vector<Symbol> both;
    for (auto [name, flags] : {std::pair{"Zed", PS::eSet_Bootable | PS::eSet_Enabled}, {"Amy", PS::eSet_Bootable},
                               {"Bob", PS::eSet_Enabled}, {"Cid", PS::eSet_Bootable | PS::eSet_Enabled}}) {
        auto* set = new ResourcePatchSet();
        set->SetName(Symbol(name));
        set->GetFlags() = flags;
        if (flags == (PS::eSet_Bootable | PS::eSet_Enabled)) both.push_back(Symbol(name));
    }
    std::sort(both.begin(), both.end());
    EXPECT_EQ(Call("NewGame('b.lua')"), "none");
    EXPECT_EQ(SaveLoadManager::Get()->GetPendingNewGame(), "b.lua");
    EXPECT_EQ(Names(SaveLoadManager::Get()->GetPendingPatchSets()), both);

    EXPECT_EQ(Call("ResetGame('c.lua', {'One', 'Two'})"), "none");
    EXPECT_EQ(SaveLoadManager::Get()->GetPendingNewGame(), "c.lua");
    EXPECT_EQ(Names(SaveLoadManager::Get()->GetPendingPatchSets()), (std::vector<Symbol>{Symbol("One"), Symbol("Two")}));
    EXPECT_EQ(Call("ResetGame('d.lua', 5)"), "none");
    EXPECT_TRUE(SaveLoadManager::Get()->GetPendingPatchSets().empty());
    EXPECT_EQ(mWorld.mFrames.back().items.back(), "New Game=d.lua");
}

// A name that is no Lua script cannot start a game: refused at the call, naming the
// function, and a request already pending stays as it was.
TEST_F(SaveLoadFunctionsTest, NewGameAndResetGameRefuseANameThatIsNoLuaScript) {
    const struct {
        const char* call;
        const char* report;
    } rows[] = {
        {"NewGame('x.txt')", "NewGame: 'x.txt' is not a Lua script (a name ending in \".lua\"); no new game is started"},
        {"ResetGame('x.LUA', {'One'})",
         "ResetGame: 'x.LUA' is not a Lua script (a name ending in \".lua\"); no new game is started"},
        {"NewGame()", "NewGame: '' is not a Lua script (a name ending in \".lua\"); no new game is started"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call);
        EXPECT_EQ(Call("NewGame('keep.lua')"), "none");
        GetEngineConsole()->ClearLines();
        EXPECT_EQ(Call(row.call), "none");
        EXPECT_EQ(Lines("ScriptError"), std::vector<std::string>{row.report});
        EXPECT_EQ(SaveLoadManager::Get()->GetPendingNewGame(), "keep.lua");
    }
}

TEST_F(SaveLoadFunctionsTest, RuntimePropertiesAndSaveGameToBundle) {
    EXPECT_EQ(Call("type(SaveLoadGetRuntimeProperties('rt.prop'))"), "table");
    Handle<PropertySet> set = SaveLoadManager::CreateRuntimePropertySet(Symbol("rt.prop"));
    ASSERT_NE(set.GetObject(), nullptr);
    EXPECT_TRUE(set->mPropertyFlags & PropertySet::eRuntimeSet);
    EXPECT_EQ(Call("SaveLoadGetRuntimeProperties('')"), "nil");

    set->SetKeyValue(Symbol("Score"), int32_t(3), true);
    ASSERT_EQ(Call("SaveGame('s')"), "s.bundle");
    Settle();
    EXPECT_EQ(Call("SaveGameToBundle('s')"), "true");
    Handle<ResourceBundle> bundle(mUser->GetAddress().MakeChildAddress(Symbol("s.bundle")));
    EXPECT_EQ(bundle.GetHandleObjectInfo()->GetLockCount(), 0) << "the lock ends with the call";
    EXPECT_NE(bundle->FindResourceInfo(Symbol("rt.prop")), nullptr);
    EXPECT_EQ(Call("SaveGameToBundle('nosuch')"), "false");
    EXPECT_EQ(Call("SaveGameToBundle(nil)"), "false");

    EXPECT_EQ(Call("SaveLoadClearRuntimeProperties()"), "none");
    EXPECT_EQ(set->GetNumKeys(false), 0) << "held here: emptied, not released";
    EXPECT_TRUE(set.GetHandleObjectInfo()->HasFlags(HandleObjectInfo::KeepLoaded));
}

TEST_F(SaveLoadFunctionsTest, BundleFunctions) {
    SaveLoadManager::CreateRuntimePropertySet(Symbol("rt.prop"))->SetKeyValue(Symbol("K"), int32_t(1), true);
    ASSERT_EQ(Call("SaveGame('b')"), "b.bundle");
    Settle();
    ASSERT_TRUE(Run("b = 'b.bundle'; made = BundleCreateResource(b, 'extra.prop'); again = BundleCreateResource(b, 'extra.prop')"));
    EXPECT_NE(Global("made"), "nil");
    EXPECT_EQ(Global("made"), Global("again"));
    EXPECT_EQ(Call("BundleCreateResource(b, 'thing.nosuchext')"), "nil");
    EXPECT_EQ(Call("BundleCreateResource('missing.bundle', 'x.prop')"), "nil");

    // The table's entries 1, 2, ... as Symbols.
    auto list = [this](const std::string& args) {
        EXPECT_TRUE(Run("t = BundleGetResources(" + args + ")"));
        std::vector<Symbol> out;
        lua_getglobal(L, "t");
        EXPECT_EQ(lua_type(L, -1), LUA_TTABLE);
        for (int i = 1;; ++i) {
            lua_rawgeti(L, -1, i);
            if (lua_isnil(L, -1)) break;
            out.push_back(ScriptArgToSymbol(L, -1));
            lua_pop(L, 1);
        }
        lua_settop(L, 0);
        return out;
    };
    std::vector<Symbol> props = {Symbol("rt.prop"), Symbol("extra.prop")};
    std::sort(props.begin(), props.end());
    EXPECT_EQ(list("b, 'prop'"), props);
    EXPECT_EQ(list("b, 'save'"), std::vector<Symbol>{Symbol("default.save")});
    EXPECT_EQ(list("b, 'SaveGame'"), std::vector<Symbol>{Symbol("default.save")}) << "a type name";
    EXPECT_EQ(list("b, 'nosuchtype'").size(), 3u) << "no type: every entry";
    EXPECT_EQ(list("b").size(), 3u);
    EXPECT_TRUE(list("'missing.bundle'").empty());

    EXPECT_NE(Call("BundleGetResource(b, 'rt.prop')"), "nil");
    EXPECT_EQ(Call("BundleGetResource(b, 'nothere.prop')"), "nil");
    EXPECT_EQ(Call("BundleRemoveResource(b, 'extra.prop')"), "true");
    EXPECT_EQ(Call("BundleRemoveResource(b, 'extra.prop')"), "false");
    EXPECT_EQ(Call("BundleRemoveResource('missing.bundle', 'extra.prop')"), "false");
}

TEST_F(SaveLoadFunctionsTest, FixedAnswers) {
    struct Case {
        const char* call;
        const char* result;
    } cases[] = {
        {"IsSaving()", "false"},
        {"SaveGameIncremental('x', true)", ""},
        {"SaveLoadHasAvailableSpace(1)", "true"},
        {"SaveLoadCreateBanner('x')", "false"},
        {"GetSaveGameImage('x')", "nil"},
        {"SaveLoadGetSystemWriteOpUnderwayMessage()", ""},
        {"CacheSaveGameImage('x')", "none"},
        {"SaveLoadSetSaveDisplayName('x')", "none"},
        {"SaveLoadPreSave()", "none"},
        {"SaveLoadPostSave()", "none"},
        {"SaveLoadRemoveUserFiles()", "none"},
        {"type(LocalizationGetAll())", "table"},
        {"next(LocalizationGetAll())", "nil"},
        {"LocalizationSetEnabled('english', true)", "none"},
        {"LocalizationClearAll()", "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.call), c.result) << c.call;
}

TEST_F(SaveLoadFunctionsTest, LocalizationGetEnabledReadsOpenLocalizations) {
    EXPECT_EQ(Call("LocalizationGetEnabled('english')"), "false") << "no preferences";
    PropertySet prefs;
    mHost.mpPreferences = &prefs;
    EXPECT_EQ(Call("LocalizationGetEnabled('english')"), "false") << "no key";
    Set<String> open;
    open.insert("english");
    open.insert("fran\xc3\xa7" "ais");
    prefs.SetKeyValue(Symbol("Open Localizations"), open, true);
    struct Case {
        const char* name;
        const char* result;
    } cases[] = {{"'ENGLISH'", "true"}, {"'english'", "true"}, {"'German'", "false"},
                 {"'FRAN\xc3\xa7" "AIS'", "true"}, {"'FRAN\xc3\x87" "AIS'", "false"}, {"nil", "false"}};
    for (const Case& c : cases)
        EXPECT_EQ(Call(std::string("LocalizationGetEnabled(") + c.name + ")"), c.result) << c.name;
    mHost.mpPreferences = nullptr;
}

TEST_F(SaveLoadFunctionsTest, NoFunctionRaisesALuaError) {
    const char* names[] = {"BundleCreateResource", "BundleRemoveResource", "BundleGetResource", "BundleGetResources",
                           "SaveGame", "SaveGameToBundle", "LoadGame", "NewGame", "ResetGame", "IsSaving",
                           "SaveLoadGetRuntimeProperties", "SaveLoadClearRuntimeProperties", "LocalizationGetEnabled"};
    for (const char* name : names)
        for (const char* args : {"", "nil, nil", "{}, {}", "5, 5", "true, {1, {}, 'x'}", "print, 'x'"})
            EXPECT_TRUE(Run(std::string("assert(pcall(") + name + (std::string(args).empty() ? "" : ", ") + args + "))"))
                << name << "(" << args << ")";
}

} // namespace
