#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "meta/DCArray.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "script/LuaContainer.h"
#include "script/ScriptObject.h"
#include "script/ScriptValues.h"
#include "support/ScriptFixture.h"

// A reflected record that scripts see as a proxy.
struct ContainerTestThing {
    int32_t mValue = 0;
    GE_META_CLASS("ContainerTestThing", 0);
};
void ContainerTestThing::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, ContainerTestThing, mValue, 0);
}

namespace {

class LuaContainerTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        L = Start();
        // Script functions report only while a thread runs: pose as one.
        ScriptManager::SetCurrent(nullptr, L);
        Reset();
    }
    void Reset() {
        mArray = DCArray<int32_t>();
        for (int v : {10, 20, 30}) mArray.PushBack(v);
        mMap.clear();
        mMap[String("a")] = 1;
        mMap[String("b")] = 2;
        mSymbols.clear();
        mStrings = DCArray<String>();
        mThings = DCArray<ContainerTestThing>();
        for (int v : {1, 2}) mThings.PushBack(ContainerTestThing{v});
        Publish("arr", &mArray);
        Publish("map", &mMap);
        Publish("syms", &mSymbols);
        Publish("strs", &mStrings);
        Publish("things", &mThings);
        GetEngineConsole()->ClearLines();
    }
    template <class C> void Publish(const char* name, C* container) {
        ScriptPushValue(L, container, GetMetaClassDescription<C>());
        lua_setglobal(L, name);
    }
    // What the expression gives, through tostring ("none" for no value).
    std::string Eval(const std::string& expression) {
        const std::string chunk = "local function pack(...) return {n = select('#', ...), ...} end\n"
                                  "local r = pack(" + expression + ")\n"
                                  "if r.n == 0 then return 'none' end\nreturn tostring(r[1])";
        lua_settop(L, 0);
        if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
            return std::string("error: ") + lua_tostring(L, -1);
        std::string text = lua_tostring(L, -1);
        lua_settop(L, 0);
        return text;
    }
    std::string ArrayText() {
        std::string s;
        for (int32_t v : mArray) s += (s.empty() ? "" : ",") + std::to_string(v);
        return s;
    }
    std::string MapText() {
        std::string s;
        for (const auto& [k, v] : mMap) s += (s.empty() ? "" : ",") + k + "=" + std::to_string(v);
        return s;
    }
    size_t Errors() { return Lines("ScriptError").size(); }

    lua_State* L = nullptr;
    DCArray<int32_t> mArray;
    Map<String, int32_t> mMap;
    Map<Symbol, int32_t> mSymbols;
    DCArray<String> mStrings;
    DCArray<ContainerTestThing> mThings;
};

