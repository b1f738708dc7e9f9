#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Lua calls that can raise through a metamethod or by design. Outside a protected call such an
// error has no handler: Lua calls the panic function and ends the process.
const std::regex kRaising(
    R"(\b(lua_getfield|lua_gettable|lua_setfield|lua_settable|lua_getglobal|lua_setglobal|lua_next|lua_concat|)"
    R"(lua_equal|lua_lessthan|lua_call|lua_error|luaL_error|luaL_check\w*|luaL_opt\w*|luaL_argcheck|luaL_argerror|)"
    R"(luaL_typerror|luaL_callmeta)\s*\()");
const std::regex kEntry(R"(\b(lua_pcall|lua_resume|lua_cpcall)\s*\()");
// A lua_CFunction: only Lua calls it, always inside a protected call.
const std::regex kScriptFunction(R"(^(static )?int \w+\(lua_State\* L\) \{)");
// A function definition at the start of a line.
const std::regex kDefinition(R"(^[A-Za-z][^;=]*\)\s*(const\s*)?\{\s*$)");

// Helpers that are not script functions but run only inside a protected call, and why.
const std::map<std::string, std::string> kProtectedHelpers = {
    {"void InstallScriptGlobals(lua_State* L) {", "state set-up, inside SetUpState (lua_cpcall)"},
    {"void SetField(lua_State* L, const char* table, const char* name, lua_CFunction function) {",
     "state set-up, inside SetUpState (lua_cpcall)"},
    {"void RegisterScriptFunctionList(lua_State* L, const ScriptFunctionList& list) {",
     "state set-up, inside SetUpState (lua_cpcall)"},
    {"void SetMethod(lua_State* L, const char* name, lua_CFunction f) {", "metatables, inside SetUpState (lua_cpcall)"},
    {"float GetField(lua_State* L, int table, Key key) {", "argument readers, called by script functions"},
    {"void SetField(lua_State* L, int table, Key key, float value) {", "fills a fresh table without a metatable"},
    {"void ReadTextSet(lua_State* L, int table, Set<String>& out) {", "called by a script function"},
    {"void InterruptHook(lua_State* L, lua_Debug* ar) {", "a hook runs inside running script code"},
};
// The only places that enter Lua from engine code.
const std::set<std::string> kEntryFiles = {"ScriptInterrupt.cpp", "ScriptManager.cpp"};

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ScriptProtection, NoLuaCallThatCanRaiseRunsOutsideAProtectedCall) {
    const fs::path engine = fs::path(GE_SOURCE_DIR) / "Engine";
    int scanned = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(engine)) {
        if (entry.path().extension() != ".cpp") continue;
        ++scanned;
        std::istringstream lines(Read(entry.path()));
        std::string line, function;
        for (int number = 1; std::getline(lines, line); ++number) {
            if (std::regex_search(line, kDefinition)) function = line;
            const std::string where = entry.path().filename().string() + ":" + std::to_string(number);
            if (std::regex_search(line, kEntry)) {
                const bool entryFile = kEntryFiles.count(entry.path().filename().string()) != 0;
                EXPECT_TRUE(entryFile) << where << ": engine code enters scripts through ScriptCall: " << line;
            }
            if (!std::regex_search(line, kRaising)) continue;
            const bool scriptFunction = std::regex_search(function, kScriptFunction);
            EXPECT_TRUE(scriptFunction || kProtectedHelpers.count(function))
                << where << " in \"" << function << "\": may raise outside a protected call: " << line;
        }
    }
    EXPECT_GT(scanned, 50);
}

// The patterns tell a script function from engine code and a raising call from a raw one.
TEST(ScriptProtection, CheckerFindsACallOutsideAScriptFunction) {
    const std::string function = "void Engine(lua_State* L) {";
    EXPECT_FALSE(std::regex_search(function, kScriptFunction));
    EXPECT_TRUE(std::regex_search(std::string("int luaThing(lua_State* L) {"), kScriptFunction));
    EXPECT_TRUE(std::regex_search(std::string("    lua_getfield(L, LUA_GLOBALSINDEX, \"x\");"), kRaising));
    EXPECT_FALSE(std::regex_search(std::string("    lua_rawget(L, -2);"), kRaising));
}

} // namespace
