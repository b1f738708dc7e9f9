// The idle-slot script functions: the slot defaults stored in the preferences (and their
// parents) as script values, and setters that change such a value in place. A setter's
// first argument is the proxy of an IdleSlotDefaults value, or of a resource record
// holding one; anything else is reported and changes nothing.
#include "chore/LuaIdles.h"

#include <iterator>

extern "C" {
#include <lua.h>
}

#include "chore/IdleSlotPreferences.h"
#include "resource/PropertySet.h"
#include "script/ScriptEngineHost.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

void Fail(const char* function, const String& why) {
    ReportScriptError(String::Format("%s: %s", function, why.c_str()));
}

int luaIdleGetSlotDefaults(lua_State* L) {
    lua_checkstack(L, 2);
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    PropertySet* prefs = GetScriptEngineHost().GetPreferences();
    PropertySet* holder = nullptr;
    IdleSlotDefaults* defaults = prefs ? FindIdleSlotDefaults(*prefs, Symbol(name), &holder) : nullptr;
    if (!defaults) {
        Fail("IdleGetSlotDefaults", "no slot defaults \"" + name + "\"");
        lua_pushnil(L);
        return 1;
    }
    Ptr<ScriptObject> proxy = ScriptPushValue(L, defaults, GetMetaClassDescription<IdleSlotDefaults>());
    // The proxy points into the set: it stays loaded while the proxy lives.
    if (proxy && holder) proxy->SetHandleLock(holder->GetOwnerHandle());
    return 1;
}

// The IdleSlotDefaults the proxy at 1 stands for (a record's object loaded on demand);
// null after a report.
IdleSlotDefaults* DefaultsArg(lua_State* L, const char* function) {
    MetaClassDescription* type = GetMetaClassDescription<IdleSlotDefaults>();
    Ptr<ScriptObject> proxy = ScriptArgToObject(L, 1);
    if (proxy && proxy->GetKind() == ScriptObject::kKindObject && proxy->GetObject()) {
        if (proxy->GetDescription() == type) return static_cast<IdleSlotDefaults*>(proxy->GetObject());
        if (proxy->GetDescription() == GetMetaClassDescription<HandleObjectInfo>()) {
            auto* record = static_cast<HandleObjectInfo*>(proxy->GetObject());
            if (record->GetObjectDescription() == type)
                if (void* object = HandleBase(record).GetObject()) return static_cast<IdleSlotDefaults*>(object);
            Fail(function, "the resource holds no slot defaults");
            return nullptr;
        }
    }
    Fail(function, "no slot defaults given");
    return nullptr;
}

// "in", "transition" or "out" in any case; null for any other text.
IdleTransitionSettings* Transition(IdleSlotDefaults& defaults, const String& which) {
    if (which.IsEqualNoCase("in")) return &defaults.mTransitionInDefault;
    if (which.IsEqualNoCase("transition")) return &defaults.mTransitionDefault;
    if (which.IsEqualNoCase("out")) return &defaults.mTransitionOutDefault;
    return nullptr;
}

int luaIdleSetSlotDefaultsBasePriority(lua_State* L) {
    lua_checkstack(L, 2);
    IdleSlotDefaults* defaults = DefaultsArg(L, "IdleSetSlotDefaultsBasePriority");
    const int32_t priority = ScriptArgToIntOrReport(L, 2, "IdleSetSlotDefaultsBasePriority");
    if (defaults) defaults->mBasePriority = priority;
    lua_settop(L, 0);
    return 0;
}

int luaIdleSetSlotDefaultsFriendlyName(lua_State* L) {
    lua_checkstack(L, 2);
    IdleSlotDefaults* defaults = DefaultsArg(L, "IdleSetSlotDefaultsFriendlyName");
    if (defaults) defaults->mSlotFriendlyName = Symbol(ScriptArgToString(L, 2));
    lua_settop(L, 0);
    return 0;
}

int luaIdleSetSlotDefaultsTransitionStyle(lua_State* L) {
    lua_checkstack(L, 2);
    IdleSlotDefaults* defaults = DefaultsArg(L, "IdleSetSlotDefaultsTransitionStyle");
    IdleTransitionSettings* transition = defaults ? Transition(*defaults, ScriptArgToString(L, 2)) : nullptr;
    const String style = ScriptArgToString(L, 3);
    lua_settop(L, 0);
    if (!transition) return 0;
    if (style.IsEqualNoCase("ease")) transition->mTransitionStyle = IdleTransitionSettings::eStyleEase;
    else if (style.IsEqualNoCase("immediate")) transition->mTransitionStyle = IdleTransitionSettings::eStyleImmediate;
    else if (style.IsEqualNoCase("linear")) transition->mTransitionStyle = IdleTransitionSettings::eStyleLinear;
    return 0;
}

int luaIdleSetSlotDefaultsTransitionTime(lua_State* L) {
    lua_checkstack(L, 2);
    IdleSlotDefaults* defaults = DefaultsArg(L, "IdleSetSlotDefaultsTransitionTime");
    IdleTransitionSettings* transition = defaults ? Transition(*defaults, ScriptArgToString(L, 2)) : nullptr;
    if (transition) transition->mTransitionTime = ScriptArgToFloat(L, 3);
    lua_settop(L, 0);
    return 0;
}

constexpr ScriptFunctionEntry kIdleFunctions[] = {
    {"IdleGetSlotDefaults", &luaIdleGetSlotDefaults},
    {"IdleSetSlotDefaultsBasePriority", &luaIdleSetSlotDefaultsBasePriority},
    {"IdleSetSlotDefaultsFriendlyName", &luaIdleSetSlotDefaultsFriendlyName},
    {"IdleSetSlotDefaultsTransitionStyle", &luaIdleSetSlotDefaultsTransitionStyle},
    {"IdleSetSlotDefaultsTransitionTime", &luaIdleSetSlotDefaultsTransitionTime},
};

} // namespace

void AddIdleScriptFunctions() {
    AddScriptFunctions(kFamilyIdles, kIdleFunctions, std::size(kIdleFunctions));
}
