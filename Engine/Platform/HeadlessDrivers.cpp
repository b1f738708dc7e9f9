#include "Platform/HeadlessDrivers.h"

#include <cstdlib>

#include "Platform/MessageBox.h"

namespace plat {

void UseHeadlessDrivers() {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    SetMessageBoxesToStandardError(true);
}

}  // namespace plat
