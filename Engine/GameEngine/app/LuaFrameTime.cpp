// The frame counter and the game clocks for scripts, the speed of game time, and the play
// time of this run in the preferences. The clocks belong to the frame timer.
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "app/LuaFrameTime.h"
#include "app/FrameTimer.h"
#include "app/GameEngine.h"
#include "resource/HandleObjectInfo.h"
#include "resource/PropertySet.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptValues.h"

namespace {

int PushNumber(lua_State* L, float value) {
    lua_settop(L, 0);
    ScriptPushNumber(L, value);
    return 1;
}

// Pushed whole, not through a float, so a long session's frame numbers stay exact.
int luaGetFrameNumber(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnumber(L, lua_Number(uint32_t(FrameTimer::GetFrameCount())));
    return 1;
}
int luaGetFrameTime(lua_State* L) { return PushNumber(L, FrameTimer::GetFrameTime()); }
int luaGetAverageFrameTime(lua_State* L) { return PushNumber(L, FrameTimer::GetMeanFrameTime()); }
int luaGetTotalTime(lua_State* L) { return PushNumber(L, FrameTimer::GetTotalGameTime()); }

// Negative and non-numbers stop game time; the timer holds the scale at 10 at most.
int luaSetTimeScale(lua_State* L) {
    const float scale = ScriptArgToFloat(L, 1);
    lua_settop(L, 0);
    FrameTimer::SetTimeScale(scale);
    return 0;
}

// Into the engine's own preferences, which the engine saves at shutdown; nothing is
// saved here.
int luaUpdateUsagePrefs(lua_State* L) {
    lua_settop(L, 0);
    PropertySet* prefs = GameEngine::GetPreferences();
    if (!prefs) return 0;
    if (HandleObjectInfo* record = prefs->GetOwnerHandle().GetHandleObjectInfo()) record->StampLastUse();
    prefs->SetKeyValue(Symbol("Usage Session Execution Time"), FrameTimer::GetTotalGameTime(), true);
    return 0;
}

constexpr ScriptFunctionEntry kFrameFunctions[] = {
    {"GetFrameNumber", &luaGetFrameNumber},
    {"GetFrameTime", &luaGetFrameTime},
    {"GetAverageFrameTime", &luaGetAverageFrameTime},
    {"GetTotalTime", &luaGetTotalTime},
    {"SetTimeScale", &luaSetTimeScale},
    {"UpdateUsagePrefs", &luaUpdateUsagePrefs},
};

constexpr ScriptFunctionEntry kFrameCallbackFunctions[] = {
    {"EngineGetFrameNumber", &luaGetFrameNumber},
};

} // namespace

void AddFrameTimeScriptFunctions() {
    AddScriptFunctions(kFamilyEngine, kFrameFunctions, std::size(kFrameFunctions));
    AddScriptFunctions(kFamilyEngineCallbacks, kFrameCallbackFunctions, std::size(kFrameCallbackFunctions));
}
