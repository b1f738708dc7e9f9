#include "script/ScriptShutdownCallback.h"

#include <iterator>

extern "C" {
#include <lua.h>
}

#include "script/LUAFunction.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptValues.h"

namespace {

// Never destroyed: a static destructor could run after the script manager's globals.
LUAFunction& Callback() {
    static LUAFunction* const sCallback = new LUAFunction;
    return *sCallback;
}

int luaRegisterShutdownCallback(lua_State* L) {
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    Callback().SetFunctionName(name);
    return 0;
}

constexpr ScriptFunctionEntry kShutdownFunctions[] = {
    {"RegisterShutdownCallback", &luaRegisterShutdownCallback},
};

} // namespace

void CallScriptShutdownCallback() {
    Callback().Call1(nullptr, nullptr);
    LUAFunction::ReleaseAll();
}

void AddShutdownCallbackScriptFunctions() {
    AddScriptFunctions(kFamilyEngine, kShutdownFunctions, std::size(kShutdownFunctions));
}
