#include "chore/LuaChores.h"

#include <cmath>
#include <iterator>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "anim/AnimationManager.h"
#include "anim/AnimationMixer.h"
#include "anim/AnimationMixerBase.h"
#include "anim/AnimationMixerRules.h"
#include "anim/LuaControllers.h"
#include "anim/PlaybackController.h"
#include "anim/ProceduralLookAt.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "core/Quaternion.h"
#include "core/SharedRandom.h"
#include "core/SymbolNames.h"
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

void ChoreScriptWrongType(const char* function, const char* what) {
    ReportScriptError(String(function) + ": the " + what + " argument has the wrong type; read as missing");
}

// A name (a number as its text) or an engine object's proxy; nil or none is missing.
bool ChoreScriptIsNameOrObject(lua_State* L, int index) {
    return lua_isnoneornil(L, index) || ScriptIsString(L, index) || ScriptIsObjectProxy(L, index);
}

Handle<Chore> ChoreScriptArgChore(lua_State* L, int index, const char* function) {
    if (!ChoreScriptIsNameOrObject(L, index)) {
        ChoreScriptWrongType(function, "chore");
        return Handle<Chore>();
    }
    return ScriptArgToHandle<Chore>(L, index);
}

Ptr<Agent> ChoreScriptArgAgent(lua_State* L, int index, const char* function) {
    if (!ChoreScriptIsNameOrObject(L, index)) {
        ChoreScriptWrongType(function, "agent");
        return Ptr<Agent>();
    }
    return ScriptArgToAgent(L, index);
}

// Text; a missing argument is the empty text.
String ChoreScriptArgText(lua_State* L, int index, const char* function) {
    if (ScriptIsString(L, index)) return ScriptToString(L, index);
    if (!lua_isnoneornil(L, index)) ChoreScriptWrongType(function, "text");
    return String();
}

// A number; a missing one is 0.
double ChoreScriptArgNumber(lua_State* L, int index, const char* function) {
    if (lua_isnumber(L, index)) return lua_tonumber(L, index);
    if (!lua_isnoneornil(L, index)) ChoreScriptWrongType(function, "number");
    return 0.0;
}

// Truncated toward zero; beyond the int range it stops at its ends, NaN reads 0.
int32_t ChoreScriptArgInt(lua_State* L, int index, const char* function) {
    return ScriptNumberToIntClamped(ChoreScriptArgNumber(L, index, function));
}

float ChoreScriptArgFloat(lua_State* L, int index, const char* function) {
    return float(ChoreScriptArgNumber(L, index, function));
}

// The pairs (first, first + 1), ... while the pair's first index is within count.
Map<String, String> ChoreScriptArgRemap(lua_State* L, int first, int count, const char* function) {
    Map<String, String> remap;
    for (int i = first; i < count; i += 2) {
        const String from = ChoreScriptArgText(L, i, function);
        remap[from] = ChoreScriptArgText(L, i + 1, function);
    }
    return remap;
}

// The chore agent of chore named name (letters without case), or null.
ChoreAgent* ChoreScriptAgentNamed(Chore* chore, const String& name) {
    return chore ? chore->GetAgent(chore->FindAgentIndex(name)) : nullptr;
}

// A playing instance reads the chore's agents and control values without counting them:
// while any instance of the chore exists its record is locked, and such an edit is refused.
bool ChoreScriptRefusedWhileLocked(const Handle<Chore>& handle, const char* function) {
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    if (!record || record->GetLockCount() <= 0) return false;
    ReportScriptError(String(function) + ": the chore is locked (it is playing); nothing removed");
    return true;
}

// ---- playing

struct ChorePlayArgs {
    Handle<Chore> chore;
    int32_t priority = 100;
    Map<String, String> remap;
    bool hasRemap = false;
};

ChorePlayArgs ChoreReadPlayArgs(lua_State* L, const char* function) {
    lua_checkstack(L, 2);
    const int count = lua_gettop(L);
    ChorePlayArgs args;
    args.chore = ChoreScriptArgChore(L, 1, function);
    // nil holds the place of a priority left at its default (a remap may follow).
    if (!lua_isnoneornil(L, 2)) args.priority = ChoreScriptArgInt(L, 2, function);
    if (count >= 4) {
        args.remap = ChoreScriptArgRemap(L, 3, count, function);
        args.hasRemap = true;
    }
    lua_settop(L, 0);
    return args;
}

