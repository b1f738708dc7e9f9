#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "meta/Meta.h"
#include "meta/MetaClass.h"
#include "meta/ValueTypes.h"
#include "script/ScriptObject.h"
#include "script/ScriptValues.h"
#include "support/ScriptFixture.h"

// Engine objects that count their script locks; the second kind is owned by scripts.
struct ScriptTestObject {
    int mLocks = 0;
    int mUnlocks = 0;
    GE_META_CLASS("ScriptTestObject", 0);
};
struct ScriptOwnedTestObject : ScriptTestObject {
    GE_META_CLASS("ScriptOwnedTestObject", MetaFlag_ScriptGcOwned);
};

namespace {
int CountLock(void* obj, MetaClassDescription*, MetaMemberDescription*, void*) {
    ++static_cast<ScriptTestObject*>(obj)->mLocks;
    return eMetaOp_Succeed;
}
int CountUnlock(void* obj, MetaClassDescription*, MetaMemberDescription*, void*) {
    ++static_cast<ScriptTestObject*>(obj)->mUnlocks;
    return eMetaOp_Succeed;
}
void InstallLockCounters(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_ScriptLock, &CountLock);
    d.InstallOperation(MetaOperation_ScriptUnlock, &CountUnlock);
}
} // namespace

void ScriptTestObject::BuildMetaClass(MetaClassDescription& d) { InstallLockCounters(d); }
void ScriptOwnedTestObject::BuildMetaClass(MetaClassDescription& d) { InstallLockCounters(d); }

namespace {

class ScriptValuesTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        L = Start();
        // Readers report only while a thread runs: pose as one.
        ScriptManager::SetCurrent(nullptr, L);
    }
    void Push(const char* expression) {
        ASSERT_EQ(luaL_loadstring(L, (std::string("return ") + expression).c_str()), 0);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    }
    size_t Errors() { return Lines("ScriptError").size(); }
    lua_State* L = nullptr;
};

