#include "app/LuaInput.h"

#include <iterator>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "app/Cursor.h"
#include "app/GamePad.h"
#include "app/InputCodes.h"
#include "app/InputMapper.h"
#include "app/InputMapperScriptHooks.h"
#include "app/Platform.h"
#include "scene/SceneScriptServices.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptManager.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

// The mapper named by argument index: its record stamped, loaded on demand; null when it
// does not resolve.
InputMapper* ArgToMapper(lua_State* L, int index) {
    return ScriptArgToHandle<InputMapper>(L, index).GetObject();
}

// --- Keyboard, mouse and pad.

int luaIsJoystickXbox(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, GamePad::IsXbox());
    return 1;
}

int luaInputPCIsVKeyPressed(lua_State* L) {
    const int32_t code = VirtualKeyToInputCode(ScriptArgToInt(L, 1));
    lua_settop(L, 0);
    Platform* platform = Platform::Get();
    lua_pushboolean(L, code != 0 && platform && platform->IsKeyDown(code));
    return 1;
}

// The raw-mouse layer never swaps the left and right buttons (768 and 769).
int luaInputPCMouseButtonsAreSwapped(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, false);
    return 1;
}

int luaInputEnableNunchuk(lua_State* L) {
    (void)ScriptArgToBool(L, 1);
    lua_settop(L, 0);
    return 0;
}

int luaInputSetVibration(lua_State* L) {
    const int n = lua_gettop(L);
    (void)ScriptArgToFloat(L, 1);
    if (n >= 2) (void)ScriptArgToBool(L, 2);
    if (n >= 3) (void)ScriptArgToFloat(L, 3);
    lua_settop(L, 0);
    return 0;
}

int luaInputGetInputCodeName(lua_State* L) {
    const String name = InputCodeName(ScriptArgToInt(L, 1));
    lua_settop(L, 0);
    ScriptPushString(L, name);
    return 1;
}

// --- Mappers.

int luaInputMapperIsActive(lua_State* L) {
    InputMapper* mapper = ArgToMapper(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, mapper && mapper->IsActive());
    return 1;
}

int luaInputMapperActivate(lua_State* L) {
    const bool active = lua_gettop(L) >= 2 ? ScriptArgToBool(L, 2) : true;
    InputMapper* mapper = ArgToMapper(L, 1);
    lua_settop(L, 0);
    if (mapper) mapper->SetActive(active);
    return 0;
}

int luaInputMapperDeactivate(lua_State* L) {
    InputMapper* mapper = ArgToMapper(L, 1);
    lua_settop(L, 0);
    if (mapper) mapper->SetActive(false);
    return 0;
}

int luaInputMapperDeactivateAll(lua_State* L) {
    lua_settop(L, 0);
    InputMapper::DeactivateAllActive();
    return 0;
}

