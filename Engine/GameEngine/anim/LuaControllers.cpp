#include "anim/LuaControllers.h"

#include <cmath>
#include <iterator>
#include <string>

extern "C" {
#include <lua.h>
}

#include "anim/ControllerScriptWait.h"
#include "anim/PlaybackController.h"
#include "resource/Handle.h"
#include "resource/HandleObjectInfo.h"
#include "scene/SceneScriptServices.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"
#include "script/ScriptThread.h"
#include "script/ScriptValues.h"

namespace {

using PC = PlaybackController;

ControllerChoreLookup gChoreLookup = nullptr;

int luaControllerFind(lua_State* L) {
    const bool named = lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER;
    const Symbol name = named ? Symbol(ScriptToString(L, 1).c_str()) : Symbol();
    lua_settop(L, 0);
    Ptr<PC> best;
    if (named)
        for (PC* c = PC::GetFirst(); c; c = PC::GetNext(c))
            if (c->GetName() == name) best = c;
    return ScriptPushPlaybackController(L, best.get());
}

// The functions that only act: read the controller and the values, empty the stack, act.
template <void (*Act)(lua_State*, PC*)> int Acting(lua_State* L, const char* function) {
    Ptr<PC> c = ScriptArgToController(L, function);
    if (c) Act(L, c.get()); // reads its further arguments first, then empties the stack
    lua_settop(L, 0);
    return 0;
}

#define GE_CONTROLLER_ACTION(Name, body)                                                          \
    void Act##Name(lua_State* L, PC* c) {                                                         \
        (void)L;                                                                                  \
        body;                                                                                     \
    }                                                                                             \
    int luaController##Name(lua_State* L) { return Acting<&Act##Name>(L, "Controller" #Name); }

// A flag setter: argument 2 true sets the bit, false or missing clears it.
#define GE_CONTROLLER_FLAG(Name, bit)                                                             \
    GE_CONTROLLER_ACTION(Name, if (ScriptArgToBool(L, 2)) c->SetFlags(bit); else c->ClearFlags(bit))

GE_CONTROLLER_ACTION(Play, c->Play())
GE_CONTROLLER_ACTION(Pause, c->Pause())
GE_CONTROLLER_ACTION(Stop, c->Stop())
GE_CONTROLLER_ACTION(Kill, c->Kill())
GE_CONTROLLER_ACTION(FadeIn, {
    const float time = ScriptArgToFloat(L, 2);
    const bool eased = ScriptArgToBool(L, 3);
    c->FadeIn(time, eased ? PC::eFadeSmooth : PC::eFadeLinear);
})
GE_CONTROLLER_ACTION(FadeOut, {
    const float time = ScriptArgToFloat(L, 2);
    const bool eased = ScriptArgToBool(L, 3);
    c->FadeOut(time, eased ? PC::eFadeSmooth : PC::eFadeLinear);
})
// From the own contribution, as every fade of a controller works on it.
GE_CONTROLLER_ACTION(FadeTo, {
    const float time = ScriptArgToFloat(L, 2);
    const float target = ScriptArgToFloat(L, 3);
    const bool pauseAtEnd = ScriptArgToBool(L, 4);
    c->FadeTo(time, c->GetContribution(), target, pauseAtEnd, PC::eFadeLinear);
})
GE_CONTROLLER_ACTION(SetTimeScale, c->SetTimeScale(ScriptArgToFloat(L, 2)))
GE_CONTROLLER_ACTION(SetLength, c->SetLength(ScriptArgToFloat(L, 2)))
GE_CONTROLLER_ACTION(SetVolume, c->SetContribution(ScriptArgToFloat(L, 2)))
GE_CONTROLLER_ACTION(SetSoundVolume, c->SetSoundVolume(ScriptArgToFloat(L, 2)))
GE_CONTROLLER_ACTION(SetContribution, c->SetContribution(ScriptArgToFloat(L, 2)))
GE_CONTROLLER_ACTION(SetTime, {
    c->SetTime(ScriptArgToFloat(L, 2));
    c->SetFlags(PC::eTimeJumped);
})
GE_CONTROLLER_ACTION(SetTimePercent, c->SetTimeFraction(ScriptArgToFloat(L, 2)))
GE_CONTROLLER_ACTION(SetName, {
    if (lua_type(L, 2) == LUA_TSTRING || lua_type(L, 2) == LUA_TNUMBER) c->SetName(Symbol(ScriptToString(L, 2).c_str()));
})
GE_CONTROLLER_ACTION(SetPriority, {
    // Truncated toward zero; numbers beyond the int range stop at its ends.
    c->SetPriority(lua_isnumber(L, 2) ? ScriptNumberToIntClamped(lua_tonumber(L, 2)) : 0);
})
GE_CONTROLLER_ACTION(SetScene, {
    if (Scene* scene = ScriptArgToScene(L, 2)) c->SetScene(scene);
})
GE_CONTROLLER_FLAG(SetLooping, PC::eLooping)
GE_CONTROLLER_FLAG(SetEndPause, PC::eEndPause)
GE_CONTROLLER_FLAG(DisableTimeSync, PC::eTimeSyncDisabled)
GE_CONTROLLER_FLAG(SetVoice, PC::eVoice)
GE_CONTROLLER_FLAG(SetMusic, PC::eMusic)
GE_CONTROLLER_FLAG(SetAmbient, PC::eAmbient)
GE_CONTROLLER_FLAG(SetLanguage, PC::eVoice)
GE_CONTROLLER_FLAG(Drift, PC::eDrift)

