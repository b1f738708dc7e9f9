#pragma once
// The script families of the chore test program. The lists are built once per process, so
// every script test of the program installs this one table.
#include "anim/LuaControllers.h"
#include "chore/LuaChores.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"

namespace choretest {

inline void AddScriptFamilies() {
    AddScriptManagerFamilies();
    AddControllerScriptFunctions();
    AddChoreScriptFunctions();
}
inline const ScriptFamilyAdder kScriptFamilyAdders[] = {&AddScriptFamilies};
inline const bool kScriptFamiliesInstalled = (SetScriptFamilyAdders(kScriptFamilyAdders, 1), true);

} // namespace choretest
