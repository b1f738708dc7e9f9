#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/SystemFolders.h"
#include "Tools/SampleGameGenerator/SampleGameData.h"
#include "app/support/ProgramRun.h"

namespace {

// The frame limit scripts/run.sh gives the sample: it quits by itself well before.
constexpr int kSampleFrames = 1200;

// Busy processes, one per processor, for as long as it lives: the machine under a parallel
// build, where frames and the threads beside them take longer and vary from run to run. Each
// also ends by itself once the test's process is gone, so none outlives a killed test.
class MachineLoad {
public:
    MachineLoad() {
        const unsigned n = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i) {
            char sh[] = "/bin/sh", c[] = "-c", loop[] = "while kill -0 $PPID 2>/dev/null; do :; done";
            char* argv[] = {sh, c, loop, nullptr};
            pid_t pid = -1;
            if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) == 0) mPids.push_back(pid);
        }
    }
    ~MachineLoad() {
        for (pid_t pid : mPids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    MachineLoad(const MachineLoad&) = delete;
    MachineLoad& operator=(const MachineLoad&) = delete;
    size_t Size() const { return mPids.size(); }

private:
    std::vector<pid_t> mPids;
};

// The program on a copy of the sample game in the source folder's data/, as the
// README's run command starts it: headless, console echo on, run.sh's frame limit.
class SampleGame : public test::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        if (IsSkipped()) return;
        CopySampleGame();
    }
    // A whole run; its transcript (standard error).
    std::string RunToTheEnd(int frames = kSampleFrames) {
        const pid_t pid = StartProgram(mProgram, std::to_string(frames).c_str(), {"GAMEENGINE_CONSOLE=1"},
                                       mFolder + "/errors.txt");
        EXPECT_EQ(Wait(pid), 0) << ErrorText();
        return ErrorText();
    }
    // Where the game's saves go: "<User>/" of the program in the scratch home.
    std::string UserFile(const char* name) const {
        const std::string exe = plat::ExecutableFolder();
        return mFolder + "/data/Quillmark Games/" + exe.substr(exe.rfind('/') + 1) + "/" + name;
    }
    // The frame the run's closing line names, after "at frame "; -1 without one.
    static int EndFrame(const std::string& transcript, const std::string& line) {
        const size_t at = transcript.find(line);
        return at == std::string::npos ? -1 : std::atoi(transcript.c_str() + at + line.size());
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
    // Its end saves the game and quits; the run says at which frame.
    expected += "ScriptOutput: Dialog ended\nScriptOutput: Saved: sample_end.bundle\n";
    const size_t quit = played.rfind("Run: The game quit at frame ");
    ASSERT_NE(quit, std::string::npos) << played;
    EXPECT_EQ(played.substr(0, quit), expected);
    EXPECT_EQ(played.find('\n', quit), played.size() - 1) << "the closing line is the last";
}

TEST_F(SampleGame, BootsOpensItsRoomReportsAndQuits) {
    // The game quits by itself once its dialog has ended, before run.sh's frame limit.
    const std::string errors = RunToTheEnd();
    const int quitFrame = EndFrame(errors, "Run: The game quit at frame ");
    EXPECT_GT(quitFrame, 0) << errors;
    EXPECT_LT(quitFrame, kSampleFrames);
    EXPECT_TRUE(std::filesystem::exists(UserFile("sample_end.bundle"))) << "the dialog's end saved the game";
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
    // The hero's mesh and its texture are preloaded beside the script's lines (each read is
    // delivered at the next poll in a fixed-step run; a read still out when a game quits
    // would be called off). With the hero at the door and the tone done, the sample dialog
    // runs from "Intro" (see CheckSampleDialog).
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

// Every timer the game can observe runs on game time, 1/60 s a frame in a headless run, and
// reads are delivered on fixed frames: two runs on a busy machine print the same lines in
// the same order, the frame the game quit at included.
TEST_F(SampleGame, TwoRunsOnABusyMachineWriteTheSameTranscript) {
    MachineLoad load;
    ASSERT_GT(load.Size(), 0u);
    const std::string first = RunToTheEnd();
    // The second run starts as the first did: no preferences, saves or settings yet.
    for (const char* folder : {"/data", "/config"}) {
        std::filesystem::remove_all(mFolder + folder);
        std::filesystem::create_directory(mFolder + folder);
    }
    const std::string second = RunToTheEnd();
    EXPECT_NE(first.find("Run: The game quit at frame "), std::string::npos) << first;
    EXPECT_EQ(first, second);
}

// A frame limit before the game's end stops it there and says so; the dialog did not end,
// so nothing was saved.
TEST_F(SampleGame, AFrameLimitBeforeTheEndStopsTheRunThere) {
    const std::string errors = RunToTheEnd(300);
    EXPECT_EQ(EndFrame(errors, "Run: The frame limit ended the run at frame "), 300) << errors;
    EXPECT_EQ(errors.find("Dialog ended"), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(UserFile("sample_end.bundle")));
}

// A quit from outside in the middle of the dialog ends no dialog: the dialog-end callback,
// which saves the game, does not run, and nothing is saved. (Here the dialog waits at its
// second offer of choices: the script has only one pick.)
TEST_F(SampleGame, AQuitSignalInTheDialogRunsNoEndCallbackAndSavesNothing) {
    std::ofstream(mFolder + "/game/_boot.lua", std::ios::app) << "\nsampleDialogPicks = {\"B\"}\n";
    const std::string errors = mFolder + "/errors.txt";
    const pid_t pid = StartProgram(mProgram, "0", {"GAMEENGINE_CONSOLE=1"}, errors);
    bool waiting = false;
    for (int i = 0; i < 12000 && !waiting; ++i) {
        waiting = ErrorText().find("; taking nil\n") != std::string::npos;
        if (!waiting) usleep(10000);
    }
    ASSERT_TRUE(waiting) << ErrorText();
    kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), 0) << ErrorText();
    const std::string text = ErrorText();
    EXPECT_GT(EndFrame(text, "Run: A quit signal ended the run at frame "), 0) << text;
    EXPECT_EQ(text.find("Dialog ended"), std::string::npos) << text;
    EXPECT_EQ(text.find("Saved:"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(UserFile("sample_end.bundle")));
}

} // namespace
