#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "Platform/SystemFolders.h"
#include "app/support/ProgramRun.h"

namespace {

// The program on a copy of the sample game in the source folder's data/, as the
// README's run command starts it: headless, console echo on, no frame limit.
class SampleGame : public test::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        if (IsSkipped()) return;
        CopySampleGame();
    }

};

TEST_F(SampleGame, BootsOpensItsRoomReportsAndQuits) {
    const pid_t pid = StartProgram(mProgram, "0", {"GAMEENGINE_CONSOLE=1"}, mFolder + "/errors.txt");
    // The game quits by itself once its room is open; Wait gives up on one that never does.
    EXPECT_EQ(Wait(pid), 0) << ErrorText();
    const std::string errors = ErrorText();
    const size_t project = errors.find("ScriptOutput: Sample project loaded\n");
    const size_t boot = errors.find("ScriptOutput: Sample game booted\n");
    EXPECT_NE(project, std::string::npos) << errors;
    EXPECT_NE(boot, std::string::npos) << errors;
    EXPECT_LT(project, boot) << "_project.lua runs at start-up, _boot.lua at the first update";
    EXPECT_EQ(errors.find("ScriptOutput: script "), std::string::npos) << "no script failed:\n" << errors;
    // What a user sees: the game's lines and, beside them, only the cache's notes of what
    // the room loaded (no failed lookup of an optional file, no report of the engine's own
    // calls). The room's start script lists its agents (the transient marker is not
    // stored) and the camera it is seen through, picks the hero where it stands on screen,
    // then moves the hero into the door: the door's trigger calls the script once, and that
    // quits.
    std::string game;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Cache: Loaded: ", 0) == 0) continue;
        game += line + "\n";
    }
    EXPECT_EQ(game, "ScriptOutput: Sample project loaded\nScriptOutput: Sample game booted\n"
                      "ScriptOutput: Agents: sample_room.scene, crate, light_key, light_sun, cam_main, hero, door, cam_nav\n"
                      "ScriptOutput: Camera: cam_main\n"
                      "ScriptOutput: 0.50 0.00 0.50\n"
                      "ScriptOutput: hero\n"
                      "ScriptOutput: hero entered door (1)\n");
}

} // namespace
