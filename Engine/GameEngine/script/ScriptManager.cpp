#include "script/ScriptManager.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/CycleCount.h"
#include "core/Ptr.h"
#include "core/TLSFHeap.h"
#include "resource/ObjCacheMgr.h"
#include "script/LUAFunction.h"
#include "script/LuaCallback.h"
#include "script/ScriptControllerHost.h"
#include "script/ScriptAllocator.h"
#include "script/ScriptEngineHost.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptGlobals.h"
#include "script/ScriptInterrupt.h"
#include "script/ScriptLoader.h"
#include "script/ScriptObject.h"
#include "script/ScriptRegistryRef.h"
#include "script/ScriptReport.h"
#include "script/ScriptResourceCollector.h"
#include "script/ScriptThread.h"
#include "script/ScriptValues.h"

namespace {

constexpr const char* kKeyTexts[ScriptManager::kKeyCount] = {
    "__ScriptObject", "x", "y", "z", "w", "r", "g", "b", "a", "code", "type",
    "controller", "agent", "agentName", "yaw", "pitch", "min", "max"};
constexpr const char* kMetaTableNames[ScriptManager::kMetaTableCount] = {
    "PropertySetMetaTable", "ContainerMetaTable", "ContainerIteratorMetaTable", "SymbolMetaTable",
    "GarbageCollectedScriptObjectMetaTable"};

// Helpers every state gets, compiled from source at each initialisation.
constexpr const char* kBuiltInChunks[] = {
    "function qmCreateCoroutine(func) return coroutine.create(func) end",
    "function qmResumeCoroutine(func, ...) return coroutine.resume(func, ...) end",
    "_qmbCollectGlobals = true",
    "function qmSetErrorOnGlobalCreation() _qmbCollectGlobals = false end",
    "function qmAgttemptToWriteReadOnlyTable(t, k, v) Print(\"Attemp to write read only value\") end",
    "function qmDoSystemFile(file) _qmbCollectGlobals = true dofile(file) end",
    ("function qmFixupLua50Script(t) return string.gsub(t, \"%f[%w]for ([ %w,_]+) in +([%w_.]+) +do%f[%W]\", "
     "\"for %1 in pairs( %2 ) do\") end"),
};

struct State {
    lua_State* mpMain = nullptr;
    Ptr<ScriptObject> mpCurrentThread;
    lua_State* mpCurrentCoroutine = nullptr;
    bool mbShuttingDown = false;
    String mPendingScript;
    bool mbPendingLoaded = false;
    String mCurrentScript;
    String mRunningScript;
    bool mbThreadsEnabled = true;
    int mKeyRefs[ScriptManager::kKeyCount] = {};
    int mMetaTableRefs[ScriptManager::kMetaTableCount] = {};
    int mCreateCoroutineRef = LUA_NOREF;
    int mResumeCoroutineRef = LUA_NOREF;
    std::vector<int> mAgentSetupRefs;
    uint64_t mLastCollection = 0;
    ScriptManager::CycleClock mpClock = nullptr;
    int mLastStepCount = 0;
};

// Constant-initialised, so it is there before any static initialiser reaches it and its
// accessor, called several times for every script call, needs no guard. clang 14 cannot
// evaluate libstdc++ 12's string constructor at compile time, so only g++ (the shipped
// build) checks it; the fuzzing builds initialise it before main like any global.
#if defined(__clang__)
State gScriptManagerState;
#else
constinit State gScriptManagerState;
#endif
State& S() { return gScriptManagerState; }

uint64_t Now() { return S().mpClock ? S().mpClock() : GetCycleCount(); }
double SecondsSince(uint64_t stamp) { return double((Now() - stamp) * GetSecondsPerCycle()); }

void RunBuiltInChunks(lua_State* L) {
    for (const char* chunk : kBuiltInChunks) {
        if (luaL_loadstring(L, chunk) != 0) {
            lua_pop(L, 1);
            continue;
        }
        if (ScriptCall(L, 0, LUA_MULTRET) != 0) lua_pop(L, 1);
    }
}

void MakeMetaTables(lua_State* L) {
    State& s = S();
    for (int i = 0; i < ScriptManager::kMetaTableCount; ++i) {
        luaL_newmetatable(L, kMetaTableNames[i]);
        FillScriptMetaTable(L, ScriptManager::MetaTable(i));
        s.mMetaTableRefs[i] = luaL_ref(L, LUA_GLOBALSINDEX);
    }
    CreateScriptObjectUserdataMetaTable(L);
}

int RefGlobal(lua_State* L, const char* name) {
    ScriptGetGlobal(L, name);
    return luaL_ref(L, LUA_GLOBALSINDEX);
}

// Builds a new state's libraries, globals, references and metatables. A protected call
// (lua_cpcall), so an error on the way (memory) leaves the state to be closed, not the process.
int SetUpState(lua_State* L) {
    State& s = S();
    luaL_openlibs(L);
    InstallScriptGlobals(L);
    RegisterAllScriptFunctionLists(L);
    ScriptRegistryRef::CreateTable(L);

    for (int i = 0; i < ScriptManager::kKeyCount; ++i) {
        lua_pushstring(L, kKeyTexts[i]);
        s.mKeyRefs[i] = luaL_ref(L, LUA_GLOBALSINDEX);
    }

    RunBuiltInChunks(L);
    MakeMetaTables(L);
    lua_settop(L, 0);
    s.mCreateCoroutineRef = RefGlobal(L, "qmCreateCoroutine");
    s.mResumeCoroutineRef = RefGlobal(L, "qmResumeCoroutine");

    lua_pushboolean(L, s.mbPendingLoaded);
    lua_setfield(L, LUA_GLOBALSINDEX, "loaded");
    lua_pushboolean(L, 0);
    lua_setfield(L, LUA_GLOBALSINDEX, "sceneOpenedFromTool");
    return 0;
}

void RunPreferenceScript(const char* key, bool asSystemFile) {
    String name;
    if (!GetScriptEngineHost().GetPreferenceString(Symbol(key), name) || name.empty()) return;
    if (!ScriptEncipheredFileExists(name)) return;
    if (!asSystemFile) {
        ScriptManager::RunScript(name);
        return;
    }
    lua_State* L = S().mpMain;
    ScriptGetGlobal(L, "qmDoSystemFile");
    lua_pushstring(L, name.c_str());
    if (ScriptCall(L, 1, 0) != 0) lua_pop(L, 1);
}

} // namespace

