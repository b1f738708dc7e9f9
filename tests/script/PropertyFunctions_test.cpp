#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "core/FunctionBase.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/ValueTypes.h"
#include "resource/ObjCacheMgr.h"
#include "meta/support/StreamBytes.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptValues.h"
#include "script/support/ScriptCacheFixture.h"

namespace {

// An engine callback: counts its calls.
struct EngineCallback : FunctionBase {
    explicit EngineCallback(int* calls) : mpCalls(calls) {}
    bool Equals(const FunctionBase& other) const override { return &other == this; }
    void Call1(void*, const MetaClassDescription*) override { ++*mpCalls; }
    int* mpCalls;
};

// Sets in the object cache: s.prop, whose parent is p.prop, whose parent is g.prop.
// g: k = 1 (int), gonly = "g" (String); p: k = 2; s: own = true (bool).
class PropertyFunctionsTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ScriptCacheFixture::SetUp();
        // The program registers every type at start-up; type names find only those.
        GetMetaClassDescription<float>();
        GetMetaClassDescription<Vector3>();
        mS = MakeSet("s.prop", &mSRecord);
        mP = MakeSet("p.prop", &mPRecord);
        mG = MakeSet("g.prop", &mGRecord);
        mG->SetKeyValue(Symbol("k"), int32_t(1), true);
        mG->SetKeyValue(Symbol("gonly"), String("g"), true);
        mP->SetKeyValue(Symbol("k"), int32_t(2), true);
        mS->SetKeyValue(Symbol("own"), true, true);
        ASSERT_TRUE(mP->AddParent(Handle<PropertySet>(mGRecord), false));
        ASSERT_TRUE(mS->AddParent(Handle<PropertySet>(mPRecord), false));
        PropertySet::ProcessPendingChanges();
        ASSERT_TRUE(Run("S, P, G = 'qmcache:s.prop', 'qmcache:p.prop', 'qmcache:g.prop'"));
    }
    // The global's value read as a Symbol.
    Symbol GlobalSymbol(const char* name) {
        lua_getglobal(L, name);
        const Symbol symbol = ScriptArgToSymbol(L, -1);
        lua_settop(L, 0);
        return symbol;
    }
    template <class T> T Own(PropertySet* set, const char* key) {
        T value{};
        EXPECT_TRUE(set->GetKeyValue(Symbol(key), value, false)) << key;
        return value;
    }

    PropertySet* mS = nullptr;
    PropertySet* mP = nullptr;
    PropertySet* mG = nullptr;
    HandleObjectInfo* mSRecord = nullptr;
    HandleObjectInfo* mPRecord = nullptr;
    HandleObjectInfo* mGRecord = nullptr;
};

