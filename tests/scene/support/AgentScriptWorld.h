#pragma once
// A world of scenes and agents (AgentWorld or one built on it) with a script state: the
// engine console capturing lines, a stand-in engine host, the script manager started
// without preference scripts, and the test posing as a running script thread so that
// argument readers report. A test registers its family's list into L itself.
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "script/ScriptEngineHost.h"
#include "script/ScriptManager.h"
#include "scene/support/AgentWorld.h"

namespace scenetest {

template <class World> class ScriptWorldOf : public World {
protected:
    void SetUp() override {
        World::SetUp();
        ASSERT_TRUE(CreateEngineConsole(false));
        SetScriptEngineHost(&mHost);
        ScriptManager::Initialize(false, false);
        L = ScriptManager::GetState();
        ASSERT_TRUE(L);
        ScriptManager::SetCurrent(nullptr, L);
        GetEngineConsole()->ClearLines();
    }
    void TearDown() override {
        ScriptManager::SetCurrent(nullptr, nullptr);
        ScriptManager::Shutdown(); // proxies let go of agents and records first
        World::TearDown();
        SetScriptEngineHost(nullptr);
        DestroyEngineConsole();
    }

    // Runs source on the main state; false (and a test failure) when it raises an error.
    bool Run(const std::string& source) {
        const int top = lua_gettop(L);
        const bool ok = luaL_loadstring(L, source.c_str()) == 0 && lua_pcall(L, 0, 0, 0) == 0;
        EXPECT_TRUE(ok) << source << ": " << (ok ? "" : lua_tostring(L, -1));
        lua_settop(L, top);
        return ok;
    }
    // The results of "return <expr>" through tostring, joined by ", " ("" for none).
    std::string Eval(const std::string& expr) {
        const int top = lua_gettop(L);
        std::string out;
        if (luaL_loadstring(L, ("return " + expr).c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
            ADD_FAILURE() << expr << ": " << lua_tostring(L, -1);
            lua_settop(L, top);
            return "error";
        }
        for (int i = top + 1; i <= lua_gettop(L); ++i) {
            lua_getglobal(L, "tostring");
            lua_pushvalue(L, i);
            lua_call(L, 1, 1);
            out += (i > top + 1 ? ", " : "") + std::string(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_settop(L, top);
        return out;
    }
    // The captured console lines of a channel (null: lines without channel).
    std::vector<std::string> Lines(const char* channel) {
        std::vector<std::string> out;
        ConsoleBase* c = GetEngineConsole();
        for (size_t i = 0; i < c->GetLineCount(); ++i) {
            const ConsoleBase::Line line = c->GetLine(i);
            if (channel ? line.mChannel == channel : line.mChannel.empty()) out.push_back(line.mText);
        }
        return out;
    }
    size_t Errors() { return Lines("ScriptError").size(); }
    void ClearLines() { GetEngineConsole()->ClearLines(); }

    ScriptEngineHostStandIn mHost;
    lua_State* L = nullptr;
};

using AgentScriptWorld = ScriptWorldOf<AgentWorld>;

} // namespace scenetest
