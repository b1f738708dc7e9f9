#include "Platform/MessageBox.h"

#include <SDL.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {
namespace {

std::atomic<bool> gToStandardError{false};

bool HeadlessVideo() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

}  // namespace

void SetMessageBoxesToStandardError(bool on) { gToStandardError.store(on); }

bool ShowMessageBox(const char* title, const char* text, MessageBoxKind kind) {
    if (!title)
        title = "";
    if (!text)
        text = "";
    if (!gToStandardError.load() && !HeadlessVideo()) {
        Uint32 flags = kind == MessageBoxKind::kError     ? SDL_MESSAGEBOX_ERROR
                       : kind == MessageBoxKind::kWarning ? SDL_MESSAGEBOX_WARNING
                                                          : SDL_MESSAGEBOX_INFORMATION;
        if (SDL_ShowSimpleMessageBox(flags, title, text, nullptr) == 0)
            return true;
    }
    std::fprintf(stderr, "%s: %s\n", title, text);
    std::fflush(stderr);
    return false;
}

}  // namespace plat
