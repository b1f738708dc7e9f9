#pragma once
// AgentWorld (or a world built on it, SceneScriptWorldOf) with a script state that has the
// Agents, Scenes, GameLogic and Rules families (SceneScriptWorldOf.h has the world itself).
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "scene/LuaAgents.h"
#include "scene/LuaGameLogic.h"
#include "scene/LuaRules.h"
#include "scene/LuaScenes.h"
#include "scene/support/AgentWorld.h"
#include "scene/support/SceneScriptWorldOf.h"
#include "script/ScriptEngineHost.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"

namespace scenetest {

// The family lists are built by the first script state of the program: every test file of
// this program that makes a state includes this header, so the table is in place first.
inline const ScriptFamilyAdder kSceneFamilyAdders[] = {&AddScriptManagerFamilies, &AddAgentScriptFunctions,
                                                       &AddSceneScriptFunctions, &AddGameLogicScriptFunctions,
                                                       &AddRulesScriptFunctions};
inline const bool kSceneFamiliesInstalled =
    (SetScriptFamilyAdders(kSceneFamilyAdders, sizeof kSceneFamilyAdders / sizeof kSceneFamilyAdders[0]), true);

using SceneScriptWorld = SceneScriptWorldOf<AgentWorld>;

} // namespace scenetest
