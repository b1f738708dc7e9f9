#include "script/ScriptInterrupt.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "Platform/MonotonicClock.h"
#include "Platform/ProcessEnd.h"
#include "Platform/QuitRequest.h"
#include "core/EngineConsole.h"
#include "core/String.h"
#include "script/ScriptAllocator.h"
#include "script/ScriptManager.h"
#include "script/ScriptReport.h"

namespace {

// The watchdog thread reads the atomics; everything else is the main thread's. Times are
// of the coarse clock: every outermost call reads it, and the limits are seconds.
struct CallClock {
    int mDepth = 0;
    std::atomic<uint64_t> mStart{0};
    // Odd while an outermost call runs: each start and end adds one, so the watchdog tells
    // one call from the next.
    std::atomic<uint64_t> mSerial{0};
    std::atomic<uint64_t> mLimitNs{0};
    double mLimitSeconds = 0.0;
    bool mbReported = false; // the current outermost call's overrun
};
CallClock gClock;

// Only the main thread writes the serial: a plain release store, no locked add.
void BumpSerial() {
    gClock.mSerial.store(gClock.mSerial.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

bool CallTimeOver(uint64_t now) {
    const uint64_t limit = gClock.mLimitNs.load(std::memory_order_relaxed);
    return limit != 0 && now - gClock.mStart.load(std::memory_order_relaxed) > limit;
}

bool CallTimeOver() { return gClock.mDepth > 0 && CallTimeOver(plat::MonotonicCoarseNanoseconds()); }

// A signal stays a reason to stop after the frame took its request: shutdown callbacks run later.
bool QuitDue() { return plat::IsQuitRequestPending() || plat::WasQuitSignalled(); }

// Watches the outermost call from its own thread: once an interrupt has been due for the
// grace time and the same call still runs, the hook never got to run (a loop inside one C
// function), and the program ends rather than hang.
[[noreturn]] void WatchStuckCalls() {
    uint64_t watched = 0, dueSince = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const uint64_t serial = gClock.mSerial.load(std::memory_order_acquire);
        const uint64_t now = plat::MonotonicCoarseNanoseconds();
        const bool due = (serial & 1) != 0 && (QuitDue() || CallTimeOver(now));
        if (!due) {
            watched = 0;
            continue;
        }
        if (serial != watched) {
            watched = serial;
            dueSince = now;
            continue;
        }
        if (now - dueSince < uint64_t(kStuckScriptGraceSeconds * 1.0e9)) continue;
        ConsolePrintf("A script call did not return %g seconds after it was stopped: the program ends\n",
                      kStuckScriptGraceSeconds);
        plat::EndProcessNow(1);
    }
}

// Kept apart from the hook: the report's texts must be gone before the hook raises.
void ReportOverrun(lua_State* L, lua_Debug* ar) {
    if (gClock.mbReported) return;
    gClock.mbReported = true;
    const bool known = lua_getinfo(L, "Sl", ar) != 0;
    ReportScriptError(String::Format("script %s:%d ran longer than %g seconds and was stopped",
                                           known ? ar->short_src : "?", known ? ar->currentline : 0,
                                           gClock.mLimitSeconds));
}

void InterruptHook(lua_State* L, lua_Debug* ar) {
    const bool quit = QuitDue();
    const bool overrun = !quit && CallTimeOver();
    if (!quit && !overrun) {
        // The cause is gone: back to the cheap interval.
        if (lua_gethookcount(L) != kInterruptCheckInstructions)
            lua_sethook(L, &InterruptHook, LUA_MASKCOUNT, kInterruptCheckInstructions);
        return;
    }
    if (overrun) ReportOverrun(L, ar);
    lua_sethook(L, &InterruptHook, LUA_MASKCOUNT, 1);
    lua_pushstring(L, "interrupted");
    lua_error(L);
}

// The error handler xpcall installs: the script's handler (upvalue 1) with the error, except
// for the interrupt. That one is raised inside the count hook, where Lua runs no further
// hook, so a handler that looped could never be stopped; it gets the message unchanged.
int ScriptXpcallHandler(lua_State* L) {
    if (QuitDue() || CallTimeOver()) return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

} // namespace

int ScriptXpcall(lua_State* L) {
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_pushcclosure(L, &ScriptXpcallHandler, 1);
    lua_insert(L, 1);
    const int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    return lua_gettop(L);
}

void InstallScriptInterrupt(lua_State* L) {
    if (!L) return;
    lua_sethook(L, &InterruptHook, LUA_MASKCOUNT, kInterruptCheckInstructions);
    static std::once_flag sWatchdog;
    std::call_once(sWatchdog, [] { std::thread(&WatchStuckCalls).detach(); });
}

void SetScriptCallTimeLimit(double seconds) {
    const bool valid = seconds > 0.0 && seconds < 1.0e9;
    gClock.mLimitSeconds = valid ? seconds : 0.0;
    gClock.mLimitNs.store(valid ? uint64_t(seconds * 1.0e9) : 0, std::memory_order_relaxed);
}

double GetScriptCallTimeLimit() { return gClock.mLimitSeconds; }

namespace {

// The call clock around every engine call into scripts; the outermost call starts it.
class WatchedCall {
public:
    WatchedCall() : mbOutermost(gClock.mDepth++ == 0) {
        if (!mbOutermost) return;
        gClock.mStart.store(plat::MonotonicCoarseNanoseconds(), std::memory_order_relaxed);
        BumpSerial();
        gClock.mbReported = false;
    }
    ~WatchedCall() {
        if (mbOutermost) BumpSerial();
        --gClock.mDepth;
    }
    WatchedCall(const WatchedCall&) = delete;
    WatchedCall& operator=(const WatchedCall&) = delete;

private:
    bool mbOutermost;
};

// Before an outermost call: a full collection when the scripts' memory nears its cap, so the
// garbage of a script that failed does not refuse the next one. Memory that stays near the
// cap (live data) is collected again only once it has grown by a sixteenth of the cap.
void CollectNearCap() {
    static int64_t sAfterLastCollection = 0;
    if (IsInScriptCall()) return;
    if (!IsScriptMemoryNearCap()) {
        sAfterLastCollection = 0;
        return;
    }
    if (GetScriptLargeBlockBytes() <= sAfterLastCollection + GetScriptMemoryLimit() / 16) return;
    ScriptManager::CollectGarbage(1);
    sAfterLastCollection = GetScriptLargeBlockBytes();
}

} // namespace

int ScriptCall(lua_State* L, int nargs, int nresults) {
    CollectNearCap();
    WatchedCall watched;
    return lua_pcall(L, nargs, nresults, 0);
}

namespace {
// Runs where the error was raised, so the frames are still there: the message becomes the
// described error and its traceback. The interrupt passes unchanged (and is not reported).
int TracebackHandler(lua_State* L) {
    if (IsScriptInterruptError(L, 1) || QuitDue() || CallTimeOver()) return 1;
    String text = ScriptDescribeError(L, 1);
    const String traceback = ScriptTraceback(L, 1);
    if (!traceback.empty()) text += " (traceback: " + traceback + ")";
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}
} // namespace

int ScriptCallReported(lua_State* L, int nargs, int nresults) {
    WatchedCall watched;
    const int funcIndex = lua_gettop(L) - nargs;
    lua_pushcfunction(L, &TracebackHandler);
    lua_insert(L, funcIndex);
    const int status = lua_pcall(L, nargs, nresults, funcIndex);
    lua_remove(L, funcIndex);
    if (status != 0) {
        size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        if (s && !IsScriptInterruptError(L, -1)) ReportScriptRaiseText(String(std::string_view(s, n)));
    }
    return status;
}

int ScriptResume(lua_State* L, lua_State* co, int nargs) {
    CollectNearCap();
    WatchedCall watched;
    // Suspended: yielded, or never started (a function on the stack and no call active).
    lua_Debug ar;
    const int status = lua_status(co);
    const bool suspended =
        status == LUA_YIELD || (status == 0 && lua_gettop(co) > 0 && lua_getstack(co, 0, &ar) == 0);
    if (nargs > 0 && !lua_checkstack(co, nargs)) {
        lua_pop(L, nargs);
        return LUA_ERRRUN;
    }
    if (!suspended) {
        lua_pop(L, nargs);
        if (lua_checkstack(L, 1)) lua_pushliteral(L, "cannot resume non-suspended coroutine");
        return LUA_ERRRUN;
    }
    lua_xmove(L, co, nargs);
    lua_setlevel(L, co);
    const int result = lua_resume(co, nargs);
    if (result != 0 && result != LUA_YIELD) {
        lua_xmove(co, L, 1);
        return result;
    }
    const int count = lua_gettop(co);
    if (count > 0 && !lua_checkstack(L, count)) return LUA_ERRRUN; // the results stay on co
    lua_xmove(co, L, count);
    return result;
}

int ScriptCallNative(lua_State* L, lua_CFunction function, void* data) {
    WatchedCall watched;
    return lua_cpcall(L, function, data);
}

void ScriptCloseState(lua_State* L) {
    WatchedCall watched;
    lua_close(L);
}

bool IsInScriptCall() { return gClock.mDepth > 0; }
