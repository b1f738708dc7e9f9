#pragma once
// Script threads: Lua coroutines, each represented by a kind-3 ScriptObject. A thread
// runs until it yields; Update resumes executing threads once per frame, counts timed
// sleeps down by the frame's game time and polls sleep handlers; a wake resumes a
// sleeping thread at once, inside the caller of the wake. An error inside a thread ends
// it after a "ScriptError" report with the error's traceback. Main thread only.
#include <cstdint>

#include "core/Ptr.h"

struct lua_State;
class PlaybackController;
class ScriptObject;
class ScriptSleepHandler;

// Starts the function at funcIndex of L with the values above it as arguments and runs it
// until it yields or ends. Afterwards the values from funcIndex up are what it returned
// or yielded, or its error message. Null without a state.
Ptr<ScriptObject> ScriptThreadStart(lua_State* L, int funcIndex);
// Resumes the thread with the top nargs values of the main state; they are consumed.
// Only a suspended coroutine is resumed (a running one is left executing).
void ScriptThreadResume(ScriptObject* thread, int nargs);
// Ends a sleep: nothing unless sleeping; when the sleep count reaches 0 the thread runs
// at once with the top nresults values of the main state.
void ScriptThreadWake(ScriptObject* thread, int nresults);
// An executing thread becomes sleeping (plain wait); reported when sleeping is not allowed.
void ScriptThreadSleep(ScriptObject* thread);
void ScriptThreadSleepFor(ScriptObject* thread, float seconds);
// The thread owns handler from now on (deleted at once when there is no thread).
void ScriptThreadSleepOnHandler(ScriptObject* thread, ScriptSleepHandler* handler);
// An executing thread sleeps until controller completes (its wake then resumes it with no
// results); the thread holds one reference on the controller meanwhile. A thread that is
// not executing is left unchanged.
void ScriptThreadWaitForController(ScriptObject* thread, PlaybackController* controller);
// An executing thread sleeps until the dialog manager's instance dialogId ends, or (when
// dialogId is -1) the dialog graph instance dlgInstanceId; both -1 do nothing. Its wake
// resumes it with no results. An instance that goes without ending (replaced, stopped
// before it started, reset) leaves the thread asleep.
void ScriptThreadWaitForDialog(ScriptObject* thread, int32_t dialogId, int32_t dlgInstanceId);
// A script function returns this to suspend the calling thread. Only a function called
// directly by the code of an engine thread (ScriptThreadCalling) may; it holds no C++
// object with a destructor when it does, since a refused yield unwinds without them.
int ScriptYield(lua_State* L);
// The running engine script thread when the function called on L runs directly in its
// code, so that it may sleep and yield; null in a main chunk, in a callback the engine
// runs on the main state, in a coroutine the script made itself, or below a C function
// (pcall, a sort's comparison) that a yield cannot cross.
ScriptObject* ScriptThreadCalling(lua_State* L);
// The report of a waiting function that cannot wait there (ScriptThreadCalling gave null):
// "<function>: not called from a script thread (a main chunk, a callback or inside pcall);
// not waiting".
void ReportScriptCannotWait(const char* function);
// The calling thread of a waiting function (ScriptThreadCalling), or null after the
// can't-wait report naming function: every waiting function says so the same way.
ScriptObject* ScriptThreadForWait(lua_State* L, const char* function);

// Releases the coroutines kept for reuse; the script manager calls it before the state closes.
void ScriptThreadsForgetSpareCoroutines();

// The per-frame walk over the thread list, oldest first; threads started during the walk
// are visited by it.
void ScriptThreadsUpdate();
