#include "app/LuaRollover.h"

#include <iterator>

extern "C" {
#include <lua.h>
}

#include "app/Cursor.h"
#include "app/InputMapper.h"
#include "core/Color.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "renderdevice/D3DMesh.h"
#include "scene/SceneScriptServices.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

// A string or a number names a function; anything else switches the callback off.
String ArgToCallbackName(lua_State* L, int index) {
    const int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER ? ScriptToString(L, index) : String();
}

// name, [cursor index = 0]: the named setter of that cursor, or a "ScriptError" report
// naming the function, the index and how many cursors there are.
int SetCursorCallback(lua_State* L, const char* function, void (Cursor::*setter)(const String&)) {
    lua_checkstack(L, 2);
    const int count = lua_gettop(L);
    const String name = ArgToCallbackName(L, 1);
    const int32_t index = count >= 2 ? ScriptArgToIntOrReport(L, 2, function) : 0;
    lua_settop(L, 0);
    if (Cursor* cursor = Cursor::GetByIndex(index)) (cursor->*setter)(name);
    else
        ReportScriptError(String::Format("%s: no cursor %d (there are %d)", function, int(index),
                                         int(Cursor::GetCount())));
    return 0;
}

int luaRolloverSetRolledOnCallback(lua_State* L) {
    return SetCursorCallback(L, "RolloverSetRolledOnCallback", &Cursor::SetRolledOnCallback);
}

int luaRolloverSetRolledOffCallback(lua_State* L) {
    return SetCursorCallback(L, "RolloverSetRolledOffCallback", &Cursor::SetRolledOffCallback);
}

int luaRolloverResetStatus(lua_State* L) {
    lua_checkstack(L, 2);
    lua_settop(L, 0);
    InputMapper::ClearRolloverAgent();
    Cursor::ResetRolloverStatus();
    return 0;
}

int luaRolloverGetText(lua_State* L) {
    lua_checkstack(L, 2);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    Handle<PropertySet> props;
    PropertySet* set = agent ? agent->GetProperties(props).GetObject() : nullptr;
    String text;
    if (set && set->GetKeyValue(Symbol("Rollover Text"), text, true)) ScriptPushString(L, text);
    else lua_pushnil(L);
    return lua_gettop(L);
}

// agent, enable: the plain key takes the rollover key's value (enable) or the value the
// scene gave the agent (not enable); nothing when that value is missing or mistyped.
template <class T> int EnableRolloverValue(lua_State* L, const char* rolloverKey, const char* plainKey) {
    lua_checkstack(L, 2);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const bool enable = ScriptArgToBool(L, 2);
    lua_settop(L, 0);
    if (!agent) return 0;
    Handle<PropertySet> props;
    PropertySet* own = agent->GetProperties(props).GetObject();
    if (!own) return 0;
    T value{};
    bool found = false;
    if (enable) {
        found = own->GetKeyValue(Symbol(rolloverKey), value, true);
    } else if (PropertySet* scene = agent->GetSceneProperties().GetObject()) {
        found = scene->GetKeyValue(Symbol(plainKey), value, true);
    }
    if (found) own->SetKeyValue(Symbol(plainKey), value, true);
    return 0;
}

int luaRolloverEnableTextColor(lua_State* L) {
    return EnableRolloverValue<Color>(L, "Rollover Text Color", "Text Color");
}

int luaRolloverEnableTextBackgroundColor(lua_State* L) {
    return EnableRolloverValue<Color>(L, "Rollover Text Background Color", "Text Background Color");
}

int luaRolloverEnableRolloverMesh(lua_State* L) {
    return EnableRolloverValue<Handle<D3DMesh>>(L, "Rollover Mesh", "D3D Mesh");
}

constexpr ScriptFunctionEntry kRolloverFunctions[] = {
    {"RolloverResetStatus", &luaRolloverResetStatus},
    {"RolloverSetRolledOnCallback", &luaRolloverSetRolledOnCallback},
    {"RolloverSetRolledOffCallback", &luaRolloverSetRolledOffCallback},
    {"RolloverGetText", &luaRolloverGetText},
    {"RolloverEnableTextColor", &luaRolloverEnableTextColor},
    {"RolloverEnableTextBackgroundColor", &luaRolloverEnableTextBackgroundColor},
    {"RolloverEnableRolloverMesh", &luaRolloverEnableRolloverMesh},
};

} // namespace

void AddRolloverScriptFunctions() {
    AddScriptFunctions(kFamilyRollovers, kRolloverFunctions, std::size(kRolloverFunctions));
}
