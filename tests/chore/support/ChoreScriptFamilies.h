#pragma once
// The script families of the chore test program. The lists are built once per process by
// the first script state, so every script fixture of the program installs this one table
// (in SetUp, before its state) and the suites see the same functions in any order.
#include "anim/LuaControllers.h"
#include "chore/LuaActors.h"
#include "chore/LuaChores.h"
#include "chore/LuaIdles.h"
#include "chore/LuaPhonemeTables.h"
#include "chore/LuaStyleIdles.h"
#include "chore/LuaSubtitleAgents.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "text/LuaLanguages.h"
#include "text/LuaSubtitles.h"

namespace choretest {

inline void AddScriptFamilies() {
    AddScriptManagerFamilies();
    AddIdleScriptFunctions();
    AddAgentActorScriptFunctions();
    AddControllerScriptFunctions();
    AddChoreScriptFunctions();
    AddLanguageScriptFunctions();
    AddPhonemeTableScriptFunctions();
    AddStyleIdleScriptFunctions();
    AddSubtitleScriptFunctions();
    AddSubtitleAgentScriptFunctions();
}
inline const ScriptFamilyAdder kScriptFamilyAdders[] = {&AddScriptFamilies};
inline void InstallScriptFamilies() { SetScriptFamilyAdders(kScriptFamilyAdders, 1); }
inline const bool kScriptFamiliesInstalled = (InstallScriptFamilies(), true);

} // namespace choretest
