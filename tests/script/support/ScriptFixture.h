#pragma once
// A script folder mounted into the master location, the engine console capturing lines,
// a stand-in engine host, and the script manager shut down afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "core/Blowfish.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "platform/support/ScratchFolder.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceDirectory.h"
#include "resource/ResourceLogicalRegistry.h"
#include "script/ScriptEngineHost.h"
#include "script/ScriptInterrupt.h"
#include "script/ScriptManager.h"

namespace test {

class ScriptFixture : public ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        mScripts = Path("scripts") + "/";
        std::filesystem::create_directories(mScripts);
        ResourceLogicalLocation::InitializeRegistry();
        Ptr<ResourceConcreteLocation> folder =
            ResourceConcreteLocation_Directory::FindOrCreate(Symbol("Scripts"), String(mScripts), false);
        ASSERT_TRUE(folder);
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Scripts"), 0, Ptr<ResourceLogicalLocation>(folder)));
        ASSERT_TRUE(CreateEngineConsole(false));
        GetEngineConsole()->ClearLines();
        SetScriptEngineHost(&mHost);
    }
    void TearDown() override {
        ScriptManager::Shutdown();
        ScriptManager::SetPendingScriptName(String(), false);
        ScriptManager::SetThreadsEnabled(true);
        SetScriptEngineHost(nullptr);
        DestroyEngineConsole();
        Blowfish::ClearKey();
        ResourceLogicalLocation::DestroyAll();
        ForgetMasterLocation();
        ResourceDirectory::ReleaseCached();
        ScratchFolder::TearDown();
    }

    // Writes a script file and makes the folder list it.
    void WriteScript(const std::string& name, const std::string& bytes) {
        WriteText(mScripts + name, bytes);
        ResourceDirectory::RefreshAll();
    }

    // A fresh state without the preference scripts.
    lua_State* Start() {
        ScriptManager::Initialize(false, false);
        return ScriptManager::GetState();
    }

    // Runs source text on the main state as the engine calls scripts; false with the message
    // on failure.
    bool Run(const std::string& source, std::string* message = nullptr) {
        lua_State* L = ScriptManager::GetState();
        const int top = lua_gettop(L);
        bool ok = luaL_loadstring(L, source.c_str()) == 0 && ScriptCall(L, 0, 0) == 0;
        if (!ok && message) *message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_settop(L, top);
        return ok;
    }

    // A global as text ("nil" for nil), through tostring.
    std::string Global(const char* name) {
        lua_State* L = ScriptManager::GetState();
        lua_getglobal(L, "tostring");
        lua_getglobal(L, name);
        lua_call(L, 1, 1);
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }

    // Calls the expression on the main state: "none" when it gave no value, else tostring
    // of its first value; the call must run and leave the stack as it was.
    std::string Call(const std::string& expression) {
        std::string message;
        EXPECT_TRUE(Run("local function keep(...) _n = select('#', ...); _v = tostring((...)) end keep(" +
                            expression + ")",
                        &message))
            << expression << ": " << message;
        EXPECT_EQ(lua_gettop(ScriptManager::GetState()), 0);
        return Global("_n") == "0" ? "none" : Global("_v");
    }

    // The captured console lines of a channel ("" for none), texts only.
    std::vector<std::string> Lines(const char* channel) {
        std::vector<std::string> out;
        ConsoleBase* c = GetEngineConsole();
        for (size_t i = 0; i < c->GetLineCount(); ++i) {
            const ConsoleBase::Line line = c->GetLine(i);
            if (line.mChannel == channel) out.push_back(line.mText);
        }
        return out;
    }

    std::string mScripts;
    ScriptEngineHostStandIn mHost;
};

} // namespace test
