#pragma once
// Stopping scripts that do not return. Every engine call into scripts is a ScriptCall. A count
// hook on the state (inherited by every coroutine made from it) checks every
// kInterruptCheckInstructions instructions whether a quit request from outside is pending
// (plat::IsQuitRequestPending), a quit signal ever arrived (plat::WasQuitSignalled: it stays,
// so shutdown callbacks are stopped too) or the outermost ScriptCall has run past the call-time
// limit; either raises the script error "interrupted" where the script is. After it fired, that
// coroutine is checked at every instruction until the cause is gone, so a script that catches
// the error (pcall, coroutine.resume) in a loop is stopped right after. Main thread only.
// A loop inside one C function (a pattern match that backtracks for hours) never reaches the
// hook: a watchdog thread ends the program with exit code 1, after a console line, when an
// outermost ScriptCall still runs kStuckScriptGraceSeconds after its interrupt fell due.
struct lua_State;
using lua_CFunction = int (*)(lua_State*);

constexpr int kInterruptCheckInstructions = 4096;
constexpr double kStuckScriptGraceSeconds = 3.0;

// Installs the hook on a new state; the first call starts the watchdog thread.
void InstallScriptInterrupt(lua_State* L);

// The longest one outermost ScriptCall may run, in seconds; 0 (the default) for no limit.
// Running past it is reported once on "ScriptError", naming the script and line, before the
// script is interrupted.
void SetScriptCallTimeLimit(double seconds);
double GetScriptCallTimeLimit();

// lua_pcall(L, nargs, nresults, no handler) as an engine call into scripts: the outermost one
// (no ScriptCall running) starts the call-time clock. Answers lua_pcall's status.
int ScriptCall(lua_State* L, int nargs, int nresults);

// ScriptCall for a call whose errors nobody else reports (a callback, a start function): an
// error is reported once on "ScriptError" with its traceback and is the message left.
int ScriptCallReported(lua_State* L, int nargs, int nresults);

// coroutine.resume(co, ...) as an engine call into scripts, under the same call clock, with
// the nargs values on top of L's stack, but without the protected call of the library
// function around it. Answers lua_resume's status and leaves, in the arguments' place, the
// results (0 or LUA_YIELD) or the error message. A coroutine that is not suspended leaves
// the message "cannot resume non-suspended coroutine"; a stack without room for the values
// leaves nothing (LUA_ERRRUN).
int ScriptResume(lua_State* L, lua_State* co, int nargs);

// lua_cpcall(L, function, data) as an engine call into scripts, under the same call clock: for
// engine work that may run script code, such as a collection step running finalizers. Lua runs
// no hook inside a finalizer, so one that never returns is ended by the watchdog.
int ScriptCallNative(lua_State* L, lua_CFunction function, void* data);
// lua_close under the call clock: the finalizers it runs are watched like a script call (their
// errors Lua drops itself).
void ScriptCloseState(lua_State* L);

// The scripts' xpcall: as Lua's own, except that the engine's interrupt passes the script's
// error handler by, so the handler can neither loop unstoppably nor swallow it.
int ScriptXpcall(lua_State* L);

// True while a ScriptCall runs.
bool IsInScriptCall();
