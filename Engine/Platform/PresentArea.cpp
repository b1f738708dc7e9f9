#include "Platform/PresentArea.h"

#include <algorithm>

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

} // namespace plat
