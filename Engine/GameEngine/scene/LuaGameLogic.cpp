#include "scene/LuaGameLogic.h"

#include <iterator>

extern "C" {
#include <lua.h>
}

#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/GameLogic.h"
#include "scene/SceneScriptServices.h"
#include "scene/ScriptAgentCalls.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptValues.h"

namespace {

int luaGameLogicSet(lua_State* L) {
    ScriptBeginCall(L);
    const Handle<PropertySet> parent = ScriptArgToHandle<PropertySet>(L, 1);
    lua_settop(L, 0);
    SetGameLogicParent(parent);
    return lua_gettop(L);
}

int luaGameLogicGet(lua_State* L) {
    ScriptBeginCall(L);
    lua_settop(L, 0);
    ScriptPushPropertySetHandle(L, GetGameLogicProperties());
    return lua_gettop(L);
}

int luaGameLogicSetAgent(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    SetGameLogicAgent(agent.get());
    return lua_gettop(L);
}

int luaGameLogicClear(lua_State* L) {
    ScriptBeginCall(L);
    lua_settop(L, 0);
    ClearGameLogic();
    return lua_gettop(L);
}

int luaGameLogicSetChangedCallback(lua_State* L) {
    ScriptBeginCall(L);
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    SetGameLogicChangedCallback(name);
    return lua_gettop(L);
}

const ScriptFunctionEntry kGameLogicFunctions[] = {
    {"GameLogicSet", &luaGameLogicSet},
    {"GameLogicGet", &luaGameLogicGet},
    {"GameLogicSetAgent", &luaGameLogicSetAgent},
    {"GameLogicClear", &luaGameLogicClear},
    {"GameLogicSetChangedCallback", &luaGameLogicSetChangedCallback},
};

} // namespace

void AddGameLogicScriptFunctions() {
    AddScriptFunctions(kFamilyGameLogic, kGameLogicFunctions, std::size(kGameLogicFunctions));
}
