#include "scene/LuaAgentWorld.h"

#include <iterator>

extern "C" {
#include <lua.h>
}

#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/SceneScriptServices.h"
#include "scene/ScriptAgentCalls.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptValues.h"

namespace {

// The agent's root node, or null without agent or node.
int luaAgentGetWorldRot(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    if (!agent) {
        lua_pushnil(L);
        return 1;
    }
    Vector3 euler;
    agent->GetWorldQuat().GetEuler(euler.x, euler.y, euler.z);
    ScriptPushVector3(L, euler * kScriptRadiansToDegrees);
    return 1;
}

int luaAgentGetWorldRotQuat(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    if (!agent) {
        lua_pushnil(L);
        return 1;
    }
    ScriptPushQuaternion(L, agent->GetWorldQuat());
    return 1;
}

int luaAgentSetWorldRot(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Vector3 degrees;
    ScriptArgToVector3(L, 2, degrees);
    lua_settop(L, 0);
    if (Node* node = ScriptAgentNode(agent)) {
        node->SetWorldRot(ScriptEulerDegreesToQuaternion(degrees));
    }
    return 0;
}

int luaAgentSetWorldRotFromQuat(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Quaternion rot;
    ScriptArgToQuaternion(L, 2, rot);
    lua_settop(L, 0);
    if (Node* node = ScriptAgentNode(agent)) node->SetWorldRot(rot);
    return 0;
}

int luaAgentSetWorldPos(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Node* node = ScriptAgentNode(agent);
    Vector3 pos;
    // A missing agent leaves the vector unread; a bad position (reported) moves nothing.
    const bool given = node && ScriptArgToPosition(L, 2, pos);
    lua_settop(L, 0);
    if (given) node->SetWorldPos(pos);
    return 0;
}

constexpr ScriptFunctionEntry kAgentWorldFunctions[] = {
    {"AgentGetWorldRot", &luaAgentGetWorldRot},
    {"AgentGetWorldRotQuat", &luaAgentGetWorldRotQuat},
    {"AgentSetWorldRot", &luaAgentSetWorldRot},
    {"AgentSetWorldRotFromQuat", &luaAgentSetWorldRotFromQuat},
    {"AgentSetWorldPos", &luaAgentSetWorldPos},
};

} // namespace

void AddAgentWorldScriptFunctions() {
    AddScriptFunctions(kFamilyAgents, kAgentWorldFunctions, std::size(kAgentWorldFunctions));
}
