// What the engine is, for scripts shared between platform and tool builds: fixed answers
// for this one (a shipping PC build, not a tool), the game's name and the heap budget,
// and functions only other editions implement kept as inert functions so shared scripts
// run unchanged.
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "core/EngineHeap.h"
#include "core/GameName.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptValues.h"

namespace {

template <bool kAnswer> int luaAnswer(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, kAnswer);
    return 1;
}

int luaGetDateTimeWii(lua_State* L) {
    lua_settop(L, 0);
    lua_pushstring(L, "");
    return 1;
}

int luaGameGetName(lua_State* L) {
    lua_settop(L, 0);
    lua_pushstring(L, GetGameName());
    return 1;
}

int luaGameSetName(lua_State* L) {
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    SetGameName(name.c_str());
    return 0;
}

int luaGetHeapSizeMB(lua_State* L) {
    lua_settop(L, 0);
    ScriptPushNumber(L, float(EngineHeap::GetBudget()) * (1.0f / 1024.0f) * (1.0f / 1024.0f));
    return 1;
}

// Reads nothing it needs and writes nothing anywhere ("Print" included).
int luaInert(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

constexpr ScriptFunctionEntry kEngineQueryFunctions[] = {
    {"IsEnginePC", &luaAnswer<true>},
    {"IsEngineWii", &luaAnswer<false>},
    {"IsEngineXbox360", &luaAnswer<false>},
    {"IsEnginePS3", &luaAnswer<false>},
    {"IsEngineMac", &luaAnswer<false>},
    {"IsEngineIPhone", &luaAnswer<false>},
    {"IsEngineAndroid", &luaAnswer<false>},
    {"IsEngineVita", &luaAnswer<false>},
    {"IsShipping", &luaAnswer<true>},
    {"IsToolBuild", &luaAnswer<false>},
    {"IsRunningFromMaya", &luaAnswer<false>},
    {"IsRunningSteam", &luaAnswer<true>},
    {"IsEditorMode", &luaAnswer<false>},
    {"GetDateTimeWii", &luaGetDateTimeWii},
    {"GameGetName", &luaGameGetName},
    {"GameSetName", &luaGameSetName},
    {"GetHeapSizeMB", &luaGetHeapSizeMB},
    {"LuaSetTrace", &luaInert},
    {"LuaNotTrace", &luaInert},
    {"Print", &luaInert},
    {"ResetSourceSafe", &luaInert},
    {"SetSourceSafeNoToAll", &luaInert},
    {"GameMode", &luaInert},
    {"EditorMode", &luaInert},
    {"ActivateSystemHUD", &luaInert},
    {"CanActivateSystemHUD", &luaInert},
    {"SystemHUDSetBGTexture", &luaInert},
    {"SuspendSystemExits", &luaInert},
    {"SetSubProject", &luaInert},
    {"ScreenBurnInProtectionEnable", &luaInert},
    {"SetSystemInterruptionDelayTime", &luaInert},
    {"SetSystemInterruptionDelayTimeToDefault", &luaInert},
    {"PointerEnable", &luaInert},
    {"OutlinerAddAgentScriptCommand", &luaInert},
    {"OutlinerAddSceneScriptCommand", &luaInert},
    {"SendQueuedTaskNotifications", &luaInert},
    {"PimFunc", &luaInert},
    {"PimFunc3", &luaInert},
};

} // namespace

void AddEngineQueryScriptFunctions() {
    AddScriptFunctions(kFamilyEngine, kEngineQueryFunctions, std::size(kEngineQueryFunctions));
}
