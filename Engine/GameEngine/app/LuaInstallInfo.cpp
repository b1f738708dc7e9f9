#include "app/LuaInstallInfo.h"

#include <iterator>

extern "C" {
#include <lua.h>
}

#include "app/Platform_PC.h"
#include "script/ScriptFixedAnswers.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptValues.h"

namespace {

// The named value of the game's group, reduced to its folder when folderOnly; nil when
// absent, too long or empty.
int PushInstallValue(lua_State* L, const char* valueName, bool folderOnly) {
    const String game = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    String value;
    if (Platform_PC::ReadSettingsValue(game, valueName, value) && folderOnly) value = value.GetDirectory();
    if (value.empty()) lua_pushnil(L);
    else ScriptPushString(L, value);
    return 1;
}

int luaInstallGetPath(lua_State* L) { return PushInstallValue(L, "Install Location", true); }
int luaInstallGetLanguage(lua_State* L) { return PushInstallValue(L, "Language", false); }
int luaInstallGetManual(lua_State* L) { return PushInstallValue(L, "Manual", false); }
int luaInstallGetReadme(lua_State* L) { return PushInstallValue(L, "Readme", false); }
int luaInstallGetUninstaller(lua_State* L) { return PushInstallValue(L, "Uninstaller", false); }

constexpr ScriptFunctionEntry kInstallInfoFunctions[] = {
    {"InstallGetPath", &luaInstallGetPath},
    {"InstallGetLanguage", &luaInstallGetLanguage},
    {"InstallGetManual", &luaInstallGetManual},
    {"InstallGetReadme", &luaInstallGetReadme},
    {"InstallGetUninstaller", &luaInstallGetUninstaller},
    // No application-path records exist here.
    {"GetInstallPath", &ScriptAnswerNil},
};

} // namespace

void AddInstallInfoScriptFunctions() {
    AddScriptFunctions(kFamilyInstallInfo, kInstallInfoFunctions, std::size(kInstallInfoFunctions));
}
