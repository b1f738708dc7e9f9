#pragma once
// SDL keys as Windows virtual keys, so that key events reach the engine in the numbering
// its input codes use. The letter keys follow the keyboard layout, as Windows' do: a key
// whose layout gives a Latin letter is that letter wherever it lies, a letter-position
// key that gives punctuation is that punctuation key (the comma on AZERTY's M key), and
// a letter-position key giving any other character keeps its position's letter. Every
// other key is taken by its position (scancode), so the digit row and the punctuation
// keys keep their US names on any layout.
#include <cstdint>

namespace plat {

// The virtual key of an SDL key (SDL_Keycode, SDL_Scancode, SDL_Keymod bits); 0 for keys
// without one. Both Shift keys give 16 and both Control keys 17, as Windows' key
// messages do; both Alt keys give 18. The numeric keypad gives 96-111 with Num Lock on
// and the navigation keys (Home, End, ...) with it off; keypad Enter gives 13.
int32_t SdlKeyToVirtualKey(int32_t sdlKeycode, int32_t sdlScancode, uint32_t sdlKeymod);

// Whether a key with this virtual key and modifier state is a system key (what Windows
// delivers as WM_SYSKEYDOWN/UP): Alt itself, F10, and any key while Alt is held without
// Control (Alt with Control is AltGr, which types ordinary characters).
bool IsSystemKey(int32_t virtualKey, uint32_t sdlKeymod);

} // namespace plat
