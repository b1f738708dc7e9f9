#include "movement/LuaPhysics.h"

#include <iterator>

extern "C" {
#include <lua.h>
}

#include "core/CallbackList.h"
#include "movement/Physics.h"
#include "scene/Agent.h"
#include "scene/SceneScriptServices.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptValues.h"

namespace {

// "time" in any case gives the timed mode; any other text, or no text, "stopped".
int32_t PhysicsModeArg(lua_State* L, int index) {
    if (!ScriptIsString(L, index)) return Physics::eMode_Stopped;
    return ScriptToString(L, index).IsEqualNoCase("time") ? Physics::eMode_Time : Physics::eMode_Stopped;
}

Vector3 PhysicsVectorArg(lua_State* L, int index) {
    Vector3 v;
    ScriptArgToVector3(L, index, v);
    return v;
}

int luaPhysicsStopAllMovingAgents(lua_State* L) {
    const bool fire = lua_gettop(L) >= 1 && ScriptArgToBool(L, 1);
    lua_settop(L, 0);
    Physics::StopAllMovingAgents(fire);
    return 0;
}

int luaPhysicsSetDoneMovingCallback(lua_State* L) {
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    Physics::GetDoneMovingCallbacks().AddScriptFunction(name);
    return 0;
}

// Agent, target, time or speed, moveNode, gravity.
template <void (*Move)(const Ptr<Agent>&, const Vector3&, float, bool, bool)>
int luaPhysicsMoveTo(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const Vector3 target = PhysicsVectorArg(L, 2);
    const float amount = ScriptArgToFloat(L, 3);
    const bool moveNode = ScriptArgToBool(L, 4);
    const bool gravity = ScriptArgToBool(L, 5);
    lua_settop(L, 0);
    if (agent) Move(agent, target, amount, moveNode, gravity);
    return 0;
}

// As luaPhysicsMoveTo, then mode, an unused number, bounce (from 8 arguments) and
// restitution (from 9, else 0.5).
template <void (*Move)(const Ptr<Agent>&, const Vector3&, float, bool, bool, int32_t, bool, float)>
int luaPhysicsMoveThrough(lua_State* L) {
    const int n = lua_gettop(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const Vector3 target = PhysicsVectorArg(L, 2);
    const float amount = ScriptArgToFloat(L, 3);
    const bool moveNode = ScriptArgToBool(L, 4);
    const bool gravity = ScriptArgToBool(L, 5);
    const int32_t mode = PhysicsModeArg(L, 6);
    const bool bounce = n > 7 && ScriptArgToBool(L, 8);
    const float restitution = n > 8 ? ScriptArgToFloat(L, 9) : 0.5f;
    lua_settop(L, 0);
    if (agent) Move(agent, target, amount, moveNode, gravity, mode, bounce, restitution);
    return 0;
}

int luaPhysicsMoveAgent(lua_State* L) {
    const int n = lua_gettop(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const Vector3 velocity = PhysicsVectorArg(L, 2);
    const Vector3 acceleration = PhysicsVectorArg(L, 3);
    const bool moveNode = ScriptArgToBool(L, 4);
    const int32_t mode = PhysicsModeArg(L, 5);
    const float duration = ScriptArgToFloat(L, 6);
    const bool bounce = n > 6 && ScriptArgToBool(L, 7);
    const float restitution = n > 7 ? ScriptArgToFloat(L, 8) : 0.5f;
    lua_settop(L, 0);
    if (agent) Physics::MoveAgent(agent, velocity, acceleration, moveNode, mode, duration, bounce, restitution);
    return 0;
}

int luaPhysicsStopMovingAgent(lua_State* L) {
    const int n = lua_gettop(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const bool fire = n > 1 && ScriptArgToBool(L, 2);
    lua_settop(L, 0);
    if (agent) Physics::StopMovingAgent(agent, fire);
    return 0;
}

int luaPhysicsGetMovingAgentPos(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    return ScriptPushVector3(L, agent ? Physics::GetMovingAgentPos(agent) : Vector3());
}

constexpr ScriptFunctionEntry kPhysicsFunctions[] = {
    {"PhysicsStopAllMovingAgents", &luaPhysicsStopAllMovingAgents},
    {"PhysicsSetDoneMovingCallback", &luaPhysicsSetDoneMovingCallback},
    {"PhysicsMoveAgentToByTime", &luaPhysicsMoveTo<&Physics::MoveAgentToByTime>},
    {"PhysicsMoveAgentToBySpeed", &luaPhysicsMoveTo<&Physics::MoveAgentToBySpeed>},
    {"PhysicsMoveAgentThroughByTime", &luaPhysicsMoveThrough<&Physics::MoveAgentThroughByTime>},
    {"PhysicsMoveAgentThroughBySpeed", &luaPhysicsMoveThrough<&Physics::MoveAgentThroughBySpeed>},
    {"PhysicsMoveAgent", &luaPhysicsMoveAgent},
    {"PhysicsStopMovingAgent", &luaPhysicsStopMovingAgent},
    {"PhysicsGetMovingAgentPos", &luaPhysicsGetMovingAgentPos},
};

} // namespace

void AddPhysicsScriptFunctions() {
    AddScriptFunctions(kFamilyPhysics, kPhysicsFunctions, std::size(kPhysicsFunctions));
}
