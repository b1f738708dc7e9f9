// Walk boxes in movement: the derived data a load computes, degenerate triangles, insets
// for an agent radius, ray casts with and without a height, the containing triangle, edge
// crossings and switching triangles off and on by a placed box.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "movement/Path.h"
#include "movement/WalkBoxGeometry.h"
#include "movement/WalkBoxPathFinder.h"
#include "movement/support/WalkFloor.h"
#include "support/MathExpect.h"

namespace {

using walkfloor::At;

class WalkBoxGeometryTest : public testing::Test {
protected:
    void SetUp() override { InstallMovementModules(); }
    void TearDown() override { WalkBoxes::SetUpdateHook(nullptr); }
};

Vector3 WalkTestNormal(const WalkBoxes& b, int32_t i) { return b.mNormals[i]; }

// A corner's inset per unit of radius.
Vector3 WalkTestCornerMove(const WalkBoxes& b, int32_t tri, int32_t corner) {
    const WalkBoxes::Tri& t = b.mTris[tri];
    return b.mNormals[t.mVertOffsets[corner]] * t.mVertScales[corner];
}

int32_t WalkTestCornerAt(const WalkBoxes& b, int32_t tri, int32_t vert) {
    for (int32_t i = 0; i < 3; ++i)
        if (b.mTris[tri].mVerts[i] == vert) return i;
    return -1;
}

TEST_F(WalkBoxGeometryTest, TheLoadedFloorsTrianglesNeighboursAndCorners) {
    const WalkBoxes b = walkfloor::LoadedFloor();
    ASSERT_EQ(b.mTris.GetSize(), 7);
    EXPECT_EQ(b.mQuads.GetSize(), 0);
    EXPECT_EQ(b.mVerts.GetSize(), 11) << "the quads' corners are the stored vertices";
    const std::vector<std::vector<int32_t>> corners = {{4, 5, 6}, {7, 6, 5}, {8, 9, 10}, {0, 1, 3},
                                                       {4, 3, 1}, {1, 2, 4}, {5, 4, 2}};
    for (int32_t t = 0; t < 7; ++t) {
        SCOPED_TRACE(t);
        const WalkBoxes::Tri& tri = b.mTris[t];
        EXPECT_EQ((std::vector<int32_t>{tri.mVerts[0], tri.mVerts[1], tri.mVerts[2]}), corners[size_t(t)]);
        EXPECT_EQ(tri.mMaxRadius, 100000.0f);
        EXPECT_EQ(tri.mFlags.mFlags, 0u);
        EXPECT_EQ(tri.mFootstepMaterial.mVal, t == 1 ? 6 : 1);
        EXPECT_EQ(std::fabs(WalkTestNormal(b, tri.mNormal).y), 1.0f);
        for (int32_t e = 0; e < 3; ++e) {
            const WalkBoxes::Edge& edge = tri.mEdgeInfo[e];
            EXPECT_EQ(edge.mV1, tri.mVerts[e]);
            EXPECT_EQ(edge.mV2, tri.mVerts[(e + 1) % 3]);
            ExpectNear(WalkTestNormal(b, edge.mEdgeDir), (b.mVerts[edge.mV2].mPos - b.mVerts[edge.mV1].mPos).Normalized());
        }
    }
    // Every shared edge names the other side, which names it back; the island has none.
    const std::set<std::pair<int32_t, int32_t>> shared = {{0, 0}, {0, 1}, {1, 1}, {3, 1}, {4, 1},
                                                          {4, 2}, {5, 1}, {5, 2}, {6, 0}, {6, 1}};
    for (int32_t t = 0; t < 7; ++t)
        for (int32_t e = 0; e < 3; ++e) {
            SCOPED_TRACE(testing::Message() << "triangle " << t << " edge " << e);
            const WalkBoxes::Edge& edge = b.mTris[t].mEdgeInfo[e];
            if (!shared.count({t, e})) {
                EXPECT_EQ(edge.mEdgeFlags & WalkBoxes::Edge::eNeighbour, 0u);
                EXPECT_EQ(edge.mEdgeDest, -1);
                continue;
            }
            EXPECT_NE(edge.mEdgeFlags & WalkBoxes::Edge::eNeighbour, 0u);
            ASSERT_GE(edge.mEdgeDest, 0);
            const WalkBoxes::Edge& back = b.mTris[edge.mEdgeDest].mEdgeInfo[edge.mEdgeDestEdge];
            EXPECT_EQ(back.mEdgeDest, t);
            EXPECT_EQ(back.mEdgeDestEdge, e);
        }
    // Corners: the concave one at (2, 2) moves to (2 + r, 2 - r) in every triangle there;
    // the straight wall at (2, 0) moves straight in; the outer corner (0, 0) and the
    // island's keep their bisector.
    for (int32_t t : {0, 4, 5, 6}) {
        SCOPED_TRACE(t);
        ExpectNear(WalkTestCornerMove(b, t, WalkTestCornerAt(b, t, 4)), At(1, -1), 1e-4f);
    }
    for (int32_t t : {3, 4, 5}) ExpectNear(WalkTestCornerMove(b, t, WalkTestCornerAt(b, t, 1)), At(0, 1), 1e-4f);
    ExpectNear(WalkTestCornerMove(b, 3, 0), At(1, 1), 1e-4f);
    ExpectNear(WalkTestCornerMove(b, 2, 0), At(1, 1), 1e-4f);
    ExpectNear(WalkTestCornerMove(b, 2, 1), At(-1 - std::sqrt(2.0f), 1), 1e-4f);
    // Equal directions share one entry of the pool.
    for (int32_t i = 0; i < b.mNormals.GetSize(); ++i)
        for (int32_t j = 0; j < i; ++j) EXPECT_FALSE(WalkBoxes::NormalsMatch(b.mNormals[j], b.mNormals[i])) << i;
}

TEST_F(WalkBoxGeometryTest, AnEdgeOfThreeTrianglesKeepsTheLastMatch) {
    WalkBoxes b;
    b.AddTri(At(0, 0), At(1, 0), At(0, 1));
    b.AddTri(At(1, 0), At(0, 0), At(0, -1));
    b.AddTri(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0.5f, 1, 0));
    const std::vector<std::pair<int32_t, int32_t>> want = {{2, 0}, {2, 0}, {1, 0}};
    for (int32_t t = 0; t < 3; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(b.mTris[t].mEdgeInfo[0].mEdgeDest, want[size_t(t)].first);
        EXPECT_EQ(b.mTris[t].mEdgeInfo[0].mEdgeDestEdge, want[size_t(t)].second);
    }
}

