// The path, Symbol and String script functions: the folder and file parts of a path, and
// comparisons of names as Symbols (texts hashed without regard to ASCII case, Symbol
// proxies by their value).
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptValues.h"

namespace {

int PushText(lua_State* L, const String& text) {
    lua_settop(L, 0);
    ScriptPushString(L, text);
    return 1;
}

int luaStringPath(lua_State* L) {
    lua_checkstack(L, 2);
    return PushText(L, ScriptArgToString(L, 1).GetDirectory());
}

int luaStringFilename(lua_State* L) {
    lua_checkstack(L, 2);
    return PushText(L, ScriptArgToString(L, 1).GetFileName());
}

int luaSymbolCompare(lua_State* L) {
    lua_checkstack(L, 2);
    const bool same = ScriptArgToSymbol(L, 1) == ScriptArgToSymbol(L, 2);
    lua_settop(L, 0);
    lua_pushboolean(L, same);
    return 1;
}

int luaSymbolStringCompare(lua_State* L) {
    lua_checkstack(L, 2);
    const bool same = ScriptArgToSymbol(L, 1) == Symbol(ScriptArgToString(L, 2));
    lua_settop(L, 0);
    lua_pushboolean(L, same);
    return 1;
}

constexpr ScriptFunctionEntry kStringFunctions[] = {
    {"StringPath", &luaStringPath},
    {"StringFilename", &luaStringFilename},
    {"SymbolCompare", &luaSymbolCompare},
    {"SymbolStringCompare", &luaSymbolStringCompare},
};

} // namespace

void AddStringScriptFunctions() {
    AddScriptFunctions(kFamilyStrings, kStringFunctions, std::size(kStringFunctions));
}