void ScriptManager::Initialize(bool reset, bool runEngineScript) {
    Shutdown();
    InstallScriptCallbackMaker();
    CreateScriptHeap();
    State& s = S();
    lua_State* L = lua_newstate(&ScriptLuaAlloc, nullptr);
    if (!L) return;
    lua_atpanic(L, &ScriptPanic);
    InstallScriptInterrupt(L);
    ResetScriptGlobalReports();
    s.mpMain = L;
    if (lua_cpcall(L, &SetUpState, nullptr) != 0) {
        ReportScriptFailure(String::Format("the script state could not be built: %s",
                                           lua_tostring(L, -1) ? lua_tostring(L, -1) : "?"));
        ScriptCloseState(L);
        s.mpMain = nullptr;
        return;
    }
    ScriptResourceCollector::Install(true);
    SetCurrent(nullptr, nullptr);
    s.mbPendingLoaded = false;

    if (runEngineScript) RunPreferenceScript("Engine Script", false);
    if (reset) RunPreferenceScript("LUA System File", true);
}

void ScriptManager::Shutdown() {
    State& s = S();
    s.mbShuttingDown = true;
    ClearPostedLuaCallbacks();
    if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) cache->ClearLoadingCall();
    // The input family (a higher layer) registers it; a state without it has no mappers.
    if (s.mpMain && ScriptFunctionExists("InputMapperDeactivateAll")) {
        QuietScriptStubs quiet;
        ScriptExecuteString("InputMapperDeactivateAll()");
    }
    GetScriptEngineHost().ReleaseScriptInputHandlers();
    GetScriptEngineHost().ReleaseSubtitles();
    LUAFunction::ReleaseAll();
    DestroyAllScriptObjects();
    GetScriptControllerHost().CollectReleased();

    if (lua_State* L = s.mpMain) {
        auto unref = [L](int& ref) {
            luaL_unref(L, LUA_GLOBALSINDEX, ref);
            ref = LUA_NOREF;
        };
        for (int& ref : s.mKeyRefs) unref(ref);
        for (int& ref : s.mMetaTableRefs) unref(ref);
        unref(s.mCreateCoroutineRef);
        unref(s.mResumeCoroutineRef);
        for (int& ref : s.mAgentSetupRefs) unref(ref);
        s.mAgentSetupRefs.clear();
        ScriptThreadsForgetSpareCoroutines();
        ScriptRegistryRef::ReleaseTable(L);
        ScriptCloseState(L);
    }
    s.mpMain = nullptr;
    SetCurrent(nullptr, nullptr);
    DeleteReleasedScriptObjects();
    GetScriptControllerHost().CollectReleased();
    ScriptResourceCollector::Install(false);
    s.mbShuttingDown = false;
}

