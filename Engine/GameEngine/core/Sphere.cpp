#include "core/Sphere.h"

#include <cmath>

void Sphere::Merge(const Sphere& other) {
    const Vector3 delta = other.mCenter - mCenter;
    const float d = delta.Length();
    if (d + other.mRadius <= mRadius * 1.0001f)
        return;
    if (d + mRadius <= other.mRadius * 1.0001f) {
        *this = other;
        return;
    }
    // Neither contains the other, so d > 0: the new sphere spans from the far side of
    // this one to the far side of the other along the line of centres.
    const float radius = (d + mRadius + other.mRadius) * 0.5f;
    mCenter += delta * ((radius - mRadius) / d);
    mRadius = radius;
}