TEST_F(LuaContainerTest, ReadingElements) {
    struct Case {
        const char* expression;
        const char* result;
    };
    const Case cases[] = {
        {"ContainerGetNumElements(arr)", "3"},
        {"ContainerGetNumElements(map)", "2"},
        {"ContainerGetNumElements(nil)", "0"},
        {"ContainerGetElement(arr, 0)", "10"},
        {"ContainerGetElement(arr, 2.9)", "30"},
        {"ContainerGetElement(arr, -0.5)", "10"},
        {"ContainerGetElement(arr, -1)", "nil"},
        {"ContainerGetElement(arr, 3)", "nil"},
        {"ContainerGetElement(arr, 4294967296)", "nil"},
        {"ContainerGetElement(arr, '1')", "20"},
        {"ContainerGetElement(arr, 'b')", "10"},
        {"ContainerGetElement(map, 'b')", "2"},
        {"ContainerGetElement(map, 'B')", "nil"},
        {"ContainerGetElement(map, 'zz')", "nil"},
        {"ContainerGetElement(map, 0)", "1"},
        {"ContainerGetElement(nil, 0)", "nil"},
        {"ContainerGetElementName(arr, 1)", "1"},
        {"ContainerGetElementName(map, 1)", "b"},
        {"ContainerGetElementName(nil, 0)", ""},
        {"arr[0]", "10"},
        {"arr[2]", "30"},
        {"arr[3]", "nil"},
        {"arr[-1]", "nil"},
        {"map.b", "2"},
        {"map['']", "1"},
        {"map.zz", "nil"},
        {"type(arr.size)", "function"},
        {"arr:size()", "3"},
        {"map:size()", "2"},
        {"arr.size(5)", "none"},
        {"type(map.iterator)", "function"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(LuaContainerTest, ChangingElements) {
    struct Case {
        const char* statement;
        const char* array;
        const char* map;
        size_t errors;
    };
    const Case cases[] = {
        {"ContainerSetElement(arr, 1, 5)", "10,5,30", "a=1,b=2", 0},
        {"ContainerSetElement(arr, 3, 5)", "10,20,30", "a=1,b=2", 1},
        {"ContainerSetElement(arr, -1, 5)", "10,20,30", "a=1,b=2", 1},
        {"ContainerSetElement(arr, 0, nil)", "0,20,30", "a=1,b=2", 0},
        {"ContainerSetElement(arr, 2.7, 2.7)", "10,20,2", "a=1,b=2", 0},
        {"ContainerInsertElement(arr, 40)", "10,20,30,40", "a=1,b=2", 0},
        {"ContainerInsertElement(arr, nil)", "10,20,30,0", "a=1,b=2", 0},
        {"ContainerInsertElement(arr, '7')", "10,20,30,7", "a=1,b=2", 0},
        {"ContainerRemoveElement(arr, 1)", "10,30", "a=1,b=2", 0},
        {"ContainerRemoveElement(arr, -1)", "10,20,30", "a=1,b=2", 0},
        {"ContainerClear(arr)", "", "a=1,b=2", 0},
        {"ContainerClear(map)", "10,20,30", "", 0},
        {"ContainerSetElement(map, 'c', 3)", "10,20,30", "a=1,b=2,c=3", 0},
        {"ContainerSetElement(map, 'a', 9)", "10,20,30", "a=9,b=2", 0},
        {"ContainerSetElement(map, 1, 9)", "10,20,30", "a=1,b=9", 0},
        {"ContainerInsertElement(map, 5, 'k')", "10,20,30", "a=1,b=2,k=5", 0},
        {"ContainerInsertElement(map, 5)", "10,20,30", "a=1,b=2", 0},
        {"ContainerRemoveElement(map, 'a')", "10,20,30", "b=2", 0},
        {"ContainerRemoveElement(map, 'zz')", "10,20,30", "a=1,b=2", 0},
        {"ContainerRemoveElement(map, 1)", "10,20,30", "a=1", 0},
        {"arr[0] = 5", "10,20,30", "a=1,b=2", 1},
        {"map.c = 5", "10,20,30", "a=1,b=2", 1},
        {"ContainerInsertElement({}, 5)", "10,20,30", "a=1,b=2", 1},
        {"ContainerSetElement(5, 0, 5)", "10,20,30", "a=1,b=2", 1},
        {"ContainerClear(nil)", "10,20,30", "a=1,b=2", 0},
        {"ContainerInsertElement(arr, things[0])", "10,20,30,0", "a=1,b=2", 0},
        {"InsertedA = arr:insert(50)", "10,20,30,50", "a=1,b=2", 0},
        {"InsertedB = map:insert('aa', 7)", "10,20,30", "a=1,aa=7,b=2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        Reset();
        EXPECT_EQ(Eval(std::string("(function() ") + c.statement + " end)()"), "none");
        EXPECT_EQ(ArrayText(), c.array);
        EXPECT_EQ(MapText(), c.map);
        EXPECT_EQ(Errors(), c.errors);
    }
    // What insert answers: the new element (for a map the one under the new key).
    EXPECT_EQ(Global("InsertedA"), "50");
    EXPECT_EQ(Global("InsertedB"), "7");
    Reset();
    EXPECT_EQ(Eval("map:insert('a', 4)"), "nil") << "a replaced value is no new element";
    EXPECT_EQ(MapText(), "a=4,b=2");
}

TEST_F(LuaContainerTest, ValuesAreConvertedByElementType) {
    EXPECT_EQ(Eval("ContainerInsertElement(strs, 12)"), "none");
    EXPECT_EQ(Eval("ContainerInsertElement(strs, {})"), "none");
    ASSERT_EQ(mStrings.GetSize(), 2);
    EXPECT_EQ(mStrings[0], "12");
    EXPECT_EQ(mStrings[1], "") << "a value without text form is the empty text";

    // Keys reach a map as its key type, not as text bytes read as another type.
    EXPECT_EQ(Eval("ContainerSetElement(syms, 'Hero', 3)"), "none");
    EXPECT_EQ(mSymbols.count(Symbol("hero")), 1u);
    EXPECT_EQ(Eval("ContainerGetElement(syms, 'HERO')"), "3");

    // Records: a proxy of the element type is stored; anything else is refused.
    GetEngineConsole()->ClearLines();
    EXPECT_EQ(Eval("ContainerSetElement(things, 0, things[1])"), "none");
    EXPECT_EQ(mThings[0].mValue, 2);
    EXPECT_EQ(Eval("ContainerInsertElement(things, 5)"), "none");
    EXPECT_EQ(Eval("ContainerInsertElement(things, arr)"), "none");
    EXPECT_EQ(mThings.GetSize(), 2);
    EXPECT_EQ(Errors(), 2u);
}

TEST_F(LuaContainerTest, InsertingAnElementOfTheSameContainerSurvivesItsGrowth) {
    mThings = DCArray<ContainerTestThing>();
    mThings.PushBack(ContainerTestThing{7});
    while (mThings.GetSize() < mThings.GetCapacity()) mThings.PushBack(ContainerTestThing{0});
    const int32_t full = mThings.GetSize();
    // The proxy points into the array, which moves while it makes room.
    EXPECT_EQ(Eval("ContainerInsertElement(things, things[0])"), "none");
    ASSERT_EQ(mThings.GetSize(), full + 1);
    EXPECT_EQ(mThings[full].mValue, 7);
}

TEST_F(LuaContainerTest, IterationVisitsEveryElementInOrder) {
    struct Case {
        const char* loop;
        const char* result;
    };
    const Case cases[] = {
        {"for v in arr:iterator() do out[#out + 1] = v end", "10,20,30"},
        {"for k, v in map:iterator() do out[#out + 1] = k .. '=' .. v end", "a=1,b=2"},
        {"for k, v in syms:iterator() do out[#out + 1] = v end", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        EXPECT_EQ(Eval(std::string("(function() out = {} ") + c.loop + " return table.concat(out, ',') end)()"),
                  c.result);
    }
    ScriptManager::CollectGarbage(1); // the iterator states go back to the engine heap
    EXPECT_EQ(Errors(), 0u);
    // Over no container the loop ends at once (after the report of the bad argument).
    EXPECT_EQ(Eval("(function() local n = 0 for v in arr.iterator(5) do n = n + 1 end return n end)()"), "0");
    EXPECT_EQ(Errors(), 1u);
}

TEST_F(LuaContainerTest, ChangingAContainerDuringALoopEndsTheLoop) {
    struct Case {
        const char* loop; // counts its passes in n
        const char* passes;
        const char* array;
        const char* map;
        size_t reports;
    };
    const Case cases[] = {
        {"for k, v in map:iterator() do ContainerRemoveElement(map, k) n = n + 1 end", "1", "10,20,30", "b=2", 1},
        // The size comes back to where it was: the walk still stops, before the freed node.
        {"for k, v in map:iterator() do ContainerRemoveElement(map, k) ContainerInsertElement(map, 7, 'c') n = n + 1 end",
         "1", "10,20,30", "b=2,c=7", 1},
        {"for v in arr:iterator() do ContainerRemoveElement(arr, 0) ContainerInsertElement(arr, 40) n = n + 1 end", "1",
         "20,30,40", "a=1,b=2", 1},
        // Values replaced in place change no shape: the walk goes on.
        {"for k, v in map:iterator() do ContainerSetElement(map, k, v * 10) n = n + 1 end", "2", "10,20,30",
         "a=10,b=20", 0},
        {"for v in arr:iterator() do ContainerSetElement(arr, n, v + 1) n = n + 1 end", "3", "11,21,31", "a=1,b=2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        Reset();
        EXPECT_EQ(Eval(std::string("(function() n = 0 ") + c.loop + " return n end)()"), c.passes);
        EXPECT_EQ(ArrayText(), c.array);
        EXPECT_EQ(MapText(), c.map);
        EXPECT_EQ(Errors(), c.reports);
    }
}

// Each refusal names the script function that met it, as argument reports do.
TEST_F(LuaContainerTest, RefusalsNameTheCallingFunction) {
    struct Case {
        const char* statement;
        const char* report;
    };
    const Case cases[] = {
        {"ContainerSetElement(arr, 3, 5)", "ContainerSetElement: container position 3 is out of range (size 3)"},
        {"ContainerInsertElement(things, 5)", "ContainerInsertElement: the value does not convert to ContainerTestThing"},
        {"things:insert(arr)", "insert: a ContainerInterface value does not fit a container of ContainerTestThing"},
        {"for k in map:iterator() do ContainerRemoveElement(map, k) end",
         "iterator: the container changed while a loop walked it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        Reset();
        EXPECT_EQ(Eval(std::string("(function() ") + c.statement + " end)()"), "none");
        EXPECT_EQ(Lines("ScriptError"), std::vector<std::string>{c.report});
    }
}

TEST_F(LuaContainerTest, TheIteratorCollectorRefusesForeignValues) {
    // Scripts cannot reach the iterator's state; engine code calling the collector with
    // anything else must not free it.
    luaL_getmetatable(L, "ContainerIteratorMetaTable");
    lua_getfield(L, -1, "__gc");
    const int gc = lua_gettop(L);
    lua_getglobal(L, "arr");
    lua_getfield(L, -1, "__ScriptObject");
    lua_pushvalue(L, gc);
    lua_pushvalue(L, -2);
    ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0);
    lua_pushvalue(L, gc);
    lua_newtable(L);
    ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0);
    lua_settop(L, 0);
    EXPECT_EQ(Eval("ContainerGetNumElements(arr)"), "3") << "the proxy survived";
    EXPECT_EQ(Eval("(function() local n = 0 for v in arr:iterator() do n = n + 1 end return n end)()"), "3");
}

TEST_F(LuaContainerTest, AResourceRecordServesAsItsContainerAndMarksItsSet) {
    MetaClassDescription* d = GetMetaClassDescription<DCArray<int32_t>>();
    DCArray<int32_t> resource;
    HandleBase held(HandleObjectInfo::Create(ResourceAddress(), d, &resource));
    ASSERT_NE(held.GetObject(), nullptr);
    PropertySet set;
    Handle<PropertySet> setHandle = set.GetOwnerHandle();
    PropertySet kept;
    kept.mPropertyFlags |= PropertySet::eNotInSavedGames;
    Handle<PropertySet> keptHandle = kept.GetOwnerHandle();
    auto publish = [this](const char* name, HandleObjectInfo* record) {
        Ptr<ScriptObject> proxy = ScriptObject::FindOrCreate(record, GetMetaClassDescription<HandleObjectInfo>());
        proxy->Push(L, true);
        lua_setglobal(L, name);
    };
    publish("res", held.GetHandleObjectInfo());
    publish("set", setHandle.GetHandleObjectInfo());
    publish("kept", keptHandle.GetHandleObjectInfo());

    EXPECT_EQ(Eval("ContainerInsertElement(res, 4)"), "none");
    EXPECT_EQ(resource.GetSize(), 1);
    EXPECT_EQ(Errors(), 1u) << "a record's class is reported when it is not the container interface";

    EXPECT_EQ(Eval("ContainerSetElement(arr, 0, 1, set)"), "none");
    EXPECT_TRUE(set.mPropertyFlags & PropertySet::eChangedAtRuntime);
    EXPECT_EQ(Eval("ContainerRemoveElement(nil, 0, kept)"), "none");
    EXPECT_FALSE(kept.mPropertyFlags & PropertySet::eChangedAtRuntime) << "kept out of saved games";
    set.mPropertyFlags &= ~uint32_t(PropertySet::eChangedAtRuntime);
    EXPECT_EQ(Eval("ContainerRemoveElement(nil, 0, set)"), "none");
    EXPECT_TRUE(set.mPropertyFlags & PropertySet::eChangedAtRuntime) << "marked even without a container";
    EXPECT_EQ(Eval("ContainerGetElement(set, 0)"), "nil") << "a set is no container";

    ScriptManager::Shutdown();
    held.GetHandleObjectInfo()->SetObject(nullptr); // the record does not own the array
    held.Clear();
    HandleObjectInfo::DestroyUnreferenced();
}

} // namespace