TEST_F(ScriptValuesTest, ValueTablesAndTheirTextForms) {
    String vectorText;
    Vector3 v(1.5f, -2.0f, 3.0f);
    Meta::PerformOperation(&v, GetMetaClassDescription<Vector3>(), nullptr, MetaOperation_ToString, &vectorText);
    struct Case {
        const char* label;
        std::string expression;
        Vector3 vector;
        Color color;
        size_t errors;
    };
    const Color unchanged(0.25f, 0.25f, 0.25f, 0.25f);
    const Case cases[] = {
        {"x only", "{x = 1}", {1, 0, 0}, {0, 0, 0, 0}, 0},
        {"rgb without alpha", "{r = 1, g = 1, b = 1}", {0, 0, 0}, {1, 1, 1, 0}, 0},
        {"all keys", "{x = 1, y = 2, z = 3, r = 0.5, g = 0.5, b = 0.5, a = 1}", {1, 2, 3}, {0.5f, 0.5f, 0.5f, 1}, 0},
        {"text form", "'" + vectorText + "'", {1.5f, -2, 3}, unchanged, 1},
        {"number", "7", {9, 9, 9}, unchanged, 2},
        {"nil", "nil", {9, 9, 9}, unchanged, 2},
        // A raising metamethod must not unwind through the engine: each failed key reads
        // nil and is reported (y, z, r, g, b, a).
        {"raising __index", "setmetatable({x = 1}, {__index = function() error('boom') end})", {1, 0, 0},
         {0, 0, 0, 0}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GetEngineConsole()->ClearLines();
        Push(c.expression.c_str());
        Vector3 vector(9, 9, 9);
        Color color = unchanged;
        ScriptArgToVector3(L, -1, vector);
        ScriptArgToColor(L, -1, color);
        lua_pop(L, 1);
        EXPECT_EQ(vector, c.vector);
        EXPECT_EQ(color, c.color);
        EXPECT_EQ(Errors(), c.errors);
    }
}

TEST_F(ScriptValuesTest, PushedValuesComeBackTheSame) {
    int32_t i = -7;
    float f = 0.1f;
    bool b = true;
    String s = "text";
    Vector3 v(1, 2, 3);
    Quaternion q;
    q.x = 0.5f;
    ScriptPushValue(L, &i, GetMetaClassDescription<int32_t>());
    ScriptPushValue(L, &f, GetMetaClassDescription<float>());
    ScriptPushValue(L, &b, GetMetaClassDescription<bool>());
    ScriptPushValue(L, &s, GetMetaClassDescription<String>());
    ScriptPushValue(L, &v, GetMetaClassDescription<Vector3>());
    ScriptPushQuaternion(L, q);
    ScriptPushValue(L, nullptr, GetMetaClassDescription<int32_t>());
    EXPECT_EQ(ScriptArgToInt(L, 1), -7);
    EXPECT_EQ(lua_tonumber(L, 2), double(0.1f)) << "the float widened, not re-rounded";
    EXPECT_TRUE(ScriptArgToBool(L, 3));
    EXPECT_EQ(ScriptArgToString(L, 4), "text");
    Vector3 back;
    ScriptArgToVector3(L, 5, back);
    EXPECT_EQ(back, v);
    Quaternion qBack;
    ScriptArgToQuaternion(L, 6, qBack);
    EXPECT_EQ(qBack.x, 0.5f);
    EXPECT_EQ(qBack.w, 1.0f);
    EXPECT_TRUE(lua_isnil(L, 7));
    lua_settop(L, 0);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(ScriptValuesTest, WholeNumbersTruncateAndMissingArgumentsReadEmpty) {
    Push("-2.7");
    Push("2.7");
    Push("'3.9'");
    EXPECT_EQ(ScriptArgToInt(L, 1), -2);
    EXPECT_EQ(ScriptArgToInt(L, 2), 2);
    EXPECT_EQ(ScriptArgToInt(L, 3), 3);
    EXPECT_EQ(ScriptArgToInt(L, 9), 0);
    EXPECT_EQ(ScriptArgToString(L, 9), "");
    EXPECT_FALSE(ScriptArgToBool(L, 9));
    EXPECT_EQ(ScriptArgToString(L, 2), "2.7") << "a number is accepted as text";
    lua_settop(L, 0);
}

TEST_F(ScriptValuesTest, NumbersOutsideFloatRangeAndNaNReadZero) {
    struct Case {
        const char* number;
        float asFloat;
        int32_t asInt;
    };
    const Case cases[] = {
        {"0/0", 0.0f, 0},          {"1e300", 0.0f, 0},         {"-1e300", 0.0f, 0},
        {"math.huge", 0.0f, 0},    {"-math.huge", 0.0f, 0},    {"3e38", 3e38f, 0},
        {"-1.5", -1.5f, -1},       {"2147483520", 2147483520.0f, 2147483520},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        Push(c.number);
        EXPECT_EQ(ScriptArgToFloat(L, 1), c.asFloat);
        EXPECT_EQ(ScriptArgToInt(L, 1), c.asInt);
        lua_settop(L, 0);
    }
}

TEST(ScriptNumberToIntTest, TruncatesInsideTheIntRangeAndRefusesTheRest) {
    const struct {
        double number;
        bool ok;
        int32_t value;
    } cases[] = {
        {-2147483648.9, true, INT32_MIN}, {2147483647.9, true, INT32_MAX}, {-0.9, true, 0},
        {2147483648.0, false, 7},         {-2147483649.0, false, 7},      {std::nan(""), false, 7},
        {HUGE_VAL, false, 7},             {-1e308, false, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        int32_t value = 7;
        EXPECT_EQ(ScriptNumberToInt(c.number, value), c.ok);
        EXPECT_EQ(value, c.value);
    }
    // Clamped: out of range stops at the nearer end, NaN reads 0.
    const std::pair<double, int32_t> kClamped[] = {{-2.7, -2},          {2147483647.9, INT32_MAX}, {2147483648.0, INT32_MAX},
                                                   {1e300, INT32_MAX},  {HUGE_VAL, INT32_MAX},     {-2147483649.0, INT32_MIN},
                                                   {-1e300, INT32_MIN}, {-HUGE_VAL, INT32_MIN},    {std::nan(""), 0}};
    for (const auto& [number, clamped] : kClamped) EXPECT_EQ(ScriptNumberToIntClamped(number), clamped) << number;
}

TEST_F(ScriptValuesTest, ObjectArgumentsAndForgedProxies) {
    struct Case {
        const char* label;
        const char* expression;
        bool quiet;
        size_t errors;
    };
    // Pointer-sized userdata the script did not get from the engine: bare, and with a metatable.
    lua_newuserdata(L, sizeof(void*));
    lua_setglobal(L, "bare");
    lua_newuserdata(L, sizeof(void*));
    lua_newtable(L);
    lua_setmetatable(L, -2);
    lua_setglobal(L, "ud");
    const Case cases[] = {
        {"nil", "nil", false, 0},
        {"number", "1", false, 1},
        {"plain table", "{}", false, 1},
        {"plain table, quiet", "{}", true, 0},
        {"field not a userdata", "{__ScriptObject = 1}", true, 1},
        {"forged userdata", "{__ScriptObject = bare}", true, 1},
        {"forged userdata with a metatable", "{__ScriptObject = ud}", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GetEngineConsole()->ClearLines();
        Push(c.expression);
        EXPECT_EQ(ScriptArgToObject(L, -1, c.quiet), nullptr);
        lua_pop(L, 1);
        EXPECT_EQ(Errors(), c.errors);
    }

    // A pointer-sized userdata dressed in the proxy's own metatable is still refused.
    ScriptTestObject object;
    ScriptPushValue(L, &object, GetMetaClassDescription<ScriptTestObject>());
    lua_setglobal(L, "proxy");
    lua_getglobal(L, "bare");
    lua_getglobal(L, "proxy");
    lua_getfield(L, -1, "__ScriptObject");
    ASSERT_TRUE(lua_getmetatable(L, -1));
    lua_setmetatable(L, -4);
    lua_pop(L, 2);
    lua_setglobal(L, "bare");
    ASSERT_TRUE(Run("forged = {__ScriptObject = bare}"));
    lua_getglobal(L, "forged");
    EXPECT_EQ(ScriptArgToObject(L, -1), nullptr);
    lua_getglobal(L, "proxy");
    EXPECT_NE(ScriptArgToObject(L, -1), nullptr);
    lua_settop(L, 0);
    ScriptObject* proxy = ScriptObject::Find(&object).get();
    delete proxy; // the object dies before the state
}

// A script function reading a position: "x y z" of what it read, "none" when it refused.
int ScriptValuesReadPosition(lua_State* L) {
    Vector3 v(7.0f, 7.0f, 7.0f);
    const bool read = ScriptArgToPosition(L, 1, v);
    lua_settop(L, 0);
    if (!read) lua_pushliteral(L, "none");
    else lua_pushfstring(L, "%f %f %f", double(v.x), double(v.y), double(v.z)); // "%.14g" each
    return 1;
}

// A position that is no position is refused with one report naming the function and the
// argument, so that the caller does nothing rather than use the origin.
TEST_F(ScriptValuesTest, PositionsThatAreNoPositionAreRefusedWithTheFunctionsName) {
    lua_register(L, "ReadPosition", &ScriptValuesReadPosition);
    struct Case {
        const char* argument;
        const char* result;
        const char* report; // after "ReadPosition: argument 1: "; "" for none
    };
    const Case cases[] = {
        {"{x = 1, y = 2, z = 3}", "1 2 3", ""},
        {"{x = 1}", "1 0 0", ""},
        {"'1, 2.5, -3'", "1 2.5 -3", ""}, // the text form
        {"'door'", "none", "expected a position, got a string"},
        {"true", "none", "expected a position, got a boolean"},
        {"nil", "none", "expected a position, got nil"},
        {"{x = 0/0, y = 0, z = 0}", "none", "a position needs finite numbers"},
        {"{x = 1, y = 1e300, z = 0}", "none", "a position needs finite numbers"},
        {"{x = 1, y = -1/0, z = 0}", "none", "a position needs finite numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        GetEngineConsole()->ClearLines();
        ASSERT_TRUE(Run(std::string("r = ReadPosition(") + c.argument + ")"));
        EXPECT_EQ(Global("r"), c.result);
        const std::vector<std::string> errors = Lines("ScriptError");
        if (*c.report == '\0') {
            EXPECT_TRUE(errors.empty());
        } else {
            EXPECT_EQ(errors, std::vector<std::string>{std::string("ReadPosition: argument 1: ") + c.report});
        }
    }
}

TEST_F(ScriptValuesTest, OneProxyPerObjectAndSafeAfterTheProxyGoes) {
    ScriptTestObject object;
    ScriptPushValue(L, &object, GetMetaClassDescription<ScriptTestObject>());
    ScriptPushValue(L, &object, GetMetaClassDescription<ScriptTestObject>());
    EXPECT_TRUE(lua_rawequal(L, 1, 2));
    EXPECT_EQ(object.mLocks, 1);
    Ptr<ScriptObject> proxy = ScriptArgToObject(L, 1);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->GetObject(), &object);
    EXPECT_EQ(proxy->GetTypeName(), "ScriptTestObject");
    lua_setglobal(L, "held");
    lua_settop(L, 0);

    // The engine deletes the proxy (its object died): the script's table reaches nothing.
    proxy = nullptr;
    ScriptObject* found = ScriptObject::Find(&object).get();
    delete found;
    EXPECT_EQ(object.mUnlocks, 1);
    ASSERT_TRUE(Run("field = rawget(held, '__ScriptObject')"));
    EXPECT_EQ(Global("field"), "nil");
    lua_getglobal(L, "held");
    EXPECT_EQ(ScriptArgToObject(L, -1, true), nullptr);
    lua_settop(L, 0);
}

TEST_F(ScriptValuesTest, ReleasedProxyIsCollectedWithOneUnlock) {
    ScriptOwnedTestObject object;
    ScriptPushValue(L, &object, GetMetaClassDescription<ScriptOwnedTestObject>());
    lua_setglobal(L, "owned");
    EXPECT_EQ(ScriptObject::Find(&object), nullptr) << "released proxies leave the map";
    EXPECT_EQ(GetReleasedScriptObjects().GetCount(), 1);
    ScriptManager::CollectGarbage(1);
    EXPECT_EQ(object.mUnlocks, 0) << "still held by the script";

    ASSERT_TRUE(Run("owned = nil"));
    ScriptManager::CollectGarbage(1);
    EXPECT_EQ(object.mLocks, 1);
    EXPECT_EQ(object.mUnlocks, 1);
    EXPECT_EQ(GetReleasedScriptObjects().GetCount(), 0);
    ScriptManager::CollectGarbage(1);
    EXPECT_EQ(object.mUnlocks, 1);
}

TEST_F(ScriptValuesTest, SymbolsAreNewProxiesThatCompareAndConcatenate) {
    ScriptPushSymbol(L, Symbol("Proxy Name"));
    lua_setglobal(L, "a");
    ScriptPushSymbol(L, Symbol("proxy name"));
    lua_setglobal(L, "b");
    ScriptPushSymbol(L, Symbol("other"));
    lua_setglobal(L, "c");
    ASSERT_TRUE(Run("same = a == b; raw = rawequal(a, b); differ = a == c; joined = a .. 'Tail'; print(a)"));
    EXPECT_EQ(Global("same"), "true");
    EXPECT_EQ(Global("raw"), "false");
    EXPECT_EQ(Global("differ"), "false");
    lua_getglobal(L, "joined");
    EXPECT_EQ(ScriptArgToSymbol(L, -1), Symbol("proxy nametail"));
    Push("'text'");
    EXPECT_EQ(ScriptArgToSymbol(L, -1), Symbol("text"));
    lua_settop(L, 0);
    EXPECT_EQ(Lines("ScriptOutput"),
              std::vector<std::string>{"symbol: \"Proxy Name\""}); // the first spelling made

    uint64_t id = 0;
    Symbol name;
    ScriptPushDlgId(L, 1234567890123ull);
    ScriptArgToDlgIdOrName(L, -1, id, name);
    EXPECT_EQ(id, 1234567890123ull);
    EXPECT_TRUE(name.IsEmpty());
    lua_settop(L, 0);
}

// Dialog object id text: every prefix occurrence removed, blanks skipped, digits read up to
// the first other character; a sign or no digits read 0; other strings are names.
TEST_F(ScriptValuesTest, DialogIdTextReadsDigitsOnly) {
    struct Case {
        const char* text;
        uint64_t id;
        const char* name; // non-null: read as this name
    };
    const Case kCases[] = {
        {"'dlg_id: 18446744073709551615'", 18446744073709551615ull, nullptr},
        {"'dlg_id: 007x9'", 7, nullptr},
        {"'dlg_id:   42'", 42, nullptr},
        {"'dlg_id: dlg_id: 5'", 5, nullptr},
        {"'dlg_id: -5'", 0, nullptr},
        {"'dlg_id: +5'", 0, nullptr},
        {"'dlg_id: '", 0, nullptr},
        {"'dlg_id: 99999999999999999999999'", 18446744073709551615ull, nullptr},
        {"'123'", 99, "123"},
        {"'dlg_id:5'", 99, "dlg_id:5"},
    };
    for (const Case& c : kCases) {
        uint64_t id = 99;
        Symbol name;
        Push(c.text);
        ScriptArgToDlgIdOrName(L, -1, id, name);
        EXPECT_EQ(id, c.id) << c.text;
        EXPECT_EQ(name, c.name ? Symbol(c.name) : Symbol()) << c.text;
        lua_settop(L, 0);
    }
    EXPECT_EQ(Errors(), 0u);
}

// Scripts cannot reach the registry or the metatables of engine userdata (which carry the
// finalizers): each attempt is a script error at most, and proxies, symbols and collection
// work on afterwards.
TEST_F(ScriptValuesTest, ScriptsCannotReachTheEngineMetaTables) {
    ScriptTestObject held;
    ScriptPushValue(L, &held, GetMetaClassDescription<ScriptTestObject>());
    lua_setglobal(L, "held");
    ScriptOwnedTestObject owned;
    ScriptPushValue(L, &owned, GetMetaClassDescription<ScriptOwnedTestObject>());
    lua_setglobal(L, "owned");
    ScriptPushSymbol(L, Symbol("sym"));
    lua_setglobal(L, "sym");

    EXPECT_TRUE(Run("n = 0 for k in pairs(debug) do n = n + 1 end "
                    "kept = n == 1 and type(debug.traceback) == 'function' and package.loaded.debug == debug "
                    "and newproxy == nil"));
    EXPECT_EQ(Global("kept"), "true") << "debug keeps only traceback; no newproxy";

    const char* kAttempts[] = {
        "for _, name in ipairs({'ScriptObjectUserdataMetaTable', 'GarbageCollectedScriptObjectMetaTable', "
        "'SymbolMetaTable', 'ContainerMetaTable', 'PropertySetMetaTable', 'ContainerIteratorMetaTable'}) do "
        "debug.getregistry()[name] = 5 end",
        "local r = debug.getregistry() for k in pairs(r) do r[k] = nil end",
        "debug.setmetatable(rawget(owned, '__ScriptObject'), {__gc = function() error('finalizer') end})",
        "getmetatable(rawget(owned, '__ScriptObject')).__gc = function() error('finalizer') end",
        "getmetatable(rawget(held, '__ScriptObject')).__gc = function() while true do end end",
        "setmetatable(getmetatable(rawget(held, '__ScriptObject')), nil)",
        "local p = newproxy(true) getmetatable(p).__gc = function() error('finalizer') end",
        "getmetatable(sym).__eq = 5 getmetatable(sym).__concat = nil",
        "getmetatable(io.stdout).__gc = function() error('finalizer') end",
    };
    for (const char* attempt : kAttempts) {
        SCOPED_TRACE(attempt);
        Run(attempt); // fails or not; the engine must hold either way
        ScriptTestObject fresh;
        ScriptPushValue(L, &fresh, GetMetaClassDescription<ScriptTestObject>());
        EXPECT_NE(ScriptArgToObject(L, -1), nullptr);
        lua_settop(L, 0);
        ScriptObject* freshProxy = ScriptObject::Find(&fresh).get();
        delete freshProxy;
        ScriptPushSymbol(L, Symbol("another"));
        EXPECT_EQ(ScriptArgToSymbol(L, -1), Symbol("another"));
        lua_settop(L, 0);
        ScriptManager::CollectGarbage(1);
    }
    lua_getglobal(L, "held");
    EXPECT_NE(ScriptArgToObject(L, -1), nullptr);
    lua_settop(L, 0);
    ASSERT_TRUE(Run("owned = nil"));
    ScriptManager::CollectGarbage(1);
    EXPECT_EQ(owned.mUnlocks, 1) << "the proxy's own finalizer still runs";
    ScriptObject* heldProxy = ScriptObject::Find(&held).get();
    delete heldProxy;
}

} // namespace
