// The SDL window: on the dummy driver, and on a real X display (an Xvfb server the test
// starts itself) for what the dummy driver cannot show: pointer warps arriving as mouse
// motion and a real switch to full screen.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "Platform/NativeWindow.h"
#ifdef GE_ASAN
#include <sanitizer/lsan_interface.h>
#endif
#include "Platform/WindowEvents.h"

extern char** environ;

namespace {

using plat::NativeWindow;

void UseVideoDriver(const char* driver) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    setenv("SDL_VIDEODRIVER", driver, 1);
}

TEST(NativeWindowTest, DummyWindowKeepsItsClientSize) {
    UseVideoDriver("dummy");
    auto window = NativeWindow::Create("Greyhaven", 640, 360, false);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    int32_t w = 0, h = 0;
    window->GetClientSize(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    window->SetClientSize(0, -4); // never without area
    window->GetClientSize(w, h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_TRUE(window->SetFullscreen(true));
    EXPECT_TRUE(window->SetFullscreen(false));
    window.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// An Xvfb server on a free display number, ended by its process id.
class XvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
        for (int display = 70 + getpid() % 50; display < 200 && mPid <= 0; ++display) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
            const std::string lock = "/tmp/.X" + std::to_string(display) + "-lock";
            struct stat st;
            if (stat(socket.c_str(), &st) == 0 || stat(lock.c_str(), &st) == 0) continue;
            mDisplay = ":" + std::to_string(display);
            const char* argv[] = {"Xvfb", mDisplay.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                                  nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            pid_t pid = 0;
            const int rc = posix_spawn(&pid, "/usr/bin/Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
            posix_spawn_file_actions_destroy(&actions);
            ASSERT_EQ(rc, 0);
            mPid = pid;
            // Up to 10 s for the server's socket.
            for (int i = 0; i < 200 && stat(socket.c_str(), &st) != 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ASSERT_EQ(stat(socket.c_str(), &st), 0) << "Xvfb did not start on " << mDisplay;
        }
        ASSERT_GT(mPid, 0);
        setenv("DISPLAY", mDisplay.c_str(), 1);
#ifdef GE_ASAN
        // The X11 driver's D-Bus start-up keeps blocks for the life of the process.
        __lsan_disable();
        mLeakChecksOff = true;
#endif
        UseVideoDriver("x11");
    }
    void TearDown() override {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        unsetenv("SDL_VIDEODRIVER");
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
#ifdef GE_ASAN
        if (mLeakChecksOff) __lsan_enable();
#endif
    }

    // Polls window events for up to 5 s until one of the kind with x, y arrives (the
    // server may report where the pointer was first).
    static bool WaitFor(plat::WindowEventKind kind, int32_t x, int32_t y) {
        plat::WindowEvent out;
        for (int i = 0; i < 500; ++i) {
            SDL_PumpEvents();
            while (plat::PollWindowEvent(out))
                if (out.kind == kind && out.x == x && out.y == y) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::string mDisplay;
    pid_t mPid = 0;
    bool mLeakChecksOff = false;
};

TEST_F(XvfbTest, WarpsArriveAsMotionAndFullScreenTakesTheDisplay) {
    auto window = NativeWindow::Create("Greyhaven", 320, 200, false);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    int32_t w = 0, h = 0;
    window->GetClientSize(w, h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);

    window->WarpPointer(40, 30);
    EXPECT_TRUE(WaitFor(plat::WindowEventKind::kMouseMove, 40, 30));

    ASSERT_TRUE(window->SetFullscreen(true));
    EXPECT_TRUE(WaitFor(plat::WindowEventKind::kResized, 1024, 768));
    window->GetClientSize(w, h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
}

} // namespace
