#pragma once
// A colour of four floats. The default is opaque black (0, 0, 0, 1), the value new
// colour array elements and script colours start from.
#include "core/String.h"

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

    friend constexpr Color operator+(const Color& x, const Color& y) {
        return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
    }
    friend constexpr Color operator*(const Color& c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }
    Color& operator+=(const Color& o) { return *this = *this + o; }
    friend constexpr bool operator==(const Color& x, const Color& y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
};

// Text form "%f,%f,%f,%f" (r, g, b, a); reading follows core/ValueText.h.
// Equivalence is exact equality of the four components.
bool ValueToString(const Color& c, String& out);
bool ValueFromString(const char* text, Color& out);
bool ValueEquivalent(const Color& x, const Color& y);
