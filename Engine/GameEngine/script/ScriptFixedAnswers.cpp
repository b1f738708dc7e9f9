#include "script/ScriptFixedAnswers.h"

extern "C" {
#include <lua.h>
}

int ScriptAnswerNothing(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

int ScriptAnswerTrue(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, 1);
    return 1;
}

int ScriptAnswerFalse(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, 0);
    return 1;
}

int ScriptAnswerNil(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

int ScriptAnswerZero(lua_State* L) {
    lua_settop(L, 0);
    lua_pushinteger(L, 0);
    return 1;
}

int ScriptAnswerEmptyString(lua_State* L) {
    lua_settop(L, 0);
    lua_pushlstring(L, "", 0);
    return 1;
}

int ScriptAnswerEmptyTable(lua_State* L) {
    lua_settop(L, 0);
    lua_newtable(L);
    return 1;
}
