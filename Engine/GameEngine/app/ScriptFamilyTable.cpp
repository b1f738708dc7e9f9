#include "app/ScriptFamilyTable.h"

#include <iterator>

#include "app/EngineScriptFunctions.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"

namespace {

const ScriptFamilyAdder kFamilyTable[] = {
    &AddScriptManagerFamilies,
    &AddFrameTimeScriptFunctions,
    &AddDisplayScriptFunctions,
    &AddEngineIdentityScriptFunctions,
};

} // namespace

void InstallScriptFamilyTable() { SetScriptFamilyAdders(kFamilyTable, std::size(kFamilyTable)); }