TEST_F(PropertyFunctionsTest, ASetArgumentThatGivesNoSetGivesEachFunctionsFailureValue) {
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"PropertyCreate(X, 'k', 'int', 1)", "none"},
        {"PropertyGet(X, 'k')", "nil"},
        {"PropertySet(X, 'k', 1)", "none"},
        {"PropertyExists(X, 'k')", "false"},
        {"PropertyRemove(X, 'k')", "none"},
        {"PropertyClearKeys(X)", "none"},
        {"PropertyGetKeyType(X, 'k')", "nil"},
        {"PropertyNumKeys(X)", "nil"},
        {"PropertyGetKeys(X)", "nil"},
        {"PropertyKeys(X)", "nil"},
        {"PropertyIsLocal(X, 'k')", "false"},
        {"PropertyMakeLocal(X, 'k')", "false"},
        {"PropertyGetKeyPropertySet(X, 'k')", "nil"},
        {"PropertyGetValuePropertySet(X, 'k')", "nil"},
        {"PropertyAddGlobal(X, P)", "none"},
        {"PropertyAddGlobal(S, X)", "none"},
        {"PropertyRemoveGlobal(X, P)", "none"},
        {"PropertyHasGlobal(X, P)", "false"},
        {"PropertyHasGlobal(S, X)", "false"},
        {"PropertyMoveGlobalToFront(X, P)", "none"},
        {"PropertyClearGlobals(X)", "none"},
        {"PropertyGetGlobals(X)", "none"},
        {"PropertyImportKeyValues(X, S)", "none"},
        {"PropertyImportKeyValues(S, X)", "none"},
        {"PropertyImportLocalKeyValues(X, S)", "none"},
        {"PropertyDontSaveInSaveGames(X)", "none"},
        {"PropertySetIsRuntime(X)", "nil"},
        {"PropertySetModified(X)", "none"},
        {"PropertyAddKeyCallback(X, 'k', print)", "none"},
        {"PropertyHasKeyCallback(X, 'k')", "false"},
        {"PropertyRemoveKeyCallback(X, 'k', print)", "none"},
        {"PropertyAddMultiKeyCallback(X, nil, print)", "none"},
        {"PropertyRemoveMultiKeyCallback(X, nil, print)", "none"},
        {"PropertyClearKeyCallbacks(X)", "none"},
    };
    // The proxy of another resource's record: its object must never be read as a set.
    HandleObjectInfo* note = MakeRecord("other.snote", GetMetaClassDescription<test::ScriptNote>());
    ScriptPushHandle(L, HandleBase(note));
    lua_setglobal(L, "NOTE");
    for (const char* missing : {"'missing.prop'", "nil", "'qmcache:nothing.prop'", "NOTE"}) {
        ASSERT_TRUE(Run(std::string("X = ") + missing));
        for (const auto& c : cases) EXPECT_EQ(Call(c.call), c.result) << c.call << " on " << missing;
    }
    EXPECT_FALSE(mS->HasKey(Symbol("k"), false));
    EXPECT_EQ(mS->GetParentList().size(), 1u);

    const ScriptFunctionList* list = GetScriptFunctionList(kFamilyProperties);
    size_t real = 0, stubs = 0;
    for (const ScriptFunctionNode* n = list->mpFirst; n; n = n->mpNext) (n->mbStub ? stubs : real) += 1;
    EXPECT_EQ(real, 31u);
    EXPECT_EQ(stubs, 0u);
}

