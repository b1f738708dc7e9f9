#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "core/CallbackList.h"
#include "meta/FunctionImpl.h"
#include "meta/MetaClass.h"
#include "resource/PropertySet.h"
#include "script/LUAFunction.h"
#include "script/LUAPropertyKeyCallback.h"
#include "script/ScriptRegistryRef.h"
#include "script/ScriptShutdownCallback.h"
#include "script/ScriptValues.h"
#include "support/ScriptFixture.h"
#include "support/SelfAssign.h"

namespace {

void PlainCallback(int*) {}

class ScriptCallbacksTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        L = Start();
        ASSERT_TRUE(Run("function f(v) fArg = v; fCalls = (fCalls or 0) + 1 end\n"
                        "function g(v) gArg = v end\n"
                        "h = f\n"
                        "notAFunction = 5"));
    }
    // A key callback for key of set calling the global name.
    static std::unique_ptr<LUAPropertyKeyCallback> KeyCallback(const char* name, const char* key, PropertySet* set) {
        auto cb = std::make_unique<LUAPropertyKeyCallback>();
        cb->SetFunctionName(name);
        cb->SetKey(Symbol(key));
        cb->Bind(set);
        return cb;
    }
    lua_State* L = nullptr;
};

TEST_F(ScriptCallbacksTest, EqualityOfScriptCallbacks) {
    PropertySet setA, setB;
    using Make = std::function<std::unique_ptr<FunctionBase>()>;
    auto byName = [](const char* name) -> Make { return [name] { return std::make_unique<LUAFunction>(String(name)); }; };
    auto fromStack = [this](const char* name) -> Make {
        return [this, name] {
            lua_getglobal(L, name);
            auto fn = std::make_unique<LUAFunction>(L, -1);
            lua_pop(L, 1);
            return fn;
        };
    };
    auto key = [](const char* name, const char* k, PropertySet* set) -> Make {
        return [=] { return KeyCallback(name, k, set); };
    };
    const Make plain = [] { return std::make_unique<FunctionImpl<void (*)(int*)>>(&PlainCallback); };
    struct Case {
        const char* label;
        Make a, b;
        bool equal;
    };
    const Case cases[] = {
        {"same global name", byName("f"), byName("f"), true},
        {"two names of one function", byName("f"), byName("h"), true},
        {"name and stack value of one function", byName("f"), fromStack("f"), true},
        {"two different functions", byName("f"), byName("g"), false},
        {"nil global and a function", byName("missing"), byName("f"), false},
        {"two names that find nothing are not alike", byName("missing"), byName("alsoMissing"), false},
        {"one name that finds nothing yet", byName("missing"), byName("missing"), true},
        {"plain callback", byName("f"), plain, false},
        {"key callback against a plain script callback", key("f", "hp", &setA), byName("f"), false},
        {"key callbacks: same key, set and function", key("f", "hp", &setA), key("h", "hp", &setA), true},
        {"key callbacks: another key", key("f", "hp", &setA), key("f", "mp", &setA), false},
        {"key callbacks: another set", key("f", "hp", &setA), key("f", "hp", &setB), false},
        {"key callbacks: another function", key("f", "hp", &setA), key("g", "hp", &setA), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<FunctionBase> a = c.a(), b = c.b();
        EXPECT_EQ(a->Equals(*b), c.equal);
        EXPECT_EQ(b->Equals(*a), c.equal) << "equality must be symmetric";
    }
}

TEST_F(ScriptCallbacksTest, ACallPassesTheValueOrNil) {
    LUAFunction fn(String("f"));
    int value = 7;
    fn.Call1(&value, GetMetaClassDescription<int32_t>());
    EXPECT_EQ(Global("fArg"), "7");
    fn.Call1(nullptr, nullptr);
    EXPECT_EQ(Global("fArg"), "nil");
    EXPECT_EQ(Global("fCalls"), "2");
    EXPECT_EQ(fn.GetArg1Description(), GetMetaClassDescription<LUAFunction>());

    LUAFunction none(String("missing"));
    EXPECT_EQ(none.GetReference(), -1);
    none.Call1(&value, GetMetaClassDescription<int32_t>());
    EXPECT_EQ(Global("fCalls"), "2");
}

TEST_F(ScriptCallbacksTest, ACallbackListAddsAndRemovesScriptFunctionsByName) {
    CallbackList list;
    ASSERT_TRUE(list.AddScriptFunction("f"));
    lua_getglobal(L, "g");
    ASSERT_TRUE(list.AddScriptFunctionAt(lua_gettop(L)));
    lua_pop(L, 1);
    int value = 3;
    EXPECT_EQ(list.CallAll(&value, GetMetaClassDescription<int32_t>()), 2);
    EXPECT_EQ(Global("fArg"), "3");
    EXPECT_EQ(Global("gArg"), "3");
    EXPECT_TRUE(list.Remove(LUAFunction(String("h")))) << "h names the same function as f";
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(ScriptCallbacksTest, AfterAStateRebuildOldReferencesAreGoneAndCallNothing) {
    LUAFunction fn(String("f"));
    PropertySet set;
    set.SetKeyValue(Symbol("hp"), 5, true);
    LUAPropertyKeyCallback* keyed = KeyCallback("f", "hp", &set).release();
    ASSERT_TRUE(set.AddKeyCallback(Symbol("hp"), keyed));
    ASSERT_EQ(fn.GetFunctionName(), "f") << "a name is looked up when the callback runs";
    const size_t live = LUAFunction::GetLiveCount();

    Start(); // a new state: the old one's references are released first
    ASSERT_TRUE(Run("function f(v) fArg = 'new state' end"));
    EXPECT_EQ(fn.GetReference(), -1);
    EXPECT_EQ(fn.GetFunctionName(), "") << "the name goes with the old state";
    fn.Call1(nullptr, nullptr);
    EXPECT_EQ(Global("fArg"), "nil");
    // The key callback left its set (which deleted it) when its reference went.
    EXPECT_FALSE(set.HasKeyCallback(Symbol("hp")));
    EXPECT_EQ(LUAFunction::GetLiveCount(), live - 1);
    EXPECT_EQ(LUAPropertyKeyCallback::GetBoundCount(), 0u);
}

TEST_F(ScriptCallbacksTest, AKeyCallbackGetsTheKeyAndTheValueInTheSet) {
    ASSERT_TRUE(Run("function watch(k, v) watchedKey = k; watchedValue = v end"));
    PropertySet set;
    set.SetKeyValue(Symbol("hp"), 5, true);
    auto cb = KeyCallback("watch", "hp", &set);
    cb->SetValueDescription(GetMetaClassDescription<int32_t>());
    EXPECT_TRUE(set.mPropertyFlags & PropertySet::eScriptKeyCallbacks);
    EXPECT_EQ(cb->GetArg1Description(), GetMetaClassDescription<int32_t>());

    int other = 99;
    cb->Call1(&other, GetMetaClassDescription<int32_t>());
    EXPECT_EQ(Global("watchedValue"), "5");
    lua_getglobal(L, "watchedKey");
    ScriptManager::SetCurrent(nullptr, L);
    EXPECT_EQ(ScriptArgToSymbol(L, -1), Symbol("hp")) << "the key arrives as a Symbol proxy";
    lua_pop(L, 1);

    // Through the set's own change delivery.
    set.SetKeyValue(Symbol("hp"), 6, true);
    ASSERT_TRUE(set.AddKeyCallback(Symbol("hp"), cb.release()));
    PropertySet::ProcessPendingChanges();
    set.SetKeyValue(Symbol("hp"), 8, true);
    PropertySet::ProcessPendingChanges();
    EXPECT_EQ(Global("watchedValue"), "8");
}

TEST_F(ScriptCallbacksTest, ASetThatGoesFirstUnbindsItsCallbacks) {
    const size_t live = LUAFunction::GetLiveCount();
    auto* set = new PropertySet();
    ASSERT_TRUE(set->AddKeyCallback(Symbol("hp"), KeyCallback("f", "hp", set).release()));
    ASSERT_TRUE(set->AddKeyCallback(Symbol("mp"), KeyCallback("g", "mp", set).release()));
    EXPECT_EQ(LUAPropertyKeyCallback::GetBoundCount(), 2u);

    set->Clear();
    EXPECT_FALSE(set->mPropertyFlags & PropertySet::eScriptKeyCallbacks);
    EXPECT_EQ(LUAPropertyKeyCallback::GetBoundCount(), 0u);
    EXPECT_EQ(LUAFunction::GetLiveCount(), live);

    // A callback the set still holds when it is destroyed forgets it (no dangling set).
    LUAPropertyKeyCallback* kept = KeyCallback("f", "hp", set).release();
    ASSERT_TRUE(set->AddKeyCallback(Symbol("hp"), kept));
    delete set;
    EXPECT_EQ(LUAPropertyKeyCallback::GetBoundCount(), 0u);
    EXPECT_EQ(LUAFunction::GetLiveCount(), live);
    LUAFunction::ReleaseAll(); // nothing left that points at the set
}

TEST_F(ScriptCallbacksTest, ReleasingAKeyCallbackRemovesItselfNotAnEqualOne) {
    PropertySet set;
    LUAPropertyKeyCallback* first = KeyCallback("f", "hp", &set).release();
    LUAPropertyKeyCallback* second = KeyCallback("f", "hp", &set).release();
    ASSERT_TRUE(first->Equals(*second));
    ASSERT_TRUE(set.AddKeyCallback(Symbol("hp"), first));
    ASSERT_TRUE(set.AddKeyCallback(Symbol("hp"), second));
    const size_t live = LUAFunction::GetLiveCount();

    second->ReleaseFunction(); // deletes second
    EXPECT_EQ(LUAFunction::GetLiveCount(), live - 1);
    EXPECT_EQ(first->GetFunctionName(), "f");
    EXPECT_EQ(first->GetPropertySet(), &set);
    EXPECT_TRUE(set.HasKeyCallback(Symbol("hp"), first));
}

TEST_F(ScriptCallbacksTest, TheShutdownCallbackIsCalledOnceWithNil) {
    ASSERT_TRUE(Run("function OnQuit(v) quitArg = type(v); quits = (quits or 0) + 1 end\n"
                    "RegisterShutdownCallback('OnQuit')"));
    LUAFunction other(String("f"));
    CallScriptShutdownCallback();
    EXPECT_EQ(Global("quitArg"), "nil");
    EXPECT_EQ(Global("quits"), "1");
    EXPECT_EQ(other.GetReference(), -1) << "every script callback is released after it";
    CallScriptShutdownCallback();
    EXPECT_EQ(Global("quits"), "1");
}

// --- Registry references.

class ScriptRegistryRefTest : public ScriptCallbacksTest {
protected:
    std::string PushedText(const ScriptRegistryRef& ref) {
        ref.Push(L);
        lua_getglobal(L, "tostring");
        lua_insert(L, -2);
        lua_call(L, 1, 1);
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }
    void Set(ScriptRegistryRef& ref, const char* expression) {
        ASSERT_EQ(luaL_loadstring(L, (std::string("return ") + expression).c_str()), 0);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
        ref.SetFromStack(L, -1);
        lua_pop(L, 1);
    }
};

TEST_F(ScriptRegistryRefTest, AFreedSlotIsReusedByTheNextValue) {
    ScriptRegistryRef a, b;
    Set(a, "'first'");
    Set(b, "'second'");
    const uint32_t slotA = a.GetSlot();
    ASSERT_NE(slotA, 0u);
    ASSERT_NE(b.GetSlot(), slotA);
    const uint32_t size = ScriptRegistryRef::GetSlotTableSize();

    a.Release();
    EXPECT_TRUE(a.IsNil());
    ScriptRegistryRef c;
    Set(c, "'third'");
    EXPECT_EQ(c.GetSlot(), slotA);
    EXPECT_EQ(ScriptRegistryRef::GetSlotTableSize(), size) << "no slot appended while one was free";
    EXPECT_EQ(PushedText(c), "third");
    EXPECT_EQ(PushedText(b), "second");
}

TEST_F(ScriptRegistryRefTest, CopiesShareASlotUntilTheLastHolderGoes) {
    ScriptRegistryRef a;
    Set(a, "{}");
    const uint32_t slot = a.GetSlot();
    {
        ScriptRegistryRef copy(a);
        ScriptRegistryRef assigned;
        assigned = copy;
        EXPECT_EQ(ScriptRegistryRef::GetSlotCount(slot), 3);
        test::AssignToItself(assigned); // self-assignment keeps the count
        EXPECT_EQ(ScriptRegistryRef::GetSlotCount(slot), 3);
    }
    EXPECT_EQ(ScriptRegistryRef::GetSlotCount(slot), 1);
    EXPECT_EQ(PushedText(a).rfind("table", 0), 0u);

    ScriptRegistryRef other;
    Set(other, "'x'");
    a = other; // the old slot goes to its last holder's release
    EXPECT_EQ(ScriptRegistryRef::GetSlotCount(slot), 0);
    EXPECT_EQ(a.GetSlot(), other.GetSlot());
}

TEST_F(ScriptRegistryRefTest, WhatAReferenceHolds) {
    struct Case {
        const char* label;
        std::function<void(ScriptRegistryRef&)> set;
        std::string pushed;
    };
    const Case cases[] = {
        {"nil stays empty", [this](ScriptRegistryRef& r) { Set(r, "nil"); }, "nil"},
        {"a number", [this](ScriptRegistryRef& r) { Set(r, "42"); }, "42"},
        {"a function by name", [](ScriptRegistryRef& r) { r.SetFunctionName("f"); }, "function"},
        {"a global that is no function", [](ScriptRegistryRef& r) { r.SetFunctionName("notAFunction"); }, "nil"},
        {"a missing global", [](ScriptRegistryRef& r) { r.SetFunctionName("missing"); }, "nil"},
        {"a string offered as a function",
         [this](ScriptRegistryRef& r) {
             lua_pushstring(L, "text");
             r.SetFunctionFromStack(L, -1);
             lua_pop(L, 1);
         },
         "nil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptRegistryRef ref;
        c.set(ref);
        EXPECT_EQ(PushedText(ref).substr(0, c.pushed.size()), c.pushed);
        EXPECT_EQ(ref.IsNil(), c.pushed == "nil");
    }
}

TEST_F(ScriptRegistryRefTest, ValuesOfAnOldStateReadAsNil) {
    ScriptRegistryRef ref;
    Set(ref, "'old'");
    Start();
    EXPECT_FALSE(ref.IsNil()) << "the holder keeps its slot";
    EXPECT_EQ(PushedText(ref), "nil");
    ScriptManager::Shutdown();
    ref.Release(); // no state: only the slot goes back
    EXPECT_TRUE(ref.IsNil());
    L = Start();
    ScriptRegistryRef next;
    Set(next, "'new'");
    EXPECT_EQ(PushedText(next), "new");
}

TEST_F(ScriptRegistryRefTest, ReleaseAllDropsTheValuesButKeepsTheSlots) {
    ScriptRegistryRef a, b;
    Set(a, "'a'");
    Set(b, "'b'");
    ScriptRegistryRef::ReleaseAll();
    EXPECT_EQ(PushedText(a), "nil");
    EXPECT_EQ(ScriptRegistryRef::GetSlotCount(b.GetSlot()), 1);
}

} // namespace