// Steps shared by both playing functions: a new controller holding the instance, played,
// not looping. Null when the chore does not load.
Ptr<PC> ChoreScriptPlay(const ChorePlayArgs& args) {
    Chore* chore = args.chore.GetObject();
    if (!chore) return Ptr<PC>();
    Ptr<PC> controller(new PC());
    if (!chore->CreateInstance(args.priority, args.hasRemap ? &args.remap : nullptr, controller.get(), false))
        return Ptr<PC>();
    controller->Play();
    controller->ClearFlags(PC::eLooping);
    return controller;
}

int luaChorePlay(lua_State* L) {
    const ChorePlayArgs args = ChoreReadPlayArgs(L, "ChorePlay");
    Ptr<PC> controller = ChoreScriptPlay(args);
    if (controller) ScriptPushValue(L, controller.get(), GetMetaClassDescription<PC>());
    else lua_pushnil(L);
    return 1;
}

// Outside an engine thread the chore still plays, but nothing waits: reported.
int luaChorePlayAndWait(lua_State* L) {
    ScriptObject* thread = ScriptThreadForWait(L, "ChorePlayAndWait");
    {
        const ChorePlayArgs args = ChoreReadPlayArgs(L, "ChorePlayAndWait");
        Ptr<PC> controller = ChoreScriptPlay(args);
        if (!controller || !thread) return 0;
        ScriptThreadWaitForController(thread, controller.get());
    }
    // Nothing with a destructor is left on this frame when it yields.
    return ScriptYield(L);
}

int luaChoreSetAgentRemap(lua_State* L) {
    lua_checkstack(L, 2);
    const int count = lua_gettop(L);
    Map<String, String> remap;
    if (count % 2 == 0) remap = ChoreScriptArgRemap(L, 1, count + 1, "ChoreSetAgentRemap");
    else
        for (int i = 1; i <= count; ++i) ChoreScriptArgText(L, i, "ChoreSetAgentRemap"); // reports only
    lua_settop(L, 0);
    Chore::SetDefaultAgentRemap(remap);
    return 0;
}

// ---- reading and editing the chore

int luaChoreGetAgents(lua_State* L) {
    lua_checkstack(L, 2);
    const Handle<Chore> handle = ChoreScriptArgChore(L, 1, "ChoreGetAgents");
    lua_settop(L, 0);
    Chore* chore = handle.GetObject();
    if (!chore) {
        lua_pushnil(L);
        return 1;
    }
    lua_newtable(L);
    for (int32_t i = 0; i < chore->GetNumAgents(); ++i) {
        lua_pushnumber(L, i);
        ScriptPushString(L, chore->GetAgent(i)->GetAgentName());
        lua_settable(L, -3);
    }
    return 1;
}

int luaChoreGetLength(lua_State* L) {
    lua_checkstack(L, 2);
    const Handle<Chore> handle = ChoreScriptArgChore(L, 1, "ChoreGetLength");
    lua_settop(L, 0);
    Chore* chore = handle.GetObject();
    ScriptPushNumber(L, chore ? chore->GetLength() : 0.0f);
    return 1;
}

// A length that is no finite number (also one beyond the float range) would make every
// later play of the chore last for ever: refused, reported, false.
int luaChoreSetLength(lua_State* L) {
    lua_checkstack(L, 2);
    const Handle<Chore> handle = ChoreScriptArgChore(L, 1, "ChoreSetLength");
    const float length = ChoreScriptArgFloat(L, 2, "ChoreSetLength");
    lua_settop(L, 0);
    Chore* chore = handle.GetObject();
    bool set = false;
    if (chore && !std::isfinite(length)) {
        ReportScriptError(String::Format("ChoreSetLength: %g is no length; the chore keeps its length", double(length)));
    } else if (chore) {
        chore->SetLength(length);
        set = true;
    }
    lua_pushboolean(L, set);
    return 1;
}