void ScriptManager::Update() {
    State& s = S();
    BudgetedCollectionStep();
    PollOrphanedSleepHandlers();
    if (s.mpMain) RunPostedLuaCallbacks(s.mpMain);
    if (!s.mPendingScript.empty()) {
        GetScriptEngineHost().BeforeScriptRestart();
        const String name = s.mPendingScript;
        s.mPendingScript.clear();
        Initialize(true, true);
        RunScript(name);
    } else if (!s.mpMain) {
        Initialize(true, true);
    }
    ScriptThreadsUpdate();
    CollectDeadThreads();
}

lua_State* ScriptManager::GetState() { return S().mpMain; }
ScriptObject* ScriptManager::GetCurrentThread() { return S().mpCurrentThread.get(); }
lua_State* ScriptManager::GetCurrentCoroutine() { return S().mpCurrentCoroutine; }
bool ScriptManager::IsShuttingDown() { return S().mbShuttingDown; }

void ScriptManager::SetCurrent(ScriptObject* thread, lua_State* coroutine) {
    S().mpCurrentThread = thread;
    S().mpCurrentCoroutine = coroutine;
}

namespace {

struct GcRequest {
    int mWhat;
    int mResult;
};

int RunGcRequest(lua_State* L) {
    auto* request = static_cast<GcRequest*>(lua_touserdata(L, 1));
    request->mResult = lua_gc(L, request->mWhat, request->mWhat == LUA_GCSTEP ? 1 : 0);
    return 0;
}

// A collection may run finalizers, which are script code: protected and watched like a script
// call, so one that raises is reported and the engine goes on. False after such a report.
bool ProtectedGc(lua_State* L, int what, int& result) {
    GcRequest request{what, 0};
    const int status = ScriptCallNative(L, &RunGcRequest, &request);
    result = request.mResult;
    if (status == 0) return true;
    const char* message = lua_tostring(L, -1);
    ReportScriptError(String::Format("a finalizer failed: %s", message ? message : "?"));
    lua_pop(L, 1);
    return false;
}

} // namespace

void ScriptManager::CollectGarbage(int mode) {
    if (mode != 1 || !S().mpMain) return;
    int unused = 0;
    ProtectedGc(S().mpMain, LUA_GCCOLLECT, unused);
    S().mLastCollection = Now();
}

bool ScriptManager::IsMemoryOverBudget() { return IsScriptMemoryOverBudget(); }

void ScriptManager::BudgetedCollectionStep() {
    State& s = S();
    s.mLastStepCount = 0;
    if (!s.mpMain || !IsMemoryOverBudget()) return;
    if (SecondsSince(s.mLastCollection) < 1.0 / 3.0) return;
    const uint64_t start = Now();
    int cycleEnded = 0;
    while (SecondsSince(start) < 1.0 / 30.0 && cycleEnded != 1 && IsMemoryOverBudget()) {
        const bool ran = ProtectedGc(s.mpMain, LUA_GCSTEP, cycleEnded);
        ++s.mLastStepCount;
        if (!ran) break;
    }
    s.mLastCollection = Now();
}

