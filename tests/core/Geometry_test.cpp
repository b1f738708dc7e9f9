#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "core/BoundingBox.h"
#include "core/Geometry.h"
#include "core/Sphere.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

void ExpectNear(const Vector3& got, const Vector3& want, float tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

Transform Placed(Vector3 axis, float angle, Vector3 at) {
    Quaternion q;
    q.SetAxisAngle(axis, angle);
    return {q, at};
}

const BoundingBox kUnit{{-1, -1, -1}, {1, 1, 1}};

// A quarter-turn halved about +X, then about +Y.
Quaternion TurnedXY() {
    Quaternion q;
    q.SetEuler(kPi / 4, kPi / 4, 0);
    return q;
}

}  // namespace

TEST(Geometry, ClampFloat) {
    struct Case { float v, lo, hi, want; };
    const Case cases[] = {{5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {10, 0, 10, 10}, {5, 8, 2, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(ClampFloat(c.v, c.lo, c.hi), c.want) << c.v << " in " << c.lo << ".." << c.hi;
    EXPECT_TRUE(std::isnan(ClampFloat(std::nanf(""), 0, 1)));
}

TEST(Geometry, OrientedBoxContainsBox) {
    const BoundingBox small{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    const Transform a = Placed(Vector3::Up, 0.3f, {5, 0, 0});
    // Turned 45 degrees the small box reaches sqrt(0.5) = 0.707 from its centre.
    EXPECT_TRUE(OrientedBoxContainsBox(kUnit, a, small, Placed(Vector3::Forward, kPi / 4, {5.1f, 0, 0})));
    EXPECT_FALSE(OrientedBoxContainsBox(kUnit, a, small, Placed(Vector3::Forward, kPi / 4, {5.4f, 0, 0})));
    // Bounds included: a box contains itself.
    EXPECT_TRUE(OrientedBoxContainsBox(kUnit, Transform(), kUnit, Transform()));
    EXPECT_FALSE(OrientedBoxContainsBox(small, Transform(), kUnit, Transform()));
    // b's corners are re-expressed through a's rotation, not just its translation.
    const BoundingBox thin{{-0.9f, -0.1f, -0.1f}, {0.9f, 0.1f, 0.1f}};
    const Transform diag = Placed(Vector3::Forward, kPi / 4, {});
    EXPECT_TRUE(OrientedBoxContainsBox(thin, diag, BoundingBox{{-0.8f, -0.05f, 0}, {0.8f, 0.05f, 0}}, diag));
    EXPECT_FALSE(OrientedBoxContainsBox(thin, diag, BoundingBox{{-0.8f, -0.05f, 0}, {0.8f, 0.05f, 0}}, Transform()));
}

TEST(Geometry, OrientedBoxesIntersect) {
    struct Case {
        const char* what;
        Transform b;
        bool want;
    };
    const Case cases[] = {
        {"same place", Transform(), true},
        {"far away", Placed(Vector3::Up, 1.0f, {10, 0, 0}), false},
        {"touching faces", Placed(Vector3::Up, 0.0f, {2, 0, 0}), true},
        // The turned box's bounding boxes overlap but its own face plane separates them.
        {"corner gap on the diagonal", Placed(Vector3::Forward, kPi / 4, {2.3f, 2.3f, 0}), false},
        {"face in", Placed(Vector3::Forward, kPi / 4, {1.6f, 1.6f, 0}), true},
        // Separated only along the cross product of two edges.
        {"edge gap", Transform{TurnedXY(), {2.1f, 2.1f, 0}}, false},
        {"edges cross", Transform{TurnedXY(), {2.0f, 2.0f, 0}}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OrientedBoxesIntersect(kUnit, Transform(), kUnit, c.b), c.want) << c.what;
        EXPECT_EQ(OrientedBoxesIntersect(kUnit, c.b, kUnit, Transform()), c.want) << c.what << " swapped";
    }
    // Boxes placed away from their origins are placed, not centred.
    const BoundingBox offset{{4, 4, 4}, {5, 5, 5}};
    EXPECT_TRUE(OrientedBoxesIntersect(offset, Transform(), kUnit, Placed(Vector3::Up, 0, {4.5f, 4.5f, 4.5f})));
    EXPECT_FALSE(OrientedBoxesIntersect(offset, Transform(), kUnit, Transform()));
}

TEST(Geometry, ClosestPointOnSegment) {
    const Vector3 a{0, 0, 0}, b{2, 0, 0};
    ExpectNear(ClosestPointOnSegment(a, b, {1, 5, 0}), {1, 0, 0}, 0);
    ExpectNear(ClosestPointOnSegment(a, b, {-3, 1, 0}), a, 0);
    ExpectNear(ClosestPointOnSegment(a, b, {9, 1, 0}), b, 0);
    ExpectNear(ClosestPointOnSegment(a, a, {9, 1, 0}), a, 0);
}

TEST(Geometry, ClosestPointsSegmentSegmentMatchesDenseSampling) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    auto point = [&] { return Vector3{u(rng), u(rng), u(rng)}; };
    for (int n = 0; n < 300; ++n) {
        const Vector3 a0 = point(), a1 = point(), b0 = point(), b1 = point();
        Vector3 onA, onB;
        ClosestPointsSegmentSegment(a0, a1, b0, b1, onA, &onB);
        // Reference: the best of a fine sampling of the first segment, each sample
        // against its exact nearest point on the second.
        float best = INFINITY;
        for (int i = 0; i <= 2000; ++i) {
            const Vector3 p = a0 + (a1 - a0) * (float(i) / 2000);
            best = std::min(best, (p - ClosestPointOnSegment(b0, b1, p)).Length());
        }
        const float got = (onA - onB).Length();
        EXPECT_LE(got, best + 1e-4f) << n;
        EXPECT_GE(got, best - 2e-3f) << n;
        ExpectNear(onA, ClosestPointOnSegment(a0, a1, onA), 1e-5f);  // on the first segment
        ExpectNear(onB, ClosestPointOnSegment(b0, b1, onA), 1e-6f);
    }
}

TEST(Geometry, ClosestPointsOfParallelAndDegenerateSegments) {
    struct Case {
        const char* what;
        Vector3 a0, a1, b0, b1;
        float distance;
    };
    const Case cases[] = {
        {"parallel, overlapping", {0, 0, 0}, {4, 0, 0}, {1, 1, 0}, {3, 1, 0}, 1},
        {"parallel, reversed, apart", {0, 0, 0}, {1, 0, 0}, {4, 1, 0}, {3, 1, 0}, std::sqrt(5.0f)},
        {"parallel, behind", {0, 0, 0}, {1, 0, 0}, {-1, 0, 2}, {-3, 0, 2}, std::sqrt(5.0f)},
        {"point against segment", {1, 1, 0}, {1, 1, 0}, {0, 0, 0}, {2, 0, 0}, 1},
        {"segment against point", {0, 0, 0}, {2, 0, 0}, {1, 3, 0}, {1, 3, 0}, 3},
        {"crossing", {-1, 0, 0}, {1, 0, 0}, {0, -1, 1}, {0, 1, 1}, 1},
    };
    for (const Case& c : cases) {
        Vector3 onA{NAN, NAN, NAN}, onB{NAN, NAN, NAN};
        ClosestPointsSegmentSegment(c.a0, c.a1, c.b0, c.b1, onA, &onB);
        EXPECT_NEAR((onA - onB).Length(), c.distance, 1e-5f) << c.what;
        Vector3 onlyA;
        ClosestPointsSegmentSegment(c.a0, c.a1, c.b0, c.b1, onlyA, nullptr);
        EXPECT_EQ(onlyA, onA) << c.what;
    }
}

namespace {

// Reference test: separating axes of a box and a triangle (box axes, triangle normal,
// edge-by-axis cross products).
bool TriangleBoxBySeparatingAxes(const Vector3& mn, const Vector3& mx, const Vector3 (&t)[3]) {
    const Vector3 c = (mn + mx) * 0.5f, h = (mx - mn) * 0.5f;
    const Vector3 e[3] = {t[1] - t[0], t[2] - t[1], t[0] - t[2]};
    const Vector3 boxAxes[3] = {Vector3::Right, Vector3::Up, Vector3::Forward};
    auto separates = [&](const Vector3& a) {
        if (a.LengthSquared() < 1e-12f)
            return false;
        const float r = h.x * std::fabs(a.x) + h.y * std::fabs(a.y) + h.z * std::fabs(a.z);
        const float d0 = Dot(t[0] - c, a), d1 = Dot(t[1] - c, a), d2 = Dot(t[2] - c, a);
        return std::min({d0, d1, d2}) > r || std::max({d0, d1, d2}) < -r;
    };
    if (separates(Cross(e[0], e[1])))
        return false;
    for (const Vector3& b : boxAxes) {
        if (separates(b))
            return false;
        for (const Vector3& edge : e)
            if (separates(Cross(edge, b)))
                return false;
    }
    return true;
}

}  // namespace

TEST(Geometry, TriangleIntersectsBoxCases) {
    const Vector3 mn{0, 0, 0}, mx{1, 1, 1};
    struct Case {
        const char* what;
        Vector3 p0, p1, p2;
        bool want;
    };
    const Case cases[] = {
        {"corner inside", {0.5f, 0.5f, 0.5f}, {5, 5, 5}, {5, 6, 5}, true},
        {"all beyond one face", {2, 0, 0}, {3, 1, 0}, {2, 1, 1}, false},
        {"edge through the box", {-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, {2, 5, 5}, true},
        {"plane cuts the corner, triangle covers it", {1.4f, 1.4f, 0}, {0, 1.4f, 1.4f}, {1.4f, 0, 1.4f}, true},
        {"plane misses the corner", {1.6f, 1.6f, 0}, {0, 1.6f, 1.6f}, {1.6f, 0, 1.6f}, false},
        {"large triangle through the middle", {-10, -10, 0.5f}, {10, -10, 0.5f}, {0, 10, 0.5f}, true},
        {"touching a face", {1, -1, -1}, {1, 3, -1}, {1, -1, 3}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TriangleIntersectsBox(mn, mx, c.p0, c.p1, c.p2), c.want) << c.what;
        EXPECT_EQ(TriangleIntersectsBox(mn, mx, c.p2, c.p0, c.p1), c.want) << c.what << " rotated";
    }
    EXPECT_FALSE(TriangleIntersectsBox(mn, mx, {0.5f, NAN, 0.5f}, {0.5f, 0.5f, 0.5f}, {1, 1, 1}));
}

TEST(Geometry, TriangleIntersectsBoxAgreesWithSeparatingAxes) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.5f, 2.5f);
    const Vector3 mn{0, 0, 0}, mx{1, 1, 1};
    int hits = 0, misses = 0;
    for (int n = 0; n < 20000; ++n) {
        const Vector3 t[3] = {{u(rng), u(rng), u(rng)}, {u(rng), u(rng), u(rng)}, {u(rng), u(rng), u(rng)}};
        const bool want = TriangleBoxBySeparatingAxes(mn, mx, t);
        ASSERT_EQ(TriangleIntersectsBox(mn, mx, t[0], t[1], t[2]), want) << n;
        (want ? hits : misses)++;
    }
    EXPECT_GT(hits, 1000);
    EXPECT_GT(misses, 1000);
}

TEST(Sphere, MergeKeepsTheLargerOrEnclosesBoth) {
    struct Case {
        const char* what;
        Sphere a, b, want;
    };
    const Case cases[] = {
        {"other inside", {{0, 0, 0}, 5}, {{1, 1, 0}, 1}, {{0, 0, 0}, 5}},
        {"this inside", {{1, 1, 0}, 1}, {{0, 0, 0}, 5}, {{0, 0, 0}, 5}},
        {"apart", {{0, 0, 0}, 1}, {{4, 0, 0}, 1}, {{2, 0, 0}, 3}},
        {"overlapping, unequal", {{0, 0, 0}, 2}, {{0, 3, 0}, 2}, {{0, 1.5f, 0}, 3.5f}},
        // Sticks out by less than the 1.0001 tolerance: kept as it was.
        {"within tolerance", {{0, 0, 0}, 1}, {{0.00005f, 0, 0}, 1.00004f}, {{0, 0, 0}, 1}},
        {"same", {{1, 2, 3}, 2}, {{1, 2, 3}, 2}, {{1, 2, 3}, 2}},
    };
    for (const Case& c : cases) {
        Sphere s = c.a;
        s.Merge(c.b);
        ExpectNear(s.mCenter, c.want.mCenter, 1e-6f);
        EXPECT_NEAR(s.mRadius, c.want.mRadius, 1e-6f) << c.what;
    }
}

TEST(BoundingBox, SetToPointThenAddPoints) {
    BoundingBox box;
    EXPECT_EQ(box, BoundingBox({0, 0, 0}, {0, 0, 0}));
    box.SetToPoint({1, 2, 3});
    EXPECT_EQ(box, BoundingBox({1, 2, 3}, {1, 2, 3}));
    box.AddPoint({-1, 5, 3});
    box.AddPoint({0, 0, 7});
    EXPECT_EQ(box, BoundingBox({-1, 0, 3}, {1, 5, 7}));
}

TEST(Geometry, SHAddDirectionalLight) {
    Color c[9];
    for (Color& k : c)
        k = {0, 0, 0, 0};
    SHAddDirectionalLight(c, {0, 0, 1}, {1, 0.5f, 0, 2}, 0.0f);
    // Light along +z: only the constant, z and (3z^2 - 1) terms change.
    EXPECT_FLOAT_EQ(c[0].r, 0.235294089f);
    EXPECT_FLOAT_EQ(c[0].g, 0.235294089f * 0.5f);
    EXPECT_FLOAT_EQ(c[0].a, 0.235294089f * 2);
    EXPECT_FLOAT_EQ(c[2].r, 0.705882311f * 2 / 3);
    EXPECT_FLOAT_EQ(c[6].r, 0.294117659f * 0.25f * 2);
    for (int i : {1, 3, 4, 5, 7, 8})
        EXPECT_EQ(c[i], Color(0, 0, 0, 0)) << i;
    // Full wrap: b2 = 0 removes the second band; the constant grows by half.
    SHAddDirectionalLight(c, Vector3{1, 1, 0}.Normalized(), {1, 1, 1, 1}, 1.0f);
    EXPECT_FLOAT_EQ(c[0].r, 0.235294089f + 0.235294089f * 1.5f);
    EXPECT_FLOAT_EQ(c[3].r, 0.705882311f * 0.5f * std::sqrt(0.5f));
    EXPECT_EQ(c[4].r, 0.0f);
}

TEST(Geometry, SegmentBoxFirstCrossing) {
    const Vector3 mn{-1, -1, -1}, mx{1, 1, 1};
    struct Case {
        const char* what;
        Vector3 o, e;
        bool hit;
        float s;
    };
    const Case cases[] = {
        {"origin inside", {0, 0, 0}, {5, 0, 0}, true, 0},
        {"origin on a face counts as inside", {1, 0, 0}, {5, 0, 0}, true, 0},
        {"end inside", {-3, 0, 0}, {0, 0, 0}, true, 1},
        {"both beyond max x", {2, 0, 0}, {3, 5, 0}, false, 0},
        {"both beyond min y", {0, -2, 0}, {4, -3, 1}, false, 0},
        {"through min x", {-3, 0, 0}, {3, 0, 0}, true, 1.0f / 3.0f},
        {"through max z", {0, 0, 5}, {0, 0, -5}, true, 0.4f},
        {"diagonal: the first face crossed wins", {-3, -2, 0}, {3, 2, 0}, true, 1.0f / 3.0f},
        {"passes beside the box", {-3, 2, 0}, {3, 2.5f, 0}, false, 0},
        {"crosses two face planes outside the box", {-3, 0, 0}, {0, 3, 0}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float s = -1;
        ASSERT_EQ(SegmentBoxFirstCrossing(mn, mx, c.o, c.e, s), c.hit);
        if (c.hit) EXPECT_FLOAT_EQ(s, c.s);
        else EXPECT_EQ(s, -1) << "a miss leaves s alone";
    }
}
