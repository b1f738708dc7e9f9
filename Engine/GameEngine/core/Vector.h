#pragma once
// Plain float vectors. Vector3 is the engine's point and direction type; Vector2 holds
// screen and viewport sizes. Both default to zero and are laid out as their fields.
#include "core/String.h"

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    friend constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
    friend constexpr bool operator==(Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; }
};

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr Vector3& operator+=(const Vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr Vector3& operator-=(const Vector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    constexpr Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }

    friend constexpr Vector3 operator+(Vector3 a, const Vector3& b) { return a += b; }
    friend constexpr Vector3 operator-(Vector3 a, const Vector3& b) { return a -= b; }
    friend constexpr Vector3 operator-(const Vector3& a) { return {-a.x, -a.y, -a.z}; }
    friend constexpr Vector3 operator*(Vector3 a, float s) { return a *= s; }
    friend constexpr Vector3 operator*(float s, Vector3 a) { return a *= s; }
    // Division by zero is not guarded: it gives infinities as floating point does.
    friend constexpr Vector3 operator/(const Vector3& a, float s) { return {a.x / s, a.y / s, a.z / s}; }
    // Exact component equality; see ValueEquivalent for the tolerant comparison.
    friend constexpr bool operator==(const Vector3& a, const Vector3& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }

    constexpr float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const;

    // Scales to unit length by the safe-length rule: when the squared length is below
    // 1e-20 the vector is divided by 1, so a zero or tiny vector comes back unchanged.
    void Normalize();
    Vector3 Normalized() const { Vector3 v = *this; v.Normalize(); return v; }

    static const Vector3 Zero;
    static const Vector3 Up;       // (0, 1, 0)
    static const Vector3 Down;     // (0, -1, 0)
    static const Vector3 Left;     // (-1, 0, 0)
    static const Vector3 Right;    // (1, 0, 0)
    static const Vector3 Forward;  // (0, 0, 1)
    static const Vector3 Back;     // (0, 0, -1)
};

constexpr float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr float DistanceSquared(const Vector3& a, const Vector3& b) { return (a - b).LengthSquared(); }
// Component-wise minimum and maximum.
constexpr Vector3 Min(const Vector3& a, const Vector3& b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
constexpr Vector3 Max(const Vector3& a, const Vector3& b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}

// The safe length: sqrt(len2) when len2 >= 1e-20, else 1 (so dividing by it is safe).
float SafeLength(float lengthSquared);

// Text forms: "%f,%f" and "%f,%f,%f"; reading follows core/ValueText.h and always
// succeeds. Vector3 values are equivalent when their squared distance is below 1e-8;
// Vector2 uses the same rule.
bool ValueToString(const Vector2& v, String& out);
bool ValueToString(const Vector3& v, String& out);
bool ValueFromString(const char* text, Vector2& out);
bool ValueFromString(const char* text, Vector3& out);
bool ValueEquivalent(const Vector2& a, const Vector2& b);
bool ValueEquivalent(const Vector3& a, const Vector3& b);
