#include "app/InputMapperScriptHooks.h"

extern "C" {
#include <lua.h>
}

#include "app/InputMapper.h"
#include "scene/ScriptAgentCalls.h"
#include "script/ScriptInterrupt.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"
#include "script/ScriptValues.h"

namespace {

void SetKey(lua_State* L, ScriptManager::Key key) {
    ScriptManager::PushKey(L, key);
    lua_insert(L, -2);
    lua_rawset(L, -3);
}

// The event table of one call: "code", "type", "x", "y", "controller", "agent" (the
// agent's script object, or nil without agent) and "agentName".
void PushEventTable(lua_State* L, const InputMapper::EventArgs& args) {
    lua_createtable(L, 0, 7);
    lua_pushinteger(L, args.code);
    SetKey(L, ScriptManager::kKeyCode);
    lua_pushinteger(L, args.type);
    SetKey(L, ScriptManager::kKeyType);
    ScriptPushNumber(L, args.x);
    SetKey(L, ScriptManager::kKeyX);
    ScriptPushNumber(L, args.y);
    SetKey(L, ScriptManager::kKeyY);
    lua_pushinteger(L, args.controller);
    SetKey(L, ScriptManager::kKeyController);
    ScriptPushAgent(L, args.agent); // made when no script has held the agent yet
    SetKey(L, ScriptManager::kKeyAgent);
    ScriptPushString(L, args.agentName);
    SetKey(L, ScriptManager::kKeyAgentName);
}

// handler[method], indexed inside a protected call (a handler may have an __index).
int IndexHandler(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

int32_t GetFunctionRef(const String& name) { return ScriptGetFunctionRef(name); }

void CallFunction(int32_t functionRef, const InputMapper::EventArgs& args) {
    lua_State* L = ScriptManager::GetState();
    if (!L || !lua_checkstack(L, 4)) return;
    const int index = lua_gettop(L) + 1;
    lua_rawgeti(L, LUA_GLOBALSINDEX, functionRef);
    PushEventTable(L, args);
    ScriptCallAsThread(L, index);
}

void CallHandlerMethod(int32_t handlerRef, const String& method, const InputMapper::EventArgs& args) {
    lua_State* L = ScriptManager::GetState();
    if (!L || !lua_checkstack(L, 6)) return;
    const int top = lua_gettop(L);
    lua_pushcfunction(L, &IndexHandler);
    lua_rawgeti(L, LUA_GLOBALSINDEX, handlerRef);
    ScriptPushString(L, method);
    if (ScriptCall(L, 2, 1) != 0 || !lua_isfunction(L, -1)) {
        lua_settop(L, top);
        return;
    }
    const int index = lua_gettop(L);
    lua_rawgeti(L, LUA_GLOBALSINDEX, handlerRef);
    PushEventTable(L, args);
    ScriptCallAsThread(L, index);
    lua_settop(L, top);
}

void Unref(int32_t ref) { ScriptUnref(ref); }

} // namespace

void InstallInputMapperScriptHooks() {
    InputMapper::ScriptHooks hooks;
    hooks.getFunctionRef = &GetFunctionRef;
    hooks.callFunction = &CallFunction;
    hooks.callHandlerMethod = &CallHandlerMethod;
    hooks.unref = &Unref;
    InputMapper::SetScriptHooks(&hooks);
}
