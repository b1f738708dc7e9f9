#pragma once
// Polar coordinates: distance mR, mTheta the turn about +Y measured from +Z towards
// +X, mPhi the elevation (radians). Also the azimuth/inclination pair conversions
// used by the lighting code, which measure from other axes (see below).
#include "core/String.h"
#include "core/Vector.h"

struct Polar {
    float mR = 0.0f;
    float mTheta = 0.0f;
    float mPhi = 0.0f;

    constexpr Polar() = default;
    constexpr Polar(float r, float theta, float phi) : mR(r), mTheta(theta), mPhi(phi) {}

    // (0, 0, mR) turned by mPhi about (-1, 0, 0), then by mTheta about (0, 1, 0):
    // y = mR sin(mPhi), x = mR cos(mPhi) sin(mTheta), z = mR cos(mPhi) cos(mTheta).
    Vector3 ToVector3() const;

    // mR = the safe length of v (1 for a vector shorter than 1e-10), mTheta =
    // atan2(x, z), mPhi = -asin(y / mR). Note the sign of mPhi is the opposite of
    // ToVector3's: FromVector3(ToVector3()) negates mPhi.
    void FromVector3(const Vector3& v);
};

// Text form "%f,%f,%f" of mR, mTheta, mPhi; reading follows core/ValueText.h.
// Equivalent when each member of b lies within 1e-6 (inclusive) of a's.
bool ValueToString(const Polar& p, String& out);
bool ValueFromString(const char* text, Polar& out);
bool ValueEquivalent(const Polar& a, const Polar& b);

// (cos a sin i, sin a sin i, cos i): azimuth a from +X towards +Y, inclination i from +Z.
Vector3 PolarToVector3(float azimuth, float inclination);

// The inverse for a unit vector: azimuth = atan2(y, x) (0 when x and y are both 0),
// inclination = acos(z) (0 when z >= 1, pi when z <= -1). A vector with a NaN
// component gives (0, 0) and is reported on the engine console, at most 50 times a run.
void Vector3ToPolar(const Vector3& v, float& azimuth, float& inclination);
