#pragma once
// AgentWorld with a script state that has the Agents and Scenes families, a console that
// keeps its lines, and helpers that run script text as a script thread (so the functions'
// "ScriptError" reports are made) and count the reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "scene/LuaAgents.h"
#include "scene/LuaScenes.h"
#include "scene/support/AgentWorld.h"
#include "script/ScriptEngineHost.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"

namespace scenetest {

// The family lists are built by the first script state of the program: every test file of
// this program that makes a state includes this header, so the table is in place first.
inline const ScriptFamilyAdder kSceneFamilyAdders[] = {&AddScriptManagerFamilies, &AddAgentScriptFunctions,
                                                       &AddSceneScriptFunctions};
inline const bool kSceneFamiliesInstalled =
    (SetScriptFamilyAdders(kSceneFamilyAdders, sizeof kSceneFamilyAdders / sizeof kSceneFamilyAdders[0]), true);

class SceneScriptWorld : public AgentWorld {
public:
    void SetUp() override {
        AgentWorld::SetUp();
        ASSERT_TRUE(CreateEngineConsole(false));
        SetScriptEngineHost(&mHost);
    }
    void TearDown() override {
        // Scenes first: their agents' destroy callbacks still find the state.
        Scene::RemoveAll();
        ScriptManager::Shutdown();
        SetScriptEngineHost(nullptr);
        DestroyEngineConsole();
        AgentWorld::TearDown();
    }

    void StartScripts() {
        ScriptManager::Initialize(false, false);
        ASSERT_NE(ScriptManager::GetState(), nullptr);
        GetEngineConsole()->ClearLines();
    }

    // Runs text as a script thread; its results as text.
    std::vector<std::string> Exec(const std::string& text) {
        std::vector<std::string> out;
        for (const String& s : ScriptExecuteString(text)) out.push_back(s);
        return out;
    }
    // The first result of "return <expression>", "none" when it gave none.
    std::string Eval(const std::string& expression) {
        const std::vector<std::string> r = Exec("return " + expression);
        return r.empty() ? "none" : r[0];
    }
    std::string Global(const char* name) { return Eval(std::string("tostring(") + name + ")"); }

    // Lines of a channel ("" for those without one) since the last ClearReports.
    int Reports(const char* channel) {
        ConsoleBase* c = GetEngineConsole();
        int count = 0;
        for (size_t i = 0; i < c->GetLineCount(); ++i)
            if (c->GetLine(i).mChannel == channel) ++count;
        return count;
    }
    void ClearReports() { GetEngineConsole()->ClearLines(); }

    ScriptEngineHostStandIn mHost;
};

} // namespace scenetest
