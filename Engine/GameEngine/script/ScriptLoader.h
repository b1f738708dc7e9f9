#pragma once
// Loading and running scripts and calling script functions from engine code. Script files
// are plain Lua text or the enciphered ".lenc" form, looked up first. Engine-to-script
// calls normally run as new script threads, so the called script may wait; they never
// fail towards their caller. Main thread only; without a state everything answers empty.
#include <cstdint>

#include "meta/DCArray.h"
#include "core/Ptr.h"
#include "core/String.h"

struct lua_State;
class ScriptObject;

// Whether a location holds name with its extension replaced by "lenc".
bool ScriptEncipheredFileExists(const String& name);
// A location holds the script in either form (plain or ".lenc").
bool ScriptFileExists(const String& name);

// Compiles a script file's text (deciphered already) as the loader does: a UTF-8 byte-order
// mark and a first line starting with '#' are skipped, a precompiled chunk is refused.
// Answers lua_load's status with the function, or the error message, pushed.
int ScriptCompileFileText(lua_State* L, const char* data, uint32_t size, const char* chunkName);

// Runs a source text as a script thread (in the running thread's coroutine when there is
// one) and answers what it returned or yielded first, or its error message, each through
// tostring. A text that does not compile gives {"FAILED"} after a "ScriptOutput" report.
// A thread that gave values back is ended; one that gave none lives on.
DCArray<String> ScriptExecuteString(const String& text);
// Compiles text on the main state and starts it as a thread; null when it does not compile.
Ptr<ScriptObject> ScriptStartStringThread(const String& text);

// Reference (globals table) to the global name; 0 without a state, for an empty name or
// a nil global. A global that is not a function is reported on "ScriptOutput"; the
// reference of a non-nil value is still answered.
int ScriptGetFunctionRef(const String& name);
// Pushes the global name; true with its stack index when it is a function; otherwise a
// "ScriptError" report and the value is popped again.
bool ScriptGetGlobalFunction(lua_State* L, const String& name, int& index);
// lua_pcall of the function at funcIndex with the values above it and all results; an
// error message stays on the stack unreported. Answers the status.
int ScriptProtectedCall(lua_State* L, int funcIndex);
// Calls the function at funcIndex with the values above it: a new script thread while
// threads are on, else a protected call. Results are dropped and an error is reported on
// "ScriptError" with its traceback; the stack ends below funcIndex.
void ScriptCallAsThread(lua_State* L, int funcIndex);
void ScriptCallFunction(const String& name);
// A protected call without a thread (the frame loop's "EnginePostUpdate").
void ScriptCallFunctionNoThread(const String& name);
void ScriptCallWithObjects(const String& name, const Ptr<ScriptObject>& a, const Ptr<ScriptObject>& b);
void ScriptCallFunctionRefWithString(int ref, const String& s);
void ScriptCallFunctionRefWithStrings(int ref, const String& s1, const String& s2);
void ScriptCallFunctionRefWithStringNoThread(int ref, const String& s);

// --- For the script manager.
// The reporting globals (print, error, _ALERT), the loader-based dofile, loadfile and
// require, loadstring and load that refuse precompiled chunks, math.random from the
// shared random source, and the removal of native module loading, os.execute, io.popen
// and debug.sethook (the interrupt hook stays); os.exit quits through the engine.
void InstallScriptGlobals(lua_State* L);
// The state's panic function (an error no protected call catches): reports it and ends the
// process at once with exit code 1 (plat::EndProcessNow).
int ScriptPanic(lua_State* L);
void AppendAgentSetupCallbackRef(int ref);
