#pragma once
// Rotations as quaternions (x, y, z, w), w the scalar part; the default is the identity
// (0, 0, 0, 1). Rotations are expected to be of unit length; nothing here renormalises
// a quaternion unless it says so.
#include <cstdint>

#include "core/String.h"
#include "core/Vector.h"

struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    // Hamilton product: (a * b) rotates by b first, then by a.
    friend constexpr Quaternion operator*(const Quaternion& a, const Quaternion& b) {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
    friend constexpr Quaternion operator+(const Quaternion& a, const Quaternion& b) {
        return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
    }
    friend constexpr Quaternion operator-(const Quaternion& a, const Quaternion& b) {
        return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
    }
    friend constexpr Quaternion operator-(const Quaternion& a) { return {-a.x, -a.y, -a.z, -a.w}; }
    friend constexpr Quaternion operator*(const Quaternion& a, float s) {
        return {a.x * s, a.y * s, a.z * s, a.w * s};
    }
    // Exact component equality (NaN is unequal to everything).
    friend constexpr bool operator==(const Quaternion& a, const Quaternion& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }

    constexpr float LengthSquared() const { return x * x + y * y + z * z + w * w; }
    // The inverse of a unit quaternion: x, y, z negated.
    constexpr Quaternion Conjugate() const { return {-x, -y, -z, w}; }

    // Divides by the length; when the squared length minus 1e-20 is negative the
    // result is the identity instead.
    void Normalize();

    // Euler angles in radians, applied x (about +X) first, then y, then z.
    // Normalises; the identity when the squared length is below 1e-20.
    void SetEuler(float ex, float ey, float ez);
    // The inverse of SetEuler for |ey| < pi/2. At the poles (|cos ey| <= 1e-6) the
    // whole turn about the vertical goes into ex and ez is 0; SetEuler of the result
    // is the same rotation at either pole.
    void GetEuler(float& ex, float& ey, float& ez) const;

    // Turns +Z towards the direction d (pitch -asin(d.y), yaw atan2(d.x, d.z), no
    // roll). Does nothing unless |d| lies within 1e-6 of 1.
    void SetDirection(const Vector3& d);

    // The axis-angle rotation (axis * sin(a/2), cos(a/2)) normalised by the rule of
    // Normalize; the axis is not normalised first, so a zero axis gives the identity.
    void SetAxisAngle(const Vector3& axis, float angle);

    // Spherical interpolation from this towards other by t along the shorter arc, into
    // out (which may be this or other). Linear weights when 1 - |cos| <= 1e-6; t is not
    // clamped (t = 2 extrapolates past other); the result is not normalised.
    void Slerp(const Quaternion& other, float t, Quaternion& out) const;

    // 32-bit packing of a rotation: see docs/quaternion-compression.md. The input is
    // normalised first; a zero-length or non-finite input packs as the identity.
    static uint32_t Compress32(const Quaternion& q);
    // Unpacks a code of Compress32. A w field of 0, or a direction index beyond the
    // grid (never written by Compress32), unpacks to the identity.
    static Quaternion Decompress32(uint32_t code);

    static const Quaternion Identity;
};

constexpr float Dot(const Quaternion& a, const Quaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// Slerp as a free function: out := q0 towards q1 by t; returns out (out may alias).
Quaternion& QuaternionSlerpTrig(Quaternion& out, const Quaternion& q0, const Quaternion& q1, float t);

// v rotated by the unit quaternion q: v + 2w(q x v) + 2 q x (q x v), q's vector part.
// With q.Conjugate() it re-expresses v in q's frame.
Vector3 QuaternionRotateVector(const Vector3& v, const Quaternion& q);
Vector3& QuaternionRotateVector(Vector3& out, const Vector3& v, const Quaternion& q);

// Text form "%f,%f,%f,%f"; reading follows core/ValueText.h. Equivalence is exact
// equality of the four components, so (0,0,0,1) and (0,0,0,-1) are not equivalent.
bool ValueToString(const Quaternion& q, String& out);
bool ValueFromString(const char* text, Quaternion& out);
bool ValueEquivalent(const Quaternion& a, const Quaternion& b);
