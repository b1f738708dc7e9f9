#include "core/QuaternionSpline.h"

namespace {

// The straight blend from q to r on r's side of the sphere, normalised.
Quaternion Blend(const Quaternion& q, const Quaternion& r, float s) {
    const Quaternion sq = Dot(q, r) >= 0.0f ? q : -q;
    Quaternion out = sq + (r - sq) * s;
    out.Normalize();
    return out;
}

}  // namespace

void QuaternionSpline::Evaluate(float u, Quaternion& out) const {
    if (!(u >= 0.0f))
        u = 0.0f;
    else if (u >= 1.0f)
        u = 1.0f;
    const Quaternion a1 = Blend(p0, p1, u + 1.0f);
    const Quaternion a2 = Blend(p1, p2, u);
    const Quaternion a3 = Blend(p2, p3, u - 1.0f);
    const Quaternion b1 = Blend(a1, a2, (u + 1.0f) * 0.5f);
    const Quaternion b2 = Blend(a2, a3, u * 0.5f);
    out = Blend(b1, b2, u);
}