// Every pair compared, the later match overwriting: what the sorted search must equal.
TEST_F(WalkBoxGeometryTest, NeighboursEqualAComparisonOfEveryPair) {
    WalkBoxes b;
    for (int32_t z = 0; z < 4; ++z)
        for (int32_t x = 0; x < 4; ++x) {
            const float fx = float(x), fz = float(z);
            b.AddTri(At(fx, fz), At(fx + 1, fz), At(fx, fz + 1));
            b.AddTri(At(fx + 1, fz + 1), At(fx, fz + 1), At(fx + 1, fz));
            if ((x + z) % 3 == 0) b.AddTri(At(fx, fz + 1), At(fx + 1, fz), Vector3(fx, 1, fz)); // a third on the diagonal
        }
    for (int32_t t = 0; t < b.mTris.GetSize(); ++t)
        for (int32_t u = 0; u < 3; ++u) {
            int32_t dest = -1, destEdge = -1;
            for (int32_t o = 0; o < b.mTris.GetSize(); ++o) {
                if (o == t) continue;
                for (int32_t k = 0; k < 3; ++k) {
                    const WalkBoxes::Edge &mine = b.mTris[t].mEdgeInfo[u], &theirs = b.mTris[o].mEdgeInfo[k];
                    if ((mine.mV1 == theirs.mV1 && mine.mV2 == theirs.mV2) ||
                        (mine.mV1 == theirs.mV2 && mine.mV2 == theirs.mV1))
                        dest = o, destEdge = k;
                }
            }
            SCOPED_TRACE(testing::Message() << "triangle " << t << " edge " << u);
            EXPECT_EQ(b.mTris[t].mEdgeInfo[u].mEdgeDest, dest);
            if (dest >= 0) {
                EXPECT_EQ(b.mTris[t].mEdgeInfo[u].mEdgeDestEdge, destEdge);
            }
        }
}