TEST_F(PropertyFunctionsTest, WritingAKeyOnlyAParentHasMakesAnOwnKeyOfItsTypeAndMarksTheSet) {
    const struct {
        uint32_t flags;
        bool marked;
    } cases[] = {{0, true}, {0x200, false}, {0x80, false}, {0x10, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        mS->RemoveKey(Symbol("k"));
        mS->mPropertyFlags = c.flags;
        ASSERT_TRUE(Run("PropertySet(S, 'k', '7')"));
        EXPECT_EQ(Own<int32_t>(mS, "k"), 7) << "the text read as the inherited key's int";
        EXPECT_EQ((mS->mPropertyFlags & 0x100) != 0, c.marked);
        EXPECT_EQ(Own<int32_t>(mP, "k"), 2) << "the parent keeps its value";
    }
    ASSERT_TRUE(Run("PropertySet(S, 'unknown', 1)"));
    EXPECT_FALSE(mS->HasKey(Symbol("unknown"), true)) << "no key is made";

    // PropertyCreate makes the key with the type's default, then stores the value.
    const struct {
        const char* call;
        const char* key;
        const char* type; // "" when nothing is made
    } creates[] = {
        {"PropertyCreate(S, 'f', 'float', 2.5)", "f", "float"},
        {"PropertyCreate(S, 'v', 'Vector3')", "v", "Vector3"},
        {"PropertyCreate(S, 't', 'string', 'text')", "t", "String"}, // names hash without case
        {"PropertyCreate(S, 'x', 'NoSuchType', 1)", "x", ""},
        {"PropertyCreate(S, 'y', '')", "y", ""},
    };
    for (const auto& c : creates) {
        SCOPED_TRACE(c.call);
        GetEngineConsole()->ClearLines();
        ASSERT_TRUE(Run(c.call));
        MetaClassDescription* type = mS->GetKeyMetaClassDescription(Symbol(c.key));
        EXPECT_EQ(type ? type->GetTypeName() : String(), String(c.type));
        EXPECT_EQ(Errors(), *c.type ? 0u : 1u);
    }
    EXPECT_EQ(Own<float>(mS, "f"), 2.5f);
    EXPECT_EQ(Own<String>(mS, "t"), String("text"));
    EXPECT_EQ(Call("PropertyGet(S, 'f')"), "2.5");
    EXPECT_EQ(Call("PropertyGet(S, 'gonly')"), "g");
    EXPECT_EQ(Call("PropertyGet(S, 'nothing')"), "nil");
    ASSERT_TRUE(Run("kind = PropertyGetKeyType(S, 'gonly')"));
    EXPECT_EQ(GlobalSymbol("kind"), Symbol("String"));
    EXPECT_EQ(Call("PropertyGetKeyType(S, 'nothing')"), "nil");
}

TEST_F(PropertyFunctionsTest, ExistenceAndCountsSeeParentsAsAsked) {
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"PropertyExists(S, 'gonly')", "true"},
        {"PropertyExists(S, 'gonly', true)", "true"},
        {"PropertyExists(S, 'gonly', false)", "false"},
        {"PropertyExists(S, 'own', false)", "true"},
        {"PropertyExists(S, 'nothing')", "false"},
        {"PropertyNumKeys(S)", "1"},
        {"PropertyNumKeys(S, false)", "1"},
        {"PropertyNumKeys(S, true)", "4"}, // 1 own + 1 of p + 2 of g
        {"#PropertyGetKeys(S)", "3"},      // own, k, gonly: distinct keys
        {"#PropertyKeys(P)", "2"},
        {"PropertyHasGlobal(S, P)", "true"},
        {"PropertyHasGlobal(S, G)", "true"},
        {"PropertyHasGlobal(S, G, false)", "false"},
        {"PropertyHasGlobal(S, S)", "true"}, // a set is its own global
        {"PropertyHasGlobal(G, S)", "false"},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(c.call), c.result) << c.call;
    // Keys in ascending order of their 64-bit values.
    ASSERT_TRUE(Run("keys = PropertyGetKeys(S)"));
    std::vector<Symbol> got;
    lua_getglobal(L, "keys");
    for (int i = 1; i <= 3; ++i) {
        lua_rawgeti(L, -1, i);
        got.push_back(ScriptArgToSymbol(L, -1));
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
    std::vector<Symbol> want = {Symbol("own"), Symbol("k"), Symbol("gonly")};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(PropertyFunctionsTest, WhereAKeysValueComesFromAndMakingItLocal) {
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"rawequal(PropertyGetValuePropertySet(S, 'k'), Load(P))", "true"},
        {"rawequal(PropertyGetKeyPropertySet(S, 'k'), Load(G))", "true"},
        {"rawequal(PropertyGetValuePropertySet(S, 'own'), Load(S))", "true"},
        {"rawequal(PropertyGetKeyPropertySet(S, 'own'), Load(S))", "true"},
        {"PropertyGetValuePropertySet(S, 'nothing')", "nil"},
        {"PropertyGetKeyPropertySet(S, 'nothing')", "nil"},
        {"PropertyIsLocal(S, 'k')", "false"},
        {"PropertyIsLocal(S, 'own')", "true"},
        {"PropertyIsLocal(S, 'nothing')", "false"},
        {"PropertyMakeLocal(S, 'own')", "false"},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(c.call), c.result) << c.call;
    EXPECT_EQ(mS->mPropertyFlags & 0x100, 0u);
    EXPECT_EQ(Errors(), 0u);

    EXPECT_EQ(Call("PropertyMakeLocal(S, 'k')"), "true");
    EXPECT_EQ(Own<int32_t>(mS, "k"), 2) << "the value in effect, from p";
    EXPECT_NE(mS->mPropertyFlags & 0x100, 0u);
    EXPECT_EQ(Call("PropertyMakeLocal(S, 'k')"), "false");
    EXPECT_EQ(Call("PropertyIsLocal(S, 'k')"), "true");
    EXPECT_EQ(Call("PropertyMakeLocal(S, 'nothing')"), "false");
    EXPECT_EQ(Errors(), 1u) << "the missing key";
}

