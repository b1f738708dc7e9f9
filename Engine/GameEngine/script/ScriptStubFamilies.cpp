// Script functions whose subsystems are not built yet: each name is registered as the
// reporting stub, so game scripts run and the missing functions show up by name.
#include <iterator>

#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"

namespace {

constexpr ScriptFunctionEntry kSaveLoadStubs[] = {
    {"BundleCreateResource", nullptr},
    {"BundleRemoveResource", nullptr},
    {"BundleGetResource", nullptr},
    {"BundleGetResources", nullptr},
    {"SaveGame", nullptr},
    {"SaveGameToBundle", nullptr},
    {"LoadGame", nullptr},
    {"NewGame", nullptr},
    {"ResetGame", nullptr},
    {"IsSaving", nullptr},
    {"SaveLoadGetRuntimeProperties", nullptr},
    {"SaveLoadClearRuntimeProperties", nullptr},
    {"SaveGameIncremental", nullptr},
    {"SaveLoadHasAvailableSpace", nullptr},
    {"SaveLoadCreateBanner", nullptr},
    {"GetSaveGameImage", nullptr},
    {"SaveLoadGetSystemWriteOpUnderwayMessage", nullptr},
    {"LocalizationGetEnabled", nullptr},
    {"LocalizationGetAll", nullptr},
};

} // namespace

void AddScriptStubFamilies() {
    AddScriptFunctions(kFamilySaveLoad, kSaveLoadStubs, std::size(kSaveLoadStubs));
}
