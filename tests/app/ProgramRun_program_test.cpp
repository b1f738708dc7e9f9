#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "Platform/SingleInstance.h"
#include "app/support/ProgramRun.h"

namespace {

using test::ProgramRun;

TEST_F(ProgramRun, HeadlessRunsEndAfterTheirFramesAndCountLaunchesAndShutdowns) {
    const std::string folder = plat::ExecutableFolder();
    EXPECT_EQ(Wait(Start("100")), 0);
    EXPECT_EQ(UsageCounts(folder), std::make_pair(1, 1));
    EXPECT_EQ(Wait(Start("100")), 0);
    EXPECT_EQ(UsageCounts(folder), std::make_pair(2, 2));
}

// A folder without a boot script holds no game: said, and a failure, instead of idling for
// ever. Error lines reach standard error without GAMEENGINE_CONSOLE, each once.
TEST_F(ProgramRun, NoBootScriptIsNoGameAndErrorLinesReachStandardErrorOnce) {
    const std::string errors = mFolder + "/errors.txt";
    ASSERT_TRUE(std::filesystem::remove(mFolder + "/game/_boot.lua"));
    EXPECT_EQ(Wait(StartProgram(mProgram, "0", {"GAMEENGINE_CONSOLE"}, errors)), 1);
    EXPECT_NE(ReadText(errors).find("There is no game in " + mFolder + "/game: no _boot.lua is found there"), std::string::npos)
        << ReadText(errors);

    std::ofstream(mFolder + "/game/_boot.lua") << "ThreadStart(function() local t = nil; t.x = 1 end)\n"
                                                   "SoundSetPitch(true, 1)\n";
    for (const char* console : {"GAMEENGINE_CONSOLE", "GAMEENGINE_CONSOLE=1"}) {
        SCOPED_TRACE(console);
        EXPECT_EQ(Wait(StartProgram(mProgram, "10", {console}, errors)), 0);
        const std::string text = ReadText(errors);
        for (const char* line : {"ScriptError: [string \"_boot.lua\"]:1: attempt to index local 't' (a nil value)",
                                 "ScriptError: SoundSetPitch: argument 1: expected a controller, got a boolean"}) {
            const size_t at = text.find(line);
            EXPECT_NE(at, std::string::npos) << line << "\n" << text;
            EXPECT_EQ(text.find(line, at + 1), std::string::npos) << "once: " << line << "\n" << text;
        }
    }
}

TEST_F(ProgramRun, ProgramNamedAutorunSavesNoPreferences) {
    const std::string folder = mFolder + "/autorun";
    ASSERT_TRUE(plat::MakeFolder(folder.c_str()));
    const std::string copy = folder + "/autorun.exe";
    ASSERT_EQ(std::system(("cp '" + mProgram + "' '" + copy + "'").c_str()), 0);
    EXPECT_EQ(Wait(StartProgram(copy, "10")), 0);
    EXPECT_EQ(UsageCounts(folder), std::make_pair(0, 0)); // the empty file of the first start
}

TEST_F(ProgramRun, SecondCopySaysItIsAlreadyRunningAndFailsAndTheLockIsFreeAfterTheFirstEnds) {
    mRunning.push_back(Start("0")); // no frame limit: runs until stopped
    // Wait until the first holds its lock.
    plat::SingleInstanceLock probe;
    const std::string runFolder = mFolder + "/run";
    bool firstHoldsTheLock = false;
    for (int i = 0; i < 2000 && !firstHoldsTheLock; ++i) {
        if (!probe.Acquire("GameEngine", runFolder)) {
            firstHoldsTheLock = true;
            break;
        }
        probe.Release();
        // A copy that looked while the probe held the lock stepped aside as a second copy:
        // start it again.
        if (waitpid(mRunning.back(), nullptr, WNOHANG) == mRunning.back()) mRunning.back() = Start("0");
        usleep(5000);
    }
    ASSERT_TRUE(firstHoldsTheLock) << "the first copy never took the lock";
    const pid_t first = mRunning.back();

    // Would never end if it started the engine.
    const std::string errors = mFolder + "/second.txt";
    EXPECT_EQ(Wait(StartProgram(mProgram, "0", {}, errors)), 1);
    EXPECT_NE(ReadText(errors).find("already running"), std::string::npos) << ReadText(errors);
    EXPECT_NE(ReadText(errors).find(runFolder + "/GameEngine.lock"), std::string::npos) << ReadText(errors);
    int status = 0;
    EXPECT_EQ(waitpid(first, &status, WNOHANG), 0) << "the first copy must still run";

    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    mRunning.clear();
    EXPECT_TRUE(probe.Acquire("GameEngine", runFolder));
}

// A lock file that is there but cannot be used is no other copy: the program says so and
// runs.
TEST_F(ProgramRun, AnUnusableLockFileIsReportedAndTheProgramRuns) {
    ASSERT_TRUE(plat::MakeFolder((mFolder + "/run/GameEngine.lock").c_str()));
    const std::string errors = mFolder + "/errors.txt";
    EXPECT_EQ(Wait(StartProgram(mProgram, "10", {}, errors)), 0);
    EXPECT_EQ(UsageCounts(plat::ExecutableFolder()), std::make_pair(1, 1)) << "the engine ran";
    EXPECT_NE(ReadText(errors).find("GameEngine.lock"), std::string::npos) << ReadText(errors);
}

// Without a display and without the headless switch there is nowhere to show the game:
// the program says so and fails instead of running invisibly.
// A DISPLAY naming a server that is not there is no display either: SDL must not fall back to
// a driver that shows nothing.
TEST_F(ProgramRun, NoDisplayAndNoHeadlessSwitchFailsWithAClearMessage) {
    const std::string errors = mFolder + "/errors.txt";
    const std::vector<std::string> kNoDisplays[] = {
        {"GAMEENGINE_HEADLESS", "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
        {"GAMEENGINE_HEADLESS", "DISPLAY=:9731", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
    };
    for (const std::vector<std::string>& environment : kNoDisplays) {
        SCOPED_TRACE(environment[1]);
        const int code = Wait(StartProgram(mProgram, "10", environment, errors));
        const std::string text = ReadText(errors);
        EXPECT_EQ(code, 1) << text;
        EXPECT_NE(text.find("No display"), std::string::npos) << text;
        EXPECT_NE(text.find("GAMEENGINE_HEADLESS=1"), std::string::npos) << text;
        EXPECT_EQ(UsageCounts(plat::ExecutableFolder()), std::make_pair(-1, -1)) << "the engine did not start";
    }
}

// Preferences that cannot be written are reported once, by path, and the game runs on: a file
// where the user folder or its parent belongs, and (when not run as root, which writes
// anyway) a read-only user folder.
TEST_F(ProgramRun, UnwritablePreferencesAreReportedOnceByPath) {
    const std::string program = plat::ExecutableFolder();
    const std::string base = mFolder + "/data/Quillmark Games";
    const std::string user = base + "/" + program.substr(program.rfind('/') + 1);
    const std::string errors = mFolder + "/errors.txt";
    struct Case {
        const char* what;
        std::string file; // made a plain file
        bool readOnly;
        std::string reported;
    };
    const Case kCases[] = {
        {"a file in the user folder's place", user, false, user + "/"},
        {"a file in its parent's place", base, false, user + "/"},
        {"a read-only user folder", "", true, user + "/prefs.prop"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        if (c.readOnly && geteuid() == 0)
            continue;
        std::filesystem::remove_all(mFolder + "/data");
        std::filesystem::create_directories(c.readOnly ? std::filesystem::path(user) : std::filesystem::path(c.file).parent_path());
        if (!c.file.empty())
            std::ofstream(c.file) << "not a folder";
        if (c.readOnly)
            std::filesystem::permissions(user, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        const int code = Wait(StartProgram(mProgram, "10", {"GAMEENGINE_CONSOLE=1"}, errors));
        if (c.readOnly)
            std::filesystem::permissions(user, std::filesystem::perms::owner_all);
        const std::string text = ReadText(errors);
        EXPECT_EQ(code, 0) << text;
        const std::string line = "The preferences cannot be saved: " + c.reported + " ";
        const size_t first = text.find(line);
        EXPECT_NE(first, std::string::npos) << text;
        EXPECT_EQ(text.find("The preferences cannot be saved", first + 1), std::string::npos) << "once: " << text;
    }
}

// A video driver that cannot start is the fatal device error: both texts, then exit code 1
// with no crash on the way out, however far start-up had come.
TEST_F(ProgramRun, FatalErrorShowsItsTextsAndExitsWithOne) {
    const std::string errors = mFolder + "/errors.txt";
    const int code =
        Wait(StartProgram(mProgram, "10", {"GAMEENGINE_HEADLESS", "SDL_VIDEODRIVER=bogus", "GAMEENGINE_CONSOLE=1"}, errors));
    const std::string text = ReadText(errors);
    EXPECT_EQ(code, 1) << text;
    EXPECT_NE(text.find("Error: Could not initialize Direct3D.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Error: Unfortunately, this error cannot be recovered.\n"), std::string::npos) << text;
}

} // namespace
