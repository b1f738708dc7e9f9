#pragma once
// Geometry the shadow passes and the shadow grid share: snapping a light-space box to
// shadow-map texels, the depth range of a box's surface inside a light-space rectangle,
// and the volume a box casts along a light direction with the clipping of another box by
// it. Boxes are given by eight corners in one of two orders:
// - bit order (GetBoxDepthRangeInRect): corner c takes x from bit 0, y from bit 1, z from
//   bit 2 of c, a set bit meaning the maximum;
// - caster order (ShadowCasterVolume): 0 (-x -y -z), 1 (-x -y +z), 2 (-x +y +z),
//   3 (-x +y -z), 4 (+x -y -z), 5 (+x -y +z), 6 (+x +y +z), 7 (+x +y -z).
// Everything here uses only its arguments and the caller's stack, so caster jobs may run
// it on any thread.
#include <cmath>
#include <cstdint>

#include "core/BoundingBox.h"
#include "core/Vector.h"

// Grows [min, max] by half a texel of an n-texel map on each side and snaps both ends
// down to the grown box's texel grid, so a map fitted to a moving view does not shimmer.
// Flooring the far end can cut up to half a texel there.
void SnapShadowBoundsToTexels(Vector3& min, Vector3& max, int resolution);

// The depth range of the box's surface inside the rectangle rectMin..rectMax (x and y; a
// point exactly on an edge of the rectangle counts as outside): near := -(largest z),
// far := -(smallest z) of what lies inside. Nothing inside gives near 3.4028235e38 and
// far -3.4028235e38. Returns near.
float GetBoxDepthRangeInRect(float& near, float& far, const Vector3& rectMin, const Vector3& rectMax,
                             const Vector3 corners[8]);

// Eight corners measured once for many ShadowCasterVolume::Misses tests: their bounds and
// the largest magnitude of their coordinates (NaN when any coordinate is NaN).
struct ShadowCornerBounds {
    Vector3 mMin, mMax;
    float mReach = 0.0f;

    void Measure(const Vector3 corners[8]);
};

// The side planes of the volume a box sweeps along the light: one per silhouette edge
// (an edge with exactly one of its two faces lit; a face parallel to the light counts as
// lit), at most six for a box.
struct ShadowCasterVolume {
    struct Side {
        Vector3 mA, mB;             // the edge, oriented so the volume lies inside the plane
        Vector3 mBEnd, mAEnd;       // B and A moved by the light x length
        float mPlane[4] = {};       // unit normal of (B - A) x L, d = -n . A; inside: n . p + d >= 0
        Vector3 mReference;         // (A + B) / 2 + L
    };
    static constexpr int kMaxSides = 8;
    // Relative to the corners' reach: far above the rounding of a few chained clips.
    static constexpr float kClipMargin = 1e-4f;

    Side mSides[kMaxSides];
    int mCount = 0;

    // corners in caster order; light need not be unit (the sides are built from it as given).
    void Build(const Vector3 corners[8], const Vector3& light, float length);
    // Clips the box of corners (caster order) by every side plane; box := the bounds of what
    // is left, or empty (min 3.4028235e38, max -3.4028235e38) with false when nothing is.
    bool ClipBox(BoundingBox& box, const Vector3 corners[8]) const;
    // The same clipping by the sides whose bit is set in sides (bit k: side k), each in
    // turn with no look at the corners first; ClipBox(box, c) answers as
    // ClipBoxBySides(box, c, all sides) does.
    bool ClipBoxBySides(BoundingBox& box, const Vector3 corners[8], uint32_t sides) const;
    // True when the measured corners lie wholly outside some side by more than ClipBox's
    // margin, so ClipBox of them finds nothing: one distance a side (the bounds' corner
    // farthest inside) where ClipBox measures all eight. False for NaN or infinite corners.
    bool Misses(const ShadowCornerBounds& bounds) const;
};

// Inline: a caster's sweep asks it of every cell it reaches.
inline bool ShadowCasterVolume::Misses(const ShadowCornerBounds& bounds) const {
    // The bounds' corner farthest inside a side is at least as far inside as any of the
    // eight; the margin is ClipBox's, far above the rounding of this one sum.
    const Vector3& lo = bounds.mMin;
    const Vector3& hi = bounds.mMax;
    for (int k = 0; k < mCount; ++k) {
        const float* plane = mSides[k].mPlane;
        const float x = plane[0] >= 0.0f ? hi.x : lo.x;
        const float y = plane[1] >= 0.0f ? hi.y : lo.y;
        const float z = plane[2] >= 0.0f ? hi.z : lo.z;
        const float d = plane[0] * x + plane[1] * y + plane[2] * z + plane[3];
        // A NaN reach, distance or plane compares false: not missed.
        if (d < -kClipMargin * (bounds.mReach + std::fabs(plane[3]))) return true;
    }
    return false;
}
