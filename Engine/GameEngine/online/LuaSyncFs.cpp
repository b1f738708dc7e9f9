#include "online/LuaSyncFs.h"

#include <iterator>

extern "C" {
#include <lua.h>
}

#include "online/SyncFsManager.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

// A name that would leave the sync folders is reported, and nothing is done for it.
bool SyncFsScriptNameIsSafe(lua_State* L, const String& name) {
    if (SyncFs::Manager::IsValidName(name)) return true;
    ReportScriptError(ScriptCalledName(L) + ": " + ScriptQuotedName(name) +
                      " is not a usable file system name");
    return false;
}

int luaSyncFsAsync(lua_State* L) {
    const int n = lua_gettop(L);
    const String name = ScriptArgToString(L, 1);
    const String completion = n >= 2 ? ScriptArgToString(L, 2) : String();
    const String progress = n >= 3 ? ScriptArgToString(L, 3) : String();
    const bool safe = SyncFsScriptNameIsSafe(L, name);
    lua_settop(L, 0);
    if (safe) SyncFs::Manager::Get().QueueRefresh(name, completion, progress);
    return 0;
}

int luaSyncFsCancel(lua_State* L) {
    lua_settop(L, 0);
    SyncFs::Manager::Get().Cancel();
    return 0;
}

int luaSyncFsErase(lua_State* L) {
    const String name = ScriptArgToString(L, 1);
    const bool safe = SyncFsScriptNameIsSafe(L, name);
    lua_settop(L, 0);
    if (safe) SyncFs::Manager::Get().Erase(name);
    return 0;
}

int luaSyncFsLoad(lua_State* L) {
    (void)ScriptArgToString(L, 1);
    lua_settop(L, 0);
    return 0;
}

const ScriptFunctionEntry kSyncFsFunctions[] = {
    {"SyncFsAsync", luaSyncFsAsync},
    {"SyncFsRefreshAsync", luaSyncFsAsync},
    {"SyncFsCancel", luaSyncFsCancel},
    {"SyncFsErase", luaSyncFsErase},
    {"SyncFsLoad", luaSyncFsLoad},
};

} // namespace

void AddSyncFsScriptFunctions() {
    AddScriptFunctions(kFamilySyncFileSystems, kSyncFsFunctions, std::size(kSyncFsFunctions));
}