TEST_F(PropertyFunctionsTest, RemovingAGlobalKeepsOrDropsTheOwnKeysItDefines) {
    const struct {
        const char* call;
        bool keepsK;
    } cases[] = {
        {"PropertyRemoveGlobal(S, P, 1)", true},
        {"PropertyRemoveGlobal(S, P, 2)", false},
        {"PropertyRemoveGlobal(S, P)", false},
        {"PropertyRemoveGlobal(S, P, 0)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        mS->ClearParents();
        ASSERT_TRUE(mS->AddParent(Handle<PropertySet>(mPRecord), false));
        mS->SetKeyValue(Symbol("k"), int32_t(5), true); // own, defined by the parent
        ASSERT_TRUE(Run(c.call));
        EXPECT_TRUE(mS->GetParentList().empty());
        EXPECT_EQ(mS->HasKey(Symbol("k"), false), c.keepsK);
        EXPECT_TRUE(mS->HasKey(Symbol("own"), false)) << "a key the parent does not define stays";
    }
    EXPECT_EQ(Call("PropertyAddGlobal(S, G)"), "none");
    EXPECT_EQ(Call("PropertyAddGlobal(S, P)"), "none");
    EXPECT_EQ(Call("PropertyAddGlobal(S, P)"), "none");
    ASSERT_EQ(mS->GetParentList().size(), 2u) << "a parent is added once";
    EXPECT_EQ(mS->GetParentList()[0].GetHandleObjectInfo(), mGRecord);
    EXPECT_EQ(Call("PropertyMoveGlobalToFront(S, P)"), "none");
    EXPECT_EQ(mS->GetParentList()[0].GetHandleObjectInfo(), mPRecord);
    EXPECT_EQ(Call("PropertyMoveGlobalToFront(S, S)"), "none");
    EXPECT_EQ(mS->GetParentList()[0].GetHandleObjectInfo(), mPRecord);

    // Globals as record proxies, in ascending order of their names' values.
    const bool gFirst = Symbol("g.prop") < Symbol("p.prop");
    EXPECT_EQ(Call("#PropertyGetGlobals(S)"), "2");
    EXPECT_EQ(Call("rawequal(PropertyGetGlobals(S)[1], Load(G))"), gFirst ? "true" : "false");
    EXPECT_EQ(Call("rawequal(PropertyGetGlobals(S)[2], Load(P))"), gFirst ? "true" : "false");
    EXPECT_EQ(Call("PropertyClearGlobals(S)"), "none");
    EXPECT_EQ(Call("#PropertyGetGlobals(S)"), "0");
}

TEST_F(PropertyFunctionsTest, AModeWithoutAWholeValueActsAsZeroAfterOneReport) {
    for (const char* mode : {"0/0", "math.huge", "-math.huge", "1e308", "-1e308"}) {
        SCOPED_TRACE(mode);
        mS->ClearParents();
        ASSERT_TRUE(mS->AddParent(Handle<PropertySet>(mPRecord), false));
        mS->SetKeyValue(Symbol("k"), int32_t(5), true);
        GetEngineConsole()->ClearLines();
        ASSERT_TRUE(Run(std::string("PropertyRemoveGlobal(S, P, ") + mode + ")"));
        EXPECT_TRUE(mS->GetParentList().empty());
        EXPECT_FALSE(mS->HasKey(Symbol("k"), false)) << "as mode 0";
        EXPECT_EQ(Errors(), 1u);
    }
}

TEST_F(PropertyFunctionsTest, AWrongValueForASetIsReportedOnceAndMakesNoCacheRecord) {
    const auto records = [] {
        ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
        size_t n = 0;
        for (HandleObjectInfo* r = cache->BeginWalk(); r && r != cache->GetEmptyRecord(); r = cache->NextWalk()) ++n;
        return n;
    };
    const size_t before = records();
    ASSERT_TRUE(Run("big = string.rep('x', 100000)"));
    for (const char* call : {"PropertyGet(5, 'k')", "PropertySet(7.5, 'k', 1)", "PropertyGet(big, 'k')",
                             "PropertyExists('nowhere', 'k')"}) {
        SCOPED_TRACE(call);
        GetEngineConsole()->ClearLines();
        ASSERT_TRUE(Run(call));
        const std::vector<std::string> errors = Lines("ScriptError");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].substr(0, errors[0].find(':')), std::string(call).substr(0, std::string(call).find('(')));
        EXPECT_LT(errors[0].size(), 200u);
    }
    ASSERT_TRUE(Run("for i = 1, 5000 do PropertyGet(i, 'k'); PropertySet('missing' .. i, 'k', 1) end"));
    EXPECT_EQ(records(), before);
}

