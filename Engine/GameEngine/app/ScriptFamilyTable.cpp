#include "app/ScriptFamilyTable.h"

#include <iterator>

#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"

namespace {

const ScriptFamilyAdder kFamilyTable[] = {
    &AddScriptManagerFamilies,
};

} // namespace

void InstallScriptFamilyTable() { SetScriptFamilyAdders(kFamilyTable, std::size(kFamilyTable)); }