int luaChoreRemoveAgent(lua_State* L) {
    lua_checkstack(L, 2);
    const Handle<Chore> handle = ChoreScriptArgChore(L, 1, "ChoreRemoveAgent");
    const String name = ChoreScriptArgText(L, 2, "ChoreRemoveAgent");
    lua_settop(L, 0);
    Chore* chore = handle.GetObject();
    const int32_t index = chore ? chore->FindAgentIndex(name) : -1;
    bool removed = false;
    if (index >= 0 && !ChoreScriptRefusedWhileLocked(handle, "ChoreRemoveAgent")) {
        chore->RemoveAgent(index);
        removed = true;
    }
    lua_pushboolean(L, removed);
    return 1;
}

int luaChoreResourceRemoveAnimatedValue(lua_State* L) {
    const char* const function = "ChoreResourceRemoveAnimatedValue";
    lua_checkstack(L, 2);
    const Handle<Chore> handle = ChoreScriptArgChore(L, 1, function);
    const int32_t index = ChoreScriptArgInt(L, 2, function);
    const String name = ChoreScriptArgText(L, 3, function);
    lua_settop(L, 0);
    Chore* chore = handle.GetObject();
    if (!chore || index < 0 || index >= chore->GetNumResources()) return 0;
    Animation& control = chore->GetResource(index)->mControlAnimation;
    Ptr<AnimationValueInterfaceBase> value = control.FindValue(Symbol(name));
    if (value && !ChoreScriptRefusedWhileLocked(handle, function)) control.RemoveValue(value);
    return 0;
}

// The functions that edit one chore agent: chore, agent name, then their own arguments.
template <class Edit> int ChoreScriptEditAgent(lua_State* L, const char* function, Edit edit) {
    lua_checkstack(L, 2);
    const Handle<Chore> handle = ChoreScriptArgChore(L, 1, function);
    const String name = ChoreScriptArgText(L, 2, function);
    auto apply = edit(L); // reads the further arguments
    lua_settop(L, 0);
    if (ChoreAgent* agent = ChoreScriptAgentNamed(handle.GetObject(), name)) apply(agent->mAttachment);
    return 0;
}

int luaChoreSetAttachmentAgent(lua_State* L) {
    return ChoreScriptEditAgent(L, "ChoreSetAttachmentAgent", [](lua_State* L) {
        const String to = ChoreScriptArgText(L, 3, "ChoreSetAttachmentAgent");
        const String node = ChoreScriptArgText(L, 4, "ChoreSetAttachmentAgent");
        return [to, node](ChoreAgent::Attachment& a) {
            a.mAttachTo = to;
            a.mAttachToNode = node;
            a.mbDoAttach = !to.empty();
        };
    });
}

Vector3 ChoreScriptArgXYZ(lua_State* L, const char* function) {
    const float x = ChoreScriptArgFloat(L, 3, function);
    const float y = ChoreScriptArgFloat(L, 4, function);
    const float z = ChoreScriptArgFloat(L, 5, function);
    return Vector3(x, y, z);
}

int luaChoreSetAttachmentPosition(lua_State* L) {
    return ChoreScriptEditAgent(L, "ChoreSetAttachmentPosition", [](lua_State* L) {
        const Vector3 pos = ChoreScriptArgXYZ(L, "ChoreSetAttachmentPosition");
        return [pos](ChoreAgent::Attachment& a) { a.mAttachPos = pos; };
    });
}

int luaChoreSetAttachmentRotation(lua_State* L) {
    return ChoreScriptEditAgent(L, "ChoreSetAttachmentRotation", [](lua_State* L) {
        constexpr float kDegreesToRadians = 0.017453292f;
        const Vector3 degrees = ChoreScriptArgXYZ(L, "ChoreSetAttachmentRotation");
        Quaternion q;
        q.SetEuler(degrees.x * kDegreesToRadians, degrees.y * kDegreesToRadians, degrees.z * kDegreesToRadians);
        return [q](ChoreAgent::Attachment& a) { a.mAttachQuat = q; };
    });
}

