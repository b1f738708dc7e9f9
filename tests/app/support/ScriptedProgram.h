#pragma once
// The program run on a game made of a few script files written by the test, with the console
// echo on and standard error captured, so a test can wait for a script's line before it acts.
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/support/ProgramRun.h"

namespace test {

class ScriptedProgram : public ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        if (IsSkipped()) return;
        // The game folder is one resource set mounted at the root, so scripts are found by name.
        WriteGameFile("_resourcedescriptions_game.lua",
                      "local set = CreateSetDescription('Game')\n"
                      "set.logicalDestination = '<>'\n"
                      "set.enableMode = 'constant'\n"
                      "set.priority = 100\n"
                      "RegisterSetDescription(set)\n");
    }

    void WriteGameFile(const std::string& name, const std::string& text) {
        std::ofstream out(mFolder + "/game/" + name, std::ios::binary);
        out << text;
    }

    // Starts the program on the game folder; extra joins the environment.
    pid_t StartGame(const char* frames, std::vector<std::string> extra = {}) {
        extra.push_back("GAMEENGINE_CONSOLE=1");
        const pid_t pid = StartProgram(mProgram, frames, extra, ErrorPath());
        if (pid > 0)
            mRunning.push_back(pid);
        return pid;
    }

    // Waits for the program's exit code and forgets the process.
    int Finish(pid_t pid) {
        const int code = Wait(pid);
        std::erase(mRunning, pid);
        return code;
    }

    std::string ErrorPath() const { return mFolder + "/errors.txt"; }
    std::string ErrorText() const {
        std::ifstream in(ErrorPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // True once standard error holds text; false after two minutes, or when the program
    // ended first.
    bool WaitForError(pid_t pid, const std::string& text) {
        for (int i = 0; i < 12000; ++i) {
            if (ErrorText().find(text) != std::string::npos)
                return true;
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) != 0)
                return ErrorText().find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The script limits the program reads from its preferences: the call-time limit in
    // seconds (0 for none) and, when above 0, the memory cap in megabytes.
    void StoreScriptLimits(float seconds, int32_t megabytes = 0) {
        PropertySet set;
        set.SetKeyValue(Symbol("Script Call Seconds"), seconds, true);
        if (megabytes > 0) set.SetKeyValue(Symbol("Script Memory MB"), megabytes, true);
        StorePreferences(plat::ExecutableFolder(), set);
    }

    // Launch and shutdown counts of the preferences the program saved.
    std::pair<int32_t, int32_t> SavedUsageCounts() { return UsageCounts(plat::ExecutableFolder()); }
};

} // namespace test