int luaInputMapperGetActiveMapperNames(lua_State* L) {
    lua_settop(L, 0);
    DCArray<String> names;
    InputMapper::GetActiveMapperNames(names);
    lua_createtable(L, names.GetSize(), 0);
    for (int32_t i = 0; i < names.GetSize(); ++i) {
        ScriptPushString(L, names[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int luaInputMapperAddHandler(lua_State* L) {
    InputMapper* mapper = ArgToMapper(L, 1);
    lua_settop(L, 2);
    const int ref = luaL_ref(L, LUA_GLOBALSINDEX); // pops the handler
    lua_settop(L, 0);
    if (ref == LUA_REFNIL || !mapper) {
        if (ref != LUA_REFNIL) ScriptUnref(ref);
        ReportScriptError(mapper ? "InputMapperAddHandler: no handler" : "InputMapperAddHandler: no input mapper");
        return 0;
    }
    mapper->AddHandler(ref);
    return 0;
}

int luaInputMapperRemoveHandler(lua_State* L) {
    InputMapper* mapper = ArgToMapper(L, 1);
    lua_settop(L, 2);
    if (mapper) {
        for (int32_t ref : mapper->GetHandlers()) {
            lua_rawgeti(L, LUA_GLOBALSINDEX, ref);
            const bool same = lua_rawequal(L, -1, 2) != 0;
            lua_pop(L, 1);
            if (!same) continue;
            // The set may empty (deactivating the mapper): stop walking it first.
            mapper->RemoveHandler(ref);
            ScriptUnref(ref);
            break;
        }
    }
    lua_settop(L, 0);
    return 0;
}

int luaInputMapperClear(lua_State* L) {
    InputMapper* mapper = ArgToMapper(L, 1);
    lua_settop(L, 0);
    if (mapper) mapper->ClearEvents();
    return 0;
}

int luaInputMapperAddEvent(lua_State* L) {
    const int n = lua_gettop(L);
    InputMapper::EventMapping mapping;
    if (n >= 2 && n <= 5) {
        mapping.mInputCode = ScriptArgToInt(L, 2);
        if (n >= 3) mapping.mEvent = ScriptArgToInt(L, 3);
        if (n >= 4) mapping.mScriptFunction = ScriptArgToString(L, 4);
        if (n >= 5) mapping.mControllerIndexOverride = ScriptArgToInt(L, 5);
    }
    InputMapper* mapper = ArgToMapper(L, 1);
    lua_settop(L, 0);
    if (mapper) mapper->AddEvent(mapping);
    return 0;
}

int luaInputMapperDeleteEvent(lua_State* L) {
    const int32_t index = ScriptArgToInt(L, 2);
    InputMapper* mapper = ArgToMapper(L, 1);
    lua_settop(L, 0);
    if (mapper) mapper->DeleteEvent(index);
    return 0;
}

int luaInputMapperSetInput(lua_State* L) {
    const int32_t index = ScriptArgToInt(L, 2);
    const int32_t code = ScriptArgToInt(L, 3);
    InputMapper* mapper = ArgToMapper(L, 1);
    lua_settop(L, 0);
    if (mapper) mapper->SetInput(index, code);
    return 0;
}

int luaInputMapperSetEvent(lua_State* L) {
    const int32_t index = ScriptArgToInt(L, 2);
    const int32_t event = ScriptArgToInt(L, 3);
    InputMapper* mapper = ArgToMapper(L, 1);
    lua_settop(L, 0);
    if (mapper) mapper->SetEvent(index, event);
    return 0;
}

int luaInputMapperSetCallback(lua_State* L) {
    const int32_t index = ScriptArgToInt(L, 2);
    const String name = ScriptArgToString(L, 3);
    InputMapper* mapper = ArgToMapper(L, 1);
    lua_settop(L, 0);
    if (mapper) mapper->SetCallback(index, name);
    return 0;
}

int luaInputMapperSetControllerOverride(lua_State* L) {
    const int32_t index = ScriptArgToInt(L, 2);
    const int32_t value = ScriptArgToInt(L, 3);
    InputMapper* mapper = ArgToMapper(L, 1);
    lua_settop(L, 0);
    if (mapper) mapper->SetControllerOverride(index, value);
    return 0;
}

// Script events carry controller index 4 and cursor 0's position; codes outside 1..1026
// are dropped silently.
int luaInputMapperQueueEvent(lua_State* L) {
    const int n = lua_gettop(L);
    const int32_t code = ScriptArgToInt(L, 1);
    const int32_t event = ScriptArgToInt(L, 2);
    Ptr<Agent> agent = n >= 3 ? ScriptArgToAgent(L, 3) : Ptr<Agent>();
    if (n >= 4) (void)ScriptArgToInt(L, 4);
    lua_settop(L, 0);
    if (code < 1 || code > 1026) return 0;
    const Vector2 pos = Cursor::GetNormalisedPositionByIndex(0);
    InputMapper::QueueEvent(code, event, pos.x, pos.y, agent.get(), 4, nullptr);
    return 0;
}

constexpr ScriptFunctionEntry kInputFunctions[] = {
    {"IsJoystickXbox", &luaIsJoystickXbox},
    {"InputPCIsVKeyPressed", &luaInputPCIsVKeyPressed},
    {"InputPCMouseButtonsAreSwapped", &luaInputPCMouseButtonsAreSwapped},
    {"InputEnableNunchuk", &luaInputEnableNunchuk},
    {"InputSetVibration", &luaInputSetVibration},
    {"InputGetInputCodeName", &luaInputGetInputCodeName},
    {"InputMapperIsActive", &luaInputMapperIsActive},
    {"InputMapperActivate", &luaInputMapperActivate},
    {"InputMapperDeactivate", &luaInputMapperDeactivate},
    {"InputMapperDeactivateAll", &luaInputMapperDeactivateAll},
    {"InputMapperGetActiveMapperNames", &luaInputMapperGetActiveMapperNames},
    {"InputMapperAddHandler", &luaInputMapperAddHandler},
    {"InputMapperRemoveHandler", &luaInputMapperRemoveHandler},
    {"InputMapperClear", &luaInputMapperClear},
    {"InputMapperAddEvent", &luaInputMapperAddEvent},
    {"InputMapperDeleteEvent", &luaInputMapperDeleteEvent},
    {"InputMapperSetInput", &luaInputMapperSetInput},
    {"InputMapperSetEvent", &luaInputMapperSetEvent},
    {"InputMapperSetCallback", &luaInputMapperSetCallback},
    {"InputMapperSetControllerOverride", &luaInputMapperSetControllerOverride},
    {"InputMapperQueueEvent", &luaInputMapperQueueEvent},
};

} // namespace

void AddInputScriptFunctions() {
    AddScriptFunctions(kFamilyInput, kInputFunctions, std::size(kInputFunctions));
    InstallInputMapperScriptHooks();
}
