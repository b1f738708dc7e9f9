#include "anim/LuaAnimations.h"

#include <iterator>
#include <string>

extern "C" {
#include <lua.h>
}

#include "anim/Animation.h"
#include "anim/AnimationManager.h"
#include "anim/LuaAnimatedValue.h"
#include "anim/PlaybackController.h"
#include "resource/HandleObjectInfo.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/SceneScriptServices.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptManager.h"
#include "script/ScriptReport.h"
#include "script/ScriptThread.h"
#include "script/ScriptValues.h"

namespace {

using PC = PlaybackController;

Handle<Animation> ArgToAnimation(lua_State* L, int index) { return ScriptArgToHandle<Animation>(L, index); }

int luaAnimationCreate(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, 0);
    return 1;
}

int luaAnimationGetName(lua_State* L) {
    Handle<Animation> handle = ArgToAnimation(L, 1);
    lua_settop(L, 0);
    if (Animation* animation = handle.GetObject()) ScriptPushSymbol(L, animation->mName);
    else lua_pushnil(L);
    return 1;
}

int luaAnimationGetLength(lua_State* L) {
    Handle<Animation> handle = ArgToAnimation(L, 1);
    lua_settop(L, 0);
    Animation* animation = handle.GetObject();
    ScriptPushNumber(L, animation ? animation->mLength : 0.0f);
    return 1;
}

// A controller playing the animation holds a lock on its record and its mixers evaluate
// the values: clearing them then would free what is still read, so a locked record is
// refused.
int luaAnimationClear(lua_State* L) {
    Handle<Animation> handle = ArgToAnimation(L, 1);
    lua_settop(L, 0);
    Animation* animation = handle.GetObject();
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    bool cleared = false;
    if (animation && record && record->GetLockCount() > 0) {
        ReportScriptError(String("AnimationClear: the animation is locked (it is playing); nothing cleared"));
    } else if (animation) {
        animation->ClearValues();
        cleared = true;
    }
    lua_pushboolean(L, cleared);
    return 1;
}

// Appends a script-described value (anim/LuaAnimatedValue.h) to the animation. Without an
// animation or a table nothing is made: false and one report.
int luaAnimationAddLuaEntry(lua_State* L) {
    lua_checkstack(L, 2);
    Handle<Animation> handle = ArgToAnimation(L, 1);
    Animation* animation = handle.GetObject();
    bool added = false;
    if (!animation || !lua_istable(L, 2)) {
        ReportScriptError(String("AnimationAddLuaEntry: ") +
                                (animation ? "the second argument is no table" : "no such animation") +
                                "; nothing added");
    } else {
        MetaClassDescription* desc = GetMetaClassDescription<LuaAnimatedValueBase>();
        auto* value = static_cast<LuaAnimatedValueBase*>(desc->NewObject());
        if (value && value->InitFromTable(L, 2) && animation->AddValue(value)) {
            added = true;
        } else if (value) {
            desc->DeleteObject(value);
            ReportScriptError(String("AnimationAddLuaEntry: the value could not be made; nothing added"));
        }
    }
    lua_settop(L, 0);
    lua_pushboolean(L, added);
    return 1;
}

// The arguments of the playing functions, read before the stack is cleared.
struct PlayArgs {
    Ptr<Agent> agent;
    Handle<Animation> animation;
    int priority = 0;
    bool looping = false;
};

PlayArgs ReadPlayArgs(lua_State* L, int priorityIndex, int loopingIndex) {
    PlayArgs args;
    args.agent = ScriptArgToAgent(L, 1);
    args.animation = ArgToAnimation(L, 2);
    if (priorityIndex) args.priority = ScriptArgToInt(L, priorityIndex);
    if (loopingIndex) args.looping = ScriptArgToBool(L, loopingIndex);
    lua_settop(L, 0);
    return args;
}

int PushPlayed(lua_State* L, const PlayArgs& args) {
    Ptr<PC> controller(PlayAnimationOnAgent(args.agent.get(), args.animation.GetObject(), args.priority, args.looping));
    if (controller) ScriptPushValue(L, controller.get(), GetMetaClassDescription<PC>());
    else lua_pushnil(L);
    return 1;
}

int luaPlayAnimation(lua_State* L) {
    const int n = lua_gettop(L);
    return PushPlayed(L, ReadPlayArgs(L, n >= 3 ? 3 : 0, n >= 4 ? 4 : 0));
}

int luaPlayAnimationLooping(lua_State* L) {
    PlayArgs args = ReadPlayArgs(L, 0, 0);
    args.looping = true;
    return PushPlayed(L, args);
}

// The priority is read only from exactly three arguments. Outside an engine thread the
// animation still plays, but nothing waits: reported, nil.
int luaPlayAnimationAndWait(lua_State* L) {
    const int n = lua_gettop(L);
    ScriptObject* thread = ScriptThreadForWait(L, "PlayAnimationAndWait");
    {
        const PlayArgs args = ReadPlayArgs(L, n == 3 ? 3 : 0, 0);
        Ptr<PC> controller(PlayAnimationOnAgent(args.agent.get(), args.animation.GetObject(), args.priority, false));
        if (!controller || !thread) {
            lua_pushnil(L);
            return 1;
        }
        ScriptThreadWaitForController(thread, controller.get());
    }
    // Nothing with a destructor is left on this frame when it yields.
    return ScriptYield(L);
}

const ScriptFunctionEntry kFunctions[] = {
    {"AnimationCreate", &luaAnimationCreate},
    {"AnimationGetName", &luaAnimationGetName},
    {"AnimationGetLength", &luaAnimationGetLength},
    {"AnimationClear", &luaAnimationClear},
    {"AnimationAddLuaEntry", &luaAnimationAddLuaEntry},
    {"PlayAnimation", &luaPlayAnimation},
    {"PlayAnimationLooping", &luaPlayAnimationLooping},
    {"PlayAnimationAndWait", &luaPlayAnimationAndWait},
};

} // namespace

PlaybackController* PlayAnimationOnAgent(Agent* agent, Animation* animation, int priority, bool looping) {
    if (!agent || !agent->mpNode || !animation) return nullptr;
    AnimationManager* manager = agent->mpNode->GetObjData<AnimationManager>(Symbol(), true);
    if (!manager) return nullptr;
    manager->mpAgent = agent;
    Ptr<PC> controller(new PC);
    if (!controller) return nullptr;
    controller->SetLength(animation->mLength);
    controller->SetPriority(priority);
    if (looping) controller->SetFlags(PC::eLooping);
    else controller->ClearFlags(PC::eLooping);
    manager->ApplyAnimation(controller.get(), animation, AnimationManager::kAllTargets);
    controller->SetName(animation->mName);
    controller->Play();
    // The manager's set holds it from here on.
    return controller.get();
}

void AddAnimationScriptFunctions() { AddScriptFunctions(kFamilyAnimations, kFunctions, std::size(kFunctions)); }
