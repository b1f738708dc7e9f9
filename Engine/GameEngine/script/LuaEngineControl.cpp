// The engine-control script functions: restart and quit, the reset code and user bits,
// cache flush, script garbage collection, full screen and a few engine switches.
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "core/EngineConsole.h"
#include "script/ScriptEngineHost.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptManager.h"
#include "script/ScriptShutdownCallback.h"
#include "script/ScriptValues.h"

namespace {

constexpr uint32_t kResetCode3 = 0x40;

int luaResetEngine(lua_State* L) {
    lua_settop(L, 0);
    ScriptEngineHost& host = GetScriptEngineHost();
    host.SetResetBits(ScriptEngineHost::kResetRequested, true);
    host.RequestRestart();
    return 0;
}

int luaResetSystemHardware(lua_State* L) {
    lua_settop(L, 0);
    ScriptEngineHost& host = GetScriptEngineHost();
    host.SetResetBits(ScriptEngineHost::kResetRequested, true);
    host.ResetHardware();
    return 0;
}

int luaGetResetCode(lua_State* L) {
    lua_settop(L, 0);
    const uint32_t w = GetScriptEngineHost().GetResetFlags();
    ScriptPushNumber(L, (w & ScriptEngineHost::kResetRequested) ? 2.0f : (w & kResetCode3) ? 3.0f : 1.0f);
    return 1;
}

int luaSetResetUserBit(lua_State* L) {
    const int32_t index = ScriptArgToInt(L, 1);
    const bool on = ScriptArgToBool(L, 2);
    lua_settop(L, 0);
    GetScriptEngineHost().SetResetUserBit(index, on);
    return 0;
}

int luaGetResetUserBit(lua_State* L) {
    const int32_t index = ScriptArgToInt(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, GetScriptEngineHost().GetResetUserBit(index));
    return 1;
}

int luaGetNeedResetEngine(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, 0);
    return 1;
}

int luaEngineQuit(lua_State* L) {
    lua_settop(L, 0);
    GetScriptEngineHost().RequestQuit(0);
    return 0;
}

int luaEngineFlushCache(lua_State* L) {
    lua_settop(L, 0);
    GetScriptEngineHost().FlushCache();
    return 0;
}

int luaGarbageCollect(lua_State* L) {
    lua_settop(L, 0);
    ScriptManager::CollectGarbage(1);
    return 0;
}

int luaConsoleSetVerbosity(lua_State* L) {
    const int32_t level = ScriptArgToInt(L, 1);
    lua_settop(L, 0);
    ConsoleSetVerbosity(level);
    return 0;
}

int luaFullScreen(lua_State* L) {
    const bool on = lua_gettop(L) == 0 || ScriptArgToBool(L, 1);
    lua_settop(L, 0);
    ScriptEngineHost& host = GetScriptEngineHost();
    const bool windowed = host.IsWindowed();
    if (on && windowed) {
        host.ToggleWindowed(true);
    } else if (!on && !windowed) {
        host.ToggleWindowed(true);
        host.RestoreWindowPosition();
    }
    return 0;
}

int luaIsFullScreen(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, !GetScriptEngineHost().IsWindowed());
    return 1;
}

int luaSetDoPostUpdateScriptCall(lua_State* L) {
    const bool on = ScriptArgToBool(L, 1);
    lua_settop(L, 0);
    GetScriptEngineHost().SetDoPostUpdateScriptCall(on);
    return 0;
}

int luaGameSetPermitsManualSaves(lua_State* L) {
    const bool on = ScriptArgToBool(L, 1);
    lua_settop(L, 0);
    GetScriptEngineHost().SetPermitsManualSaves(on);
    return 0;
}

int luaSystemInterruptionEnable(lua_State* L) {
    const bool on = ScriptArgToBool(L, 1);
    lua_settop(L, 0);
    GetScriptEngineHost().SetSystemInterruptionEnabled(on);
    return 0;
}

int luaProjectSetID(lua_State* L) {
    const int32_t id = ScriptArgToInt(L, 1);
    lua_settop(L, 0);
    GetScriptEngineHost().SetProjectID(id);
    return 0;
}

constexpr ScriptFunctionEntry kEngineFunctions[] = {
    {"ResetEngine", &luaResetEngine},
    {"ResetSystemHardware", &luaResetSystemHardware},
    {"GetResetCode", &luaGetResetCode},
    {"SetResetUserBit", &luaSetResetUserBit},
    {"GetResetUserBit", &luaGetResetUserBit},
    {"GetNeedResetEngine", &luaGetNeedResetEngine},
    {"EngineQuit", &luaEngineQuit},
    {"GarbageCollect", &luaGarbageCollect},
    {"ConsoleSetVerbosity", &luaConsoleSetVerbosity},
    {"FullScreen", &luaFullScreen},
    {"IsFullScreen", &luaIsFullScreen},
    {"SetDoPostUpdateScriptCall", &luaSetDoPostUpdateScriptCall},
    {"GameSetPermitsManualSaves", &luaGameSetPermitsManualSaves},
    {"SystemInterruptionEnable", &luaSystemInterruptionEnable},
    {"ProjectSetID", &luaProjectSetID},
    {"RegisterShutdownCallback", &luaRegisterShutdownCallback},
};

constexpr ScriptFunctionEntry kEngineCallbackFunctions[] = {
    {"EngineFlushCache", &luaEngineFlushCache},
};

} // namespace

void AddEngineControlScriptFunctions() {
    AddScriptFunctions(kFamilyEngine, kEngineFunctions, std::size(kEngineFunctions));
    AddScriptFunctions(kFamilyEngineCallbacks, kEngineCallbackFunctions, std::size(kEngineCallbackFunctions));
}
