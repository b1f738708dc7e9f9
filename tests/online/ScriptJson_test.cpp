// Script values written as JSON and JSON read back into script values, through the two
// script functions.
#include <gtest/gtest.h>

#include <string>

#include "core/Symbol.h"
#include "online/LuaHttp.h"
#include "online/ScriptJson.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"
#include "script/support/ScriptFixture.h"
#include "online/LuaEventLog.h"
#include "online/LuaSyncFs.h"

namespace {

// The families of the whole online test program.
void ScriptJsonTestFamilies() {
    AddScriptManagerFamilies();
    AddHttpScriptFunctions();
    AddEventLogScriptFunctions();
    AddSyncFsScriptFunctions();
}
const ScriptFamilyAdder kScriptJsonTestAdders[] = {&ScriptJsonTestFamilies};
const bool kScriptJsonAddersInstalled = (SetScriptFamilyAdders(kScriptJsonTestAdders, 1), true);

class ScriptJsonTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(kScriptJsonAddersInstalled);
        ScriptFixture::SetUp();
        lua_State* L = Start();
        ScriptPushSymbol(L, Symbol(uint64_t(0x1F)));
        lua_setglobal(L, "sym");
        lua_settop(L, 0);
        // nested(n): n tables each holding the next
        ASSERT_TRUE(Run("function nested(n) local t = {} local root = t for i = 2, n do t[1] = {} t = t[1] end "
                        "return root end"));
    }
    std::string Eval(const std::string& expression) {
        EXPECT_TRUE(Run("_r = " + expression));
        return Global("_r");
    }
    size_t ScriptJsonDiagnostics() { return Lines(kScriptErrorChannel).size(); }
};

TEST_F(ScriptJsonTest, ValuesWriteAsValidJson) {
    struct Case {
        const char* expression;
        const char* json;
    };
    const Case cases[] = {
        {"HttpToJson({1, 2, 3})", "[1,2,3]"},
        {"HttpToJson({})", "[]"},
        {"HttpToJson({x = 1})", "{\"x\":1}"},
        {"HttpToJson(0.1)", "0.1"},
        {"HttpToJson(1234567)", "1.23457e+06"},
        {"HttpToJson(999999)", "999999"},
        {"HttpToJson(nil)", "null"},
        {"HttpToJson()", "null"},
        {"HttpToJson(true)", "true"},
        {"HttpToJson(print)", "null"},
        {"HttpToJson(sym)", "\"#symbol:000000000000001F\""},
        {"HttpToJson('\\t\"\\1/\\\\')", "\"\\t\\\"\\u0001/\\\\\""},
        {"HttpToJson(1/0)", "null"},
        {"HttpToJson({-1/0})", "[null]"},
        {"HttpToJson({[1] = 2, x = 3})", "{\"1\":2,\"x\":3}"},
        {"HttpToJson({[true] = 1})", "{\"true\":1}"},
        {"HttpToJson({[print] = 1})", "{}"},
        {"HttpToJson({['1'] = 'a', ['2'] = 'b'})", "[\"a\",\"b\"]"},
        {"(function() local t = {} t.self = t return HttpToJson(t) end)()", "{\"self\":null}"},
        {"(function() local s = {5} return HttpToJson({s, s}) end)()", "[[5],null]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.expression), c.json) << c.expression;

    // 200 nested tables: the 128th level is null and the text is whole
    std::string deep;
    for (int i = 0; i < 127; ++i) deep += "[";
    deep += "null";
    for (int i = 0; i < 127; ++i) deep += "]";
    EXPECT_EQ(Eval("HttpToJson(nested(200))"), deep);
    EXPECT_EQ(Eval("type(HttpParseJson(HttpToJson(nested(200))))"), "table");
}

TEST_F(ScriptJsonTest, JsonReadsBackIntoValues) {
    struct Case {
        const char* expression; // over the value v parsed from text
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"v == sym", "\"#symbol:000000000000001F\"", "true"},
        {"HttpToJson(v)", "\"#symbol:000000000000001F\"", "\"#symbol:000000000000001F\""},
        {"v[1] .. ',' .. v[2] .. ',' .. tostring(v[3])", "[1,null,2]", "1,2,nil"},
        {"HttpToJson(v)", "{\"1\":\"a\",\"2\":\"b\"}", "[\"a\",\"b\"]"},
        {"v[0]", "{\"\":5}", "5"},
        {"v.k", "{\"k\":true /* a comment */}", "true"},
        {"v", "\"#symbol:XYZ\"", "#symbol:XYZ"},
        {"v == HttpParseJson('\"#symbol:0\"')", "\"#symbol:\"", "true"},
        {"#v .. v", "\"ab\\u0000cd\"", "2ab"},
        {"v.x == nil and v.y", "{\"x\":null,\"y\":1}", "1"},
        {"v[4294967297]", "{\"4294967297\":7}", "nil"},
        {"v[1]", "{\"4294967297\":7}", "7"},
        {"v", "2.5e1", "25"},
    };
    lua_State* L = ScriptManager::GetState();
    for (const Case& c : cases) {
        lua_pushstring(L, c.text);
        lua_setglobal(L, "text");
        ASSERT_TRUE(Run("v = HttpParseJson(text)"));
        EXPECT_EQ(Eval(c.expression), c.result) << c.text;
    }
    EXPECT_EQ(ScriptJsonDiagnostics(), 0u);
}

TEST_F(ScriptJsonTest, BadTextGivesNilAndADiagnostic) {
    std::string deep(200, '[');
    deep += std::string(200, ']');
    const std::string cases[] = {"[1,2", "", "[1] x", "[\"\xff\"]", deep, "{\"a\":" + std::string(130, '[')};
    lua_State* L = ScriptManager::GetState();
    size_t diagnostics = 0;
    for (const std::string& text : cases) {
        lua_pushlstring(L, text.data(), text.size());
        lua_setglobal(L, "text");
        EXPECT_EQ(Eval("select('#', HttpParseJson(text)) .. tostring(HttpParseJson(text))"), "1nil") << text;
        EXPECT_EQ(lua_gettop(L), 0);
        EXPECT_GT(ScriptJsonDiagnostics(), diagnostics) << text;
        diagnostics = ScriptJsonDiagnostics();
    }
    EXPECT_EQ(Eval("tostring(HttpParseJson())"), "nil");
    // 127 levels still read
    std::string deepest(127, '[');
    deepest += std::string(127, ']');
    lua_pushlstring(L, deepest.data(), deepest.size());
    lua_setglobal(L, "text");
    EXPECT_EQ(Eval("type(HttpParseJson(text))"), "table");
}

} // namespace
