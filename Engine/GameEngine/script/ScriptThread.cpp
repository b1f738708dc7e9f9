#include "script/ScriptThread.h"

#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "script/ScriptControllerHost.h"
#include "script/ScriptEngineHost.h"
#include "script/ScriptInterrupt.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"
#include "script/ScriptSleepHandler.h"
#include "script/ScriptValues.h"

namespace {

bool IsThread(const ScriptObject* t) {
    return t && t->GetKind() == ScriptObject::kKindThread && t->GetThreadData();
}

// Saves and restores the current thread around a nested run.
class CurrentThreadScope {
public:
    CurrentThreadScope(ScriptObject* thread, lua_State* coroutine)
        : mpThread(ScriptManager::GetCurrentThread()), mpCoroutine(ScriptManager::GetCurrentCoroutine()) {
        ScriptManager::SetCurrent(thread, coroutine);
    }
    ~CurrentThreadScope() { ScriptManager::SetCurrent(mpThread.get(), mpCoroutine); }
    CurrentThreadScope(const CurrentThreadScope&) = delete;
    CurrentThreadScope& operator=(const CurrentThreadScope&) = delete;

private:
    Ptr<ScriptObject> mpThread;
    lua_State* mpCoroutine;
};

lua_State* CoroutineOf(lua_State* main, const ScriptObject* t) {
    lua_rawgeti(main, LUA_GLOBALSINDEX, t->GetThreadData()->mCoroutineRef);
    lua_State* co = lua_tothread(main, -1);
    lua_pop(main, 1);
    return co;
}

// A coroutine that ended or raised, as coroutine.status tells "dead": not suspended, not
// running or resuming another (no active call), and nothing left on its stack.
bool IsFinished(lua_State* co) {
    const int status = lua_status(co);
    if (status == LUA_YIELD) return false;
    if (status != 0) return true;
    lua_Debug ar;
    return lua_getstack(co, 0, &ar) == 0 && lua_gettop(co) == 0;
}

// Coroutines (references in the main state's globals) whose function returned: a thread
// start takes one before making a new coroutine, which costs a script call, a reference
// and later a collection. Bounded so a burst of calls leaves no lasting pile.
constexpr size_t kMaxSpareCoroutines = 32;
std::vector<int>& SpareCoroutines() {
    static std::vector<int> spares;
    return spares;
}

int TakeSpareCoroutine() {
    std::vector<int>& spares = SpareCoroutines();
    if (spares.empty()) return -1;
    const int ref = spares.back();
    spares.pop_back();
    return ref;
}

// Keeps a finished coroutine for the next start, or lets it go.
void GiveBackCoroutine(lua_State* main, int ref) {
    std::vector<int>& spares = SpareCoroutines();
    if (spares.size() < kMaxSpareCoroutines) spares.push_back(ref);
    else luaL_unref(main, LUA_GLOBALSINDEX, ref);
}

// "function at <source>:<line>" of the coroutine's outermost function, for reports.
String ThreadFunctionName(lua_State* co) {
    lua_Debug ar;
    int level = 0;
    while (lua_getstack(co, level + 1, &ar)) ++level;
    if (!lua_getstack(co, level, &ar) || !lua_getinfo(co, "S", &ar)) return "function at ?";
    return String::Format("function at %s:%d", ar.short_src, ar.linedefined);
}

// A thread whose coroutine ran out of memory is reported, naming its function (a traceback
// would need memory), and lets its coroutine go, so that what it built can be collected.
void ReleaseIfOutOfMemory(lua_State* main, ScriptObject* thread, lua_State* co) {
    if (lua_status(co) != LUA_ERRMEM) return;
    ReportScriptError("thread " + ThreadFunctionName(co) + ": not enough memory");
    ThreadData* d = thread->GetThreadData();
    if (d && d->mCoroutineRef != -1) {
        luaL_unref(main, LUA_GLOBALSINDEX, d->mCoroutineRef);
        d->mCoroutineRef = -1;
    }
}

} // namespace