TEST_F(WalkBoxGeometryTest, RebuildTakesThePoolsFirstEntryWithinReach) {
    WalkBoxes b;
    // The face normal is (0, -1, 0): entry 1 is within reach (in a neighbouring cell of
    // any grid finer than the reach), entry 2 is exact.
    for (const Vector3& n : {Vector3(5, 5, 5), Vector3(-0.0009f, -1, 0), Vector3(0, -1, 0)}) b.mNormals.PushBack(n);
    b.AddTri(At(0, 0), At(1, 0), At(0, 1));
    EXPECT_EQ(b.mTris[0].mNormal, 1);
    EXPECT_EQ(b.mNormals[0], Vector3(5, 5, 5)) << "entries stay";
}

// Four triangles at (0, 0): a square's two halves sharing their diagonal, then two
// loose triangles touching there. The outline edges counted at (0, 0) are the first found
// (the square's edge along z 0) and the first of the last triangle with one (the last
// triangle's edge along x = z), not the next ones found.
TEST_F(WalkBoxGeometryTest, AtACrowdedVertexTheLastTrianglesEdgeIsTheSecondLine) {
    WalkBoxes b;
    b.AddTri(At(0, 0), At(2, 0), At(2, 2));
    b.AddTri(At(0, 0), At(2, 2), At(0, 2));
    b.AddTri(At(0, 0), At(2, -1), At(2, -2));
    b.AddTri(At(0, 0), At(-2, -2), At(-2, 0));
    // z = 0.01 meets x - z = -0.01 sqrt(2) at x = 0.01 (1 - sqrt(2)).
    const Vector3 want = At(1 - std::sqrt(2.0f), 1);
    ExpectNear(WalkTestCornerMove(b, 0, 0), want, 1e-3f);
    ExpectNear(WalkTestCornerMove(b, 1, 0), want, 1e-3f);
}

