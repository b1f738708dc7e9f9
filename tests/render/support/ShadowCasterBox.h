#pragma once
// A cube caster for the shadow grid and caster-job tests.
#include "render/ShadowGrid.h"

namespace rendertest {

// A caster box of half size h around centre, corners in caster order.
inline ShadowCasterRecord ShadowCasterBox(const Vector3& centre, float h) {
    ShadowCasterRecord r;
    r.mCentre = centre;
    const Vector3 lo = centre - Vector3(h, h, h), hi = centre + Vector3(h, h, h);
    const Vector3 k[8] = {{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z},
                          {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}};
    for (int i = 0; i < 8; ++i) r.mCorners[i] = k[i];
    return r;
}

} // namespace rendertest
