#pragma once
// How the platform's script functions call the one Platform object: questions with one
// answer, and the calls that hand the running script thread to the platform (sign-in,
// sessions, achievements), after which the function either yields or returns because
// the platform may keep the thread asleep until its answer is ready. Without a platform
// object a question answers false or "". Main thread only.
extern "C" {
#include <lua.h>
}

#include "app/Platform.h"
#include "script/ScriptThread.h"
#include "script/ScriptValues.h"

class ScriptObject;

// A script function answering one yes/no question of the platform.
template <bool (Platform::*kQuery)()> int ScriptAskPlatformBool(lua_State* L) {
    lua_settop(L, 0);
    Platform* platform = Platform::Get();
    lua_pushboolean(L, platform && (platform->*kQuery)());
    return 1;
}

// A script function answering one text of the platform.
template <String (Platform::*kQuery)()> int ScriptAskPlatformString(lua_State* L) {
    lua_settop(L, 0);
    Platform* platform = Platform::Get();
    ScriptPushString(L, platform ? (platform->*kQuery)() : String());
    return 1;
}

// ScriptThreadCalling (script/ScriptThread.h) gives the thread a platform call may put to
// sleep; outside one the platform gets no thread and the function never yields.
// Ends such a function: when thread is now sleeping, yields with no results (the
// platform's wake brings them); otherwise returns every value on L's stack.
int ScriptEndAfterPlatformCall(lua_State* L, ScriptObject* thread);
