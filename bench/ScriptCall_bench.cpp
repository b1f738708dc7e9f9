// Calling a registered engine function from Lua (on the script manager's state, over its
// allocator) beside a bare lua_CFunction on a stock state, measured in the same run.
#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "script/ScriptLoader.h"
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

// The engine calling a script function as a script thread (the way it calls every
// callback) beside a bare lua_pcall of the same function on the same state. A batch of
// calls per iteration, then the frame's collection of dead threads.
namespace {

constexpr int kCallBatch = 100;
constexpr const char* kCallee = "function BenchCallee(a) local x = 1 end";

void BM_ScriptCallFunction(benchmark::State& state) {
    ScriptManager::Initialize(false, false);
    lua_State* L = ScriptManager::GetState();
    luaL_dostring(L, kCallee);
    const String name("BenchCallee");
    for (auto _ : state) {
        for (int i = 0; i < kCallBatch; ++i) ScriptCallFunction(name);
        ScriptManager::CollectDeadThreads();
    }
    state.SetItemsProcessed(state.iterations() * kCallBatch);
    ScriptManager::Shutdown();
}
BENCHMARK(BM_ScriptCallFunction);

void BM_Baseline_ScriptCallLuaPcall(benchmark::State& state) {
    ScriptManager::Initialize(false, false);
    lua_State* L = ScriptManager::GetState();
    luaL_dostring(L, kCallee);
    for (auto _ : state) {
        for (int i = 0; i < kCallBatch; ++i) {
            lua_getglobal(L, "BenchCallee");
            if (lua_pcall(L, 0, 0, 0) != 0) lua_pop(L, 1);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallBatch);
    ScriptManager::Shutdown();
}
BENCHMARK(BM_Baseline_ScriptCallLuaPcall);

} // namespace
