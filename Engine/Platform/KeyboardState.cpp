#include "Platform/KeyboardState.h"

#include <SDL2/SDL.h>

#include "Platform/SdlKeyMap.h"

namespace plat {

bool IsVirtualKeyDown(int32_t virtualKey) {
    if (virtualKey <= 0) return false;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    if (!state) return false;
    const uint32_t mod = SDL_GetModState();
    // Several keys can share one virtual key (both Shift keys give 16): any of them counts.
    for (int scancode = 0; scancode < count; ++scancode) {
        if (!state[scancode]) continue;
        const SDL_Scancode sc = static_cast<SDL_Scancode>(scancode);
        if (SdlKeyToVirtualKey(SDL_GetKeyFromScancode(sc), scancode, mod) == virtualKey) return true;
    }
    return false;
}

} // namespace plat
