// Who the engine is and where it runs from, for scripts: the project and executable, the
// safe-mode and command-line switches, and the preferences as a script object.
#include <cstring>
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "app/LuaEngineIdentity.h"
#include "app/GameEngine.h"
#include "app/Platform.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptObject.h"
#include "script/ScriptValues.h"

namespace {

constexpr size_t kProjectNameCapacity = 56;
char gProjectName[kProjectNameCapacity] = {};

// "Project Name" of the project's property set (and its parents); the engine moves the
// project's own keys into the preferences at start-up, so those are asked next.
String ProjectNameValue() {
    const Symbol key("Project Name");
    String name;
    if (ObjCacheMgr::GetInstance()) {
        Handle<PropertySet> project{ResourceAddress(Symbol("project.prop"))};
        if (PropertySet* set = project.GetObject(); set && set->GetKeyValue(key, name, true)) return name;
    }
    if (PropertySet* prefs = GameEngine::GetPreferences(); prefs && prefs->GetKeyValue(key, name, true)) return name;
    return String();
}

int luaGetProjectName(lua_State* L) {
    lua_settop(L, 0);
    // Copied into its fixed buffer each time; a longer name is cut.
    const String name = Platform::Get() ? ProjectNameValue() : String();
    const size_t n = strnlen(name.c_str(), kProjectNameCapacity - 1);
    std::memcpy(gProjectName, name.c_str(), n);
    gProjectName[n] = '\0';
    lua_pushstring(L, gProjectName);
    return 1;
}

int luaGetExecutable(lua_State* L) {
    lua_settop(L, 0);
    lua_pushstring(L, GameEngine::GetExecutablePath());
    return 1;
}

int luaIsSafeMode(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, GameEngine::IsSafeMode());
    return 1;
}

int luaIsRunningFromCommandLine(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, GameEngine::HasCommandLine());
    return 1;
}

int luaGetPreferences(lua_State* L) {
    lua_settop(L, 0);
    PropertySet* prefs = GameEngine::GetPreferences();
    if (!prefs) return 0;
    ScriptPushValue(L, prefs, GetMetaClassDescription<PropertySet>());
    return 1;
}

constexpr ScriptFunctionEntry kIdentityFunctions[] = {
    {"GetProjectName", &luaGetProjectName},
    {"GetExecutable", &luaGetExecutable},
    {"IsSafeMode", &luaIsSafeMode},
    {"IsRunningFromCommandLine", &luaIsRunningFromCommandLine},
    {"GetPreferences", &luaGetPreferences},
};

} // namespace

void AddEngineIdentityScriptFunctions() {
    AddScriptFunctions(kFamilyEngine, kIdentityFunctions, std::size(kIdentityFunctions));
}
