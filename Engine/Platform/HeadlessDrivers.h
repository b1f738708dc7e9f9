#pragma once
// A run without a display: SDL's dummy video and audio drivers, and message boxes as
// lines on standard error.

namespace plat {

// Sets SDL_VIDEODRIVER and SDL_AUDIODRIVER to "dummy" (before SDL starts) and sends
// every message box to standard error.
void UseHeadlessDrivers();

// Whether a window can be shown: DISPLAY or WAYLAND_DISPLAY names a display, or
// SDL_VIDEODRIVER names a driver the user chose (which is then trusted, whatever it is).
bool HasDisplay();

// For a windowed start: starts SDL's video and tells whether it reached a display that shows
// a window. False when no driver starts (DISPLAY names a server that is not there) or SDL fell
// back to one that shows nothing ("offscreen", "dummy"). A driver SDL_VIDEODRIVER names is
// trusted without a check, as in HasDisplay.
bool ConnectDisplay();

}  // namespace plat
