#pragma once
// Expectations on vectors and rotations, within a tolerance.
#include <gtest/gtest.h>

#include "core/Quaternion.h"
#include "core/Vector.h"

inline void ExpectNear(const Vector3& got, const Vector3& want, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// The same rotation, whichever sign the quaternion carries (q and -q are one rotation).
inline void ExpectRotation(const Quaternion& got, const Quaternion& want, float tolerance = 1e-5f) {
    const float s = Dot(got, want) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(s * got.x, want.x, tolerance);
    EXPECT_NEAR(s * got.y, want.y, tolerance);
    EXPECT_NEAR(s * got.z, want.z, tolerance);
    EXPECT_NEAR(s * got.w, want.w, tolerance);
}
