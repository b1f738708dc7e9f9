// The program on a display: it draws through OpenGL 3.3, and without a 3.3 context it
// ends with the device error. Each run has an Xvfb server of its own with Mesa's
// llvmpipe forced.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "app/support/DisplayProgramRun.h"

namespace {

class GlStartup : public test::DisplayProgramRun {
protected:
    std::vector<std::string> Display() const {
        std::vector<std::string> env = DisplayEnvironment();
        env.push_back("GAMEENGINE_CONSOLE=1");
        return env;
    }
};

// Whether the process has a handler for the signal (its "SigCgt" mask): a signal sent
// before main installs it would kill a loaded machine's slow starter outright.
bool CatchesSignal(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        unsigned long long mask = 0;
        std::istringstream(line.substr(7)) >> std::hex >> mask;
        return (mask >> (signal - 1)) & 1;
    }
    return false;
}

TEST_F(GlStartup, ADisplayWithOpenGL33RunsTheGame) {
    const std::string errors = mFolder + "/errors.txt";
    const int code = Wait(StartProgram(mProgram, "10", Display(), errors));
    const std::string text = ReadText(errors);
    EXPECT_EQ(code, 0) << text;
    EXPECT_EQ(text.find("Could not initialize Direct3D."), std::string::npos) << text;
}

// A quit signal ends a run on a display through the normal shutdown: the GL objects go
// before the window, and the program ends with 0.
TEST_F(GlStartup, AQuitSignalEndsADisplayRunCleanly) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const std::string errors = mFolder + "/errors.txt";
        const pid_t pid = StartProgram(mProgram, "0", Display(), errors);
        for (int i = 0; i < 1200 && !CatchesSignal(pid, signal); ++i) usleep(50000);
        ASSERT_TRUE(CatchesSignal(pid, signal)) << ReadText(errors);
        // Some frames on the window first (a signal before them ends the run as well).
        usleep(1500000);
        kill(pid, signal);
        const int code = Wait(pid);
        EXPECT_EQ(code, 0) << ReadText(errors);
    }
}

// The sample room drawn frame by frame through the scene render driver with anti-aliasing
// off: the run ends normally and no effect or chain is reported on the "Render" channel.
TEST_F(GlStartup, TheSampleRoomDrawsItsFramesWithoutARenderRecord) {
    ASSERT_NO_FATAL_FAILURE(CopySampleGame());
    PropertySet prefs;
    prefs.SetKeyValue(Symbol("FX anti-aliasing"), false, true);
    ASSERT_NO_FATAL_FAILURE(StorePreferences(plat::ExecutableFolder(), prefs));
    const std::string errors = mFolder + "/errors.txt";
    const int code = Wait(StartProgram(mProgram, "20", Display(), errors));
    const std::string text = ReadText(errors);
    EXPECT_EQ(code, 0) << text;
    EXPECT_EQ(text.find("Render:"), std::string::npos) << text;
}

// The same with the default preferences: anti-aliasing on, type 0, so at the effect quality
// the program starts with (high) every frame's last step is the three SMAA passes.
TEST_F(GlStartup, TheSampleRoomDrawsItsFramesWithTheDefaultAntiAliasing) {
    ASSERT_NO_FATAL_FAILURE(CopySampleGame());
    const std::string errors = mFolder + "/errors.txt";
    const int code = Wait(StartProgram(mProgram, "20", Display(), errors));
    const std::string text = ReadText(errors);
    EXPECT_EQ(code, 0) << text;
    EXPECT_EQ(text.find("Render:"), std::string::npos) << text;
}

TEST_F(GlStartup, WithoutAnOpenGL33ContextStartUpEndsWithTheDeviceError) {
    const std::string errors = mFolder + "/errors.txt";
    std::vector<std::string> env = Display();
    env.push_back("MESA_GL_VERSION_OVERRIDE=3.0");
    const int code = Wait(StartProgram(mProgram, "10", env, errors));
    const std::string text = ReadText(errors);
    EXPECT_EQ(code, 1) << text;
    EXPECT_NE(text.find("Could not initialize Direct3D."), std::string::npos) << text;
}

} // namespace
