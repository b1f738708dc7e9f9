#pragma once
// The render area: the part of the game window's client area the game draws into,
// letter-boxed (or pillar-boxed) to a fixed aspect ratio when asked, and centred.
// Pure functions of the sizes; the game window keeps the sizes and the settings.
#include <cstdint>

#include "core/Vector.h"

struct IntSize {
    int32_t width = 0;
    int32_t height = 0;
    friend constexpr bool operator==(IntSize a, IntSize b) {
        return a.width == b.width && a.height == b.height;
    }
};

struct IntPoint {
    int32_t x = 0;
    int32_t y = 0;
    friend constexpr bool operator==(IntPoint a, IntPoint b) { return a.x == b.x && a.y == b.y; }
};

namespace RenderArea {

// Ratios closer than this to the target count as matching: the client is drawn whole.
constexpr float kAspectTolerance = 0.01f;

// The render size for a client size. With fixedAspect and a client ratio at least
// kAspectTolerance away from aspect: a wider client keeps its height and gets
// truncate(height x aspect) columns (pillar-box), a taller one keeps its width and gets
// truncate(width / aspect) rows (letter-box). Otherwise the client size. A client
// without area (a side 0 or less) or an aspect that is not a positive finite number
// gives the client size, sides below 0 counting as 0; the result never exceeds the
// client.
IntSize ComputeRenderSize(IntSize client, bool fixedAspect, float aspect);

// Where the render area starts: half the difference of the sizes, integer division.
IntPoint ComputeRenderOffset(IntSize client, IntSize render);

// Pixels as fractions of a client size and back; a side of 0 or less gives 0 on that
// axis (no division by zero).
Vector2 PixelsToNormalized(Vector2 pixels, IntSize client);
Vector2 NormalizedToPixels(Vector2 normalized, IntSize client);

// The closest of `count` display modes to a requested size: the smallest width
// difference first, then the smallest height difference, both starting from 999999; of
// equal ones the later mode wins. The request itself when no mode comes that close
// (or there are none).
IntSize FindClosestDisplayMode(const IntSize* modes, int32_t count, IntSize requested);

} // namespace RenderArea
