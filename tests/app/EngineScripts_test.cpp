#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/EnginePreferences.h"
#include "app/EngineScripts.h"
#include "app/GameWindow.h"
#include "app/WindowRenderDevice.h"
#include "resource/PropertySet.h"
#include "resource/ResourceDirectory.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceLogicalRegistry.h"
#include "script/ScriptManager.h"
#include "support/EngineTestKit.h"

namespace {

using Lines = std::vector<std::string>;

// Mounts the game folder into the master location, as the start-up scan does for a
// folder game.
struct GameFolderScan : ResourceSetService {
    std::string folder;
    void ScanGameData() override {
        Ptr<ResourceConcreteLocation> game =
            ResourceConcreteLocation_Directory::FindOrCreate(Symbol("<Game>/"), String(folder), false);
        ASSERT_TRUE(game);
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Game"), 0, Ptr<ResourceLogicalLocation>(game)));
    }
};

struct CountingPrefs : enginetest::RecordingPrefs {
    int saves = 0;
    bool SavePrefs() override {
        ++saves;
        return true;
    }
};

// Every script gets note(...): one line of its arguments in "notes.txt" of the user's
// folder (NOTES stands for it), which outlives the script state and the engine.
constexpr const char* kPrelude =
    "function note(...)\n"
    "  local parts = {}\n"
    "  for i = 1, select('#', ...) do parts[i] = tostring((select(i, ...))) end\n"
    "  local f = io.open('NOTES/notes.txt', 'a') f:write(table.concat(parts, ' '), '\\n') f:close()\n"
    "end\n";

// The whole program with the real script manager over a game folder holding the scripts.
class EngineScriptsTest : public enginetest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        scan.folder = Path("game") + "/";
        EngineSubsystems& sys = EngineSubsystems::Get();
        sys.script = &scripts;
        sys.resourceSets = &scan;
        sys.preferences = &counting;
        std::filesystem::create_directory(Path("user"));
        ResourceDirectory::TrustFolder(String(Path("user/")), true);
    }
    void TearDown() override {
        ResourceDirectory::ForgetTrustedFolders();
        ScriptManager::Shutdown();
        ScriptManager::SetPendingScriptName(String(), false);
        GameWindow::ResetForTest();
        EngineFixture::TearDown();
    }

    void WriteScript(const std::string& name, const std::string& body) {
        std::string prelude = kPrelude;
        prelude.replace(prelude.find("NOTES"), 5, Path("user"));
        WriteText(Path("game/") + name, prelude + body);
    }
    Lines Notes() {
        Lines out;
        std::string text = ReadText(Path("user/notes.txt"));
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(text.substr(start, end - start));
        return out;
    }

    EngineScripts scripts;
    GameFolderScan scan;
    CountingPrefs counting;
};

TEST_F(EngineScriptsTest, StartupRunsProjectAndTheFirstUpdateRunsBootInAFreshState) {
    WriteScript("_project.lua", "projectGlobal = 1\nnote('project', loaded)\n");
    WriteScript("_boot.lua", "note('boot', projectGlobal, loaded)\n");
    GameEngine::SetFrameLimit(3);
    EXPECT_EQ(GameEngine::Main(""), 0);
    // Boot runs once, at the first update; nothing of the project script's state is left.
    EXPECT_EQ(Notes(), (Lines{"project false", "boot nil false"}));
    EXPECT_EQ(ScriptManager::GetState(), nullptr);
}

// Each pending script also puts an empty frame on screen before it loads.
TEST_F(EngineScriptsTest, LoadedFollowsThePendingScriptsFlag) {
    WriteScript("_boot.lua", "note('boot', loaded)\n");
    GameEngine::Initialize("");
    WindowRenderDevice& device = WindowRenderDevice::Get();
    const int32_t clears = device.mClearCount;
    for (bool loaded : {true, false}) {
        scripts.SetPendingScriptName("_boot.lua", loaded);
        scripts.Update(0.0f);
    }
    scripts.Update(0.0f); // nothing pending: no frame
    EXPECT_EQ(Notes(), (Lines{"boot true", "boot false"}));
    EXPECT_EQ(window.presents, 2);
    EXPECT_EQ(device.mClearCount - clears, 2);
    EXPECT_EQ(device.mLastClear.targets, uint32_t(WindowRenderDevice::kClearColor | WindowRenderDevice::kClearDepth));
}

