// The saved-game script functions: save the game into "<User>/", load a saved game, start
// a new game, ask whether a save is still being written, reach the runtime property sets;
// other platforms' save-system functions with fixed answers. A save happens within the
// call; a load or a new game is a request the save/load manager carries out in a later
// frame. None raises a Lua error.
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "meta/Map.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourcePatchSet.h"
#include "resource/SaveLoadManager.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFixedAnswers.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

// Frames the renderer skips after a load request, so the torn-down world is never drawn.
constexpr int32_t kLoadRenderDelay = 3;

int luaSaveGame(lua_State* L) {
    lua_checkstack(L, 2);
    String file = ScriptArgToString(L, 1).GetFileName();
    lua_settop(L, 0);
    // A '/' left after the last '\' would reach into another folder: "a\b/c", "x\../y".
    if (file.empty() || file.find('/') != String::npos) {
        lua_pushnil(L);
        return 1;
    }
    file.SetExtension(ResourceBundle::kMetaExtension);
    Ptr<ResourceConcreteLocation> user = ResourceConcreteLocation::FindByName(Symbol("<User>/"));
    if (!user || !SaveLoadManager::SaveGame(user->GetAddress().MakeChildAddress(file))) {
        lua_pushnil(L);
        return 1;
    }
    ScriptPushString(L, file);
    return 1;
}

int luaSaveGameToBundle(lua_State* L) {
    lua_checkstack(L, 2);
    HandleLock<ResourceBundle> bundle(ScriptArgToHandle<ResourceBundle>(L, 1));
    lua_settop(L, 0);
    ResourceBundle* object = bundle.GetObject();
    lua_pushboolean(L, object && SaveLoadManager::SaveGameToBundle(*object));
    return 1;
}

int luaLoadGame(lua_State* L) {
    lua_checkstack(L, 2);
    Handle<ResourceBundle> bundle = ScriptArgToHandle<ResourceBundle>(L, 1);
    lua_settop(L, 0);
    if (bundle.IsEmpty()) return 0;
    SaveLoadManager::GetWorld().RaiseRenderDelay(kLoadRenderDelay);
    SaveLoadManager::RequestLoadGame(bundle);
    return 0;
}

// A new game starts a Lua script: any other name is refused at the call (the manager
// would only drop it a frame later), and a pending request stays as it was.
bool IsNewGameScript(lua_State* L, const String& name) {
    if (SaveLoadManager::IsNewGameScriptName(name)) return true;
    ReportScriptError(ScriptCalledName(L) + ": " + ScriptQuotedName(name) +
                      " is not a Lua script (a name ending in \".lua\"); no new game is started");
    return false;
}

int luaNewGame(lua_State* L) {
    lua_checkstack(L, 2);
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    if (!IsNewGameScript(L, name)) return 0;
    Map<Symbol, Ptr<ResourcePatchSet>> sets;
    ResourcePatchSet::GetSets(sets, nullptr);
    constexpr uint32_t kBootableEnabled = ResourcePatchSet::eSet_Bootable | ResourcePatchSet::eSet_Enabled;
    List<Symbol> names;
    for (auto& [setName, set] : sets)
        if (set && (set->GetFlags() & kBootableEnabled) == kBootableEnabled) names.push_back(setName);
    SaveLoadManager::RequestNewGame(name, names);
    return 0;
}

int luaResetGame(lua_State* L) {
    lua_checkstack(L, 3);
    const String name = ScriptArgToString(L, 1);
    List<Symbol> names;
    if (lua_type(L, 2) == LUA_TTABLE) {
        lua_pushnil(L);
        while (lua_next(L, 2) != 0) {
            names.push_back(ScriptArgToSymbol(L, -1));
            lua_pop(L, 1);
        }
    }
    lua_settop(L, 0);
    if (!IsNewGameScript(L, name)) return 0;
    SaveLoadManager::RequestNewGame(name, names);
    return 0;
}

int luaIsSaving(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, ResourceBundle::IsSaving());
    return 1;
}

int luaSaveLoadGetRuntimeProperties(lua_State* L) {
    lua_checkstack(L, 2);
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    Handle<PropertySet> set = SaveLoadManager::CreateRuntimePropertySet(Symbol(name));
    if (set.IsEmpty() || !set.GetObject()) {
        lua_pushnil(L);
        return 1;
    }
    ScriptPushPropertySetHandle(L, set);
    return 1;
}

int luaSaveLoadClearRuntimeProperties(lua_State* L) {
    lua_settop(L, 0);
    SaveLoadManager::ClearRuntimeProperties(false);
    return 0;
}

constexpr ScriptFunctionEntry kSaveLoadFunctions[] = {
    {"SaveGame", &luaSaveGame},
    {"SaveGameToBundle", &luaSaveGameToBundle},
    {"LoadGame", &luaLoadGame},
    {"NewGame", &luaNewGame},
    {"ResetGame", &luaResetGame},
    {"IsSaving", &luaIsSaving},
    {"SaveLoadGetRuntimeProperties", &luaSaveLoadGetRuntimeProperties},
    {"SaveLoadClearRuntimeProperties", &luaSaveLoadClearRuntimeProperties},
    {"SaveGameIncremental", &ScriptAnswerEmptyString},
    {"SaveLoadHasAvailableSpace", &ScriptAnswerTrue},
    {"SaveLoadCreateBanner", &ScriptAnswerFalse},
    {"GetSaveGameImage", &ScriptAnswerNil},
    {"SaveLoadGetSystemWriteOpUnderwayMessage", &ScriptAnswerEmptyString},
    {"CacheSaveGameImage", &ScriptAnswerNothing},
    {"SaveLoadSetSaveDisplayName", &ScriptAnswerNothing},
    {"SaveLoadPreSave", &ScriptAnswerNothing},
    {"SaveLoadPostSave", &ScriptAnswerNothing},
    {"SaveLoadRemoveUserFiles", &ScriptAnswerNothing},
};

} // namespace

void AddSaveLoadScriptFunctions() { AddScriptFunctions(kFamilySaveLoad, kSaveLoadFunctions, std::size(kSaveLoadFunctions)); }
