#pragma once
// An axis-aligned box by its two corners. The default is all zero.
#include "core/Vector.h"

struct BoundingBox {
    Vector3 mMin;
    Vector3 mMax;

    constexpr BoundingBox() = default;
    constexpr BoundingBox(const Vector3& mn, const Vector3& mx) : mMin(mn), mMax(mx) {}

    // Both corners := p.
    void SetToPoint(const Vector3& p) { mMin = p; mMax = p; }
    // Grows the box to take in p (component-wise minimum and maximum).
    void AddPoint(const Vector3& p) { mMin = Min(mMin, p); mMax = Max(mMax, p); }
    // Grows the box to take in another box.
    void AddBox(const BoundingBox& b) { mMin = Min(mMin, b.mMin); mMax = Max(mMax, b.mMax); }
    // Bounds included.
    constexpr bool Contains(const Vector3& p) const {
        return p.x >= mMin.x && p.x <= mMax.x && p.y >= mMin.y && p.y <= mMax.y && p.z >= mMin.z &&
               p.z <= mMax.z;
    }
    Vector3 Center() const { return (mMin + mMax) * 0.5f; }

    friend constexpr bool operator==(const BoundingBox& a, const BoundingBox& b) {
        return a.mMin == b.mMin && a.mMax == b.mMax;
    }
};
