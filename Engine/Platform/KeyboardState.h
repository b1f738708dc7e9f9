#pragma once
// Whether a key is held down now, asked by its Windows virtual-key number.
#include <cstdint>

namespace plat {

// True while a key that SdlKeyToVirtualKey maps to virtualKey is held down, as the
// window's key events last reported it. False before any window exists.
bool IsVirtualKeyDown(int32_t virtualKey);

} // namespace plat
