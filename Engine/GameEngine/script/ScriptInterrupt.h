#pragma once
// Stopping scripts that do not return. Every engine call into scripts is a ScriptCall. A count
// hook on the state (inherited by every coroutine made from it) checks every
// kInterruptCheckInstructions instructions whether a quit request from outside is pending
// (plat::IsQuitRequestPending) or whether the outermost ScriptCall has run past the call-time
// limit; either raises the script error "interrupted" where the script is. After it fired, that
// coroutine is checked at every instruction until the cause is gone, so a script that catches
// the error (pcall, coroutine.resume) in a loop is stopped right after. Main thread only.
struct lua_State;

constexpr int kInterruptCheckInstructions = 4096;

// Installs the hook on a new state.
void InstallScriptInterrupt(lua_State* L);

// The longest one outermost ScriptCall may run, in seconds; 0 (the default) for no limit.
// Running past it is reported once on "ScriptError", naming the script and line, before the
// script is interrupted.
void SetScriptCallTimeLimit(double seconds);
double GetScriptCallTimeLimit();

// lua_pcall(L, nargs, nresults, no handler) as an engine call into scripts: the outermost one
// (no ScriptCall running) starts the call-time clock. Answers lua_pcall's status.
int ScriptCall(lua_State* L, int nargs, int nresults);

// True while a ScriptCall runs.
bool IsInScriptCall();