void ScriptThreadsForgetSpareCoroutines() {
    if (lua_State* main = ScriptManager::GetState())
        for (int ref : SpareCoroutines()) luaL_unref(main, LUA_GLOBALSINDEX, ref);
    SpareCoroutines().clear();
}

Ptr<ScriptObject> ScriptThreadStart(lua_State* L, int funcIndex) {
    lua_State* main = ScriptManager::GetState();
    if (!main || !L) return nullptr;
    const int nargs = lua_gettop(L) - funcIndex;
    lua_checkstack(L, nargs + 4);
    int coRef = TakeSpareCoroutine();
    if (coRef != -1) {
        lua_rawgeti(main, LUA_GLOBALSINDEX, coRef);
        if (L != main) ScriptMoveValues(main, L, 1);
        // On a finished coroutine's empty stack the function starts at the next resume.
        lua_pushvalue(L, funcIndex);
        lua_xmove(L, lua_tothread(L, -2), 1);
    } else {
        lua_rawgeti(L, LUA_GLOBALSINDEX, ScriptManager::GetCreateCoroutineRef());
        lua_pushvalue(L, funcIndex);
        if (ScriptCall(L, 1, 1) != 0 || !lua_isthread(L, -1)) {
            lua_settop(L, funcIndex - 1);
            return nullptr;
        }
    }
    const int coIndex = lua_gettop(L);
    lua_State* co = lua_tothread(L, coIndex);

    Ptr<ScriptObject> thread = ScriptObject::CreateThread();
    if (!thread->GetThreadData()) {
        if (coRef != -1) luaL_unref(main, LUA_GLOBALSINDEX, coRef);
        lua_settop(L, funcIndex - 1);
        return nullptr;
    }
    thread->SetThreadState(ThreadData::kExecuting);
    if (coRef == -1) {
        lua_pushvalue(L, coIndex);
        if (L != main) ScriptMoveValues(L, main, 1);
        coRef = luaL_ref(main, LUA_GLOBALSINDEX);
    }
    thread->GetThreadData()->mCoroutineRef = coRef;

    // Leave only the arguments above funcIndex; the reference keeps the coroutine.
    lua_settop(L, coIndex - 1);
    lua_remove(L, funcIndex);

    int status = 0;
    {
        CurrentThreadScope scope(thread.get(), co);
        status = ScriptResume(L, co, nargs);
    }
    // The thread dies as before; its error, left where the results go, is reported (running
    // out of memory by ReleaseIfOutOfMemory, naming the thread).
    if (status != 0 && status != LUA_YIELD && status != LUA_ERRMEM && lua_gettop(L) > 0) ReportScriptRaise(L, -1, co, 0);
    if (lua_status(co) != LUA_YIELD) {
        thread->SetThreadState(ThreadData::kDead);
        ReleaseIfOutOfMemory(main, thread.get(), co);
        // Returned (not raised, not yielded): the coroutine serves the next start. The dead
        // thread keeps no reference, as a thread whose coroutine is gone.
        ThreadData* d = thread->GetThreadData();
        if (d && d->mCoroutineRef == coRef && lua_status(co) == 0 && IsFinished(co)) {
            d->mCoroutineRef = -1;
            GiveBackCoroutine(main, coRef);
        }
    }
    return thread;
}

