#include "script/ScriptGlobals.h"

#include <set>
#include <string>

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

} // namespace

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
