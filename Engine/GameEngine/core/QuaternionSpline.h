#pragma once
// The set-up record of the quaternion cubic: a uniform Catmull-Rom spline through four
// rotations built from normalised blends. Each point starts as the identity.
#include "core/Quaternion.h"

struct QuaternionSpline {
    Quaternion p0, p1, p2, p3;

    // The rotation at u between p1 (u = 0) and p2 (u = 1). u is clamped to [0, 1]
    // (NaN counts as 0). The result is of unit length, or the identity when a blend
    // degenerates to zero length.
    void Evaluate(float u, Quaternion& out) const;
};
