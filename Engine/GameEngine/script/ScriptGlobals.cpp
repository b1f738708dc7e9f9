#include "script/ScriptGlobals.h"

#include <cctype>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "core/String.h"
#include "script/ScriptInterrupt.h"
#include "script/ScriptReport.h"

namespace {

std::set<std::string>& Reported() {
    static std::set<std::string> sNames;
    return sNames;
}

// Runs inside the protected call: the globals table and the name are its arguments.
int GetTableCall(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

void ReportFailedLookup(const char* name, const char* message) {
    if (!Reported().insert(name).second) return;
    ReportScriptError(String::Format("reading global %s failed: %s", name, message ? message : "?"));
}

bool IsLuaName(const String& part) {
    if (part.empty() || std::isdigit(static_cast<unsigned char>(part[0]))) return false;
    for (char c : part)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

} // namespace

bool ScriptPushNamePath(lua_State* L, const String& name) {
    std::vector<String> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = name.find('.', start);
        parts.push_back(String(name.substr(start, dot == String::npos ? String::npos : dot - start)));
        if (dot == String::npos) break;
        start = dot + 1;
    }
    for (const String& part : parts)
        if (!IsLuaName(part)) return false;
    lua_checkstack(L, 3);
    ScriptGetGlobal(L, parts[0].c_str());
    for (size_t i = 1; i < parts.size(); ++i) {
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_pushnil(L);
            continue;
        }
        lua_pushlstring(L, parts[i].data(), parts[i].size());
        lua_rawget(L, -2);
        lua_remove(L, -2);
    }
    return true;
}

int ScriptGetGlobal(lua_State* L, const char* name) {
    lua_checkstack(L, 3);
    // A name the globals table holds reads the same raw (an __index handler only answers
    // for absent keys), without the protected call and the closure it costs; so does an
    // absent one when the table has no metatable to ask.
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (!lua_isnil(L, -1)) return lua_type(L, -1);
    if (!lua_getmetatable(L, LUA_GLOBALSINDEX)) return LUA_TNIL;
    lua_pop(L, 2);
    lua_pushcfunction(L, &GetTableCall);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_pushstring(L, name);
    if (ScriptCall(L, 2, 1) != 0) {
        ReportFailedLookup(name, lua_tostring(L, -1));
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    return lua_type(L, -1);
}

void ResetScriptGlobalReports() { Reported().clear(); }
