#pragma once
// A real X display for tests: an Xvfb server the test starts itself (scripts/install-deps.sh
// installs it). Start answers why when it cannot; each test decides to skip or fail.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifdef GE_ASAN
#include <sanitizer/lsan_interface.h>
#endif

extern char** environ;

namespace test {

// An Xvfb server on a display number it chose, ended by its process id, with DISPLAY
// pointing at it and SDL's video driver set to x11 while it runs.
class XvfbServer {
public:
    ~XvfbServer() { Stop(); }

    // False, with the reason, when Xvfb is missing or does not come up. extra joins the
    // server's arguments (e.g. "-fp", "built-ins" for a server without core font files).
    bool Start(std::string* why, const std::vector<std::string>& extra = {}) {
        if (access("/usr/bin/Xvfb", X_OK) != 0) {
            *why = "Xvfb is not installed";
            return false;
        }
        // Xvfb picks a free display itself and writes its number once it listens, so test
        // processes started side by side never share (and lose) one server.
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            *why = "no pipe for Xvfb";
            return false;
        }
        // -noreset: by default the server resets when its last client leaves and refuses
        // connections meanwhile, so a program started just after another ended (the second
        // round of a test) could find no display.
        std::vector<const char*> argv = {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24",
                                         "-nolisten", "tcp", "-noreset"};
        for (const std::string& argument : extra) argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0) {
            // The server ends with the test process, however that ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            dup2(fds[1], 3); // dup2 clears close-on-exec on the copy
            execve("/usr/bin/Xvfb", const_cast<char**>(argv.data()), environ);
            _exit(127);
        }
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            *why = "Xvfb could not be started";
            return false;
        }
        mPid = pid;
        const std::string number = ReadDisplayNumber(fds[0]);
        close(fds[0]);
        if (number.empty()) {
            *why = "Xvfb did not start";
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
            mPid = 0;
            return false;
        }
        mDisplay = ":" + number;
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
    // The digits Xvfb writes on its display pipe; empty when it ends without them or
    // stays silent for 10 s.
    static std::string ReadDisplayNumber(int fd) {
        std::string digits;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c;
            if (read(fd, &c, 1) != 1) break;
            if (c == '\n') return digits;
            if (c < '0' || c > '9') break;
            digits += c;
        }
        return {};
    }

    std::string mDisplay;
    pid_t mPid = 0;
    bool mHadDisplay = false;
    std::string mPreviousDisplay;
    [[maybe_unused]] bool mLeakChecksOff = false; // used only under ASan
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
