// The walk-box path finder on the movement tests' floor: routes through shared edges, the
// snapped ends, the fallback toward the nearest reachable point, an agent radius, and the
// frontier's ordering on a floor of two mirror routes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "movement/WalkBoxGeometry.h"
#include "movement/WalkBoxPathFinder.h"
#include "movement/support/WalkFloor.h"
#include "support/MathExpect.h"

namespace {

using walkfloor::At;

class WalkBoxPathFinderTest : public testing::Test {
protected:
    void SetUp() override { InstallMovementModules(); }
    void TearDown() override { WalkBoxes::SetUpdateHook(nullptr); }
};

std::vector<PathSegment*> PathFinderSegments(const Path& path) {
    std::vector<PathSegment*> out;
    for (PathBase* s = path.GetHead(); s; s = Path::Next(s)) out.push_back(static_cast<PathSegment*>(s));
    return out;
}

// The segments join up, each lies over its triangle's plane, and the ends are the path's.
void PathFinderExpectChained(const Path& path) {
    const std::vector<PathSegment*> segments = PathFinderSegments(path);
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments.front()->mStart, path.mActualStart);
    EXPECT_EQ(segments.back()->mEnd, path.mActualGoal);
    Set<int> triangles;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) {
            EXPECT_EQ(segments[i]->mStart, segments[i - 1]->mEnd) << i;
        }
        EXPECT_NEAR(segments[i]->mLength, (segments[i]->mEnd - segments[i]->mStart).Length(), 1e-6f);
        triangles.insert(segments[i]->mTri);
    }
    EXPECT_EQ(triangles, path.mTriangles);
}

