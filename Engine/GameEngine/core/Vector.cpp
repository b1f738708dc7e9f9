#include "core/Vector.h"

#include <cmath>

#include "core/ValueText.h"

const Vector3 Vector3::Zero{0.0f, 0.0f, 0.0f};
const Vector3 Vector3::Up{0.0f, 1.0f, 0.0f};
const Vector3 Vector3::Down{0.0f, -1.0f, 0.0f};
const Vector3 Vector3::Left{-1.0f, 0.0f, 0.0f};
const Vector3 Vector3::Right{1.0f, 0.0f, 0.0f};
const Vector3 Vector3::Forward{0.0f, 0.0f, 1.0f};
const Vector3 Vector3::Back{0.0f, 0.0f, -1.0f};

float Vector3::Length() const { return std::sqrt(LengthSquared()); }

float SafeLength(float lengthSquared) {
    return lengthSquared - 1e-20f >= 0.0f ? std::sqrt(lengthSquared) : 1.0f;
}

void Vector3::Normalize() { *this *= 1.0f / SafeLength(LengthSquared()); }

bool ValueToString(const Vector2& v, String& out) {
    const float c[2] = {v.x, v.y};
    out = FormatFloatComponents(c, 2);
    return true;
}

bool ValueToString(const Vector3& v, String& out) {
    const float c[3] = {v.x, v.y, v.z};
    out = FormatFloatComponents(c, 3);
    return true;
}

bool ValueFromString(const char* text, Vector2& out) {
    float c[2];
    ParseFloatComponents(text, c, 2);
    out = {c[0], c[1]};
    return true;
}

bool ValueFromString(const char* text, Vector3& out) {
    float c[3];
    ParseFloatComponents(text, c, 3);
    out = {c[0], c[1], c[2]};
    return true;
}

bool ValueEquivalent(const Vector2& a, const Vector2& b) {
    Vector2 d = a - b;
    return d.x * d.x + d.y * d.y < 1e-8f;
}

bool ValueEquivalent(const Vector3& a, const Vector3& b) { return DistanceSquared(a, b) < 1e-8f; }
