#pragma once
// A bounding sphere. The default is all zero.
#include "core/Vector.h"

struct Sphere {
    Vector3 mCenter;
    float mRadius = 0.0f;

    constexpr Sphere() = default;
    constexpr Sphere(const Vector3& c, float r) : mCenter(c), mRadius(r) {}

    // Grows this sphere to enclose other: when one already contains the other (with a
    // relative tolerance of 1.0001 on the radius) the larger is kept, otherwise the
    // result is the smallest sphere around both.
    void Merge(const Sphere& other);

    friend constexpr bool operator==(const Sphere& a, const Sphere& b) {
        return a.mCenter == b.mCenter && a.mRadius == b.mRadius;
    }
};
