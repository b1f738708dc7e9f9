// The localisation script functions: whether a localisation is switched on in the
// preferences ("Open Localizations", a set of lower-case names); the others have fixed
// answers. None raises a Lua error.
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "meta/Set.h"
#include "resource/PropertySet.h"
#include "script/ScriptEngineHost.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFixedAnswers.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptValues.h"

namespace {

int luaLocalizationGetEnabled(lua_State* L) {
    lua_checkstack(L, 2);
    String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    name.ToLower();
    Set<String> open;
    if (PropertySet* prefs = GetScriptEngineHost().GetPreferences())
        prefs->GetKeyValue(Symbol("Open Localizations"), open, true);
    lua_pushboolean(L, open.count(name) != 0);
    return 1;
}

constexpr ScriptFunctionEntry kLocalizationFunctions[] = {
    {"LocalizationGetEnabled", &luaLocalizationGetEnabled},
    {"LocalizationGetAll", &ScriptAnswerEmptyTable},
    {"LocalizationSetEnabled", &ScriptAnswerNothing},
    {"LocalizationClearAll", &ScriptAnswerNothing},
};

} // namespace

void AddLocalizationScriptFunctions() {
    AddScriptFunctions(kFamilyLocalisation, kLocalizationFunctions, std::size(kLocalizationFunctions));
}
