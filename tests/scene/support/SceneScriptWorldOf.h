#pragma once
// SceneScriptWorldOf<World>: a test world (AgentWorld or one built on it) with a script
// state, a console that keeps its lines, and helpers that run script text as a script
// thread (so the functions' "ScriptError" reports are made) and count the reports. It
// installs no script families: the test program's own table decides them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "scene/Scene.h"
#include "script/ScriptEngineHost.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"

namespace scenetest {

template <class World> class SceneScriptWorldOf : public World {
public:
    void SetUp() override {
        World::SetUp();
        ASSERT_TRUE(CreateEngineConsole(false));
        SetScriptEngineHost(&mHost);
    }
    void TearDown() override {
        // Scenes first: their agents' destroy callbacks still find the state.
        Scene::RemoveAll();
        ScriptManager::Shutdown();
        SetScriptEngineHost(nullptr);
        DestroyEngineConsole();
        World::TearDown();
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
    // Runs text that gives nothing back: an error (its message comes back) fails the test.
    void Run(const std::string& text) { EXPECT_EQ(Exec(text), std::vector<std::string>{}) << text; }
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
    // The texts of a channel's lines since the last ClearReports.
    std::vector<std::string> Lines(const char* channel) {
        ConsoleBase* c = GetEngineConsole();
        std::vector<std::string> out;
        for (size_t i = 0; i < c->GetLineCount(); ++i)
            if (c->GetLine(i).mChannel == channel) out.push_back(c->GetLine(i).mText.c_str());
        return out;
    }

    ScriptEngineHostStandIn mHost;
};

} // namespace scenetest
