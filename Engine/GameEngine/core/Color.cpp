#include "core/Color.h"

#include "core/ValueText.h"

bool ValueToString(const Color& c, String& out) {
    const float v[4] = {c.r, c.g, c.b, c.a};
    out = FormatFloatComponents(v, 4);
    return true;
}

bool ValueFromString(const char* text, Color& out) {
    float v[4];
    ParseFloatComponents(text, v, 4);
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

bool ValueEquivalent(const Color& x, const Color& y) { return x == y; }
