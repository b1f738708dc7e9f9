#include "movement/LuaWalkAnimator.h"

#include <cmath>
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "movement/WalkAnimatorPriorities.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/SceneScriptServices.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptObject.h"
#include "script/ScriptValues.h"

namespace {

AgentAnimationAccess gAccess;

bool FindWalkAnimator(Agent* agent, WalkAnimatorView& out) {
    return agent && gAccess.findWalkAnimator && gAccess.findWalkAnimator(agent, out);
}

int luaAgentSetWalkAnimatorPrevPos(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Vector3 position;
    ScriptArgToVector3(L, 2, position);
    lua_settop(L, 0);
    WalkAnimatorView walk;
    if (FindWalkAnimator(agent.get(), walk) && walk.mpPrevPos) *walk.mpPrevPos = position;
    return 0;
}

// Without an agent nothing is pushed; without walk animator or controller, nil.
int PushController(lua_State* L, bool forward) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    if (!agent) return 0;
    WalkAnimatorView walk;
    void* controller = nullptr;
    if (FindWalkAnimator(agent.get(), walk)) controller = forward ? walk.mpForwardController : walk.mpIdleController;
    if (!controller || !walk.mpControllerDescription) {
        lua_pushnil(L);
        return 1;
    }
    if (walk.modifyControllerRefCount) walk.modifyControllerRefCount(controller, +1);
    Ptr<ScriptObject> proxy = ScriptObject::FindOrCreate(controller, walk.mpControllerDescription);
    if (proxy) proxy->Push(L, false);
    else lua_pushnil(L);
    if (walk.modifyControllerRefCount) walk.modifyControllerRefCount(controller, -1);
    return 1;
}

int luaAgentGetWalkAnimatorIdleController(lua_State* L) { return PushController(L, false); }
int luaAgentGetWalkAnimatorForwardController(lua_State* L) { return PushController(L, true); }

int luaAgentGetForwardAnimVelocity(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    WalkAnimatorView walk;
    float speed = 0.0f;
    if (FindWalkAnimator(agent.get(), walk)) {
        const Vector3& v = walk.mForwardAnimVelocity;
        speed = std::sqrt(v.y * v.y + v.x * v.x + v.z * v.z);
    }
    ScriptPushNumber(L, speed);
    return 1;
}

int luaAgentGetLookAtPosition(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    lua_pushnil(L);
    if (!agent || !gAccess.hasSkeleton || !gAccess.hasSkeleton(agent.get())) return 1;
    Handle<PropertySet> props;
    PropertySet* set = agent->GetProperties(props).GetObject();
    const Symbol key(kLookAtTargetNodeNameKey);
    if (!set || !set->HasKey(key, true)) return 1;
    String name(kDefaultLookAtNodeName);
    set->GetKeyValue(key, name, true);
    Vector3 position;
    if (!gAccess.lookAtNodeWorldPosition || !gAccess.lookAtNodeWorldPosition(agent.get(), Symbol(name.c_str()), position))
        return 1;
    lua_settop(L, 0);
    ScriptPushVector3(L, position);
    return 1;
}

int luaWalkAnimatorUseCurrentPriorities(lua_State* L) {
    lua_settop(L, 0);
    WalkAnimatorPriorities::UseCurrentPriorities();
    return 0;
}

int luaWalkAnimatorUsePrioritiesVer2(lua_State* L) {
    lua_settop(L, 0);
    WalkAnimatorPriorities::UsePrioritiesVer2();
    return 0;
}

constexpr ScriptFunctionEntry kWalkAnimatorFunctions[] = {
    {"AgentSetWalkAnimatorPrevPos", &luaAgentSetWalkAnimatorPrevPos},
    {"AgentGetWalkAnimatorIdleController", &luaAgentGetWalkAnimatorIdleController},
    {"AgentGetWalkAnimatorForwardController", &luaAgentGetWalkAnimatorForwardController},
    {"AgentGetForwardAnimVelocity", &luaAgentGetForwardAnimVelocity},
    {"AgentGetLookAtPosition", &luaAgentGetLookAtPosition},
    {"WalkAnimatorUseCurrentPriorities", &luaWalkAnimatorUseCurrentPriorities},
    {"WalkAnimatorUsePrioritiesVer2", &luaWalkAnimatorUsePrioritiesVer2},
};

} // namespace

void SetAgentAnimationAccess(const AgentAnimationAccess* access) { gAccess = access ? *access : AgentAnimationAccess(); }

void AddWalkAnimatorScriptFunctions() {
    AddScriptFunctions(kFamilyEngine, kWalkAnimatorFunctions, std::size(kWalkAnimatorFunctions));
}