// A triangle with no area in the floor, stored fourth (so the quads load as 4 to 7).
TEST_F(WalkBoxGeometryTest, DegenerateTrianglesAreFlaggedFiniteAndLeaveTheirNeighboursAlone) {
    const WalkBoxes floor = walkfloor::LoadedFloor();
    struct Case {
        const char* name;
        Vector3 extra; // vertex 11
        int32_t a, b, c;
    };
    const Case cases[] = {
        {"sliver", At(4, 1), 2, 5, 11},
        {"sliver from its middle", At(4, 1), 11, 2, 5},
        {"two equal corners", At(4, 2), 2, 5, 11},
        {"two equal corner indices", At(4, 1), 2, 5, 5},
        {"a corner not a number", Vector3(NAN, 0, 1), 2, 5, 11},
        {"a corner at infinity", Vector3(INFINITY, 0, 1), 2, 11, 5},
        {"a corner too far to measure", Vector3(3e38f, 0, 1), 2, 5, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkBoxes stored = walkfloor::StoredFloor();
        walkfloor::AddStoredVert(stored, c.extra);
        walkfloor::AddStoredTri(stored, c.a, c.b, c.c);
        const WalkBoxes b = walkfloor::Load(stored);
        ASSERT_EQ(b.mTris.GetSize(), 8);
        EXPECT_TRUE(b.mTris[3].mFlags.Test(WalkBoxes::Tri::eDegenerate));
        for (int32_t e = 0; e < 3; ++e) EXPECT_EQ(b.mTris[3].mEdgeInfo[e].mEdgeDest, -1);
        for (const WalkBoxes::Tri& t : b.mTris) {
            for (int32_t i = 0; i < 3; ++i) {
                EXPECT_TRUE(std::isfinite(t.mVertScales[i]));
                const Vector3 offset = b.mNormals[t.mVertOffsets[i]];
                EXPECT_TRUE(std::isfinite(offset.x) && std::isfinite(offset.y) && std::isfinite(offset.z));
            }
            EXPECT_TRUE(std::isfinite(b.mNormals[t.mNormal].x));
        }
        auto floorIndex = [](int32_t t) { return t < 3 ? t : t - 1; };
        for (int32_t t = 0; t < 8; ++t) {
            if (t == 3) continue;
            SCOPED_TRACE(t);
            const WalkBoxes::Tri& got = b.mTris[t];
            const WalkBoxes::Tri& want = floor.mTris[floorIndex(t)];
            EXPECT_EQ(got.mFlags.mFlags, want.mFlags.mFlags);
            EXPECT_EQ(b.mNormals[got.mNormal], floor.mNormals[want.mNormal]);
            for (int32_t i = 0; i < 3; ++i) {
                EXPECT_EQ(b.mNormals[got.mEdgeInfo[i].mEdgeDir], floor.mNormals[want.mEdgeInfo[i].mEdgeDir]);
                EXPECT_EQ(got.mEdgeInfo[i].mEdgeDest < 0 ? -1 : floorIndex(got.mEdgeInfo[i].mEdgeDest),
                          want.mEdgeInfo[i].mEdgeDest);
                EXPECT_EQ(got.mEdgeInfo[i].mEdgeDestEdge, want.mEdgeInfo[i].mEdgeDestEdge);
                ExpectNear(WalkTestCornerMove(b, t, i), WalkTestCornerMove(floor, floorIndex(t), i), 1e-6f);
            }
        }
        // No query takes it.
        EXPECT_FALSE(WalkBoxClosestPointInTri(b, 3, At(4, 1), 0, nullptr, false));
        EXPECT_EQ(WalkBoxFindTri(b, At(4, 1)), 7);
        EXPECT_EQ(WalkBoxFindTri(b, At(10, 10)), -1);
        Vector3 out;
        EXPECT_FALSE(WalkBoxGetNearestPoint(b, At(10, 10), 0, out, true, -1));
        EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.z));
        EXPECT_FALSE(WalkBoxRayCast(b, Vector3(10, 1, 10), Vector3::Down, 0, out, true, -1));
        EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.z));
    }
}

