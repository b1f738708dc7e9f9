#include "anim/KeyedValueRoutines.h"

#include <cmath>

#include "core/QuaternionSpline.h"

namespace KeyedRoutines {

namespace {

struct Coefficients {
    float k3, k2, k1, k0;
};

Coefficients Compute(float p0, float p1, float p2, float p3) {
    return {-0.5f * p0 + 1.5f * p1 - 1.5f * p2 + 0.5f * p3, p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3,
            -0.5f * p0 + 0.5f * p2, p1};
}

float Evaluate(const Coefficients& k, float u) { return ((k.k3 * u + k.k2) * u + k.k1) * u + k.k0; }

// Truncation toward zero that stays defined: NaN gives 0, values beyond int32 clamp.
int32_t Truncate(float v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0f) return INT32_MIN;
    if (v >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// Integer sums wrap as 32-bit integers instead of overflowing.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

} // namespace

float CatmullRom(float p0, float p1, float p2, float p3, float u) {
    return Evaluate(Compute(p0, p1, p2, p3), ClampCubicU(u));
}

int32_t CatmullRomInt(int32_t p0, int32_t p1, int32_t p2, int32_t p3, float u) {
    const Coefficients f = Compute(float(p0), float(p1), float(p2), float(p3));
    const Coefficients k = {float(Truncate(f.k3)), float(Truncate(f.k2)), float(Truncate(f.k1)),
                            float(Truncate(f.k0))};
    return Truncate(Evaluate(k, ClampCubicU(u)));
}

bool CatmullRomBool(bool p0, bool p1, bool p2, bool p3, float u) {
    const Coefficients f = Compute(p0 ? 1.0f : 0.0f, p1 ? 1.0f : 0.0f, p2 ? 1.0f : 0.0f, p3 ? 1.0f : 0.0f);
    auto bit = [](float c) { return c != 0.0f ? 1.0f : 0.0f; }; // a NaN is not 0 either
    const Coefficients k = {bit(f.k3), bit(f.k2), bit(f.k1), bit(f.k0)};
    return Evaluate(k, ClampCubicU(u)) != 0.0f;
}

int32_t LinearInt(int32_t a, int32_t b, float u) {
    const int32_t difference = Wrap(int64_t(b) - int64_t(a));
    return Wrap(int64_t(a) + Truncate(u * float(difference)));
}

int32_t ReflectInt(int32_t a, int32_t b) {
    const int32_t difference = Wrap(int64_t(a) - int64_t(b));
    return Wrap(int64_t(b) - Truncate(float(difference) * -2.0f));
}

Quaternion CubicQuaternion(const Quaternion& p0, const Quaternion& p1, const Quaternion& p2, const Quaternion& p3,
                           float u) {
    const QuaternionSpline spline{p0, p1, p2, p3};
    Quaternion r;
    spline.Evaluate(u, r);
    r.Normalize();
    return r;
}

} // namespace KeyedRoutines
