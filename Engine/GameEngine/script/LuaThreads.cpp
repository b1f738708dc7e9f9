// The thread family of script functions.
extern "C" {
#include <lua.h>
}

#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"
#include "script/ScriptThread.h"
#include "script/ScriptValues.h"

namespace {

ScriptObject* AsThread(const Ptr<ScriptObject>& o) {
    return o && o->GetKind() == ScriptObject::kKindThread && o->GetThreadData() ? o.get() : nullptr;
}

int luaThreadStart(lua_State* L) {
    if (!lua_isfunction(L, 1)) {
        ReportScriptError("ThreadStart: expected a function");
        lua_settop(L, 0);
        return 0;
    }
    Ptr<ScriptObject> thread = ScriptThreadStart(L, 1);
    lua_settop(L, 0);
    if (thread) thread->Push(L, false);
    else lua_pushnil(L);
    return 1;
}

int luaThreadSleep(lua_State* L) {
    Ptr<ScriptObject> t = ScriptArgToObject(L, 1);
    lua_settop(L, 0);
    ScriptThreadSleep(AsThread(t));
    return 0;
}

int luaThreadWake(lua_State* L) {
    Ptr<ScriptObject> t = ScriptArgToObject(L, 1);
    lua_settop(L, 0);
    ScriptThreadWake(AsThread(t), 0);
    return 0;
}

int luaThreadKill(lua_State* L) {
    const int n = lua_gettop(L);
    const bool collectNow = n == 2 && lua_toboolean(L, 2);
    Ptr<ScriptObject> o = ScriptArgToObject(L, 1);
    lua_settop(L, 0);
    if (ScriptObject* t = AsThread(o)) {
        t->SetThreadState(ThreadData::kDead);
        o = nullptr; // our own hold must not keep it from the collection
        if (collectNow) ScriptManager::CollectDeadThreads();
    } else if (o) {
        ReportScriptError("ThreadKill: not a thread");
    }
    return 0;
}

int luaThreadIsRunning(lua_State* L) {
    const int n = lua_gettop(L);
    bool running = false;
    if (!lua_isnil(L, 1)) {
        for (int i = 1; i <= n && !running; ++i) {
            if (!lua_istable(L, i)) continue;
            ScriptObject* t = ScriptProxyObject(L, i);
            running = t && t->GetKind() == ScriptObject::kKindThread &&
                      !(t->GetThreadState() & ThreadData::kDead) && t->GetThreadData();
        }
    }
    lua_settop(L, 0);
    lua_pushboolean(L, running);
    return 1;
}

int luaThreadIsSleeping(lua_State* L) {
    Ptr<ScriptObject> o = ScriptArgToObject(L, 1);
    lua_settop(L, 0);
    ScriptObject* t = AsThread(o);
    lua_pushboolean(L, t && (t->GetThreadState() & ThreadData::kSleeping));
    return 1;
}

int luaThreadAllowSleep(lua_State* L) {
    Ptr<ScriptObject> o = ScriptArgToObject(L, 1);
    const bool allow = ScriptArgToBool(L, 2);
    lua_settop(L, 0);
    if (ScriptObject* t = AsThread(o)) t->SetFlag(ScriptObject::kSleepNotAllowed, !allow);
    return 0;
}

int luaSleep(lua_State* L) {
    const float seconds = ScriptArgToFloat(L, 1);
    lua_settop(L, 0);
    // Below pcall the yield would fail and leave the thread marked asleep: arm nothing.
    ScriptObject* thread = ScriptThreadForWait(L, "Sleep");
    if (!thread) return 0;
    ScriptThreadSleepFor(thread, seconds);
    return ScriptYield(L);
}

int luaYield(lua_State* L) {
    ScriptObject* thread = ScriptThreadForWait(L, "Yield");
    if (!thread) return lua_gettop(L);
    if (thread->GetFlags() & ScriptObject::kSleepNotAllowed)
        ReportScriptError("Yield: this thread may not sleep");
    lua_settop(L, 0);
    return ScriptYield(L);
}

int luaGetCurrentThread(lua_State* L) {
    lua_settop(L, 0);
    if (ScriptObject* t = ScriptManager::GetCurrentThread()) t->Push(L, false);
    else lua_pushnil(L);
    return 1;
}

int luaGetNumExecutingThreads(lua_State* L) {
    lua_settop(L, 0);
    // A count is exact as a Lua number: no float on the way, no stack top to answer.
    lua_pushnumber(L, lua_Number(GetScriptThreadList().GetCount()));
    return 1;
}

int luaReturnArguments(lua_State* L) { return lua_gettop(L); }

constexpr ScriptFunctionEntry kThreadFunctions[] = {
    {"ThreadStart", &luaThreadStart},
    {"ThreadSleep", &luaThreadSleep},
    {"ThreadWake", &luaThreadWake},
    {"ThreadKill", &luaThreadKill},
    {"ThreadIsRunning", &luaThreadIsRunning},
    {"ThreadIsSleeping", &luaThreadIsSleeping},
    {"ThreadAllowSleep", &luaThreadAllowSleep},
    {"Sleep", &luaSleep},
    {"Yield", &luaYield},
    {"GetCurrentThread", &luaGetCurrentThread},
    {"GetNumExecutingThreads", &luaGetNumExecutingThreads},
    {"ThreadSleepAll", &luaReturnArguments},
    {"ThreadWakeAll", &luaReturnArguments},
};

} // namespace

void AddThreadScriptFunctions() {
    AddScriptFunctions(kFamilyThreads, kThreadFunctions, std::size(kThreadFunctions));
}