// Outside an engine thread nothing waits: reported, nil.
int luaControllerWait(lua_State* L) {
    ScriptObject* thread = ScriptThreadForWait(L, "ControllerWait");
    {
        Ptr<PC> c = ScriptArgToController(L, "ControllerWait");
        lua_settop(L, 0);
        if (!c || !c->HasFlags(PC::eActive | PC::eJustStarted)) return 0;
        if (!thread) {
            lua_pushnil(L);
            return 1;
        }
        ScriptThreadWaitForController(thread, c.get());
    }
    // Nothing with a destructor is left on this frame when it yields.
    return ScriptYield(L);
}

int luaControllerGetLength(lua_State* L) {
    Ptr<PC> c = ScriptArgToController(L, "ControllerGetLength");
    lua_settop(L, 0);
    if (!c) lua_pushnil(L);
    else ScriptPushNumber(L, c->GetLength());
    return 1;
}

int luaControllerGetPriority(lua_State* L) {
    Ptr<PC> c = ScriptArgToController(L, "ControllerGetPriority");
    lua_settop(L, 0);
    if (!c) lua_pushnil(L);
    else lua_pushnumber(L, c->GetPriority());
    return 1;
}

int luaControllerGetTime(lua_State* L) {
    Ptr<PC> c = ScriptArgToController(L, "ControllerGetTime");
    lua_settop(L, 0);
    ScriptPushNumber(L, c ? c->GetEffectiveTime() : 0.0f);
    return 1;
}

int luaControllerGetContribution(lua_State* L) {
    Ptr<PC> c = ScriptArgToController(L, "ControllerGetContribution");
    lua_settop(L, 0);
    ScriptPushNumber(L, c ? c->GetEffectiveContribution() : 0.0f);
    return 1;
}

int luaControllerIsPlaying(lua_State* L) {
    Ptr<PC> c = ScriptArgToController(L, "ControllerIsPlaying");
    lua_settop(L, 0);
    lua_pushboolean(L, c && c->HasFlags(PC::eActive | PC::eJustStarted));
    return 1;
}

int luaControllerIsPaused(lua_State* L) {
    Ptr<PC> c = ScriptArgToController(L, "ControllerIsPaused");
    lua_settop(L, 0);
    lua_pushboolean(L, c && c->IsPaused());
    return 1;
}

int luaControllerGetParent(lua_State* L) {
    Ptr<PC> c = ScriptArgToController(L, "ControllerGetParent");
    const bool root = ScriptArgToBool(L, 2);
    lua_settop(L, 0);
    if (!c) return 0;
    Ptr<PC> result = root ? c->GetRoot() : c->GetParent();
    return ScriptPushPlaybackController(L, result.get());
}

int luaControllerGetChore(lua_State* L) {
    Ptr<PC> c = ScriptArgToController(L, "ControllerGetChore");
    lua_settop(L, 0);
    if (!c) return 0;
    HandleBase chore;
    if (!gChoreLookup || !gChoreLookup(c.get(), chore)) {
        lua_pushnil(L);
        return 1;
    }
    if (chore.IsEmpty()) return 0;
    ScriptPushHandle(L, chore);
    return 1;
}

