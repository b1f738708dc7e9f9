// Selection outlines (the per-frame screen hull) and occlusion, seen from a camera at the
// origin looking along +z over a 1280 x 720 render area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "scene/support/SelectionWorld.h"

namespace {

using scenetest::SelectionWorld;

std::vector<Vector3> Hull(std::vector<Vector3> points) {
    std::sort(points.begin(), points.end(), ComparePointsXY);
    Vector3 out[Selectable::kHullCapacity];
    const int n = ConvexHull2D(points.data(), int(points.size()), out);
    return std::vector<Vector3>(out, out + n);
}

TEST(ConvexHull2D, ClosedHullsWithoutInnerOrCollinearPoints) {
    struct Case {
        const char* what;
        std::vector<Vector3> points;
        std::vector<Vector3> hull;
    } cases[] = {
        {"one x, two ys", {{1, 2, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}}, {{1, 0, 0}, {1, 2, 0}, {1, 0, 0}}},
        {"one point", {{1, 1, 0}, {1, 1, 0}}, {{1, 1, 0}, {1, 1, 0}}},
        {"square with its centre and an edge midpoint",
         {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 0}, {1, 0, 0}},
         {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}}},
        {"triangle", {{0, 0, 0}, {4, 1, 0}, {1, 3, 0}, {1, 1, 0}}, {{0, 0, 0}, {4, 1, 0}, {1, 3, 0}, {0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Hull(c.points), c.hull);
    }
}

TEST(ConvexHull2D, NonFiniteOrOverflowingPointsGiveNoHullAndStayInTheStore) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float big = 3e38f;
    struct Case {
        const char* what;
        std::vector<Vector3> points;
    } cases[] = {
        {"NaN", {{0, 0, 0}, {nan, 1, 0}, {2, nan, 0}, {3, 0, 0}, {nan, nan, 0}, {4, 4, 0}, {5, 1, 0}, {6, 0, 0}}},
        {"infinite", {{-inf, 0, 0}, {0, inf, 0}, {1, -inf, 0}, {2, 0, 0}, {3, 1, 0}, {4, 2, 0}, {5, 3, 0}, {inf, 4, 0}}},
        {"products overflow",
         {{-big, -big, 0}, {-big, big, 0}, {-1, 0, 0}, {0, -big, 0}, {0, big, 0}, {1, 1, 0}, {big, -big, 0}, {big, big, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The store holds n + 1 points; a guard after it must stay untouched.
        std::vector<Vector3> out(c.points.size() + 2, Vector3(7, 7, 7));
        const int n = ConvexHull2D(c.points.data(), int(c.points.size()), out.data());
        EXPECT_GE(n, 0);
        EXPECT_LE(n, int(c.points.size()) + 1);
        EXPECT_EQ(out.back(), Vector3(7, 7, 7));
        for (int i = 0; i < n; ++i) EXPECT_TRUE(std::isfinite(out[i].x) && std::isfinite(out[i].y));
    }
}

TEST(PointInPolygon2D, CrossingNumber) {
    const Vector3 square[] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}};
    EXPECT_TRUE(PointInPolygon2D(5, square, Vector3(1, 1, 0)));
    EXPECT_FALSE(PointInPolygon2D(5, square, Vector3(3, 1, 0)));
    EXPECT_FALSE(PointInPolygon2D(5, square, Vector3(1, -0.5f, 0)));
    EXPECT_FALSE(PointInPolygon2D(0, square, Vector3(1, 1, 0)));
}

class SelectionOutline : public SelectionWorld {
protected:
    void SetUp() override {
        SelectionWorld::SetUp();
        mRoom = ViewedScene("room.scene");
        mCamera = mRoom->GetActiveCamera();
        ASSERT_TRUE(mCamera);
    }
    static std::vector<Vector3> OutlineOf(Agent* agent) {
        Vector3 points[Selectable::kHullCapacity];
        const int n = Selectable::Get(agent)->GetProjectedHull(points);
        return std::vector<Vector3>(points, points + n);
    }
    static void NextFrame() { ++sFrame; }
    Scene* mRoom = nullptr;
    Camera* mCamera = nullptr;
};

TEST_F(SelectionOutline, AnOutlineIsTheClosedHullOfTheProjectedCorners) {
    Agent* crate = Box(mRoom, "crate", Vector3(0, 0, 10));
    const std::vector<Vector3> outline = OutlineOf(crate);
    // Seen face on, the near face is the larger square on screen: it is the outline.
    ASSERT_EQ(outline.size(), 5u);
    EXPECT_EQ(outline.front(), outline.back());
    for (const Vector3& p : outline) EXPECT_NEAR(p.z, 9.5f, 1e-4f) << "only the near corners";
    const Vector3 corner = mCamera->WorldPosToScreenPos(Vector3(0.5f, 0.5f, 9.5f));
    EXPECT_TRUE(std::any_of(outline.begin(), outline.end(), [&](const Vector3& p) {
        return std::abs(p.x - corner.x) < 1e-5f && std::abs(p.y - corner.y) < 1e-5f;
    }));
    EXPECT_TRUE(Selectable::Get(crate)->mbInView);
    EXPECT_TRUE(Selectable::Get(crate)->HasProjection());
}

TEST_F(SelectionOutline, ARotatedAgentUsesTheWorldBoxOfItsPlacedCorners) {
    // A cube turned 45 degrees about y: its placed min and max corners are (-1.41, -1, 0)
    // and (1.41, 1, 0) from its centre, so the box they span is flat at the centre's depth
    // (the turned cube itself would reach 1.41 nearer).
    Agent* cube = Box(mRoom, "cube", Vector3(0, 0, 10));
    SetBox(cube, Vector3(-1, -1, -1), Vector3(1, 1, 1));
    cube->mpNode->mLocalXform.mRot = Quaternion(0.0f, 0.38268343f, 0.0f, 0.92387953f);
    cube->mpNode->InvalidateWorldTransform();
    const std::vector<Vector3> outline = OutlineOf(cube);
    ASSERT_GE(outline.size(), 4u);
    EXPECT_EQ(outline.front(), outline.back());
    float left = 1.0f, right = 0.0f;
    for (const Vector3& p : outline) {
        EXPECT_NEAR(p.z, 10.0f, 1e-4f);
        left = std::min(left, p.x);
        right = std::max(right, p.x);
    }
    EXPECT_NEAR(left, mCamera->WorldPosToScreenPos(Vector3(1.41421356f, 0, 10)).x, 1e-4f);
    EXPECT_NEAR(right, mCamera->WorldPosToScreenPos(Vector3(-1.41421356f, 0, 10)).x, 1e-4f);

    // Eight corners sharing one x: a closed outline of three points down the middle.
    cube->mpNode->mLocalXform.mRot = Quaternion();
    cube->mpNode->InvalidateWorldTransform();
    SetBox(cube, Vector3(0, -1, -1), Vector3(0, 1, 1));
    NextFrame();
    const std::vector<Vector3> flat = OutlineOf(cube);
    ASSERT_EQ(flat.size(), 3u);
    EXPECT_EQ(flat.front(), flat.back());
    for (const Vector3& p : flat) EXPECT_FLOAT_EQ(p.x, 0.5f);
    EXPECT_LT(flat[0].y, flat[1].y);
}

TEST_F(SelectionOutline, TheOutlineIsMadeOncePerFrameAndOnlyInView) {
    Agent* crate = Box(mRoom, "crate", Vector3(0, 0, 10));
    const std::vector<Vector3> first = OutlineOf(crate);
    MoveTo(crate, Vector3(1, 0, 10));
    EXPECT_EQ(OutlineOf(crate), first) << "same frame: the cached outline";
    NextFrame();
    const std::vector<Vector3> moved = OutlineOf(crate);
    EXPECT_NE(moved, first);
    EXPECT_EQ(Selectable::Get(crate)->mProjectionFrame, sFrame);

    // Behind the camera: not in view, empty, and the frame number stays so that the
    // next call of this frame tries again.
    NextFrame();
    MoveTo(crate, Vector3(0, 0, -10));
    EXPECT_TRUE(OutlineOf(crate).empty());
    EXPECT_FALSE(Selectable::Get(crate)->mbInView);
    EXPECT_FALSE(Selectable::Get(crate)->HasProjection());
    EXPECT_EQ(Selectable::Get(crate)->mProjectionFrame, sFrame - 1);
    MoveTo(crate, Vector3(0, 0, 10));
    EXPECT_EQ(OutlineOf(crate).size(), 5u) << "retried within the frame";

    // Without an active camera there is nothing to see.
    Scene* dark = ActiveScene("dark.scene");
    Agent* lost = Box(dark, "lost", Vector3(0, 0, 10));
    EXPECT_TRUE(OutlineOf(lost).empty());
    EXPECT_FALSE(Selectable::IsSelectionOccluded(lost));
}

TEST_F(SelectionOutline, CornersBehindTheCameraArePulledJustInFrontOfIt) {
    Agent* rail = Box(mRoom, "rail", Vector3());
    SetBox(rail, Vector3(1, -1, -1), Vector3(2, 1, 5)); // from behind the camera to in front
    const std::vector<Vector3> outline = OutlineOf(rail);
    ASSERT_FALSE(outline.empty());
    float nearest = 1e9f;
    for (const Vector3& p : outline) nearest = std::min(nearest, p.z);
    EXPECT_NEAR(nearest, 0.01f, 1e-5f);
}

TEST_F(SelectionOutline, OcclusionNeedsANearerBoxCoveringTheWholeOutline) {
    Agent* target = Box(mRoom, "target", Vector3(0, 0, 20));
    Agent* wall = Box(mRoom, "wall", Vector3(0, 0, 10));
    SetBox(wall, Vector3(-3, -3, -0.5f), Vector3(3, 3, 0.5f));
    struct Case {
        const char* what;
        Vector3 at;
        BoundingBox box;
        bool occluded;
    } cases[] = {
        {"a nearer box covering it", {0, 0, 10}, {{-3, -3, -0.5f}, {3, 3, 0.5f}}, true},
        {"the same box behind it", {0, 0, 30}, {{-3, -3, -0.5f}, {3, 3, 0.5f}}, false},
        {"a nearer box covering half", {0, 0, 10}, {{0, -3, -0.5f}, {3, 3, 0.5f}}, false},
        {"a box holding the doubled segment's end", {0, 0, 30}, {{-30, -30, -15}, {30, 30, 15}}, false},
        {"a nearer box off to the side", {50, 0, 10}, {{-3, -3, -0.5f}, {3, 3, 0.5f}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NextFrame();
        MoveTo(wall, c.at);
        SetBox(wall, c.box.mMin, c.box.mMax);
        EXPECT_EQ(Selectable::IsSelectionOccluded(target), c.occluded);
    }

    NextFrame();
    MoveTo(wall, Vector3(0, 0, 10));
    SetBox(wall, Vector3(-3, -3, -0.5f), Vector3(3, 3, 0.5f));
    ASSERT_TRUE(Selectable::IsSelectionOccluded(target));
    // Occluders must be game-selectable, shown, and seen through input-taking scenes.
    SetKey(wall, "Game Selectable", false);
    EXPECT_FALSE(Selectable::IsSelectionOccluded(target));
    SetKey(wall, "Game Selectable", true);
    wall->SetHidden(true);
    EXPECT_FALSE(Selectable::IsSelectionOccluded(target));
    wall->SetHidden(false);
    // A camera inside the agent's own box: nothing can be nearer.
    SetBox(target, Vector3(-1, -1, -25), Vector3(1, 1, 1));
    EXPECT_FALSE(Selectable::IsSelectionOccluded(target));
    // A hidden agent counts as occluded whatever stands in front.
    SetBox(target, Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f));
    MoveTo(wall, Vector3(0, 0, 100));
    target->SetHidden(true);
    EXPECT_TRUE(Selectable::IsSelectionOccluded(target));
    target->SetHidden(false);
    mRoom->SetHidden(true);
    EXPECT_TRUE(Selectable::IsSelectionOccluded(target));
    mRoom->SetHidden(false);
    EXPECT_FALSE(Selectable::IsSelectionOccluded(CameraAgent(mRoom, "no_box"))) << "no Selectable";
}

TEST_F(SelectionOutline, HostileBoxesGiveABoundedFiniteOutlineAndOcclusionAnswers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        Vector3 min, max;
    } cases[] = {
        {"NaN", {nan, -1, nan}, {1, nan, 1}},
        {"infinite", {-inf, -inf, -inf}, {inf, inf, inf}},
        {"near the float limit", {-3e38f, -3e38f, -3e38f}, {3e38f, 3e38f, 3e38f}},
        {"near the limit, one sided", {-3e38f, 1, 5}, {3e38f, 3e38f, 3e38f}},
        {"all corners equal", {0.25f, 0.25f, 0.25f}, {0.25f, 0.25f, 0.25f}},
    };
    Agent* target = Box(mRoom, "target", Vector3(0, 0, 20));
    Agent* wall = Box(mRoom, "wall", Vector3(0, 0, 10));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NextFrame();
        for (Agent* hostile : {target, wall}) {
            SetBox(hostile, c.min, c.max);
            const std::vector<Vector3> outline = OutlineOf(hostile);
            EXPECT_LE(outline.size(), size_t(Selectable::kHullCapacity));
            EXPECT_LE(Selectable::Get(hostile)->mProjectedHullCount, Selectable::kHullCapacity);
            for (const Vector3& p : outline) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
            Selectable::IsSelectionOccluded(target);
            Selectable::IsSelectionOccluded(wall);
            SetBox(hostile, Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f));
            NextFrame();
        }
    }
    // A sound box after the hostile ones is outlined as before.
    EXPECT_EQ(OutlineOf(target).size(), 5u);
}

TEST_F(SelectionOutline, AnOutOfViewAgentIsJudgedByTheSegmentAlone) {
    // The target's box lies far off to the side, out of view: its empty outline lies in
    // every hull, so the walk's 3-D test alone decides.
    Agent* target = Box(mRoom, "target", Vector3(0, 0, 20));
    SetBox(target, Vector3(40, -0.5f, -0.5f), Vector3(41, 0.5f, 0.5f));
    Agent* wall = Box(mRoom, "wall", Vector3(0, 0, 10));
    ASSERT_TRUE(OutlineOf(target).empty());
    struct Case {
        const char* what;
        float minX, maxX;
        bool occluded;
    } cases[] = {
        {"in view, off the way to the box centre", -3, 3, false},
        {"on the way but out of view itself", 15, 25, false},
        {"in view and on the way", -1, 25, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NextFrame();
        SetBox(wall, Vector3(c.minX, -3, -0.5f), Vector3(c.maxX, 3, 0.5f));
        EXPECT_EQ(Selectable::IsSelectionOccluded(target), c.occluded);
    }
}

} // namespace