void ScriptManager::SetPendingScriptName(const String& name, bool loaded) {
    S().mPendingScript = name;
    S().mbPendingLoaded = loaded;
}
const String& ScriptManager::GetPendingScriptName() { return S().mPendingScript; }
const String& ScriptManager::GetCurrentScriptName() { return S().mCurrentScript; }
void ScriptManager::SetCurrentScriptName(const String& name) { S().mCurrentScript = name; }
const String& ScriptManager::GetRunningScriptName() { return S().mRunningScript; }

ScriptManager::RunningScriptMark::RunningScriptMark(const String& name) : mbOutermost(S().mRunningScript.empty()) {
    if (mbOutermost) S().mRunningScript = name;
}

ScriptManager::RunningScriptMark::~RunningScriptMark() {
    if (mbOutermost) S().mRunningScript = String();
}
void ScriptManager::SetThreadsEnabled(bool enabled) { S().mbThreadsEnabled = enabled; }
bool ScriptManager::AreThreadsEnabled() { return S().mbThreadsEnabled; }

void ScriptManager::PushKey(lua_State* L, Key key) {
    lua_State* main = S().mpMain;
    if (!main || !L || key < 0 || key >= kKeyCount) return;
    lua_rawgeti(main, LUA_GLOBALSINDEX, S().mKeyRefs[key]);
    if (L != main) {
        lua_checkstack(L, 2);
        lua_xmove(main, L, 1);
    }
}

namespace {
int IndexTable(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}
} // namespace

bool ScriptManager::IndexProtected(lua_State* L, int table, String& error) {
    if (table < 0 && table > LUA_REGISTRYINDEX) table = lua_gettop(L) + table + 1;
    lua_checkstack(L, 3);
    lua_pushcfunction(L, &IndexTable);
    lua_pushvalue(L, table);
    lua_pushvalue(L, -3); // the key
    lua_remove(L, -4);
    if (lua_pcall(L, 2, 1, 0) == 0) return true;
    const char* message = lua_tostring(L, -1);
    error = String(message ? message : "error indexing a table");
    lua_pop(L, 1);
    lua_pushnil(L);
    return false;
}

int ScriptManager::GetMetaTableRef(MetaTable table) {
    return S().mpMain && table >= 0 && table < kMetaTableCount ? S().mMetaTableRefs[table] : LUA_NOREF;
}
int ScriptManager::GetCreateCoroutineRef() { return S().mpMain ? S().mCreateCoroutineRef : LUA_NOREF; }
int ScriptManager::GetResumeCoroutineRef() { return S().mpMain ? S().mResumeCoroutineRef : LUA_NOREF; }
const std::vector<int>& ScriptManager::GetAgentSetupCallbackRefs() { return S().mAgentSetupRefs; }

void AppendAgentSetupCallbackRef(int ref) {
    std::vector<int>& refs = S().mAgentSetupRefs;
    if (refs.capacity() == 0) refs.reserve(8);
    refs.push_back(ref);
}

void ScriptManager::SetCycleClock(CycleClock clock) { S().mpClock = clock; }
int ScriptManager::GetLastCollectionStepCount() { return S().mLastStepCount; }

bool ScriptPushMetaTable(lua_State* L, const char* name) {
    lua_checkstack(L, 2);
    lua_pushstring(L, name);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

void ProtectScriptMetaTable(lua_State* L) {
    lua_pushliteral(L, "__metatable");
    lua_pushboolean(L, 0);
    lua_rawset(L, -3);
}

bool ScriptFunctionExists(const String& name) {
    lua_State* L = S().mpMain;
    if (!L || name.empty()) return false;
    ScriptPushString(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    const bool isFunction = lua_type(L, -1) == LUA_TFUNCTION;
    lua_pop(L, 1);
    return isFunction;
}

void ScriptUnref(int reference) {
    if (S().mpMain) luaL_unref(S().mpMain, LUA_GLOBALSINDEX, reference);
}
