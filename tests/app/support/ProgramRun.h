#pragma once
// Runs build/GameEngine as a separate process in a temporary game folder ("game" below a
// fresh folder that also holds the XDG folders; the game mounts its folder and boots into
// nothing),
// headless, with a frame limit.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/PlatformFiles.h"
#include "Platform/SystemFolders.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "stream/DataStreamFile.h"
#include "resource/PropertySet.h"

namespace test {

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
        // The smallest game: its folder mounted by name, and a boot script that does nothing.
        std::ofstream(mFolder + "/game/_resourcedescriptions_run.lua")
            << "local set = CreateSetDescription('Run')\nset.logicalDestination = '<>'\n"
               "set.enableMode = 'constant'\nset.priority = 100\nRegisterSetDescription(set)\n";
        std::ofstream(mFolder + "/game/_boot.lua") << "-- a game of nothing\n";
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
        // GCC 12's AddressSanitizer takes a dynamic thread-local block that starts 16 bytes
        // into a page for one with a header before it, and reads its bounds from there; a GL
        // driver's block in the heap can land so, and the leak check at exit then scans wild
        // memory and dies. The blocks stay reachable through the threads' own TLS anyway.
        std::string asan = "intercept_tls_get_addr=0";
        if (const char* parent = std::getenv("ASAN_OPTIONS"); parent && *parent)
            asan = std::string(parent) + ":" + asan;
        env.push_back("ASAN_OPTIONS=" + asan);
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

    // Stores set as "<User>/prefs.prop" for a program in programFolder, before it starts.
    void StorePreferences(const std::string& programFolder, PropertySet& set) {
        const std::string name = programFolder.substr(programFolder.rfind('/') + 1);
        const std::string folder = mFolder + "/data/Quillmark Games/" + name;
        ASSERT_TRUE(plat::MakeFolder(folder.c_str()));
        MetaStream stream;
        ASSERT_TRUE(stream.OpenForWrite(Symbol("prefs.prop"), false));
        ASSERT_NE(Meta::PerformOperation(&set, GetMetaClassDescription<PropertySet>(), nullptr,
                                         MetaOperation_Serialize, &stream),
                  eMetaOp_Fail);
        Ptr<DataStream> bytes = stream.CloseToStream();
        ASSERT_TRUE(bytes);
        std::string data(size_t(bytes->GetSize()), '\0');
        ASSERT_TRUE(data.empty() || bytes->ReadExact(0, data.data(), uint32_t(data.size())));
        ASSERT_TRUE(plat::WriteFileAtomically((folder + "/prefs.prop").c_str(), data.data(), data.size()));
    }

    pid_t Start(const char* frames) { return StartProgram(mProgram, frames); }

    // extra joins the environment: "NAME=value" replaces NAME's entry, a bare "NAME"
    // removes it. With errorPath, standard error goes to that file.
    pid_t StartProgram(const std::string& programPath, const char* frames, const std::vector<std::string>& extra = {},
                       const std::string& errorPath = std::string()) {
        std::vector<std::string> env = Environment(frames);
        for (const std::string& e : extra) {
            const std::string name = e.substr(0, e.find('='));
            std::erase_if(env, [&](const std::string& old) { return old.compare(0, name.size() + 1, name + "=") == 0; });
            if (e.find('=') != std::string::npos)
                env.push_back(e);
        }
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = programPath;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, (mFolder + "/game").c_str());
        if (!errorPath.empty())
            posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, programPath.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(rc, 0);
        return pid;
    }

    // The exit code; -1 when it did not exit normally, was never started, or still ran
    // after two minutes (it is killed then, so a wrong start fails instead of hanging).
    static int Wait(pid_t pid) {
        if (pid <= 0)
            return -1;
        int status = 0;
        for (int i = 0; i < 12000; ++i) {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (done < 0)
                return -1;
            usleep(10000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }

    // The exit code when the process ends within seconds (-1 when it did not exit normally),
    // else -2, leaving it running.
    static int WaitFor(pid_t pid, double seconds) {
        int status = 0;
        for (int i = 0; pid > 0 && i <= int(seconds * 200); ++i) {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (done < 0)
                return -1;
            usleep(5000);
        }
        return -2;
    }

    // Copies the sample game of the source folder's data/ to <mFolder>/game, where the
    // program runs.
    void CopySampleGame() {
        const std::filesystem::path data = std::filesystem::path(GE_SOURCE_DIR) / "data";
        ASSERT_TRUE(std::filesystem::exists(data / "_boot.lua")) << "no sample game at " << data;
        // The sample replaces the smallest game SetUp made.
        std::filesystem::remove(mFolder + "/game/_resourcedescriptions_run.lua");
        std::filesystem::remove(mFolder + "/game/_boot.lua");
        std::filesystem::copy(data, mFolder + "/game", std::filesystem::copy_options::recursive);
    }

    // The sample game with its boot script replaced by boot.
    void CopySampleGameWithBoot(const char* boot) {
        CopySampleGame();
        std::ofstream(mFolder + "/game/_boot.lua", std::ios::binary) << boot;
    }

    // What the program wrote to the error file the tests hand it (<mFolder>/errors.txt).
    std::string ErrorText() const { return ReadText(mFolder + "/errors.txt"); }

    // The text of a file, empty when it does not read.
    static std::string ReadText(const std::string& path) {
        std::string text;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    }

    std::string mProgram;
    std::string mFolder;
    std::vector<pid_t> mRunning;
};

} // namespace test
