#pragma once
// The script manager: the engine's one Lua 5.1 state, the memory it lives in, the engine
// functions registered in it, and the per-frame work that keeps scripts running across
// frames. A set of globals on the main thread; the engine initialises it at start-up,
// the frame loop calls Update once per frame, and a pending top-level script rebuilds the
// state at the next Update. Without a state every operation does nothing and answers
// empty (false, null, 0).
#include <cstdint>
#include <vector>

#include "core/String.h"

struct lua_State;
class ScriptObject;

class ScriptManager {
public:
    // Cached key strings, in the order they are referenced.
    enum Key : int {
        kKeyScriptObject, kKeyX, kKeyY, kKeyZ, kKeyW, kKeyR, kKeyG, kKeyB, kKeyA, kKeyCode, kKeyType,
        kKeyController, kKeyAgent, kKeyAgentName, kKeyYaw, kKeyPitch, kKeyMin, kKeyMax,
        kKeyCount
    };
    // The five metatables, in the order they are made.
    enum MetaTable : int {
        kMetaPropertySet, kMetaContainer, kMetaContainerIterator, kMetaSymbol, kMetaGarbageCollected,
        kMetaTableCount
    };

    // Shuts down any state and builds a new one; then runs the preference "Engine Script"
    // when runEngineScript, and the preference "LUA System File" when reset (each only
    // when its ".lenc" form exists). Start-up uses (false, true), a restart (true, true).
    static void Initialize(bool reset, bool runEngineScript);
    // Tears the state down: posted calls dropped, proxies and threads destroyed, every
    // reference released, the state closed. Harmless without a state.
    static void Shutdown();
    // The per-frame step: a budgeted collection step, abandoned sleep handlers, posted
    // calls, a pending script (or a first state), the script threads, dead threads.
    static void Update();

    static lua_State* GetState();
    // The running script thread and its coroutine; null outside threads.
    static ScriptObject* GetCurrentThread();
    static lua_State* GetCurrentCoroutine();
    // Makes thread (a thread proxy or null) and its coroutine current; for the thread code.
    static void SetCurrent(ScriptObject* thread, lua_State* coroutine);
    static bool IsShuttingDown();

    // Mode 1: a full collection, and the last-collection time set to now. Other modes
    // do nothing.
    static void CollectGarbage(int mode);
    static bool IsMemoryOverBudget();
    // Runs collection steps only while over budget, at most once per 1/3 s and for about
    // 1/30 s each time.
    static void BudgetedCollectionStep();
    // Dead threads that nothing on the engine side holds are discarded.
    static void CollectDeadThreads();

    // The state's file loader (every luaL_loadfile, dofile, loadfile and require): 0 with
    // the chunk on L's stack, LUA_ERRFILE (6) with "cannot read <name>: <reason>" when no
    // location holds the script, a syntax error's status and message otherwise.
    static int LoadScriptFile(lua_State* L, const String& name);
    // Loads and runs a whole script on the main state. False after a "ScriptOutput"
    // report when it could not be loaded or failed while running. Either way the
    // script's "OnSetupAgent" (or -1) is appended to the agent set-up references.
    static bool RunScript(const String& name);
    // The script to run on a fresh state at the next Update; loaded becomes the new
    // state's global "loaded".
    static void SetPendingScriptName(const String& name, bool loaded);
    static const String& GetPendingScriptName();
    // The last script RunScript ran without error (kept across restarts).
    static const String& GetCurrentScriptName();
    static void SetCurrentScriptName(const String& name);
    // The outermost script RunScript is running now (a script it runs in turn does not
    // replace it); empty between runs. A save made before that script ends names it.
    static const String& GetRunningScriptName();
    // RunScript's mark: names the running script for its lifetime when none runs yet.
    class RunningScriptMark {
    public:
        explicit RunningScriptMark(const String& name);
        ~RunningScriptMark();
        RunningScriptMark(const RunningScriptMark&) = delete;
        RunningScriptMark& operator=(const RunningScriptMark&) = delete;

    private:
        bool mbOutermost;
    };
    // While off, engine-to-script calls are plain protected calls instead of threads.
    static void SetThreadsEnabled(bool enabled);
    static bool AreThreadsEnabled();

    // Pushes a cached key string on L (moved over from the main state when L is another
    // coroutine). Nothing without a state.
    static void PushKey(lua_State* L, Key key);
    // Replaces the key on top of L with table[key], metamethods included, inside a
    // protected call: a raising __index must not unwind through engine frames. On an error
    // the value is nil and the answer false, with the error's text in error.
    static bool IndexProtected(lua_State* L, int table, String& error);
    static int GetMetaTableRef(MetaTable table);
    // qmCreateCoroutine and qmResumeCoroutine as references in the globals table; -1
    // without a state.
    static int GetCreateCoroutineRef();
    static int GetResumeCoroutineRef();
    // One entry per RunScript: the reference of its "OnSetupAgent", -1 when it had none.
    static const std::vector<int>& GetAgentSetupCallbackRefs();

    // Seams for tests: the cycle clock the collection timing reads (null: the engine's),
    // and how many lua_gc steps the last budgeted step ran.
    using CycleClock = uint64_t (*)();
    static void SetCycleClock(CycleClock clock);
    static int GetLastCollectionStepCount();
};

// Pushes the engine metatable registered under name; false, with nothing pushed, when the
// registry holds no table there. Raw: never raises.
bool ScriptPushMetaTable(lua_State* L, const char* name);
// Gives the metatable on top of L a "__metatable" field, so scripts can neither read it
// through getmetatable nor replace it. For the metatables of engine userdata, which carry
// the finalizers.
void ProtectScriptMetaTable(lua_State* L);

// True when the main state has a global function of that name.
bool ScriptFunctionExists(const String& name);
// Releases a reference made in the main state's globals table; nothing without a state.
void ScriptUnref(int reference);