// Only the corner-0 angle decides whether a thin triangle is degenerate; one sharp at
// another corner is walkable, its corners' insets finite. A corridor of 1:400 triangles
// joins the squares at its ends.
TEST_F(WalkBoxGeometryTest, ThinTrianglesAreDegenerateOnlyBySharpCornerZero) {
    struct Case {
        const char* what;
        float length;     // of the corridor, 1 wide
        int32_t rotate;   // the corridor triangles' corners turned this many places
        bool walkable;
    };
    const Case cases[] = {
        {"1:400, sharp corners 1 and 2", 400.0f, 0, true},
        {"1:400, sharp corner 2 and 1", 400.0f, 2, true},
        {"1:400, sharp corner 0", 400.0f, 1, false},
        {"1:20000, sharp corners 1 and 2", 20000.0f, 0, true},
        {"1:8, sharp corner 0", 8.0f, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WalkBoxes b;
        const float l = c.length;
        b.AddTri(At(0, 0), At(1, 0), At(0, 1));
        b.AddTri(At(1, 1), At(0, 1), At(1, 0));
        // The corridor from x 1 to 1 + l; its first corner at the right angle, then turned.
        const Vector3 corridor[2][3] = {{At(1, 0), At(1 + l, 0), At(1, 1)}, {At(1 + l, 1), At(1, 1), At(1 + l, 0)}};
        for (const auto& t : corridor)
            b.AddTri(t[c.rotate % 3], t[(c.rotate + 1) % 3], t[(c.rotate + 2) % 3]);
        b.AddTri(At(1 + l, 0), At(2 + l, 0), At(1 + l, 1));
        b.AddTri(At(2 + l, 1), At(1 + l, 1), At(2 + l, 0));
        for (int32_t t : {2, 3}) {
            EXPECT_EQ(b.mTris[t].mFlags.Test(WalkBoxes::Tri::eDegenerate), !c.walkable) << t;
            for (int32_t i = 0; i < 3; ++i) {
                EXPECT_TRUE(std::isfinite(b.mTris[t].mVertScales[i]));
                EXPECT_TRUE(std::isfinite(WalkTestCornerMove(b, t, i).Length()));
            }
        }
        const int32_t middle = WalkBoxFindTri(b, At(1 + l / 2, 0.25f));
        EXPECT_EQ(middle, c.walkable ? 2 : -1);
        Path path;
        EXPECT_EQ(WalkBoxFindPath(b, At(0.5f, 0.5f), At(1.5f + l, 0.5f), 0.0f, path, false), c.walkable);
        if (c.walkable) {
            EXPECT_NEAR(path.GetLength(), 1.0f + l, 1e-3f * l);
            // An agent of radius 0.1 still passes a corridor 1 wide.
            EXPECT_TRUE(WalkBoxFindPath(b, At(0.5f, 0.5f), At(1.5f + l, 0.5f), 0.1f, path, false));
        }
    }
}

TEST_F(WalkBoxGeometryTest, AQueryAtAPointNotFiniteFindsNothing) {
    const WalkBoxes b = walkfloor::LoadedFloor();
    for (const Vector3& p : {Vector3(NAN, 0, 1), Vector3(1, INFINITY, 1)}) {
        EXPECT_EQ(WalkBoxFindTri(b, p), -1);
        Vector3 out;
        EXPECT_FALSE(WalkBoxGetNearestPoint(b, p, 0, out, true, -1));
        EXPECT_FALSE(WalkBoxRayCast(b, p, Vector3::Down, 0, out, true, -1));
        EXPECT_EQ(out, Vector3::Zero);
        EXPECT_FALSE(WalkBoxRayCast(b, At(1, 1), Vector3(0, NAN, 0), 0, out, true, -1));
    }
}

// Derived data as a file might hold it, never rebuilt: indices past the pool and the
// vertices are not followed.
TEST_F(WalkBoxGeometryTest, StaleIndicesOfABoxNeverRebuiltAreNotFollowed) {
    WalkBoxes b = walkfloor::LoadedFloor();
    b.mTris[3].mNormal = 1000;
    b.mTris[3].mVertOffsets[0] = -5;
    b.mTris[4].mVerts[1] = 99;
    b.mTris[5].mVertOffsets[2] = 1 << 30;
    Vector3 out;
    EXPECT_EQ(WalkBoxFindTri(b, At(0.5f, 0.5f)), -1) << "triangle 3 has no normal to project along";
    EXPECT_TRUE(WalkBoxGetNearestPoint(b, At(3, 0.5f), 0.25f, out, false, -1));
    EXPECT_TRUE(WalkBoxRayCast(b, Vector3(3, 1, 0.5f), Vector3::Down, 0.25f, out, false, -1));
    EXPECT_EQ(WalkBoxGetEdgeCrossing(b, 4, 0, 0, At(1, 1), At(2, 2)), At(1, 1));
    WalkBoxSetTrisInBoxEnabled(b, Vector3(-9, -9, -9), Vector3(9, 9, 9), Transform(), false);
    EXPECT_FALSE(b.mTris[4].mFlags.Test(WalkBoxes::Tri::eDisabled)) << "no corners to place";
    WalkBoxRebuild(b);
    EXPECT_TRUE(b.mTris[4].mFlags.Test(WalkBoxes::Tri::eDegenerate));
    EXPECT_EQ(WalkBoxFindTri(b, At(0.5f, 0.5f)), 3);
}

TEST_F(WalkBoxGeometryTest, NearestPointsKeepAnAgentsRadiusFromTheOutline) {
    const WalkBoxes b = walkfloor::LoadedFloor();
    struct Case {
        Vector3 p;
        float radius;
        Vector3 want;
        bool on;
    };
    const Case cases[] = {
        {Vector3(-1, 0, -1), 0.5f, At(0.5f, 0.5f), false},
        {Vector3(2, 0, -1), 0.25f, At(2, 0.25f), false}, // a straight wall
        {Vector3(1, 0, 3), 0.0f, At(2, 3), false},
        {Vector3(1, 0, 3), 0.25f, At(2.25f, 3), false}, // beside the concave corner
        {Vector3(3, 0, 1), 0.25f, At(3, 1), true},
        {Vector3(3, 2, 1), 0.25f, At(3, 1), true},      // straight below
        {Vector3(6.5f, -1, 0.2f), 0.0f, At(6.5f, 0.2f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << " " << c.p.y << " " << c.p.z << " r " << c.radius);
        Vector3 out;
        EXPECT_EQ(WalkBoxGetNearestPoint(b, c.p, c.radius, out, false, -1), c.on);
        ExpectNear(out, c.want, 1e-4f);
    }
    // Without the upper square the gap's nearest point is on the lower one's edge.
    WalkBoxes off = b;
    off.mTris[0].mFlags.Set(WalkBoxes::Tri::eDisabled);
    off.mTris[1].mFlags.Set(WalkBoxes::Tri::eDisabled);
    Vector3 out;
    EXPECT_FALSE(WalkBoxGetNearestPoint(off, Vector3(1, 0, 3), 0, out, false, -1));
    ExpectNear(out, At(1, 2));
    EXPECT_FALSE(WalkBoxGetNearestPoint(off, Vector3(1, 0, 3), 0, out, true, -1));
    ExpectNear(out, At(2, 3));
}

// Two triangles of one footprint, the lower (y 0) first and the upper (y 3) second.
WalkBoxes WalkTestStacked() {
    WalkBoxes b;
    b.AddTri(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1));
    b.AddTri(Vector3(0, 3, 0), Vector3(1, 3, 0), Vector3(0, 3, 1));
    return b;
}

TEST_F(WalkBoxGeometryTest, RayCastsWithAHeightLookNearTheLevelAndMeasureAcross) {
    WalkBoxes b = WalkTestStacked();
    Vector3 out;
    // Height 1 from y 2.5: the level is 2.5, the lower plane is 2.5 away, the upper 0.5.
    EXPECT_TRUE(WalkBoxGetNearestPoint(b, Vector3(0.2f, 2.5f, 0.2f), 5.0f, out, true, 1.0f));
    ExpectNear(out, Vector3(0.2f, 3, 0.2f));
    Vector3 cast;
    EXPECT_TRUE(WalkBoxRayCast(b, Vector3(0.2f, 3.5f, 0.2f), Vector3::Down, 0, cast, false, 1.0f));
    EXPECT_EQ(cast, out);
    EXPECT_TRUE(WalkBoxRayCast(b, Vector3(0.2f, 3.5f, 0.2f), Vector3::Down, 0, out, false, -1));
    ExpectNear(out, Vector3(0.2f, 0, 0.2f)); // without a height: the first plane met on the line
    // The height call uses neither its radius nor include-disabled.
    b.mTris[1].mFlags.Set(WalkBoxes::Tri::eDisabled);
    EXPECT_FALSE(WalkBoxGetNearestPoint(b, Vector3(0.2f, 2.5f, 0.2f), 5.0f, out, true, 1.0f));
    EXPECT_EQ(out, Vector3::Zero) << "no plane counted";

    // A small flat triangle and a steep one: across, the steep one's edge is nearer (1
    // against 1.52); in 3-D its plane is met 100 below.
    WalkBoxes steep;
    steep.AddTri(Vector3(0, 0, 0), Vector3(0.5f, 0, 0), Vector3(0, 0, 0.5f));
    steep.AddTri(Vector3(3, 0, 0), Vector3(3, 0, 1), Vector3(3.1f, 10, 0));
    EXPECT_FALSE(WalkBoxRayCast(steep, Vector3(2, 0.5f, 0.2f), Vector3::Down, 0, out, false, 200.0f));
    ExpectNear(out, Vector3(3, 0, 0.2f), 1e-3f);
    EXPECT_FALSE(WalkBoxRayCast(steep, Vector3(2, 0.5f, 0.2f), Vector3::Down, 0, out, false, -1));
    ExpectNear(out, Vector3(0.5f, 0, 0));

    // A ray along the floor meets no plane.
    const WalkBoxes floor = walkfloor::LoadedFloor();
    out = Vector3(9, 9, 9);
    EXPECT_FALSE(WalkBoxRayCast(floor, Vector3(-1, 0, 1), Vector3(1, 0, 0), 0, out, true, -1));
    EXPECT_EQ(out, Vector3::Zero);
}

TEST_F(WalkBoxGeometryTest, ClosestPointInTriProjectsAlongTheNormalAndClampsToTheInset) {
    const WalkBoxes b = walkfloor::LoadedFloor(); // triangle 3: (0, 0), (2, 0), (0, 2)
    struct Case {
        Vector3 p;
        float radius;
        bool projectOnly, withOut;
        bool want;
        Vector3 wantOut; // unchanged (9, 9, 9) when nothing is written
    };
    const Vector3 untouched(9, 9, 9);
    const Case cases[] = {
        {Vector3(0.5f, 3, 0.5f), 0, true, true, true, At(0.5f, 0.5f)},
        {Vector3(0.5f, 3, 0.5f), 0, false, true, true, At(0.5f, 0.5f)},
        {Vector3(0.5f, 3, 0.5f), 0.75f, true, true, false, At(0.5f, 0.5f)}, // outside the inset
        {Vector3(0.5f, 3, 0.5f), 0.75f, false, true, true, At(0.75f, 0.75f)},
        {Vector3(3, -1, -1), 0, true, true, false, At(3, -1)},
        {Vector3(3, -1, -1), 0, false, true, true, At(2, 0)},
        {Vector3(3, -1, -1), 0, false, false, false, untouched},
        {Vector3(0.5f, 1, 0.5f), 0, false, false, true, untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << " " << c.p.z << " r " << c.radius << " project " << c.projectOnly
                                        << " out " << c.withOut);
        Vector3 out = untouched;
        EXPECT_EQ(WalkBoxClosestPointInTri(b, 3, c.p, c.radius, c.withOut ? &out : nullptr, c.projectOnly), c.want);
        ExpectNear(out, c.wantOut, 1e-4f);
    }
    Vector3 out = untouched;
    EXPECT_FALSE(WalkBoxClosestPointInTri(b, 7, At(0.5f, 0.5f), 0, &out, false)) << "no such triangle";
    EXPECT_EQ(out, untouched);
}

TEST_F(WalkBoxGeometryTest, FindTriTakesThePlaneNearestAlongItsNormal) {
    WalkBoxes b = WalkTestStacked();
    const std::pair<float, int32_t> cases[] = {{1.0f, 0}, {2.0f, 1}, {1.5f, 0}, {5.0f, 1}, {-1.0f, 0}};
    for (const auto& [y, want] : cases) EXPECT_EQ(WalkBoxFindTri(b, Vector3(0.2f, y, 0.2f)), want) << y;
    b.mTris[0].mFlags.Set(WalkBoxes::Tri::eDisabled);
    EXPECT_EQ(WalkBoxFindTri(b, Vector3(0.2f, 1, 0.2f)), 0) << "disabled triangles count";
    EXPECT_EQ(WalkBoxFindTri(b, Vector3(0.8f, 1, 0.8f)), -1);
    const WalkBoxes floor = walkfloor::LoadedFloor();
    EXPECT_EQ(WalkBoxFindTri(floor, At(1, 3)), -1);
    EXPECT_EQ(WalkBoxFindTri(floor, At(6.2f, 0.2f)), 2);
}

TEST_F(WalkBoxGeometryTest, EdgeCrossingsKeepTheRadiusFromBothEnds) {
    const WalkBoxes b = walkfloor::LoadedFloor(); // triangle 3's edge 0 runs (0, 0) -> (2, 0)
    struct Case {
        float radius;
        Vector3 from, to, want;
    };
    const Case cases[] = {
        {0.0f, At(1, -1), At(1, 1), At(1, 0)},
        {0.5f, At(0.2f, -1), At(0.2f, 1), At(0.5f, 0)},
        {0.5f, At(1.9f, -1), At(1.9f, 1), At(1.5f, 0)},
        {1.5f, At(0.2f, -1), At(0.2f, 1), At(0.5f, 0)}, // ends past each other
        {0.0f, At(-3, 0), At(5, 0), At(0, 0)},          // along the edge: nearest the start
        {0.0f, At(5, 0), At(-3, 0), At(2, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "r " << c.radius << " from " << c.from.x << " " << c.from.z);
        ExpectNear(WalkBoxGetEdgeCrossing(b, 3, 0, c.radius, c.from, c.to), c.want);
    }
    EXPECT_EQ(WalkBoxGetEdgeCrossing(b, 7, 0, 0, At(1, 1), At(2, 2)), At(1, 1)) << "no such triangle";
    EXPECT_EQ(WalkBoxGetEdgeCrossing(b, 3, 3, 0, At(1, 1), At(2, 2)), At(1, 1)) << "no such edge";
}

TEST_F(WalkBoxGeometryTest, APlacedBoxSwitchesOnlyTheTrianglesItOverlaps) {
    WalkBoxes b = walkfloor::LoadedFloor();
    // Long along its own x, turned a quarter about y: a strip x 2.9-3.1, z 0-6.
    Transform place;
    place.mRot.SetAxisAngle(Vector3::Up, float(M_PI) / 2);
    place.mTrans = Vector3(3, 0, 3);
    const Vector3 mn(-3, -1, -0.1f), mx(3, 1, 0.1f);
    const std::set<int32_t> inStrip = {0, 1, 5, 6};
    b.mTris[3].mFlags.Set(0x1);
    WalkBoxSetTrisInBoxEnabled(b, mn, mx, place, false);
    for (int32_t t = 0; t < 7; ++t)
        EXPECT_EQ(b.mTris[t].mFlags.Test(WalkBoxes::Tri::eDisabled), inStrip.count(t) == 1) << t;
    for (WalkBoxes::Tri& t : b.mTris) t.mFlags.Set(WalkBoxes::Tri::eDisabled);
    WalkBoxSetTrisInBoxEnabled(b, mn, mx, place, true);
    for (int32_t t = 0; t < 7; ++t)
        EXPECT_EQ(b.mTris[t].mFlags.Test(WalkBoxes::Tri::eDisabled), inStrip.count(t) == 0) << t;
    b.mTris[2].mFlags.Set(WalkBoxes::Tri::eDegenerate);
    WalkBoxEnableAllTris(b);
    for (int32_t t = 0; t < 7; ++t) EXPECT_FALSE(b.mTris[t].mFlags.Test(WalkBoxes::Tri::eDisabled)) << t;
    EXPECT_EQ(b.mTris[3].mFlags.mFlags, 0x1u) << "stored bits stay";
    EXPECT_EQ(b.mTris[2].mFlags.mFlags, uint32_t(WalkBoxes::Tri::eDegenerate));
}

} // namespace