void ScriptThreadResume(ScriptObject* thread, int nargs) {
    lua_State* main = ScriptManager::GetState();
    if (!main || !IsThread(thread) || thread->GetThreadData()->mCoroutineRef == -1) {
        if (main && nargs > 0) lua_pop(main, nargs);
        return;
    }
    Ptr<ScriptObject> hold(thread);
    ScriptManager::BudgetedCollectionStep();
    lua_State* co = CoroutineOf(main, thread);
    // A script may have finished the coroutine itself (coroutine.resume): the thread is dead.
    if (!co || IsFinished(co)) thread->SetThreadState(ThreadData::kDead);
    // A coroutine that is running (or resuming another) cannot be resumed now.
    if (!co || lua_status(co) != LUA_YIELD || co == ScriptManager::GetCurrentCoroutine()) {
        if (nargs > 0) lua_pop(main, nargs);
        return;
    }
    lua_checkstack(main, nargs + 3);
    const int base = lua_gettop(main) - nargs;
    lua_rawgeti(main, LUA_GLOBALSINDEX, ScriptManager::GetResumeCoroutineRef());
    lua_rawgeti(main, LUA_GLOBALSINDEX, thread->GetThreadData()->mCoroutineRef);
    for (int i = 1; i <= nargs; ++i) lua_pushvalue(main, base + i);
    {
        CurrentThreadScope scope(thread, co);
        ScriptCall(main, nargs + 1, LUA_MULTRET);
    }
    // coroutine.resume answered false and the error; the coroutine's frames are still there.
    // Running out of memory is reported by ReleaseIfOutOfMemory, naming the thread.
    if (const int status = lua_status(co);
        status != 0 && status != LUA_YIELD && status != LUA_ERRMEM && lua_gettop(main) >= base + 2)
        ReportScriptRaise(main, base + 2, co, 0);
    if (lua_status(co) != LUA_YIELD) {
        thread->SetThreadState(ThreadData::kDead);
        ReleaseIfOutOfMemory(main, thread, co);
    }
    lua_settop(main, base);
}

void ScriptThreadWake(ScriptObject* thread, int nresults) {
    lua_State* main = ScriptManager::GetState();
    if (!IsThread(thread) || !(thread->GetThreadState() & ThreadData::kSleeping)) {
        if (main && nresults > 0) lua_pop(main, nresults);
        return;
    }
    ThreadData* d = thread->GetThreadData();
    d->ClearWaits(thread);
    d->mState &= ~uint32_t(ThreadData::kWaitTimed);
    if (--d->mSleepCount > 0) {
        if (main && nresults > 0) lua_pop(main, nresults);
        return;
    }
    d->mSleepCount = 0;
    thread->SetThreadState(ThreadData::kExecuting);
    ScriptThreadResume(thread, nresults);
}

namespace {

// The script function asking for the sleep runs on the current thread's coroutine, or on
// the main state when no thread runs (ThreadSleep from a main chunk or a callback).
String SleepingFunctionName() {
    lua_State* running = ScriptManager::GetCurrentCoroutine();
    return ScriptCalledName(running ? running : ScriptManager::GetState());
}

} // namespace

void ScriptThreadSleep(ScriptObject* thread) {
    if (!IsThread(thread)) return;
    if (thread->GetFlags() & ScriptObject::kSleepNotAllowed)
        ReportScriptError(SleepingFunctionName() + ": this thread may not sleep");
    if (!(thread->GetThreadState() & ThreadData::kExecuting)) return;
    ThreadData* d = thread->GetThreadData();
    thread->SetThreadState(ThreadData::kSleeping);
    ++d->mSleepCount;
    d->ClearWaits(thread);
    d->SetWaitKind(ThreadData::kWaitPlain);
}

void ScriptThreadWaitForController(ScriptObject* thread, PlaybackController* controller) {
    if (!IsThread(thread) || !controller) return;
    if (!(thread->GetThreadState() & ThreadData::kExecuting)) return;
    ScriptThreadSleep(thread);
    ThreadData* d = thread->GetThreadData();
    d->SetWaitKind(ThreadData::kWaitController);
    d->mpController = controller;
    GetScriptControllerHost().Watch(thread, controller);
}

void ScriptThreadWaitForDialog(ScriptObject* thread, int32_t dialogId, int32_t dlgInstanceId) {
    if (!IsThread(thread) || (dialogId == -1 && dlgInstanceId == -1)) return;
    if (!(thread->GetThreadState() & ThreadData::kExecuting)) return;
    ScriptThreadSleep(thread);
    if (dialogId != -1) thread->WaitForDialog(dialogId);
    else thread->WaitForDlgInstance(dlgInstanceId);
}

