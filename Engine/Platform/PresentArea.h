#pragma once
// Where a back buffer shows in a window's drawable of another size. A full-screen window
// covers the display whatever screen size the game asked for: a smaller back buffer shows
// unscaled in the middle, one that does not fit is scaled down to fit with its aspect kept,
// also in the middle. Black fills the rest.
#include <cstdint>

namespace plat {

struct PresentArea {
    int32_t x = 0, y = 0; // from the drawable's top-left corner
    int32_t width = 0, height = 0;
    bool scaled = false;

    bool Covers(int32_t drawableWidth, int32_t drawableHeight) const {
        return x == 0 && y == 0 && width == drawableWidth && height == drawableHeight;
    }
};

// A point's position in the other space, so the pointer and what is drawn agree: a drawable
// pixel on the back buffer (left of or above the area gives a negative position, beyond it one
// past the back buffer's size) and a back-buffer pixel on the drawable. An empty area leaves
// the point as it is.
void DrawableToBackBuffer(const PresentArea& area, int32_t backWidth, int32_t backHeight, int32_t& x, int32_t& y);
void BackBufferToDrawable(const PresentArea& area, int32_t backWidth, int32_t backHeight, int32_t& x, int32_t& y);

// An empty area when either size is empty.
PresentArea FitPresentArea(int32_t backWidth, int32_t backHeight, int32_t drawableWidth, int32_t drawableHeight);

} // namespace plat
