#pragma once
// The script families of the dialog test program. The lists are built once per process by
// the first script state, so every script fixture of the program installs this one table
// (in SetUp, before its state) and the suites see the same functions in any order.
#include "anim/LuaControllers.h"
#include "dialog/LuaDialogGraphs.h"
#include "dialog/LuaDialogs.h"
#include "scene/LuaAgents.h"
#include "scene/LuaScenes.h"
#include "script/ScriptFamilies.h"
#include "script/LuaSaveLoad.h"
#include "script/ScriptFunctionList.h"

namespace dlgtest {

inline void AddScriptFamilies() {
    AddScriptManagerFamilies();
    AddSaveLoadScriptFunctions();
    AddSceneScriptFunctions();
    AddAgentScriptFunctions();
    AddControllerScriptFunctions();
    AddDialogScriptFunctions();
    AddDialogGraphScriptFunctions();
}
inline const ScriptFamilyAdder kScriptFamilyAdders[] = {&AddScriptFamilies};
inline void InstallScriptFamilies() { SetScriptFamilyAdders(kScriptFamilyAdders, 1); }
inline const bool kScriptFamiliesInstalled = (InstallScriptFamilies(), true);

} // namespace dlgtest