const ScriptFunctionEntry kControllerFunctions[] = {
    {"ControllerFind", &luaControllerFind},
    {"ControllerPlay", &luaControllerPlay},
    {"ControllerPause", &luaControllerPause},
    {"ControllerStop", &luaControllerStop},
    {"ControllerWait", &luaControllerWait},
    {"ControllerFadeIn", &luaControllerFadeIn},
    {"ControllerFadeOut", &luaControllerFadeOut},
    {"ControllerFadeTo", &luaControllerFadeTo},
    {"ControllerSetTimeScale", &luaControllerSetTimeScale},
    {"ControllerKill", &luaControllerKill},
    {"ControllerGetLength", &luaControllerGetLength},
    {"ControllerSetLength", &luaControllerSetLength},
    {"ControllerIsPlaying", &luaControllerIsPlaying},
    {"ControllerIsPaused", &luaControllerIsPaused},
    {"ControllerSetVolume", &luaControllerSetVolume},
    {"ControllerSetSoundVolume", &luaControllerSetSoundVolume},
    {"ControllerSetLooping", &luaControllerSetLooping},
    {"ControllerSetEndPause", &luaControllerSetEndPause},
    {"ControllerGetTime", &luaControllerGetTime},
    {"ControllerSetTime", &luaControllerSetTime},
    {"ControllerSetTimePercent", &luaControllerSetTimePercent},
    {"ControllerGetContribution", &luaControllerGetContribution},
    {"ControllerSetContribution", &luaControllerSetContribution},
    {"ControllerDisableTimeSync", &luaControllerDisableTimeSync},
    {"ControllerSetVoice", &luaControllerSetVoice},
    {"ControllerSetMusic", &luaControllerSetMusic},
    {"ControllerSetAmbient", &luaControllerSetAmbient},
    {"ControllerSetLanguage", &luaControllerSetLanguage},
    {"ControllerSetName", &luaControllerSetName},
    {"ControllerDrift", &luaControllerDrift},
    {"ControllerSetPriority", &luaControllerSetPriority},
    {"ControllerGetPriority", &luaControllerGetPriority},
    {"ControllerSetScene", &luaControllerSetScene},
    {"ControllerGetParent", &luaControllerGetParent},
    {"ControllerGetChore", &luaControllerGetChore},
};
static_assert(std::size(kControllerFunctions) == 35);

} // namespace

Ptr<PC> ScriptArgToController(lua_State* L, const char* function, int index) {
    lua_checkstack(L, 2);
    if (!lua_isnoneornil(L, index) && !ScriptIsObjectProxy(L, index)) {
        ReportScriptArgument(L, index, "expected a controller, got " + ScriptDescribeArgument(L, index));
        return Ptr<PC>();
    }
    Ptr<ScriptObject> proxy = ScriptArgToObject(L, index);
    if (!proxy || proxy->GetKind() != ScriptObject::kKindObject || !proxy->GetObject()) return Ptr<PC>();
    MetaClassDescription* controllerDesc = GetMetaClassDescription<PC>();
    if (proxy->GetDescription() == controllerDesc) return Ptr<PC>(static_cast<PC*>(proxy->GetObject()));
    if (proxy->GetDescription() != GetMetaClassDescription<HandleObjectInfo>()) return Ptr<PC>();
    auto* record = static_cast<HandleObjectInfo*>(proxy->GetObject());
    if (record->GetObjectDescription() != controllerDesc) {
        ReportScriptError(String(function) + ": argument " + std::to_string(index) + ": expected a controller, got " +
                          ScriptQuotedName(record->GetObjectName().DisplayText()));
        return Ptr<PC>();
    }
    const HandleBase handle(record);
    return Ptr<PC>(static_cast<PC*>(handle.GetObject()));
}

int ScriptPushPlaybackController(lua_State* L, PC* controller) {
    if (!controller) {
        lua_pushnil(L);
        return 1;
    }
    ScriptPushValue(L, controller, GetMetaClassDescription<PC>());
    return 1;
}


void SetControllerChoreLookup(ControllerChoreLookup lookup) { gChoreLookup = lookup; }

void AddControllerScriptFunctions() {
    ControllerScriptWait::Install();
    AddScriptFunctions(kFamilyControllers, kControllerFunctions, std::size(kControllerFunctions));
}