// A key callback given by name finds its function when it runs, so one defined later runs;
// two names that find no function are still two callbacks, not one.
TEST_F(PropertyFunctionsTest, AKeyCallbackByNameFindsItsFunctionWhenItRuns) {
    ASSERT_TRUE(Run("PropertyAddKeyCallback(S, 'k', 'Later')"));
    EXPECT_EQ(Call("PropertyHasKeyCallback(S, 'k', 'Other')"), "false");
    EXPECT_EQ(Call("PropertyHasKeyCallback(S, 'k', 'Later')"), "true");
    ASSERT_TRUE(Run("function Later(key, value) lateValue = value end"));
    ASSERT_TRUE(Run("PropertySet(S, 'k', 11)"));
    PropertySet::ProcessPendingChanges();
    ScriptManager::Update();
    EXPECT_EQ(Global("lateValue"), "11");
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(PropertyFunctionsTest, KeyCallbacksRunAfterAChangeAsThreadsWithTheKeyAndValue) {
    ASSERT_TRUE(Run("calls = 0; function f(key, value) calls = calls + 1; lastKey = key; lastValue = value end"));
    ASSERT_TRUE(Run("PropertyAddKeyCallback(S, 'own', f); PropertyAddKeyCallback(S, 'own', f)"));
    ASSERT_TRUE(Run("PropertyAddKeyCallback(S, 'k', 'f')")); // by name
    PropertySet::ProcessPendingChanges();
    EXPECT_EQ(Global("calls"), "0") << "not at registration";
    ASSERT_TRUE(Run("PropertySet(S, 'own', false)"));
    PropertySet::ProcessPendingChanges();
    ScriptManager::Update();
    EXPECT_EQ(Global("calls"), "1") << "one callback for the function added twice";
    EXPECT_EQ(GlobalSymbol("lastKey"), Symbol("own"));
    EXPECT_EQ(Global("lastValue"), "false");
    ASSERT_TRUE(Run("PropertySet(S, 'k', 9)"));
    PropertySet::ProcessPendingChanges();
    ScriptManager::Update();
    EXPECT_EQ(Global("calls"), "2");
    EXPECT_EQ(Global("lastValue"), "9");

    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"PropertyHasKeyCallback(S, 'own')", "true"},
        {"PropertyHasKeyCallback(S, 'own', f)", "true"},
        {"PropertyHasKeyCallback(S, 'own', 'f')", "true"},
        {"PropertyHasKeyCallback(S, 'own', print)", "false"},
        {"PropertyHasKeyCallback(S, 'gonly')", "false"},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(c.call), c.result) << c.call;
    EXPECT_EQ(Call("PropertyRemoveKeyCallback(S, 'own', f)"), "none");
    EXPECT_EQ(Call("PropertyHasKeyCallback(S, 'own')"), "false");
    EXPECT_EQ(Errors(), 0u);
    EXPECT_EQ(Call("PropertyRemoveKeyCallback(S, 'own', f)"), "none");
    EXPECT_EQ(Errors(), 1u) << "nothing to remove";
}