int luaChoreSetAttachmentQuaternion(lua_State* L) {
    return ChoreScriptEditAgent(L, "ChoreSetAttachmentQuaternion", [](lua_State* L) {
        const char* const function = "ChoreSetAttachmentQuaternion";
        const double x = ChoreScriptArgNumber(L, 3, function), y = ChoreScriptArgNumber(L, 4, function),
                     z = ChoreScriptArgNumber(L, 5, function), w = ChoreScriptArgNumber(L, 6, function);
        const double lengthSquared = x * x + y * y + z * z + w * w;
        Quaternion q;
        // Too short (or no number) to give a direction: the identity.
        if (lengthSquared >= 1e-20 && lengthSquared <= 1e300) {
            const double inverse = 1.0 / std::sqrt(lengthSquared);
            q = Quaternion(float(x * inverse), float(y * inverse), float(z * inverse), float(w * inverse));
        }
        return [q](ChoreAgent::Attachment& a) { a.mAttachQuat = q; };
    });
}

int luaChoreSetAttachmentPreserveWorldPos(lua_State* L) {
    return ChoreScriptEditAgent(L, "ChoreSetAttachmentPreserveWorldPos", [](lua_State* L) {
        const bool on = ScriptArgToBool(L, 3);
        return [on](ChoreAgent::Attachment& a) { a.mbAttachPreserveWorldPos = on; };
    });
}

int luaChoreSetAttachmentLeaveAttached(lua_State* L) {
    return ChoreScriptEditAgent(L, "ChoreSetAttachmentLeaveAttached", [](lua_State* L) {
        const bool on = ScriptArgToBool(L, 3);
        return [on](ChoreAgent::Attachment& a) { a.mbLeaveAttachedWhenComplete = on; };
    });
}

template <uint32_t kBit> int ChoreScriptFlag(lua_State* L, const char* function) {
    lua_checkstack(L, 2);
    const Handle<Chore> handle = ChoreScriptArgChore(L, 1, function);
    lua_settop(L, 0);
    Chore* chore = handle.GetObject();
    lua_pushboolean(L, chore && chore->mFlags.Test(kBit));
    return 1;
}

int luaChoreGetResetNavCamsOnExit(lua_State* L) {
    return ChoreScriptFlag<Chore::eResetNavCamsOnExit>(L, "ChoreGetResetNavCamsOnExit");
}
int luaChoreGetBackgroundFade(lua_State* L) { return ChoreScriptFlag<Chore::eBackgroundFade>(L, "ChoreGetBackgroundFade"); }
int luaChoreGetBackgroundLoop(lua_State* L) { return ChoreScriptFlag<Chore::eBackgroundLoop>(L, "ChoreGetBackgroundLoop"); }
int luaChoreGetEndPause(lua_State* L) { return ChoreScriptFlag<Chore::eEndPause>(L, "ChoreGetEndPause"); }

// The sound candidates are the agent's resources whose name's text (as first made in this
// run) ends in ".wav"; a name known only by its value is none.
int luaChoreAgentEnableRandomSFX(lua_State* L) {
    lua_checkstack(L, 2);
    const Handle<Chore> handle = ChoreScriptArgChore(L, 1, "ChoreAgentEnableRandomSFX");
    const Ptr<Agent> agent = ChoreScriptArgAgent(L, 2, "ChoreAgentEnableRandomSFX");
    lua_settop(L, 0);
    Chore* chore = handle.GetObject();
    ChoreAgent* choreAgent = agent ? ChoreScriptAgentNamed(chore, agent->mName) : nullptr;
    if (!choreAgent) return 0;
    std::vector<ChoreResource*> candidates;
    for (int32_t i = 0; i < choreAgent->GetNumResources(); ++i) {
        const int32_t index = choreAgent->GetResourceIndex(i);
        if (index < 0 || index >= chore->GetNumResources()) continue;
        ChoreResource* res = chore->GetResource(index);
        String text;
        if (FindSymbolName(res->mResName.GetCRC(), &text) && text.GetExtension().IsEqualNoCase("wav"))
            candidates.push_back(res);
    }
    if (candidates.empty()) return 0;
    const int n = int(candidates.size());
    const float r = float(SharedRandom::Draw());
    int chosen = int((float(n - 1) + 1.0f) * (r * 3.0518509e-05f));
    if (chosen > n - 1) chosen = n - 1;
    for (int i = 0; i < n; ++i) candidates[size_t(i)]->mbEnabled = (i == chosen);
    return 0;
}

