#include "app/PlatformScriptCalls.h"

extern "C" {
#include <lua.h>
}

#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptThread.h"

int ScriptEndAfterPlatformCall(lua_State* L, ScriptObject* thread) {
    if (thread && ScriptObject::IsLive(thread) && (thread->GetThreadState() & ThreadData::kSleeping)) {
        lua_settop(L, 0);
        return ScriptYield(L);
    }
    return lua_gettop(L);
}