void ScriptThreadSleepFor(ScriptObject* thread, float seconds) {
    if (!IsThread(thread)) return;
    const bool wasExecuting = thread->GetThreadState() & ThreadData::kExecuting;
    ScriptThreadSleep(thread);
    if (wasExecuting) thread->WaitForTime(seconds);
}

void ScriptThreadSleepOnHandler(ScriptObject* thread, ScriptSleepHandler* handler) {
    if (!IsThread(thread)) {
        delete handler;
        return;
    }
    ScriptThreadSleep(thread);
    thread->WaitOnHandler(handler);
}

int ScriptYield(lua_State* L) { return lua_yield(L, 0); }

ScriptObject* ScriptThreadCalling(lua_State* L) {
    ScriptObject* thread = ScriptManager::GetCurrentThread();
    // A coroutine the script made itself is not the engine's thread: it cannot be put
    // to sleep and woken by the engine.
    if (!thread || !L || ScriptManager::GetCurrentCoroutine() != L) return nullptr;
    // Level 0 is the calling function itself; every frame below must be Lua code.
    lua_Debug ar;
    for (int level = 1; lua_getstack(L, level, &ar); ++level) {
        if (!lua_getinfo(L, "S", &ar)) return nullptr;
        if (ar.what && ar.what[0] == 'C') return nullptr;
    }
    return thread;
}

void ReportScriptCannotWait(const char* function) {
    ReportScriptError(String(function) +
                      ": not called from a script thread (a main chunk, a callback or inside pcall); not waiting");
}

ScriptObject* ScriptThreadForWait(lua_State* L, const char* function) {
    ScriptObject* thread = ScriptThreadCalling(L);
    if (!thread) ReportScriptCannotWait(function);
    return thread;
}

void ScriptThreadsUpdate() {
    lua_State* main = ScriptManager::GetState();
    if (!main) return;
    ScriptObjectList& list = GetScriptThreadList();
    // Holding the thread being handled keeps it in the list whatever its run collects.
    Ptr<ScriptObject> current(list.GetTail());
    while (current) {
        ScriptObject* t = current.get();
        ThreadData* d = t->GetThreadData();
        const uint32_t state = d ? d->mState : 0;
        if ((state & ThreadData::kSleeping) && (state & ThreadData::kWaitHandler) && d->mpSleepHandler) {
            d->mpSleepHandler->Poll();
            if (d->mpSleepHandler->mbDone) {
                const int top = lua_gettop(main);
                d->mpSleepHandler->PushResults(main);
                ScriptThreadWake(t, lua_gettop(main) - top);
            }
        } else if ((state & ThreadData::kSleeping) && (state & ThreadData::kWaitTimed)) {
            d->mWaitTime -= GetScriptEngineHost().GetFrameTime();
            if (d->mWaitTime <= 0.0f) {
                d->mWaitTime = 0.0f;
                d->mState &= ~uint32_t(ThreadData::kWaitTimed);
                ScriptThreadWake(t, 0);
            }
        } else if (state & ThreadData::kExecuting) {
            ScriptThreadResume(t, 0);
        }
        // Toward the head: newer threads, including those started just now.
        ScriptObject* newer = (t->GetFlags() & ScriptObject::kOnThreadList) ? ScriptObjectList::Prev(t) : nullptr;
        current = newer;
    }
}

void ScriptManager::CollectDeadThreads() {
    lua_State* main = GetState();
    ScriptObjectList& list = GetScriptThreadList();
    for (ScriptObject* t = list.GetTail(); t;) {
        ScriptObject* newer = ScriptObjectList::Prev(t);
        ThreadData* d = t->GetThreadData();
        if (d && (d->mState & ThreadData::kDead) && t->GetRefCount() <= 0) {
            if (d->mCoroutineRef != -1) ScriptUnref(d->mCoroutineRef);
            d->mCoroutineRef = -1;
            d->ClearWaits(t);
            if (t->GetTableRef() != -1 && main) t->ReleaseToGarbageCollector(main, false);
            else if (!ScriptObject::RecycleDeadThread(t)) delete t;
        }
        t = newer;
    }
    DeleteCollectedScriptObjects();
    BudgetedCollectionStep();
}
