#include "chore/LuaActors.h"

#include <iterator>
#include <set>
#include <string>

extern "C" {
#include <lua.h>
}

#include "chore/ActorAgentMapper.h"
#include "chore/AgentMap.h"
#include "scene/ScriptAgentCalls.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

// A name argument: a string or number; nil reads "" silently, anything else after a report.
String ActorScriptArgName(lua_State* L, int index, const char* function) {
    String name;
    if (ScriptArgToName(L, index, name) || lua_isnoneornil(L, index)) return name;
    ReportScriptError(String(function) + ": the name is a " + lua_typename(L, lua_type(L, index)) + ", not a string");
    return String();
}

// Pushes a table 1..n of the walk's names, stopping at a name met before (names equal but
// for case would otherwise walk forever).
template <class Next> void ActorScriptPushWalk(lua_State* L, Next next) {
    lua_newtable(L);
    std::set<std::string> met;
    int position = 0;
    for (String name = next(String()); !name.empty() && met.insert(std::string(name)).second; name = next(name)) {
        ScriptPushString(L, name);
        lua_rawseti(L, -2, ++position);
    }
}

int luaActorToAgent(lua_State* L) {
    ScriptBeginCall(L);
    const String actor = ActorScriptArgName(L, 1, "ActorToAgent");
    lua_settop(L, 0);
    ScriptPushString(L, ActorAgentMapper::ActorToAgent(actor));
    return lua_gettop(L);
}

int luaAgentToActor(lua_State* L) {
    ScriptBeginCall(L);
    const String agent = ActorScriptArgName(L, 1, "AgentToActor");
    lua_settop(L, 0);
    const Handle<AgentMap> handle = AgentMap::GetAgentMapHandle();
    const AgentMap* map = handle.GetObject();
    ScriptPushString(L, map ? map->AgentToActor(agent) : String());
    return lua_gettop(L);
}

int luaAgentToModels(lua_State* L) {
    ScriptBeginCall(L);
    const String agent = ActorScriptArgName(L, 1, "AgentToModels");
    lua_settop(L, 0);
    const Handle<AgentMap> handle = AgentMap::GetAgentMapHandle();
    if (const AgentMap* map = handle.GetObject())
        ActorScriptPushWalk(L, [map, &agent](const String& previous) { return map->GetNextModel(agent, previous); });
    return lua_gettop(L);
}

int luaModelToAgents(lua_State* L) {
    ScriptBeginCall(L);
    const String model = ActorScriptArgName(L, 1, "ModelToAgents");
    lua_settop(L, 0);
    const Handle<AgentMap> handle = AgentMap::GetAgentMapHandle();
    if (const AgentMap* map = handle.GetObject())
        ActorScriptPushWalk(L, [map, &model](const String& previous) {
            return map->GetNextAgentWithModel(model, previous);
        });
    return lua_gettop(L);
}

int luaGetAgents(lua_State* L) {
    ScriptBeginCall(L);
    lua_settop(L, 0);
    const Handle<AgentMap> handle = AgentMap::GetAgentMapHandle();
    const AgentMap* map = handle.GetObject();
    if (!map) return lua_gettop(L);
    Set<String> agents;
    map->GetAgents(agents);
    lua_newtable(L);
    int position = 0;
    for (const String& name : agents) {
        ScriptPushString(L, name);
        lua_rawseti(L, -2, ++position);
    }
    return lua_gettop(L);
}

const ScriptFunctionEntry kAgentActorFunctions[] = {
    {"ActorToAgent", &luaActorToAgent},   {"AgentToActor", &luaAgentToActor}, {"AgentToModels", &luaAgentToModels},
    {"ModelToAgents", &luaModelToAgents}, {"GetAgents", &luaGetAgents},
};

} // namespace

void AddAgentActorScriptFunctions() {
    AddScriptFunctions(kFamilyAgentActor, kAgentActorFunctions, std::size(kAgentActorFunctions));
}
