#include "script/ScriptInterrupt.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "Platform/MonotonicClock.h"
#include "Platform/QuitRequest.h"
#include "core/String.h"
#include "script/ScriptReport.h"

namespace {

struct CallClock {
    int mDepth = 0;
    uint64_t mStart = 0;
    uint64_t mLimitNs = 0;
    double mLimitSeconds = 0.0;
    bool mbReported = false; // the current outermost call's overrun
};
CallClock gClock;

bool CallTimeOver() {
    return gClock.mLimitNs != 0 && gClock.mDepth > 0 && plat::MonotonicNanoseconds() - gClock.mStart > gClock.mLimitNs;
}

// Kept apart from the hook: the report's texts must be gone before the hook raises.
void ReportOverrun(lua_State* L, lua_Debug* ar) {
    if (gClock.mbReported) return;
    gClock.mbReported = true;
    const bool known = lua_getinfo(L, "Sl", ar) != 0;
    ReportScriptErrorAlways(String::Format("script %s:%d ran longer than %g seconds and was stopped",
                                           known ? ar->short_src : "?", known ? ar->currentline : 0,
                                           gClock.mLimitSeconds));
}

void InterruptHook(lua_State* L, lua_Debug* ar) {
    const bool quit = plat::IsQuitRequestPending();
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

} // namespace

void InstallScriptInterrupt(lua_State* L) {
    if (L) lua_sethook(L, &InterruptHook, LUA_MASKCOUNT, kInterruptCheckInstructions);
}

void SetScriptCallTimeLimit(double seconds) {
    const bool valid = seconds > 0.0 && seconds < 1.0e9;
    gClock.mLimitSeconds = valid ? seconds : 0.0;
    gClock.mLimitNs = valid ? uint64_t(seconds * 1.0e9) : 0;
}

double GetScriptCallTimeLimit() { return gClock.mLimitSeconds; }

int ScriptCall(lua_State* L, int nargs, int nresults) {
    if (gClock.mDepth++ == 0) {
        gClock.mStart = plat::MonotonicNanoseconds();
        gClock.mbReported = false;
    }
    const int status = lua_pcall(L, nargs, nresults, 0);
    --gClock.mDepth;
    return status;
}

bool IsInScriptCall() { return gClock.mDepth > 0; }
