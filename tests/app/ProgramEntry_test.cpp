#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/PlatformFiles.h"
#include "Platform/SingleInstance.h"
#include "Platform/SystemFolders.h"
#include "app/ProgramEntry.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "resource/DataStreamFile.h"
#include "resource/PropertySet.h"

extern char** environ;

namespace {

TEST(ProgramEntry, DevelopmentSwitchTable) {
    struct Case { const char* headless; const char* frames; bool on; int64_t limit; } cases[] = {
        {nullptr, nullptr, false, 0},
        {"1", "100", true, 100},
        {"0", "0", false, 0},
        {"", "", false, 0},
        {"yes", "-5", true, 0},
        {"1", "12abc", true, 0},
        {"1", " 7", true, 0},
        {"1", "99999999999999999999999", true, 0}, // out of range: no limit
    };
    for (const Case& c : cases) {
        const DevelopmentSwitches s = ParseDevelopmentSwitches(c.headless, c.frames);
        EXPECT_EQ(s.headless, c.on) << (c.headless ? c.headless : "(unset)");
        EXPECT_EQ(s.frameLimit, c.limit) << (c.frames ? c.frames : "(unset)");
    }
}

TEST(ProgramEntry, CommandLineJoinsTheArgumentsAfterTheProgram) {
    char prog[] = "GameEngine", a[] = "-run", b[] = "x y";
    char* argv[] = {prog, a, b, nullptr};
    EXPECT_EQ(JoinCommandLine(3, argv), "-run x y");
    EXPECT_EQ(JoinCommandLine(1, argv), "");
    EXPECT_EQ(JoinCommandLine(0, nullptr), "");
}

// Runs build/GameEngine as a separate process in a temporary game folder.
class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        mProgram = plat::ExecutableFolder() + "/GameEngine";
        if (access(mProgram.c_str(), X_OK) != 0)
            GTEST_SKIP() << "no program at " << mProgram;
        char pattern[] = "/tmp/ge_program_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mFolder = pattern;
        for (const char* sub : {"/game", "/data", "/config", "/run"})
            ASSERT_TRUE(plat::MakeFolder((mFolder + sub).c_str()));
    }
    void TearDown() override {
        for (pid_t pid : mRunning) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (!mFolder.empty())
            std::system(("rm -rf '" + mFolder + "'").c_str());
    }

    std::vector<std::string> Environment(const char* frames) {
        std::vector<std::string> env = {
            "GAMEENGINE_HEADLESS=1",
            std::string("GAMEENGINE_FRAMES=") + frames,
            "XDG_DATA_HOME=" + mFolder + "/data",
            "XDG_CONFIG_HOME=" + mFolder + "/config",
            "XDG_RUNTIME_DIR=" + mFolder + "/run",
            "HOME=" + mFolder,
            "TMPDIR=" + mFolder,
        };
        if (const char* path = std::getenv("PATH"))
            env.push_back(std::string("PATH=") + path);
        return env;
    }

    // The usage counters of "<User>/prefs.prop" for a program in folder; -1 each when the
    // file does not read.
    std::pair<int32_t, int32_t> UsageCounts(const std::string& programFolder) {
        const std::string name = programFolder.substr(programFolder.rfind('/') + 1);
        Ptr<DataStream> file = DataStreamFile::Open(mFolder + "/data/Quillmark Games/" + name + "/prefs.prop", 1, 2);
        PropertySet set;
        MetaStream stream;
        if (!file || !stream.Open(file, MetaStream::eMode_Read, 0) ||
            Meta::PerformOperation(&set, GetMetaClassDescription<PropertySet>(), nullptr, MetaOperation_Serialize,
                                   &stream) == eMetaOp_Fail)
            return {-1, -1};
        int32_t launches = 0, shutdowns = 0;
        set.GetKeyValue(Symbol("Usage Launch Count"), launches, false);
        set.GetKeyValue(Symbol("Usage Shutdown Count"), shutdowns, false);
        return {launches, shutdowns};
    }

    pid_t Start(const char* frames) { return StartProgram(mProgram, frames); }

    pid_t StartProgram(const std::string& programPath, const char* frames) {
        std::vector<std::string> env = Environment(frames);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = programPath;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, (mFolder + "/game").c_str());
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, programPath.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(rc, 0);
        return pid;
    }

    // The exit code; -1 when it did not exit normally.
    static int Wait(pid_t pid) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string mProgram;
    std::string mFolder;
    std::vector<pid_t> mRunning;
};

TEST_F(ProgramRun, HeadlessRunsEndAfterTheirFramesAndCountLaunchesAndShutdowns) {
    const std::string folder = plat::ExecutableFolder();
    EXPECT_EQ(Wait(Start("100")), 0);
    EXPECT_EQ(UsageCounts(folder), std::make_pair(1, 1));
    EXPECT_EQ(Wait(Start("100")), 0);
    EXPECT_EQ(UsageCounts(folder), std::make_pair(2, 2));
}

TEST_F(ProgramRun, ProgramNamedAutorunSavesNoPreferences) {
    const std::string folder = mFolder + "/autorun";
    ASSERT_TRUE(plat::MakeFolder(folder.c_str()));
    const std::string copy = folder + "/autorun.exe";
    ASSERT_EQ(std::system(("cp '" + mProgram + "' '" + copy + "'").c_str()), 0);
    EXPECT_EQ(Wait(StartProgram(copy, "10")), 0);
    EXPECT_EQ(UsageCounts(folder), std::make_pair(0, 0)); // the empty file of the first start
}

TEST_F(ProgramRun, SecondCopyLeavesAtOnceAndTheLockIsFreeAfterTheFirstEnds) {
    const pid_t first = Start("0"); // no frame limit: runs until stopped
    mRunning.push_back(first);
    // Wait until the first holds its lock.
    plat::SingleInstanceLock probe;
    const std::string runFolder = mFolder + "/run";
    for (int i = 0; i < 2000 && probe.Acquire("GameEngine", runFolder); ++i) {
        probe.Release();
        usleep(5000);
    }
    ASSERT_FALSE(probe.IsHeld()) << "the first copy never took the lock";

    EXPECT_EQ(Wait(Start("0")), 0); // would never end if it started the engine
    int status = 0;
    EXPECT_EQ(waitpid(first, &status, WNOHANG), 0) << "the first copy must still run";

    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    mRunning.clear();
    EXPECT_TRUE(probe.Acquire("GameEngine", runFolder));
}

} // namespace
