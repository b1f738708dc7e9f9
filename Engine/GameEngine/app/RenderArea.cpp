#include "app/RenderArea.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace RenderArea {

IntSize ComputeRenderSize(IntSize client, bool fixedAspect, float aspect) {
    client.width = std::max(client.width, 0);
    client.height = std::max(client.height, 0);
    if (!fixedAspect || client.width == 0 || client.height == 0 || !std::isfinite(aspect) ||
        aspect <= 0.0f)
        return client;
    // Float throughout, as the ratios are compared at float precision.
    const float w = float(client.width);
    const float h = float(client.height);
    const float ratio = w / h;
    if (std::fabs(ratio - aspect) < kAspectTolerance) return client;
    IntSize render = client;
    // At least one pixel a side: an empty area would leave nothing to draw and no ratio.
    if (ratio > aspect)
        render.width = int32_t(std::max(std::min(std::trunc(h * aspect), w), 1.0f));
    else
        render.height = int32_t(std::max(std::min(std::trunc(w / aspect), h), 1.0f));
    return render;
}

IntPoint ComputeRenderOffset(IntSize client, IntSize render) {
    return {(client.width - render.width) / 2, (client.height - render.height) / 2};
}

Vector2 PixelsToNormalized(Vector2 pixels, IntSize client) {
    return {client.width > 0 ? pixels.x / float(client.width) : 0.0f,
            client.height > 0 ? pixels.y / float(client.height) : 0.0f};
}

Vector2 NormalizedToPixels(Vector2 normalized, IntSize client) {
    return {client.width > 0 ? normalized.x * float(client.width) : 0.0f,
            client.height > 0 ? normalized.y * float(client.height) : 0.0f};
}

IntSize FindClosestDisplayMode(const IntSize* modes, int32_t count, IntSize requested) {
    int64_t bestWidth = 999999;
    int64_t bestHeight = 999999;
    IntSize best = requested;
    for (int32_t i = 0; modes && i < count; ++i) {
        const int64_t dw = std::llabs(int64_t(modes[i].width) - requested.width);
        const int64_t dh = std::llabs(int64_t(modes[i].height) - requested.height);
        if (dw < bestWidth || (dw == bestWidth && dh <= bestHeight)) {
            bestWidth = dw;
            bestHeight = dh;
            best = modes[i];
        }
    }
    return best;
}

} // namespace RenderArea
