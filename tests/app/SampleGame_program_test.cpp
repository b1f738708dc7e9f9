#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "Platform/SystemFolders.h"
#include "app/SampleGameData.h"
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

// The sample dialog played through its choices by the boot script: the speakers of
// "Greeting", then every node begun with its visit count before that visit, and at each
// offer of choices what is offered (C is hidden) and which choice the script takes: B twice
// (each time back to "Intro" through "Back"), then A, whose post-choice chain exits. The
// dialog-end callback runs once and quits. The counts are worked out by hand in
// docs/dialog-runtime.md ("The sample dialog played through"); the rows below are that table.
// "Name n": the node begun and n; "> X": the two choices offered and X taken.
const char* const kSampleDialogPlayed[] = {
    // B: the case on the unset key is "Two", the sequence plays its first element.
    "Intro 0", "NpcIdle 0", "Memo 0", "Greeting 0", "Ask 0", "> B", "Hold 0", "Pre 0", "Count 0", "Check 0",
    "CaseTwo 0", "SetKey 0", "Seq 0", "E1 0", "Aside 0", "Hello 0", "Back 0",
    // B again: the key is set now, and the sequence has moved on to its middle element.
    "Intro 1", "NpcIdle 1", "Memo 1", "Greeting 1", "Ask 1", "> B", "Hold 1", "Pre 1", "Count 1", "Check 1",
    "CaseOne 0", "SetKey 1", "Seq 1", "E2 0", "Aside 1", "Hello 1", "Back 1",
    // A: a goodbye, a nod beside a pause, then the post-choice chain, whose exit ends the dialog.
    "Intro 2", "NpcIdle 2", "Memo 2", "Greeting 2", "Ask 2", "> A", "Hold 2", "Pre 2", "Bye 0", "Both 0", "Nod 0",
    "Pause 0", "Clear 0", "End 0"};

void CheckSampleDialog(const std::string& lines) {
    // A line an exchange plays may show in the caption meanwhile; the walk is the same.
    std::string played;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("ScriptOutput: Caption: ", 0) != 0) played += line + "\n";
    std::string expected = "ScriptOutput: Speakers: GUARD, HERO\n";
    for (const std::string row : kSampleDialogPlayed)
        expected += row.rfind("> ", 0) == 0
                        ? "ScriptOutput: Choices: A \"Goodbye.\", B \"Halt. Who goes there?\"; taking " + row.substr(2) + "\n"
                        : "ScriptOutput: Dialog node: " + row + "\n";
    expected += "ScriptOutput: Dialog ended\n";
    EXPECT_EQ(played, expected);
}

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
    // calls). The boot script loads the sample dialog graph (a graph that does not read
    // fails the load), which reads because its node, child and condition classes are known by
    // name at start-up. The room's start script lists its agents (the transient marker is not
    // stored) and the camera it is seen through, picks the hero where it stands on screen,
    // lets the hero wave (a chore of 2 s driving the hero's key "Sample: Wave" to 1, waited
    // for by a thread that then prints the key), then sends the hero walking along the floor
    // (a path 3.82 long, walked in more than 3 s) to the door. The room's half-second tone
    // completes on the way; the door's trigger calls the script once, with the hero past the
    // floor's inner corner. On the way the hero also speaks a line: its
    // subtitle's create callback prints the caption it shows, once the line plays (a frame
    // after the start script, beside the tone and the wave, so it is checked on its own).
    // The hero's mesh and its texture are preloaded beside the script's lines, in an order
    // the loader decides. Game time runs ahead of the disk here (no frame limit), so a read
    // still out when the game quits is called off: that is no failure. With the hero at the
    // door and the tone done, the sample dialog runs from "Intro" (see CheckSampleDialog).
    std::string game, preloading, finished;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Cache: Loaded: ", 0) == 0) continue;
        if (line.rfind("Cache: Preloading: ", 0) == 0) {
            preloading += line.substr(19) + ";";
            continue;
        }
        // Only the quit calls a read off; one called off before shows up among the game's lines.
        const bool quitting = game.find("hero entered door") != std::string::npos;
        if (line.rfind("Cache: Preloaded: ", 0) == 0 || (quitting && line.rfind("Cache: Preload cancelled: ", 0) == 0)) {
            finished += line.substr(line.find(": ", 7) + 2) + ";";
            continue;
        }
        game += line + "\n";
    }
    EXPECT_NE(preloading.find("hero.d3dmesh;"), std::string::npos) << preloading;
    for (const char* name : {"hero.d3dmesh;", "hero.d3dtx;"})
        EXPECT_EQ(preloading.find(name) != std::string::npos, finished.find(name) != std::string::npos)
            << name << " started: " << preloading << " ended: " << finished;
    const std::string caption = "ScriptOutput: Caption: Hello, room!\n";
    const size_t captionAt = game.find(caption);
    ASSERT_NE(captionAt, std::string::npos) << game;
    EXPECT_EQ(game.find(caption, captionAt + 1), std::string::npos) << "one line, one caption";
    EXPECT_GT(captionAt, game.find("ScriptOutput: Path: ")) << "after the start script";
    game.erase(captionAt, caption.size());
    const std::string entered = "ScriptOutput: hero entered door (1)\n";
    const size_t end = game.find(entered);
    ASSERT_NE(end, std::string::npos) << game;
    EXPECT_EQ(game.substr(0, end + entered.size()),
              "ScriptOutput: Sample project loaded\nScriptOutput: Sample game booted\n"
              "ScriptOutput: Dialog: sample.dlog\n"
              "ScriptOutput: Agents: sample_room.scene, crate, light_key, light_sun, cam_main, floor, hero, door, cam_nav, title, caption\n"
              "ScriptOutput: Camera: cam_main\n"
              "ScriptOutput: 0.50 0.00 0.50\n"
              "ScriptOutput: hero\n"
              "ScriptOutput: Path: 3.82\n"
              "ScriptOutput: Tone completed\n"
              "ScriptOutput: Wave: 1.00\n" +
                  entered);
    // Then where the hero stood when it entered (the frames decide the exact place).
    float x = 0, y = 0, z = 0;
    const std::string rest = game.substr(end + entered.size());
    const std::string at = rest.substr(0, rest.find('\n') + 1);
    EXPECT_EQ(std::sscanf(at.c_str(), "ScriptOutput: hero at %f %f %f\n", &x, &y, &z), 3) << at;
    EXPECT_GT(x, 2.0f) << at;
    EXPECT_GT(z, 2.0f) << at;
    CheckSampleDialog(rest.substr(at.size()));
}

} // namespace
