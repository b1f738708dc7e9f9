#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Platform/SystemFolders.h"
#include "app/support/ProgramRun.h"

namespace {

// The program on a copy of the sample game in data/ (beside the build folder), as the
// README's run command starts it: headless, console echo on, no frame limit.
class SampleGame : public test::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        if (IsSkipped()) return;
        const std::filesystem::path data = std::filesystem::path(plat::ExecutableFolder()) / ".." / "data";
        if (!std::filesystem::exists(data / "_boot.lua")) GTEST_SKIP() << "no sample game at " << data;
        std::filesystem::copy(data, mFolder + "/game", std::filesystem::copy_options::recursive);
    }

    std::string ErrorText() const {
        std::ifstream in(mFolder + "/errors.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(SampleGame, BootsFromItsFolderReportsAndQuits) {
    const pid_t pid = StartProgram(mProgram, "0", {"GAMEENGINE_CONSOLE=1"}, mFolder + "/errors.txt");
    mRunning.push_back(pid);
    // A watchdog, not a measurement: the game quits by itself at its first update.
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 6000 && (done = waitpid(pid, &status, WNOHANG)) == 0; ++i) usleep(10000);
    ASSERT_EQ(done, pid) << "the sample game never quit:\n" << ErrorText();
    mRunning.clear();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string errors = ErrorText();
    const size_t project = errors.find("ScriptOutput: Sample project loaded\n");
    const size_t boot = errors.find("ScriptOutput: Sample game booted\n");
    EXPECT_NE(project, std::string::npos) << errors;
    EXPECT_NE(boot, std::string::npos) << errors;
    EXPECT_LT(project, boot) << "_project.lua runs at start-up, _boot.lua at the first update";
    EXPECT_EQ(errors.find("ScriptOutput: script "), std::string::npos) << "no script failed:\n" << errors;
}

} // namespace
