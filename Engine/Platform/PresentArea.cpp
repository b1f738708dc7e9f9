#include "Platform/PresentArea.h"

#include <algorithm>
#include <cstdint>

namespace plat {

PresentArea FitPresentArea(int32_t backWidth, int32_t backHeight, int32_t drawableWidth, int32_t drawableHeight) {
    PresentArea area;
    if (backWidth <= 0 || backHeight <= 0 || drawableWidth <= 0 || drawableHeight <= 0) return area;
    if (backWidth <= drawableWidth && backHeight <= drawableHeight) {
        area.width = backWidth;
        area.height = backHeight;
    } else if (int64_t(backWidth) * drawableHeight >= int64_t(backHeight) * drawableWidth) {
        area.width = drawableWidth; // the width is the tighter side
        area.height = std::max<int32_t>(1, int32_t(int64_t(backHeight) * drawableWidth / backWidth));
        area.scaled = true;
    } else {
        area.height = drawableHeight;
        area.width = std::max<int32_t>(1, int32_t(int64_t(backWidth) * drawableHeight / backHeight));
        area.scaled = true;
    }
    area.x = (drawableWidth - area.width) / 2;
    area.y = (drawableHeight - area.height) / 2;
    return area;
}

namespace {

// value * to / from, rounded toward minus infinity, in 64 bits.
int32_t Rescale(int32_t value, int32_t to, int32_t from) {
    const int64_t product = int64_t(value) * to;
    int64_t quotient = product / from;
    if (product % from != 0 && (product < 0) != (from < 0)) --quotient;
    return int32_t(std::clamp<int64_t>(quotient, INT32_MIN, INT32_MAX));
}

} // namespace

void DrawableToBackBuffer(const PresentArea& area, int32_t backWidth, int32_t backHeight, int32_t& x, int32_t& y) {
    if (area.width <= 0 || area.height <= 0) return;
    x = Rescale(x - area.x, backWidth, area.width);
    y = Rescale(y - area.y, backHeight, area.height);
}

void BackBufferToDrawable(const PresentArea& area, int32_t backWidth, int32_t backHeight, int32_t& x, int32_t& y) {
    if (area.width <= 0 || area.height <= 0 || backWidth <= 0 || backHeight <= 0) return;
    x = Rescale(x, area.width, backWidth) + area.x;
    y = Rescale(y, area.height, backHeight) + area.y;
}

} // namespace plat
