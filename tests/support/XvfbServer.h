#pragma once
// A real X display for tests: an Xvfb server the test starts itself. Tests skip when
// Xvfb is not installed (scripts/install-deps.sh installs it).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#ifdef GE_ASAN
#include <sanitizer/lsan_interface.h>
#endif

extern char** environ;

namespace test {

// An Xvfb server on a free display number, ended by its process id, with DISPLAY
// pointing at it and SDL's video driver set to x11 while it runs.
class XvfbServer {
public:
    ~XvfbServer() { Stop(); }

    // False, with the reason, when Xvfb is missing or does not come up.
    bool Start(std::string* why) {
        if (access("/usr/bin/Xvfb", X_OK) != 0) {
            *why = "Xvfb is not installed";
            return false;
        }
        for (int display = 70 + getpid() % 50; display < 200 && mPid <= 0; ++display) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
            const std::string lock = "/tmp/.X" + std::to_string(display) + "-lock";
            struct stat st;
            if (stat(socket.c_str(), &st) == 0 || stat(lock.c_str(), &st) == 0) continue;
            mDisplay = ":" + std::to_string(display);
            const char* argv[] = {"Xvfb", mDisplay.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                                  nullptr};
            // The server ends with the test process, however that ends.
            const pid_t parent = getpid();
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGTERM);
                if (getppid() != parent) _exit(1);
                const int devnull = open("/dev/null", O_WRONLY);
                dup2(devnull, 1);
                dup2(devnull, 2);
                execve("/usr/bin/Xvfb", const_cast<char**>(argv), environ);
                _exit(127);
            }
            if (pid < 0) {
                *why = "Xvfb could not be started";
                return false;
            }
            mPid = pid;
            // Up to 10 s for the server's socket.
            for (int i = 0; i < 200 && stat(socket.c_str(), &st) != 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (stat(socket.c_str(), &st) != 0) {
                *why = "Xvfb did not start on " + mDisplay;
                return false;
            }
        }
        if (mPid <= 0) {
            *why = "no free display number";
            return false;
        }
        const char* display = std::getenv("DISPLAY");
        mHadDisplay = display != nullptr;
        mPreviousDisplay = display ? display : "";
        setenv("DISPLAY", mDisplay.c_str(), 1);
#ifdef GE_ASAN
        // The X11 driver's D-Bus start-up keeps blocks for the life of the process.
        __lsan_disable();
        mLeakChecksOff = true;
#endif
        UseVideoDriver("x11");
        return true;
    }

    void Stop() {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (mPid <= 0) return;
        unsetenv("SDL_VIDEODRIVER");
        kill(mPid, SIGTERM);
        waitpid(mPid, nullptr, 0);
        mPid = 0;
        if (mHadDisplay)
            setenv("DISPLAY", mPreviousDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
#ifdef GE_ASAN
        if (mLeakChecksOff) __lsan_enable();
        mLeakChecksOff = false;
#endif
    }

    // Leak checks back on for what the test allocates itself, once the X11 driver and
    // the GL driver have made their start-up blocks.
    void ResumeLeakChecks() {
#ifdef GE_ASAN
        if (mLeakChecksOff) __lsan_enable();
        mLeakChecksOff = false;
#endif
    }

    // SDL's video restarted on that driver at its next use.
    static void UseVideoDriver(const char* driver) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        setenv("SDL_VIDEODRIVER", driver, 1);
    }

    const std::string& GetDisplay() const { return mDisplay; }

private:
    std::string mDisplay;
    pid_t mPid = 0;
    bool mHadDisplay = false;
    std::string mPreviousDisplay;
    bool mLeakChecksOff = false;
};

// A test with its own Xvfb server.
class XvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!mServer.Start(&why)) {
            if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << why;
            FAIL() << why;
        }
    }
    void TearDown() override { mServer.Stop(); }

    XvfbServer mServer;
};

} // namespace test
