#include "app/ScriptFamilyTable.h"

#include <iterator>

#include "app/LuaHost.h"
#include "app/LuaInstallInfo.h"
#include "app/LuaMail.h"
#include "app/LuaPlatform.h"
#include "app/LuaPlatformStatus.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/LuaSaveLoad.h"

namespace {

const ScriptFamilyAdder kFamilyTable[] = {
    &AddScriptManagerFamilies,
    &AddLocalizationScriptFunctions,
    &AddSaveLoadScriptFunctions,
    &AddBundleScriptFunctions,
    &AddMailScriptFunctions,
    &AddHostScriptFunctions,
    &AddInstallInfoScriptFunctions,
    &AddPlatformScriptFunctions,
    &AddPlatformStatusScriptFunctions,
};

} // namespace

void InstallScriptFamilyTable() { SetScriptFamilyAdders(kFamilyTable, std::size(kFamilyTable)); }
