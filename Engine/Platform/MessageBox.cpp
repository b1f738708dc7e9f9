#include "Platform/MessageBox.h"

#include <SDL.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "Platform/QuitRequest.h"

namespace plat {
namespace {

std::atomic<bool> gToStandardError{false};
// The process group of the child showing a box, 0 when none shows.
std::atomic<pid_t> gBoxChild{0};

bool HeadlessVideo() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

void WriteToStandardError(const char* title, const char* text) {
    std::fprintf(stderr, "%s: %s\n", title, text);
    std::fflush(stderr);
}

// Why SDL showed no box. Its X11 box fails inside a helper process of its own, which keeps
// the reason, so SDL's error is then that of the zenity attempt between its two X11 tries:
// on its own that blames a program many systems do without and hides the box that failed.
std::string NotShownReason() {
    std::string why = SDL_GetError();
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool x11 = driver ? std::strcmp(driver, "x11") == 0 : std::getenv("DISPLAY") != nullptr;
    if (x11 && why.rfind("zenity", 0) == 0)
        why = "the X11 box did not open (SDL gives no reason; it needs the X server to have core fonts, "
              "such as the misc \"fixed\" ones), and " + why;
    return why;
}

// The child's exit codes.
constexpr int kBoxShown = 0;
constexpr int kBoxNotShown = 3;

// Shows the box in a child process of its own group and waits for it, checking quit requests:
// the caller's thread cannot be woken inside the window system's own wait, and a box
// nobody closes must not keep a quitting program alive. SDL's X11 box forks a helper of its
// own, which joins the child's group and goes with it. -1 when no child can be made.
int ShowInChild(Uint32 flags, const char* title, const char* text) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::setpgid(0, 0);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            std::signal(signal, SIG_DFL);
        const bool shown = SDL_ShowSimpleMessageBox(flags, title, text, nullptr) == 0;
        if (!shown) {
            // The texts are on standard error already; say why no window showed them.
            std::fprintf(stderr, "Message box: not shown: %s\n", NotShownReason().c_str());
            std::fflush(stderr);
        }
        ::_exit(shown ? kBoxShown : kBoxNotShown);
    }
    ::setpgid(child, child); // both sides set it, whichever runs first
    gBoxChild.store(child, std::memory_order_release);
    int status = 0;
    bool ended = false;
    while (!ended) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) {
            ended = true;
        } else if (IsQuitRequestPending() || WasQuitSignalled()) {
            ::kill(-child, SIGKILL);
            ::waitpid(child, &status, 0);
            status = W_EXITCODE(kBoxShown, 0); // closed for the user, who asked to quit
            ended = true;
        } else {
            ::usleep(20000);
        }
    }
    gBoxChild.store(0, std::memory_order_release);
    return WIFEXITED(status) && WEXITSTATUS(status) == kBoxShown ? 1 : 0;
}

}  // namespace

void SetMessageBoxesToStandardError(bool on) { gToStandardError.store(on); }

bool ShowMessageBox(const char* title, const char* text, MessageBoxKind kind) {
    if (!title)
        title = "";
    if (!text)
        text = "";
    // An error is also written where a log or a terminal keeps it: a box is gone once closed.
    const bool written = kind == MessageBoxKind::kError;
    if (written)
        WriteToStandardError(title, text);
    if (!gToStandardError.load() && !HeadlessVideo() && !WasQuitSignalled()) {
        Uint32 flags = kind == MessageBoxKind::kError     ? SDL_MESSAGEBOX_ERROR
                       : kind == MessageBoxKind::kWarning ? SDL_MESSAGEBOX_WARNING
                                                          : SDL_MESSAGEBOX_INFORMATION;
        const int shown = ShowInChild(flags, title, text);
        if (shown == 1 || (shown < 0 && SDL_ShowSimpleMessageBox(flags, title, text, nullptr) == 0))
            return true;
    }
    if (!written)
        WriteToStandardError(title, text);
    return false;
}

void CloseShownMessageBox() {
    if (const pid_t child = gBoxChild.load(std::memory_order_acquire))
        ::kill(-child, SIGKILL);
}

}  // namespace plat