// A thread that yields is resumed once per frame with game time, and not in a frame
// without it. Boot's thread runs at its start and again in that update's thread walk.
TEST_F(EngineScriptsTest, ScriptUpdateRunsOncePerTimedFrame) {
    WriteScript("_boot.lua", "ThreadStart(function() while true do note('tick') Yield() end end)\n");
    GameEngine::SetFrameLimit(4);
    EXPECT_EQ(GameEngine::Main(""), 0);
    EXPECT_EQ(Notes(), Lines(1 + 4, "tick"));

    std::remove(Path("user/notes.txt").c_str());
    GameEngine::ResetForTest();
    enginetest::gStepMs = 0; // no game time: the frame skips the script update
    GameEngine::SetFrameLimit(3);
    EXPECT_EQ(GameEngine::Main(""), 0);
    EXPECT_TRUE(Notes().empty());
}

// A frame limit counts the frames run since it was set: a second run of the program in the
// same process gets its whole limit, not what the first run left of it.
TEST_F(EngineScriptsTest, AFrameLimitCountsFromWhenItIsSet) {
    WriteScript("_boot.lua", "ThreadStart(function() while true do note('tick') Yield() end end)\n");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        std::remove(Path("user/notes.txt").c_str());
        GameEngine::SetFrameLimit(4);
        EXPECT_EQ(GameEngine::Main(""), 0);
        EXPECT_EQ(Notes(), Lines(1 + 4, "tick"));
    }
}

TEST_F(EngineScriptsTest, ResetCodeIsOneAtAColdStartAndTwoAfterTheScriptsRestart) {
    WriteScript("_project.lua", "note('project', GetResetCode())\n");
    WriteScript("_boot.lua",
                "note('boot', GetResetCode(), GetResetUserBit(3))\n"
                "if GetResetCode() == 1 then SetResetUserBit(3, true) ResetEngine() note('asked') end\n");
    GameEngine::SetFrameLimit(4);
    EXPECT_EQ(GameEngine::Main(""), 0);
    EXPECT_EQ(Notes(), (Lines{"project 1", "boot 1 false", "asked", "project 2", "boot 2 true"}));
    EXPECT_EQ(online.engineShutdowns.size(), 1u);
    EXPECT_EQ(counting.saves, 2);
}

// Quitting from a script ends the run after its frame, through the full shutdown
// (preferences saved, "Engine Shutdown" logged), with the exit code asked for.
TEST_F(EngineScriptsTest, QuitFromScriptsEndsTheRunWithItsExitCode) {
    struct Case {
        const char* script;
        const char* call;
        int exitCode;
    } cases[] = {
        {"_boot.lua", "EngineQuit()", 0},
        {"_boot.lua", "os.exit(3)", 3},
        {"_boot.lua", "os.exit()", 0},
        {"_boot.lua", "os.exit('x')", 0},
        // Asked for before the run starts: the application start does not drop it.
        {"_project.lua", "os.exit(4)", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + ": " + c.call);
        std::remove(Path("game/_project.lua").c_str());
        std::remove(Path("game/_boot.lua").c_str());
        std::remove(Path("user/notes.txt").c_str());
        GameEngine::ResetForTest();
        FrameTimer::ResetForTest();
        online.engineShutdowns.clear();
        counting.saves = 0;
        WriteScript(c.script, std::string(c.call) + "\nnote('returned')\n");
        GameEngine::SetFrameLimit(50); // a safety net only
        EXPECT_EQ(GameEngine::Main(""), c.exitCode);
        EXPECT_EQ(FrameTimer::GetFrameCount(), 1);
        EXPECT_EQ(Notes(), Lines{"returned"});
        EXPECT_EQ(counting.saves, 1);
        EXPECT_EQ(online.engineShutdowns.size(), 1u);
    }
}