TEST_F(PropertyFunctionsTest, ModifiedRunsTheCallbacksOfTheSetsKeysDownToChildrenAndMarksTheSet) {
    ASSERT_TRUE(Run("own, gonly = 0, 0; function fo() own = own + 1 end; function fg() gonly = gonly + 1 end"));
    ASSERT_TRUE(Run("PropertyAddKeyCallback(S, 'own', fo); PropertyAddKeyCallback(S, 'gonly', fg)"));
    PropertySet::ProcessPendingChanges();
    mS->mPropertyFlags = 0;
    mG->mPropertyFlags = 0;
    const auto modified = [&](const char* set) {
        ASSERT_TRUE(Run(std::string("PropertySetModified(") + set + ")"));
        PropertySet::ProcessPendingChanges();
        ScriptManager::Update();
    };
    modified("S");
    EXPECT_EQ(Global("own"), "1");
    EXPECT_EQ(Global("gonly"), "0") << "gonly is g's key, not s's";
    EXPECT_NE(mS->mPropertyFlags & 0x100, 0u) << "goes into saved games";
    modified("G");
    EXPECT_EQ(Global("own"), "1");
    EXPECT_EQ(Global("gonly"), "1") << "s sees gonly from g";
    EXPECT_NE(mG->mPropertyFlags & 0x100, 0u);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(PropertyFunctionsTest, AnEngineCallbackCountsOnlyWithoutAScriptFunction) {
    int calls = 0;
    ASSERT_TRUE(mS->AddKeyCallback(Symbol("gonly"), new EngineCallback(&calls)));
    EXPECT_EQ(Call("PropertyHasKeyCallback(S, 'gonly')"), "true");
    EXPECT_EQ(Call("PropertyHasKeyCallback(S, 'gonly', print)"), "false");
    EXPECT_EQ(Call("PropertyHasKeyCallback(S, 'gonly', 'print')"), "false");
}

TEST_F(PropertyFunctionsTest, MultiKeyCallbacksWatchTheKeysOfTheSetOrOfAKeySource) {
    const Symbol parentKey("gonly"), ownKey("own");
    const struct {
        const char* add;
        bool parentWatched;
    } cases[] = {
        {"PropertyAddMultiKeyCallback(S, nil, f)", true},
        {"PropertyAddMultiKeyCallback(S, nil, f, true)", true},
        {"PropertyAddMultiKeyCallback(S, nil, f, false)", false},
    };
    ASSERT_TRUE(Run("function f() end"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.add);
        ASSERT_TRUE(Run(c.add));
        EXPECT_EQ(Call("PropertyHasKeyCallback(S, 'own', f)"), "true");
        EXPECT_EQ(Call("PropertyHasKeyCallback(S, 'gonly', f)"), c.parentWatched ? "true" : "false");
        EXPECT_EQ(Errors(), 0u);
        ASSERT_TRUE(Run(std::string(c.add).replace(8, 3, "Remove")));
        EXPECT_FALSE(mS->HasKeyCallback(ownKey));
        EXPECT_FALSE(mS->HasKeyCallback(parentKey));
        EXPECT_EQ(Errors(), 0u);
    }
    // The keys of another set, watched on this one.
    ASSERT_TRUE(Run("PropertyAddMultiKeyCallback(S, G, f, false)"));
    EXPECT_TRUE(mS->HasKeyCallback(Symbol("k")));
    EXPECT_TRUE(mS->HasKeyCallback(parentKey));
    EXPECT_FALSE(mS->HasKeyCallback(ownKey));
    EXPECT_FALSE(mG->HasKeyCallback(parentKey));
    ASSERT_TRUE(Run("PropertyAddMultiKeyCallback(S, G, f, false)"));
    EXPECT_EQ(Errors(), 2u) << "each key already watched by f";
    GetEngineConsole()->ClearLines();
    ASSERT_TRUE(Run("PropertyRemoveMultiKeyCallback(S, nil, f, false)"));
    EXPECT_EQ(Errors(), 1u) << "own was not watched";
}

TEST_F(PropertyFunctionsTest, KeyReportsNameTheKeyByItsText) {
    ASSERT_TRUE(Run("function f() end"));
    const struct {
        const char* call;
        const char* line;
    } cases[] = {
        {"PropertyMakeLocal(S, 'nothing')", "PropertyMakeLocal: no key nothing"},
        {"PropertyRemoveKeyCallback(S, 'own', f)", "PropertyRemoveKeyCallback: no such callback on own"},
        {"PropertyRemoveMultiKeyCallback(S, nil, f, false)", "PropertyRemoveMultiKeyCallback: no such callback on own"},
    };
    // Names match without case, and the name table keeps the first spelling it learns: in a
    // whole-program run another suite teaches "Own" first.
    const auto lower = [](std::string text) {
        for (char& ch : text) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        return text;
    };
    for (const auto& c : cases) {
        GetEngineConsole()->ClearLines();
        Call(c.call);
        const std::vector<std::string> lines = Lines("ScriptError");
        ASSERT_EQ(lines.size(), 1u) << c.call;
        EXPECT_NE(lower(lines[0]).find(lower(c.line)), std::string::npos) << lines[0];
    }
    ASSERT_TRUE(Run("PropertyAddMultiKeyCallback(S, nil, f, false)"));
    GetEngineConsole()->ClearLines();
    ASSERT_TRUE(Run("PropertyAddMultiKeyCallback(S, nil, f, false)"));
    const std::vector<std::string> lines = Lines("ScriptError");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lower(lines[0]).find("propertyaddmultikeycallback: not added to own"), std::string::npos) << lines[0];
}