// Only rotation mixers are searched; a played look's value is a transform or pose value
// and lives in a mixer of that type, so this reaches hand-built rotation mixers only.
int luaChoreForceLookAtConstraint(lua_State* L) {
    const char* const function = "ChoreForceLookAtConstraint";
    lua_checkstack(L, 2);
    const Ptr<Agent> agent = ChoreScriptArgAgent(L, 1, function);
    const String controllerName = ChoreScriptArgText(L, 2, function);
    const String valueName = ChoreScriptArgText(L, 3, function);
    const int32_t index = ChoreScriptArgInt(L, 4, function);
    lua_settop(L, 0);
    AnimationManager* manager =
        agent && agent->mpNode ? agent->mpNode->GetObjData<AnimationManager>(Symbol(), false) : nullptr;
    PC* controller = manager ? manager->FindController(Symbol(controllerName)) : nullptr;
    ChoreInst* inst = controller ? controller->GetObjData<ChoreInst>(Symbol(), false) : nullptr;
    ChoreAgentInst* agentInst = inst ? inst->FindAgentInst(agent.get()) : nullptr;
    if (!agentInst) return 0;
    Ptr<AnimationValueInterfaceBase> value = agentInst->GetAnimation().FindValue(Symbol(valueName));
    if (!value || value->GetMetaClassDescription() != GetMetaClassDescription<AnimationMixer<Quaternion>>()) return 0;
    auto* mixer = static_cast<AnimationMixerBase*>(value.get());
    for (const AnimationMixerValueList* list : {&mixer->GetActiveValues(), &mixer->GetInactiveValues()})
        for (AnimationMixerValueInfo* info = list->GetHead(); info; info = AnimationMixerValueList::Next(info))
            if (auto* look = dynamic_cast<Procedural_LookAt_Value*>(info->mpValue))
                if (look->mpOwner) look->mpOwner->SetForcedConstraint(index);
    return 0;
}

// The controller family's question: the chore of a controller's chore instance.
bool ChoreOfController(PC* controller, HandleBase& out) {
    ChoreInst* inst = controller ? controller->GetObjData<ChoreInst>(Symbol(), false) : nullptr;
    if (!inst) return false;
    out = HandleBase(inst->GetChoreRecord());
    return true;
}

const ScriptFunctionEntry kChoreFunctions[] = {
    {"ChorePlay", &luaChorePlay},
    {"ChoreSetAgentRemap", &luaChoreSetAgentRemap},
    {"ChorePlayAndWait", &luaChorePlayAndWait},
    {"ChoreGetAgents", &luaChoreGetAgents},
    {"ChoreGetLength", &luaChoreGetLength},
    {"ChoreSetLength", &luaChoreSetLength},
    {"ChoreRemoveAgent", &luaChoreRemoveAgent},
    {"ChoreSetAttachmentAgent", &luaChoreSetAttachmentAgent},
    {"ChoreSetAttachmentPosition", &luaChoreSetAttachmentPosition},
    {"ChoreSetAttachmentRotation", &luaChoreSetAttachmentRotation},
    {"ChoreSetAttachmentQuaternion", &luaChoreSetAttachmentQuaternion},
    {"ChoreSetAttachmentPreserveWorldPos", &luaChoreSetAttachmentPreserveWorldPos},
    {"ChoreSetAttachmentLeaveAttached", &luaChoreSetAttachmentLeaveAttached},
    {"ChoreResourceRemoveAnimatedValue", &luaChoreResourceRemoveAnimatedValue},
    {"ChoreAgentEnableRandomSFX", &luaChoreAgentEnableRandomSFX},
    {"ChoreForceLookAtConstraint", &luaChoreForceLookAtConstraint},
    {"ChoreGetResetNavCamsOnExit", &luaChoreGetResetNavCamsOnExit},
    {"ChoreGetBackgroundFade", &luaChoreGetBackgroundFade},
    {"ChoreGetBackgroundLoop", &luaChoreGetBackgroundLoop},
    {"ChoreGetEndPause", &luaChoreGetEndPause},
};
static_assert(std::size(kChoreFunctions) == 20);

} // namespace

void AddChoreScriptFunctions() {
    SetControllerChoreLookup(&ChoreOfController);
    AddScriptFunctions(kFamilyChores, kChoreFunctions, std::size(kChoreFunctions));
}
