// Shadow geometry: texel snapping, a box's depth range inside a rectangle, the volume a box
// casts along a light (its silhouette sides) and the clipping of a box by that volume.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "render/ShadowGeometry.h"

namespace {

constexpr float kGeomMax = 3.4028235e38f;

// The eight corners of min..max in caster order.
void GeomCasterCorners(Vector3 out[8], const Vector3& lo, const Vector3& hi) {
    out[0] = Vector3(lo.x, lo.y, lo.z), out[1] = Vector3(lo.x, lo.y, hi.z);
    out[2] = Vector3(lo.x, hi.y, hi.z), out[3] = Vector3(lo.x, hi.y, lo.z);
    out[4] = Vector3(hi.x, lo.y, lo.z), out[5] = Vector3(hi.x, lo.y, hi.z);
    out[6] = Vector3(hi.x, hi.y, hi.z), out[7] = Vector3(hi.x, hi.y, lo.z);
}

// The eight corners in bit order, z raised by slope x x (0: a plain box).
void GeomBitCorners(Vector3 out[8], const Vector3& lo, const Vector3& hi, float slope = 0.0f) {
    for (int c = 0; c < 8; ++c) {
        const float x = c & 1 ? hi.x : lo.x;
        out[c] = Vector3(x, c & 2 ? hi.y : lo.y, (c & 4 ? hi.z : lo.z) + slope * x);
    }
}

void GeomExpectVec(const Vector3& got, const Vector3& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

float GeomPlaneDistance(const ShadowCasterVolume::Side& s, const Vector3& p) {
    return s.mPlane[0] * p.x + s.mPlane[1] * p.y + s.mPlane[2] * p.z + s.mPlane[3];
}

TEST(ShadowGeometry, SnappingGrowsByHalfATexelAndFloorsBothEnds) {
    const struct {
        float lo, hi;
        int n;
        float wantLo, wantHi;
    } cases[] = {
        {0.0f, 10.0f, 10, -1.1f, 9.9f},   // h 0.5, texel 1.1: the far end loses 0.6
        {-10.0f, -2.0f, 4, -12.5f, -2.5f}, // floors toward minus infinity, not toward zero
        {5.0f, 5.0f, 1022, 5.0f, 5.0f},    // no extent: nothing to snap to, stays finite
    };
    for (const auto& c : cases) {
        Vector3 lo(c.lo, c.lo, c.lo), hi(c.hi, c.hi, c.hi);
        SnapShadowBoundsToTexels(lo, hi, c.n);
        GeomExpectVec(lo, Vector3(c.wantLo, c.wantLo, c.wantLo), "min");
        GeomExpectVec(hi, Vector3(c.wantHi, c.wantHi, c.wantHi), "max");
    }
    // The axes are snapped each on its own: a flat z leaves x and y snapped.
    Vector3 lo(0.0f, 0.0f, 3.0f), hi(10.0f, 10.0f, 3.0f);
    SnapShadowBoundsToTexels(lo, hi, 10);
    GeomExpectVec(lo, Vector3(-1.1f, -1.1f, 3.0f), "flat min");
    GeomExpectVec(hi, Vector3(9.9f, 9.9f, 3.0f), "flat max");
}

TEST(ShadowGeometry, DepthRangeOfABoxInsideARectangle) {
    Vector3 box[8], slanted[8];
    GeomBitCorners(box, Vector3(-1, -1, -5), Vector3(1, 1, -2));
    // A slab whose z grows with x: bottom z = -5 + x, top z = -3 + x.
    GeomBitCorners(slanted, Vector3(-1, -1, -5), Vector3(1, 1, -3), 1.0f);
    const struct {
        const char* what;
        const Vector3* corners;
        Vector3 rectMin, rectMax;
        float near, far;
    } cases[] = {
        {"holds the box", box, Vector3(-10, -10, 0), Vector3(10, 10, 0), 2.0f, 5.0f},
        {"beside it", box, Vector3(3, -10, 0), Vector3(5, 10, 0), kGeomMax, -kGeomMax},
        {"touching an edge of the box only", box, Vector3(1, -10, 0), Vector3(5, 10, 0), kGeomMax, -kGeomMax},
        {"touching a corner only", box, Vector3(-3, -3, 0), Vector3(-1, -1, 0), kGeomMax, -kGeomMax},
        {"cutting a slanted slab", slanted, Vector3(0, -10, 0), Vector3(0.5f, 10, 0), 2.5f, 5.0f},
        {"a corner of the slab", slanted, Vector3(-2, 0.5f, 0), Vector3(-0.5f, 2, 0), 3.5f, 6.0f},
    };
    for (const auto& c : cases) {
        float near = 0.0f, far = 0.0f;
        const float returned = GetBoxDepthRangeInRect(near, far, c.rectMin, c.rectMax, c.corners);
        EXPECT_NEAR(near, c.near, 1e-5f) << c.what;
        EXPECT_NEAR(far, c.far, 1e-5f) << c.what;
        EXPECT_EQ(returned, near) << c.what;
    }
}

// A box from (0, 0, 0) to (1, 2, 3). The silhouette is the edges with exactly one lit face
// (faces parallel to the light count as lit), in edge-table order.
TEST(ShadowGeometry, CasterVolumeSidesAreTheSilhouetteEdges) {
    Vector3 k[8];
    GeomCasterCorners(k, Vector3(0, 0, 0), Vector3(1, 2, 3));
    const float r3 = 1.0f / std::sqrt(3.0f);
    const struct {
        Vector3 light;
        std::vector<std::pair<int, int>> ends; // each side's start and end corner
    } cases[] = {
        // Along +x only the -x face is dark: its four edges, not those of the lit +x face.
        {Vector3(1, 0, 0), {{0, 1}, {1, 2}, {2, 3}, {3, 0}}},      // edges 0-3
        {Vector3(-1, 0, 0), {{5, 4}, {4, 7}, {7, 6}, {6, 5}}},     // edges 4-7
        // An edge whose lit face is the first it borders runs backwards (edges 0 and 4 here).
        {Vector3(0, 1, 0), {{1, 0}, {4, 5}, {0, 4}, {5, 1}}},      // edges 0, 4, 8, 9
        {Vector3(r3, r3, r3), {{1, 2}, {2, 3}, {4, 5}, {7, 4}, {5, 1}, {3, 7}}}, // 1, 2, 4, 5, 9, 11
    };
    for (const auto& c : cases) {
        ShadowCasterVolume v;
        v.Build(k, c.light, 10.0f);
        ASSERT_EQ(v.mCount, int(c.ends.size())) << c.light.x << c.light.y << c.light.z;
        for (int s = 0; s < v.mCount; ++s) {
            const ShadowCasterVolume::Side& side = v.mSides[s];
            GeomExpectVec(side.mA, k[c.ends[s].first], "A");
            GeomExpectVec(side.mB, k[c.ends[s].second], "B");
            GeomExpectVec(side.mAEnd, side.mA + c.light * 10.0f, "A'");
            GeomExpectVec(side.mBEnd, side.mB + c.light * 10.0f, "B'");
            GeomExpectVec(side.mReference, (side.mA + side.mB) * 0.5f + c.light, "reference");
            const Vector3 n(side.mPlane[0], side.mPlane[1], side.mPlane[2]);
            EXPECT_NEAR(n.LengthSquared(), 1.0f, 1e-5f);
            EXPECT_NEAR(Dot(n, c.light), 0.0f, 1e-6f); // a side runs along the light
            // The box and its swept copy lie inside every side.
            for (int i = 0; i < 8; ++i) {
                EXPECT_GE(GeomPlaneDistance(side, k[i]), -1e-5f) << "side " << s << " corner " << i;
                EXPECT_GE(GeomPlaneDistance(side, k[i] + c.light * 10.0f), -1e-4f) << "side " << s;
            }
        }
    }
}

TEST(ShadowGeometry, ClippingABoxByACastersVolume) {
    Vector3 caster[8];
    GeomCasterCorners(caster, Vector3(0, 5, 0), Vector3(1, 6, 1));
    const float r2 = 1.0f / std::sqrt(2.0f);
    const struct {
        const char* what;
        Vector3 light, lo, hi;
        bool any;
        Vector3 wantLo, wantHi;
    } cases[] = {
        {"straight down onto a wider box", Vector3(0, -1, 0), Vector3(-2, -1, 0.5f), Vector3(3, 0, 3), true,
         Vector3(0, -1, 0.5f), Vector3(1, 0, 1)},
        {"slanting onto a slab", Vector3(r2, -r2, 0), Vector3(-10, -1, -10), Vector3(10, 0, 10), true,
         Vector3(5, -1, 0), Vector3(8, 0, 1)},
        // Each cut face here is a parallelogram: its vertices must be joined around it, or
        // later planes miss its edges and the box comes out too small.
        {"slanting in two axes onto a slab", Vector3(1 / std::sqrt(6.0f), -2 / std::sqrt(6.0f), 1 / std::sqrt(6.0f)),
         Vector3(-10, -1, -10), Vector3(10, 0, 10), true, Vector3(2.5f, -1, 2.5f), Vector3(4.5f, 0, 4.5f)},
        {"a box inside the volume is left whole", Vector3(0, -1, 0), Vector3(0.25f, -1, 0.25f),
         Vector3(0.75f, 0, 0.75f), true, Vector3(0.25f, -1, 0.25f), Vector3(0.75f, 0, 0.75f)},
        {"a box beside the volume", Vector3(0, -1, 0), Vector3(2, -1, 0), Vector3(3, 0, 1), false,
         Vector3(kGeomMax, kGeomMax, kGeomMax), Vector3(-kGeomMax, -kGeomMax, -kGeomMax)},
    };
    for (const auto& c : cases) {
        ShadowCasterVolume v;
        v.Build(caster, c.light, 100.0f);
        Vector3 receiver[8];
        GeomCasterCorners(receiver, c.lo, c.hi);
        BoundingBox box(Vector3(7, 7, 7), Vector3(7, 7, 7));
        EXPECT_EQ(v.ClipBox(box, receiver), c.any) << c.what;
        const float tolerance = c.any ? 1e-4f : 0.0f;
        EXPECT_NEAR(box.mMin.x, c.wantLo.x, tolerance) << c.what;
        EXPECT_NEAR(box.mMin.y, c.wantLo.y, tolerance) << c.what;
        EXPECT_NEAR(box.mMin.z, c.wantLo.z, tolerance) << c.what;
        EXPECT_NEAR(box.mMax.x, c.wantHi.x, tolerance) << c.what;
        EXPECT_NEAR(box.mMax.y, c.wantHi.y, tolerance) << c.what;
        EXPECT_NEAR(box.mMax.z, c.wantHi.z, tolerance) << c.what;
    }
}

// Against brute force: points sampled through the receiver box and kept when inside every
// side must lie in the clipped box, and reach nearly to each of its faces. Wrongly closed
// cut faces after the first plane would lose or invent parts of the box.
TEST(ShadowGeometry, ClippingAgreesWithSampledPointsForManyBoxesAndLights) {
    std::mt19937 random(99);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    constexpr int kSteps = 24;
    int clippedCases = 0;
    for (int round = 0; round < 60; ++round) {
        const Vector3 cLo(unit(random) * 2, 3 + unit(random), unit(random) * 2);
        Vector3 caster[8];
        GeomCasterCorners(caster, cLo, cLo + Vector3(0.5f + unit(random) * 0.4f, 0.5f, 0.8f + unit(random) * 0.5f));
        Vector3 light(unit(random), -1.0f - unit(random) * 0.5f, unit(random));
        light = light / light.Length();
        ShadowCasterVolume v;
        v.Build(caster, light, 50.0f);
        const Vector3 rLo(-3 + unit(random), -2 + unit(random) * 0.5f, -3 + unit(random));
        const Vector3 rHi = rLo + Vector3(5 + unit(random), 2, 5 + unit(random));
        Vector3 receiver[8];
        GeomCasterCorners(receiver, rLo, rHi);

        BoundingBox sampled(Vector3(kGeomMax, kGeomMax, kGeomMax), Vector3(-kGeomMax, -kGeomMax, -kGeomMax));
        bool anyInside = false;
        for (int i = 0; i <= kSteps; ++i)
            for (int j = 0; j <= kSteps; ++j)
                for (int l = 0; l <= kSteps; ++l) {
                    const Vector3 p(rLo.x + (rHi.x - rLo.x) * i / kSteps, rLo.y + (rHi.y - rLo.y) * j / kSteps,
                                    rLo.z + (rHi.z - rLo.z) * l / kSteps);
                    bool inside = true;
                    for (int s = 0; s < v.mCount && inside; ++s) inside = GeomPlaneDistance(v.mSides[s], p) >= 0.0f;
                    if (inside) sampled.AddPoint(p), anyInside = true;
                }
        BoundingBox box;
        const bool any = v.ClipBox(box, receiver);
        if (!anyInside) continue; // a sliver between samples may or may not survive
        ++clippedCases;
        ASSERT_TRUE(any) << "round " << round;
        const float step = (rHi.x - rLo.x) / kSteps + (rHi.z - rLo.z) / kSteps + (rHi.y - rLo.y) / kSteps;
        EXPECT_LE(box.mMin.x, sampled.mMin.x + 1e-4f) << round;
        EXPECT_LE(box.mMin.y, sampled.mMin.y + 1e-4f) << round;
        EXPECT_LE(box.mMin.z, sampled.mMin.z + 1e-4f) << round;
        EXPECT_GE(box.mMax.x, sampled.mMax.x - 1e-4f) << round;
        EXPECT_GE(box.mMax.y, sampled.mMax.y - 1e-4f) << round;
        EXPECT_GE(box.mMax.z, sampled.mMax.z - 1e-4f) << round;
        EXPECT_GE(box.mMin.x, sampled.mMin.x - step) << round;
        EXPECT_GE(box.mMin.y, sampled.mMin.y - step) << round;
        EXPECT_GE(box.mMin.z, sampled.mMin.z - step) << round;
        EXPECT_LE(box.mMax.x, sampled.mMax.x + step) << round;
        EXPECT_LE(box.mMax.y, sampled.mMax.y + step) << round;
        EXPECT_LE(box.mMax.z, sampled.mMax.z + step) << round;
    }
    EXPECT_GT(clippedCases, 20);
}

// ClipBox looks at the corners first and clips only by the sides that cut; its answer must
// be the plain clip's to the bit (and a box the bounds' quick test misses must be one the
// clip finds nothing of), for boxes far off, inside, cut, and touching a side or
// off it by a hair (where a careless shortcut would keep or drop a sliver the clip does not).
TEST(ShadowGeometry, ClippingOnlyByCuttingSidesAnswersAsEverySide) {
    const auto same = [](const BoundingBox& a, const BoundingBox& b) {
        return std::memcmp(&a.mMin, &b.mMin, sizeof(Vector3)) == 0 && std::memcmp(&a.mMax, &b.mMax, sizeof(Vector3)) == 0;
    };
    int outcomes[3] = {}; // nothing left, left whole, cut
    int missed = 0;       // of nothing left, what the bounds' test alone told
    const auto check = [&](const ShadowCasterVolume& v, const Vector3 receiver[8], const std::string& what) {
        BoundingBox fast, plain;
        const bool any = v.ClipBox(fast, receiver);
        EXPECT_EQ(any, v.ClipBoxBySides(plain, receiver, ~0u)) << what;
        EXPECT_TRUE(same(fast, plain)) << what;
        ShadowCornerBounds bounds;
        bounds.Measure(receiver);
        if (v.Misses(bounds)) {
            EXPECT_FALSE(any) << what << ": missed, yet the clip keeps part of it";
            ++missed;
        }
        BoundingBox whole;
        for (int i = 0; i < 8; ++i) i ? whole.AddPoint(receiver[i]) : whole.SetToPoint(receiver[i]);
        ++outcomes[!any ? 0 : same(plain, whole) ? 1 : 2];
    };

    // A unit caster lit straight down: its sides are x = 0, x = 1, z = 0, z = 1.
    Vector3 caster[8];
    GeomCasterCorners(caster, Vector3(0, 5, 0), Vector3(1, 6, 1));
    ShadowCasterVolume down;
    down.Build(caster, Vector3(0, -1, 0), 100.0f);
    const float nan = std::nanf("");
    const struct {
        const char* what;
        Vector3 lo, hi;
    } edges[] = {
        {"touching x = 1 from outside", Vector3(1, -1, 0), Vector3(2, 0, 1)},
        {"a hair outside x = 1", Vector3(1.000001f, -1, 0), Vector3(2, 0, 1)},
        {"a hair inside x = 1", Vector3(0.999999f, -1, 0), Vector3(2, 0, 1)},
        {"exactly the volume's cross-section", Vector3(0, -1, 0), Vector3(1, 0, 1)},
        {"a hair within every side", Vector3(0.000001f, -1, 0.000001f), Vector3(0.999999f, 0, 0.999999f)},
        {"far along the light", Vector3(0.2f, -90, 0.2f), Vector3(0.4f, -80, 0.4f)},
        {"a NaN corner", Vector3(nan, -1, 0), Vector3(0.5f, 0, 0.5f)},
        {"an infinite corner", Vector3(-INFINITY, -1, 0), Vector3(0.5f, 0, 0.5f)},
    };
    for (const auto& e : edges) {
        Vector3 receiver[8];
        GeomCasterCorners(receiver, e.lo, e.hi);
        check(down, receiver, e.what);
    }

    // Slanted lights over receiver cells of every size and distance, sheared as the grid's are.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int round = 0; round < 2000; ++round) {
        const Vector3 cLo(unit(random) * 20, 3 + unit(random) * 2, 20 + unit(random) * 20);
        GeomCasterCorners(caster, cLo, cLo + Vector3(0.3f + unit(random) * 0.2f, 0.5f, 0.4f + unit(random) * 0.3f));
        Vector3 light(unit(random), -1.0f - unit(random) * 0.5f, unit(random));
        light = light / light.Length();
        ShadowCasterVolume v;
        v.Build(caster, light, 80.0f);
        // Around where the caster's shadow falls, from slivers to boxes far wider than it.
        const float size = std::pow(10.0f, unit(random) * 1.5f - 0.5f);
        const Vector3 under = cLo + light * (30.0f + unit(random) * 25.0f);
        const float spread = 0.3f + size * 0.5f;
        const Vector3 rLo = under + Vector3(unit(random), unit(random), unit(random)) * spread;
        Vector3 receiver[8];
        GeomCasterCorners(receiver, rLo, rLo + Vector3(size, size * 0.5f, size));
        const float shear = unit(random) * 0.3f;
        for (Vector3& c : receiver) c.x += shear * c.z, c.y += shear * c.z;
        check(v, receiver, "round " + std::to_string(round));
    }
    EXPECT_GT(outcomes[0], 100);
    EXPECT_GT(outcomes[1], 20);
    EXPECT_GT(outcomes[2], 100);
    EXPECT_GT(missed, outcomes[0] / 2);
}

} // namespace
