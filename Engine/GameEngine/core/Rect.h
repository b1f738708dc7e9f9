#pragma once
// An integer rectangle in pixels (window positions, editor windows). Laid out left,
// top, right, bottom; the reflected member order is left, right, top, bottom.
#include <cstdint>

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr Rect() = default;
    constexpr Rect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}

    // Edges count as inside.
    constexpr bool Contains(int32_t x, int32_t y) const {
        return x >= left && x <= right && y >= top && y <= bottom;
    }
    friend constexpr bool operator==(const Rect& a, const Rect& b) = default;
};
