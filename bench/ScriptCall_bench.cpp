// Calling a registered engine function from Lua (on the script manager's state, over its
// allocator) beside a bare lua_CFunction on a stock state, measured in the same run.
#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "script/ScriptManager.h"

namespace {

constexpr const char* kLoop = "local f = GetNumExecutingThreads for i = 1, 1000 do f() end";

void RunLoop(benchmark::State& state, lua_State* L) {
    if (luaL_loadstring(L, kLoop) != 0) {
        state.SkipWithError("the loop does not compile");
        return;
    }
    const int chunk = lua_gettop(L);
    for (auto _ : state) {
        lua_pushvalue(L, chunk);
        if (lua_pcall(L, 0, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
    }
    lua_settop(L, 0);
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_RegisteredEngineFunction(benchmark::State& state) {
    ScriptManager::Initialize(false, false);
    RunLoop(state, ScriptManager::GetState());
    ScriptManager::Shutdown();
}
BENCHMARK(BM_RegisteredEngineFunction);

int BareFunction(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnumber(L, 0);
    return 1;
}

void BM_Baseline_BareCFunction(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "GetNumExecutingThreads", &BareFunction);
    RunLoop(state, L);
    lua_close(L);
}
BENCHMARK(BM_Baseline_BareCFunction);

} // namespace
