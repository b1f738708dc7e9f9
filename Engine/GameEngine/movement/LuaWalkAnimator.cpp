#include "movement/LuaWalkAnimator.h"

#include <cmath>
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "anim/PlaybackController.h"
#include "anim/SkeletonInstanceAnim.h"
#include "movement/WalkAnimator.h"
#include "movement/WalkAnimatorPriorities.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/SkeletonInstance.h"
#include "scene/SceneScriptServices.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptObject.h"
#include "script/ScriptValues.h"

namespace {

WalkAnimator* FindWalkAnimator(Agent* agent) {
    return agent && agent->mpNode ? agent->mpNode->GetObjData<WalkAnimator>(Symbol(), false) : nullptr;
}

int luaAgentSetWalkAnimatorPrevPos(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Vector3 position;
    ScriptArgToVector3(L, 2, position);
    lua_settop(L, 0);
    if (WalkAnimator* walk = FindWalkAnimator(agent.get())) walk->mPrevPos = position;
    return 0;
}

// Without an agent nothing is pushed; without walk animator or controller, nil.
int PushController(lua_State* L, bool forward) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    if (!agent) return 0;
    Ptr<PlaybackController> controller;
    if (WalkAnimator* walk = FindWalkAnimator(agent.get()))
        controller = forward ? walk->mpForwardController : walk->mpIdleController;
    Ptr<ScriptObject> proxy;
    if (controller)
        proxy = ScriptObject::FindOrCreate(controller.get(), GetMetaClassDescription<PlaybackController>());
    if (proxy) proxy->Push(L, false);
    else lua_pushnil(L);
    return 1;
}

int luaAgentGetWalkAnimatorIdleController(lua_State* L) { return PushController(L, false); }
int luaAgentGetWalkAnimatorForwardController(lua_State* L) { return PushController(L, true); }

int luaAgentGetForwardAnimVelocity(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    float speed = 0.0f;
    if (WalkAnimator* walk = FindWalkAnimator(agent.get())) {
        const Vector3 v = walk->GetForwardAnimVelocity();
        speed = std::sqrt(v.y * v.y + v.x * v.x + v.z * v.z);
    }
    ScriptPushNumber(L, speed);
    return 1;
}

int luaAgentGetLookAtPosition(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    lua_pushnil(L);
    SkeletonInstance* skeleton =
        agent && agent->mpNode ? agent->mpNode->GetObjData<SkeletonInstance>(Symbol(), false) : nullptr;
    if (!skeleton) return 1;
    Handle<PropertySet> props;
    PropertySet* set = agent->GetProperties(props).GetObject();
    const Symbol key(kLookAtTargetNodeNameKey);
    if (!set || !set->HasKey(key, true)) return 1;
    String name(kDefaultLookAtNodeName);
    set->GetKeyValue(key, name, true);
    ExtraNodeData* data = SkeletonInstanceAnim::FindOrCreateNode(*skeleton, Symbol(name.c_str()), true);
    if (!data) return 1;
    Node& node = data->mNode;
    // A node made here hangs under the agent, placed relative to it.
    if (!node.GetParent() && agent->mpNode) node.AttachToParent(*agent->mpNode, false);
    const Vector3 position = node.GetWorldTransform().mTrans;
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

void AddWalkAnimatorScriptFunctions() {
    AddScriptFunctions(kFamilyEngine, kWalkAnimatorFunctions, std::size(kWalkAnimatorFunctions));
}
