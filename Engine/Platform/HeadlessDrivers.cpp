#include "Platform/HeadlessDrivers.h"

#include <cstdlib>
#include <initializer_list>

#include "Platform/MessageBox.h"

namespace plat {

void UseHeadlessDrivers() {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    SetMessageBoxesToStandardError(true);
}

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

}  // namespace plat
