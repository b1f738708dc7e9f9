#include "script/ScriptShutdownCallback.h"

extern "C" {
#include <lua.h>
}

#include "script/LUAFunction.h"
#include "script/ScriptValues.h"

namespace {

// Never destroyed: a static destructor could run after the script manager's globals.
LUAFunction& Callback() {
    static LUAFunction* const sCallback = new LUAFunction;
    return *sCallback;
}

} // namespace

int luaRegisterShutdownCallback(lua_State* L) {
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    Callback().SetFunctionName(name);
    return 0;
}

void CallScriptShutdownCallback() {
    Callback().Call1(nullptr, nullptr);
    LUAFunction::ReleaseAll();
}