TEST_F(PropertyFunctionsTest, ImportingKeyValuesSkipsTheReferenceAndAddsTheSourcesParents) {
    HandleObjectInfo* destRecord = nullptr;
    PropertySet* dest = MakeSet("d.prop", &destRecord);
    PropertySet* reference = MakeSet("r.prop");
    reference->SetKeyValue(Symbol("own"), false, true);
    ASSERT_TRUE(Run("D, R = 'qmcache:d.prop', 'qmcache:r.prop'"));

    ASSERT_TRUE(Run("PropertyImportKeyValues(D, S, R)"));
    EXPECT_FALSE(dest->HasKey(Symbol("own"), false)) << "the reference has it";
    EXPECT_TRUE(dest->HasKey(Symbol("k"), false)) << "merged from the source's parents";
    EXPECT_EQ(Own<String>(dest, "gonly"), String("g"));
    ASSERT_EQ(dest->GetParentList().size(), 1u);
    EXPECT_EQ(dest->GetParentList()[0].GetHandleObjectInfo(), mPRecord);

    dest->Clear();
    ASSERT_TRUE(Run("PropertyImportLocalKeyValues(D, S)"));
    EXPECT_TRUE(Own<bool>(dest, "own"));
    EXPECT_FALSE(dest->HasKey(Symbol("k"), true)) << "own keys only";
    EXPECT_TRUE(dest->GetParentList().empty());

    dest->Clear();
    ASSERT_TRUE(Run("PropertyImportLocalKeyValues(D, S, R)"));
    EXPECT_EQ(dest->GetNumKeys(false), 0);
}

TEST_F(PropertyFunctionsTest, SavedGameMarksAndRuntimeSets) {
    mS->mPropertyFlags = 0x100;
    EXPECT_EQ(Call("PropertyDontSaveInSaveGames(S)"), "none");
    EXPECT_EQ(mS->mPropertyFlags, 0x200u);
    EXPECT_EQ(Call("PropertySetIsRuntime(S)"), "nil");
    mS->mPropertyFlags |= 0x10;
    EXPECT_EQ(Call("rawequal(PropertySetIsRuntime(S), Load(S))"), "true");

    EXPECT_EQ(Call("PropertySetModified(S, 'ignored')"), "none");
    PropertySet::ProcessPendingChanges();
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(PropertyFunctionsTest, ANumberNamesASetFile) {
    PropertySet stored;
    stored.SetKeyValue(Symbol("n"), int32_t(12), true);
    MetaStream meta;
    ASSERT_TRUE(meta.OpenForWrite(Symbol("12.prop"), false));
    ASSERT_EQ(Meta::PerformOperation(&stored, GetMetaClassDescription<PropertySet>(), nullptr, MetaOperation_Serialize,
                                     &meta),
              eMetaOp_Succeed);
    const std::vector<uint8_t> bytes = BytesOf(meta.CloseToStream());
    WriteScript("12.prop", std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(Call("PropertyGet(12, 'n')"), "12");
    EXPECT_EQ(Call("PropertyExists(true, 'n')"), "false");
    EXPECT_EQ(Errors(), 1u) << "a boolean is reported once";
}

} // namespace
