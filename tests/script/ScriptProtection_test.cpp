#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Whether line calls one of names; a name ending in '*' stands for every name it begins.
bool CallsOneOf(const std::string& line, const std::vector<std::string>& names) {
    for (const std::string& pattern : names) {
        const bool prefix = pattern.back() == '*';
        const std::string name = prefix ? pattern.substr(0, pattern.size() - 1) : pattern;
        for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
            if (at > 0 && IsWordChar(line[at - 1])) continue;
            size_t end = at + name.size();
            if (prefix)
                while (end < line.size() && IsWordChar(line[end])) ++end;
            else if (end < line.size() && IsWordChar(line[end]))
                continue;
            while (end < line.size() && line[end] == ' ') ++end;
            if (end < line.size() && line[end] == '(') return true;
        }
    }
    return false;
}

// Lua calls that can raise through a metamethod or by design. Outside a protected call such an
// error has no handler: Lua calls the panic function and ends the process.
const std::vector<std::string> kRaising = {
    "lua_getfield", "lua_gettable", "lua_setfield", "lua_settable", "lua_getglobal", "lua_setglobal",
    "lua_next",     "lua_concat",   "lua_equal",    "lua_lessthan", "lua_call",      "lua_error",
    "luaL_error",   "luaL_check*",  "luaL_opt*",    "luaL_argcheck", "luaL_argerror", "luaL_typerror",
    "luaL_callmeta"};
const std::vector<std::string> kEntry = {"lua_pcall", "lua_resume", "lua_cpcall"};

// A lua_CFunction, "int name(lua_State* L) {": only Lua calls it, always inside a protected call.
bool IsScriptFunction(const std::string& line) {
    size_t at = line.rfind("static ", 0) == 0 ? 7 : 0;
    if (line.compare(at, 4, "int ") != 0) return false;
    at += 4;
    const size_t nameStart = at;
    while (at < line.size() && IsWordChar(line[at])) ++at;
    return at > nameStart && line.compare(at, std::string::npos, "(lua_State* L) {") == 0;
}

// A function definition starting a line: "<type> name(...) {"; a class starting a line counts
// as one definition for all its members.
bool IsDefinition(const std::string& line) {
    if (line.empty() || !std::isalpha(static_cast<unsigned char>(line[0]))) return false;
    if ((line.rfind("class ", 0) == 0 || line.rfind("struct ", 0) == 0) && line.back() == '{') return true;
    if (line.find(';') != std::string::npos || line.find('=') != std::string::npos) return false;
    const size_t last = line.find_last_not_of(" \t");
    return last != std::string::npos && line[last] == '{' && line.find(')') != std::string::npos;
}

// Helpers that are not script functions but run only inside a protected call, and why.
const std::map<std::string, std::string> kProtectedHelpers = {
    {"void InstallScriptGlobals(lua_State* L) {", "state set-up, inside SetUpState (lua_cpcall)"},
    {"void SetField(lua_State* L, const char* table, const char* name, lua_CFunction function) {",
     "state set-up, inside SetUpState (lua_cpcall)"},
    {"void RegisterScriptFunctionList(lua_State* L, const ScriptFunctionList& list) {",
     "state set-up, inside SetUpState (lua_cpcall)"},
    {"void SetMethod(lua_State* L, const char* name, lua_CFunction f) {", "metatables, inside SetUpState (lua_cpcall)"},
    {"void KeepOnlyDebugTraceback(lua_State* L) {", "state set-up, inside SetUpState (lua_cpcall)"},
    {"void ScriptFileWrap(lua_State* L, const char* table, const char* name, lua_CFunction function) {",
     "state set-up, inside SetUpState (lua_cpcall)"},
    {"void ScriptFileCheckPath(lua_State* L, int index, const char* function, bool forWriting) {",
     "argument check of the io and os file functions"},
    {"void ScriptFileCheckRegular(lua_State* L, int index, const char* function) {",
     "argument check of the io file functions"},
    {"float GetField(lua_State* L, int table, Key key) {", "argument readers, called by script functions"},
    {"void SetField(lua_State* L, int table, Key key, float value) {", "fills a fresh table without a metatable"},
    {"void ReadTextSet(lua_State* L, int table, Set<String>& out) {", "called by a script function"},
    {"int32_t ScriptMathRandomBound(lua_State* L, int index) {", "argument reader of math.random"},
    {"void InterruptHook(lua_State* L, lua_Debug* ar) {", "a hook runs inside running script code"},
    {"int StoreInPlace(lua_State* L, const Vector3& v) {", "called by the in-place maths script functions"},
    {"template <class Visit> void ForTableValues(lua_State* L, int index, int32_t limit, Visit visit) {",
     "walks a table argument of the shader script functions"},
    {"void HttpReadHeaderTable(lua_State* L, int slot, HttpHeaderMap& headers, const char* function) {",
     "reads the header table argument of the Http script functions"},
    {"class ScriptJsonWriter {", "writes the value argument of HttpToJson, a script function"},
    {"bool EventLogReadTags(lua_State* L, int slot, Set<Symbol>& out) {", "reads a tag table of the event-log functions"},
    {"bool EventLogReadQuery(lua_State* L, int slot, std::vector<EventLogQueryEntry>& out) {",
     "reads the query table of QueryEventLog, a script function"},
    {"void EventLogPushRow(lua_State* L, int row, uint32_t id, Symbol key, const EventItemValue& value) {",
     "fills a fresh row table of QueryEventLog"},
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
            if (IsDefinition(line)) function = line;
            const std::string where = entry.path().filename().string() + ":" + std::to_string(number);
            if (CallsOneOf(line, kEntry)) {
                const bool entryFile = kEntryFiles.count(entry.path().filename().string()) != 0;
                EXPECT_TRUE(entryFile) << where << ": engine code enters scripts through ScriptCall: " << line;
            }
            if (!CallsOneOf(line, kRaising)) continue;
            const bool scriptFunction = IsScriptFunction(function);
            EXPECT_TRUE(scriptFunction || kProtectedHelpers.count(function))
                << where << " in \"" << function << "\": may raise outside a protected call: " << line;
        }
    }
    EXPECT_GT(scanned, 50);
}

// The patterns tell a script function from engine code and a raising call from a raw one.
TEST(ScriptProtection, CheckerFindsACallOutsideAScriptFunction) {
    EXPECT_FALSE(IsScriptFunction("void Engine(lua_State* L) {"));
    EXPECT_TRUE(IsScriptFunction("int luaThing(lua_State* L) {"));
    EXPECT_TRUE(IsDefinition("bool ScriptManager::RunScript(const String& name) {"));
    EXPECT_TRUE(IsDefinition("class ScriptJsonWriter {"));
    EXPECT_FALSE(IsDefinition("    if (x) {"));
    EXPECT_TRUE(CallsOneOf("    lua_getfield(L, LUA_GLOBALSINDEX, \"x\");", kRaising));
    EXPECT_TRUE(CallsOneOf("    const int u = luaL_checkint(L, 1);", kRaising));
    EXPECT_FALSE(CallsOneOf("    lua_rawget(L, -2);", kRaising));
    EXPECT_FALSE(CallsOneOf("    my_lua_call(L);", kRaising));
    EXPECT_FALSE(CallsOneOf("    lua_callx(L);", kRaising));
}

} // namespace