TEST_F(EngineScriptsTest, ShutdownCallbackRunsAtEveryShutdownOnlyWhileRegistered) {
    // The first run registers and restarts; the second registers nothing, so the callback
    // of the first run must not survive into its shutdown.
    WriteScript("_boot.lua",
                "function onShutdown(arg) note('shutdown', GetResetCode(), arg) end\n"
                "if GetResetCode() == 1 then RegisterShutdownCallback('onShutdown') ResetEngine() end\n");
    GameEngine::SetFrameLimit(3);
    EXPECT_EQ(GameEngine::Main(""), 0);
    EXPECT_EQ(Notes(), Lines{"shutdown 2 nil"});
}

TEST_F(EngineScriptsTest, PostUpdateCallFollowsTheScriptsSwitch) {
    for (const char* on : {"true", "false"}) {
        SCOPED_TRACE(on);
        std::remove(Path("user/notes.txt").c_str());
        GameEngine::ResetForTest();
        WriteScript("_boot.lua", std::string("function EnginePostUpdate() note('post') end\n"
                                             "SetDoPostUpdateScriptCall(") + on + ")\n");
        GameEngine::SetFrameLimit(3);
        GameEngine::Main("");
        // Switched on during the first frame's script update, so that frame calls it too.
        EXPECT_EQ(Notes(), std::string(on) == "true" ? Lines(3, "post") : Lines{});
    }
}

TEST_F(EngineScriptsTest, EngineSwitchesReachTheLifecycleAndTheWindow) {
    WriteScript("_boot.lua",
                "note('full', IsFullScreen())\n"
                "FullScreen()\n"
                "note('full', IsFullScreen())\n"
                "FullScreen(false)\n"
                "note('full', IsFullScreen())\n"
                "ProjectSetID(7.9) GameSetPermitsManualSaves(false) SystemInterruptionEnable(nil)\n");
    GameWindow::SetWindowed(true);
    GameEngine::SetFrameLimit(1);
    GameEngine::Main("");
    EXPECT_EQ(Notes(), (Lines{"full false", "full true", "full false"}));
    EXPECT_TRUE(GameWindow::IsWindowed());
    EXPECT_EQ(scripts.GetHost().GetProjectID(), 7);
    EXPECT_FALSE(scripts.GetHost().PermitsManualSaves());
    EXPECT_FALSE(scripts.GetHost().IsSystemInterruptionEnabled());
}

TEST_F(EngineScriptsTest, ScriptFailuresLeaveTheLifecycleRunning) {
    WriteScript("_project.lua", "error_in_project(\n");
    WriteScript("_boot.lua", "note('boot') local x = nil + 1\n");
    GameEngine::SetFrameLimit(2);
    EXPECT_EQ(GameEngine::Main(""), 0);
    EXPECT_EQ(Notes(), Lines{"boot"});
    EXPECT_EQ(FrameTimer::GetFrameCount(), 2);
}

TEST_F(EngineScriptsTest, PreferenceTextsComeFromTheEnginesPreferences) {
    EngineScriptHost& host = scripts.GetHost();
    String value("unchanged");
    EXPECT_FALSE(host.GetPreferenceString(Symbol("Engine Script"), value)); // no preferences yet

    EnginePreferences prefs;
    EngineSubsystems::Get().preferences = &prefs;
    GameEngine::Initialize("");
    PropertySet* set = GameEngine::GetPreferences();
    ASSERT_NE(set, nullptr);
    set->SetKeyValue(Symbol("Engine Script"), String("engine.lua"), true);
    set->SetKeyValue(Symbol("LUA System File"), int32_t(3), true);
    struct Case {
        const char* key;
        bool found;
        const char* value;
    } cases[] = {
        {"Engine Script", true, "engine.lua"},
        {"LUA System File", false, "unchanged"}, // not a String
        {"No Such Key", false, "unchanged"},
    };
    for (const Case& c : cases) {
        value = "unchanged";
        EXPECT_EQ(host.GetPreferenceString(Symbol(c.key), value), c.found) << c.key;
        EXPECT_EQ(value, String(c.value)) << c.key;
    }
    GameEngine::Shutdown();
    EXPECT_FALSE(host.GetPreferenceString(Symbol("Engine Script"), value));
}

} // namespace
