// Paths: sampling by distance along the segments, the length, emptying, and whether the
// actual goal is the requested one.
#include <gtest/gtest.h>

#include <vector>

#include "movement/Path.h"
#include "support/MathExpect.h"

namespace {

// Segments pushed in front, so the list is given back to front.
void PathTestFill(Path& path, const std::vector<PathSegment>& segments) {
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        path.PushFront(new PathSegment(it->mStart, it->mEnd, it->mTri));
        path.mTriangles.insert(it->mTri);
    }
}

TEST(PathSampling, PointsAtDistancesAnswerFromTheRightSegment) {
    // The second segment does not start where the first ends, so a distance at the end of
    // the first shows which segment answered.
    Path path;
    PathTestFill(path, {PathSegment(Vector3(0, 0, 0), Vector3(1, 0, 0), 3),
                        PathSegment(Vector3(5, 0, 0), Vector3(5, 0, 2), 4),
                        PathSegment(Vector3(5, 0, 2), Vector3(5, 0, 2), 4),
                        PathSegment(Vector3(6, 0, 2), Vector3(6, 3, 2), 5)});
    EXPECT_EQ(path.GetSegmentCount(), 4);
    EXPECT_FLOAT_EQ(path.GetLength(), 6.0f);
    struct Case {
        float distance;
        Vector3 want;
    };
    const Case cases[] = {
        {0.0f, Vector3(0, 0, 0)},   // the start
        {-2.0f, Vector3(0, 0, 0)},  // before it: the first segment's start
        {0.25f, Vector3(0.25f, 0, 0)},
        {1.0f, Vector3(1, 0, 0)},   // the end of a segment: that segment's end
        {2.0f, Vector3(5, 0, 1)},
        {3.0f, Vector3(5, 0, 2)},   // the zero-length segment's length is not below 0
        {4.5f, Vector3(6, 1.5f, 2)},
        {6.0f, Vector3(6, 3, 2)},   // the length: the goal
        {60.0f, Vector3(6, 3, 2)},  // past it: the tail's end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        ExpectNear(path.GetPointAtDistance(c.distance), c.want);
    }
    EXPECT_EQ(path.mTriangles, (Set<int>{3, 4, 5}));
}

TEST(PathSampling, ASegmentClampsToItsEnds) {
    const PathSegment s(Vector3(1, 0, 1), Vector3(1, 0, 3), 0);
    EXPECT_FLOAT_EQ(s.GetLength(), 2.0f);
    ExpectNear(s.GetPointAtDistance(-1.0f), Vector3(1, 0, 1));
    ExpectNear(s.GetPointAtDistance(1.0f), Vector3(1, 0, 2));
    ExpectNear(s.GetPointAtDistance(9.0f), Vector3(1, 0, 3));
    const PathSegment point(Vector3(2, 0, 2), Vector3(2, 0, 2), 0);
    EXPECT_EQ(point.GetPointAtDistance(0.0f), Vector3(2, 0, 2)) << "0 / 0 counts as the start";
    EXPECT_EQ(point.GetPointAtDistance(1.0f), Vector3(2, 0, 2));
    const PathSegment fresh;
    EXPECT_EQ(fresh.GetStart(), Vector3::Zero);
    EXPECT_EQ(fresh.GetEnd(), Vector3::Zero);
}

TEST(PathSampling, AnEmptyPathAndClearing) {
    Path path;
    EXPECT_EQ(path.GetPointAtDistance(1.0f), Vector3::Zero);
    EXPECT_EQ(path.GetLength(), 0.0f);
    EXPECT_EQ(path.GetHead(), nullptr);
    PathTestFill(path, {PathSegment(Vector3(0, 0, 0), Vector3(1, 0, 0), 1),
                        PathSegment(Vector3(1, 0, 0), Vector3(2, 0, 0), 2)});
    path.Clear();
    EXPECT_EQ(path.GetSegmentCount(), 0);
    EXPECT_EQ(path.GetHead(), nullptr);
    EXPECT_EQ(path.GetTail(), nullptr);
    EXPECT_TRUE(path.mTriangles.empty());
    EXPECT_EQ(path.GetPointAtDistance(1.0f), Vector3::Zero);
    // A path dropped with segments frees them (the sanitizer build checks).
    Path other;
    PathTestFill(other, {PathSegment(Vector3(0, 0, 0), Vector3(1, 0, 0), 1)});
}

TEST(PathSampling, ReachesTheDestinationWithinOneHundredth) {
    struct Case {
        Vector3 actual;
        bool reaches;
    };
    const Case cases[] = {
        {Vector3(2, 0, 3), true},
        {Vector3(2.006f, 0, 3.006f), true},
        {Vector3(2, 0.02f, 3), false},
        {Vector3(2.45f, 0, 3.55f), false},
    };
    for (const Case& c : cases) {
        Path path;
        path.mRequestedGoal = Vector3(2, 0, 3);
        path.mActualGoal = c.actual;
        EXPECT_EQ(path.ReachesDestination(), c.reaches) << c.actual.x << " " << c.actual.y << " " << c.actual.z;
    }
}

} // namespace