TEST_F(WalkBoxPathFinderTest, RoutesOverTheFloor) {
    struct Case {
        const char* name;
        std::vector<int32_t> disabled;
        Vector3 start, goal;
        float radius;
        bool allowFallback;
        bool found;
        std::vector<Vector3> via; // the crossings, when checked
        int32_t segments;
        float length;
        Set<int> triangles;
        Vector3 actualStart, actualGoal;
        bool reaches;
    };
    const Vector3 s(0.5f, 0, 0.5f), g(2.5f, 0, 3.6f);
    const Case cases[] = {
        {"around the corner", {}, s, g, 0.0f, true, true,
         {At(0.8922f, 1.1078f), At(2, 2), At(2, 2), At(2, 2), At(2.4762f, 3.5238f)}, 6, 3.8221f,
         {0, 1, 3, 4, 5, 6}, s, g, true},
        {"one triangle", {}, At(0.2f, 0.2f), At(0.5f, 0.3f), 0.0f, true, true, {}, 1, 0.3162f, {3},
         At(0.2f, 0.2f), At(0.5f, 0.3f), true},
        {"start snapped", {}, At(-1, 0.5f), At(0.5f, 0.3f), 0.0f, true, true, {}, 1, 0.5385f, {3}, At(0, 0.5f),
         At(0.5f, 0.3f), true},
        {"goal triangle disabled", {1}, s, g, 0.0f, true, true, {}, 5, 3.7608f, {0, 3, 4, 5, 6}, s,
         At(2.45f, 3.55f), false},
        // The ends are written before the search fails, so they still match.
        {"goal triangle disabled, no fallback", {1}, s, g, 0.0f, false, false, {}, 0, 0.0f, {}, s, g, true},
        {"the way disabled", {0}, s, g, 0.0f, true, true,
         {At(1.0714f, 0.9286f), At(2, 1.625f), At(2.2143f, 1.7857f)}, 4, 2.5f, {3, 4, 5, 6}, s, At(2.5f, 2),
         false},
        {"goal on the island", {}, s, At(6.2f, 0.2f), 0.0f, true, true, {}, 4, 3.5128f, {3, 4, 5, 6}, s,
         At(4, 0.2f), false},
        {"radius 0.25", {}, s, g, 0.25f, true, true,
         {At(0.8922f, 1.1078f), At(2, 1.75f), At(2.1768f, 1.8232f), At(2.25f, 2), At(2.4865f, 3.5135f)}, 6,
         4.0060f, {0, 1, 3, 4, 5, 6}, s, g, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkBoxes b = walkfloor::LoadedFloor();
        for (int32_t t : c.disabled) b.mTris[t].mFlags.Set(WalkBoxes::Tri::eDisabled);
        // A search starts by clearing every visited mark.
        for (WalkBoxes::Tri& t : b.mTris) t.mFlags.Set(WalkBoxes::Tri::eVisited);
        Path path;
        ASSERT_EQ(WalkBoxFindPath(b, c.start, c.goal, c.radius, path, c.allowFallback), c.found);
        EXPECT_EQ(path.mRequestedStart, c.start);
        EXPECT_EQ(path.mRequestedGoal, c.goal) << "kept after a fallback";
        ExpectNear(path.mActualStart, c.actualStart, 1e-4f);
        ExpectNear(path.mActualGoal, c.actualGoal, 1e-4f);
        EXPECT_EQ(path.ReachesDestination(), c.reaches);
        EXPECT_EQ(path.GetSegmentCount(), c.segments);
        EXPECT_NEAR(path.GetLength(), c.length, 1e-3f);
        EXPECT_EQ(path.mTriangles, c.triangles);
        if (!c.found) continue;
        PathFinderExpectChained(path);
        const std::vector<PathSegment*> segments = PathFinderSegments(path);
        for (size_t i = 0; i < c.via.size() && i + 1 < segments.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectNear(segments[i]->mEnd, c.via[i], 2e-4f);
        }
        if (c.radius <= 0.0f) continue;
        // Each crossing lies on an edge of its segment's triangle, at least the radius from
        // both of the edge's ends.
        for (size_t i = 0; i + 1 < segments.size(); ++i) {
            const WalkBoxes::Tri& t = b.mTris[segments[i]->mTri];
            const Vector3 p = segments[i]->mEnd;
            bool onEdge = false;
            for (int32_t e = 0; e < 3; ++e) {
                const Vector3 a = b.mVerts[t.mEdgeInfo[e].mV1].mPos, z = b.mVerts[t.mEdgeInfo[e].mV2].mPos;
                const float along = (p - a).Length() + (z - p).Length() - (z - a).Length();
                if (std::fabs(along) > 1e-4f) continue;
                onEdge = true;
                EXPECT_GE((p - a).Length(), c.radius - 1e-4f) << i;
                EXPECT_GE((z - p).Length(), c.radius - 1e-4f) << i;
            }
            EXPECT_TRUE(onEdge) << i;
        }
    }
}

TEST_F(WalkBoxPathFinderTest, EndsThatCannotBeSnappedFindNothing) {
    WalkBoxes empty;
    WalkBoxes off = walkfloor::LoadedFloor();
    for (WalkBoxes::Tri& t : off.mTris) t.mFlags.Set(WalkBoxes::Tri::eDisabled);
    struct Case {
        const char* name;
        WalkBoxes* box;
        Vector3 start, goal;
    };
    const Case cases[] = {
        {"empty box", &empty, At(0.5f, 0.5f), At(1, 1)},
        {"start off a box of disabled triangles", &off, At(-1, -1), At(0.5f, 0.5f)},
        {"goal off a box of disabled triangles", &off, At(0.5f, 0.5f), At(-1, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Path path;
        path.mActualStart = path.mActualGoal = Vector3(9, 9, 9);
        path.PushFront(new PathSegment(At(0, 0), At(1, 0), 3));
        path.mTriangles.insert(3);
        EXPECT_FALSE(WalkBoxFindPath(*c.box, c.start, c.goal, 0.0f, path, true));
        EXPECT_EQ(path.GetSegmentCount(), 0);
        EXPECT_TRUE(path.mTriangles.empty());
        EXPECT_EQ(path.mRequestedStart, c.start);
        EXPECT_EQ(path.mRequestedGoal, c.goal);
        EXPECT_EQ(path.mActualStart, Vector3(9, 9, 9)) << "unwritten";
        EXPECT_EQ(path.mActualGoal, Vector3(9, 9, 9));
    }
    // A start and goal over one disabled triangle still make a one-segment path.
    Path path;
    ASSERT_TRUE(WalkBoxFindPath(off, At(0.2f, 0.2f), At(0.5f, 0.3f), 0.0f, path, false));
    EXPECT_EQ(path.GetSegmentCount(), 1);
}

// A square cut into four triangles around its centre (0, 1): the start over the bottom
// one (0), the goal over the top one (2), the right (1) and left (3) ones mirror images,
// so the route through either crosses at the centre for the same cost. Only the left one
// leads on to the top: the right one's top corner is apart.
WalkBoxes PathFinderMirrorFloor(bool rightFirst) {
    WalkBoxes b;
    if (rightFirst) b.AddTri(At(-1, 0), At(1, 0), At(0, 1)); // edge 1 to the right, edge 2 to the left
    else b.AddTri(At(-1, 0), At(0, 1), At(1, 0));            // edge 0 to the left, edge 1 to the right
    b.AddTri(At(1, 0), At(1, 2.5f), At(0, 1));
    b.AddTri(At(1, 2), At(-1, 2), At(0, 1));
    b.AddTri(At(-1, 2), At(-1, 0), At(0, 1));
    return b;
}

TEST_F(WalkBoxPathFinderTest, OfTwoEqualRoutesOnlyTheFirstInsertedIsExpanded) {
    {
        SCOPED_TRACE("the dead end first: the equal route on is never tried");
        WalkBoxes b = PathFinderMirrorFloor(true);
        Path path;
        EXPECT_FALSE(WalkBoxFindPath(b, At(0, 0.2f), At(0, 1.8f), 0.0f, path, false));
        EXPECT_EQ(path.GetSegmentCount(), 0);
        EXPECT_FALSE(b.mTris[3].mFlags.Test(WalkBoxes::Tri::eVisited));
    }
    SCOPED_TRACE("the way on first");
    WalkBoxes b = PathFinderMirrorFloor(false);
    Path path;
    ASSERT_TRUE(WalkBoxFindPath(b, At(0, 0.2f), At(0, 1.8f), 0.0f, path, false));
    EXPECT_EQ(path.mTriangles, (Set<int>{0, 2, 3}));
    EXPECT_EQ(path.GetSegmentCount(), 3) << "two shared edges, three segments";
    EXPECT_NEAR(path.GetLength(), 1.6f, 1e-5f);
    PathFinderExpectChained(path);
}

// A strip of n squares along x, each cut into two triangles: a path from one end to the
// other crosses every shared edge, 2n - 1 of them.
TEST_F(WalkBoxPathFinderTest, APathThroughKSharedEdgesHasKPlusOneSegments) {
    for (int32_t n : {1, 2, 40}) {
        SCOPED_TRACE(n);
        WalkBoxes b;
        for (int32_t i = 0; i < n; ++i) {
            const float x = float(i);
            b.AddTri(At(x, 0), At(x + 1, 0), At(x, 1));
            b.AddTri(At(x + 1, 1), At(x, 1), At(x + 1, 0));
        }
        Path path;
        ASSERT_TRUE(WalkBoxFindPath(b, At(0.1f, 0.5f), At(float(n) - 0.1f, 0.5f), 0.0f, path, false));
        EXPECT_EQ(path.GetSegmentCount(), 2 * n);
        EXPECT_EQ(int32_t(path.mTriangles.size()), 2 * n);
        EXPECT_NEAR(path.GetLength(), float(n) - 0.2f, 1e-3f) << "a straight route";
        PathFinderExpectChained(path);
    }
}

} // namespace
