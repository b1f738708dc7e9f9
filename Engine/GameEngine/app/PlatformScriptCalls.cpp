#include "app/PlatformScriptCalls.h"

extern "C" {
#include <lua.h>
}

#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptThread.h"

ScriptObject* ScriptThreadCalling(lua_State* L) {
    ScriptObject* thread = ScriptManager::GetCurrentThread();
    // A coroutine the script made itself is not the engine's thread: it cannot be put
    // to sleep and woken by the engine.
    return thread && ScriptManager::GetCurrentCoroutine() == L ? thread : nullptr;
}

int ScriptEndAfterPlatformCall(lua_State* L, ScriptObject* thread) {
    if (thread && ScriptObject::IsLive(thread) && (thread->GetThreadState() & ThreadData::kSleeping)) {
        lua_settop(L, 0);
        return ScriptYield(L);
    }
    return lua_gettop(L);
}
