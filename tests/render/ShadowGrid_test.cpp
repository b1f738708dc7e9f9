#include <gtest/gtest.h>

#include <cmath>

#include "core/LinearHeap.h"
#include "render/ShadowGrid.h"
#include "scene/Camera.h"
#include "render/support/ShadowCasterBox.h"

namespace {

// A camera at the origin with no rotation looks along world +z; its view x runs along
// world -x, so grid space is world space with x negated. Vertical field of view 45
// degrees, aspect 2, clip 1..100.
class ShadowGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        mCamera.mHFOV = 60.0f;
        mCamera.mAspectRatio = 2.0f;
        mCamera.mNearClip = 1.0f;
        mCamera.mFarClip = 100.0f;
    }
    void Build() {
        mGrid.Setup(&mHeap, 20, 10, &mCamera);
        ASSERT_TRUE(mReceivers.Init(&mGrid));
        mReceivers.BeginFill();
    }
    int TouchedCells() {
        int n = 0;
        for (int k = 0; k < 200; ++k) n += mReceivers.mpCells[k].HasReceivers();
        return n;
    }
    LinearHeap mHeap;
    Camera mCamera;
    ShadowGrid mGrid;
    ShadowReceiverGrid mReceivers;
};

const float kShadowGridTan = std::tan(22.5f * 3.14159265f / 180.0f);

TEST_F(ShadowGridTest, SetupPutsTheViewInGridSpace) {
    Build();
    EXPECT_NEAR(mGrid.mTanHalfFov, kShadowGridTan, 1e-6f);
    EXPECT_FLOAT_EQ(mGrid.mAspect, 2.0f);
    const Vector3 ahead = TransformPoint(mGrid.mGridView, Vector3(3, 2, 7));
    EXPECT_NEAR(ahead.x, -3.0f, 1e-5f);
    EXPECT_NEAR(ahead.y, 2.0f, 1e-5f);
    EXPECT_NEAR(ahead.z, 7.0f, 1e-5f);
    // A point ahead inside the view is inside every plane; one behind the near plane or
    // far off to the left is not.
    auto inside = [&](Vector3 p) {
        for (auto& pl : mGrid.mFrustumPlanes)
            if (pl[0] * p.x + pl[1] * p.y + pl[2] * p.z + pl[3] < 0) return false;
        return true;
    };
    EXPECT_TRUE(inside(Vector3(0.5f, -0.5f, 10.0f)));
    EXPECT_FALSE(inside(Vector3(0, 0, 0.5f)));
    EXPECT_FALSE(inside(Vector3(-30, 0, 10.0f)));
    EXPECT_FALSE(inside(Vector3(0, 0, 101.0f)));
}

TEST_F(ShadowGridTest, ReceiversOutsideTheDepthRangeTouchNoCell) {
    Build();
    mReceivers.AddReceiver(Vector3(0, 0, 0.4f), 0.5f); // wholly before the near plane
    mReceivers.AddReceiver(Vector3(0, 0, 102.0f), 1.5f); // beyond the far plane
    EXPECT_EQ(TouchedCells(), 0);
    mReceivers.ComputeCellCorners();
    EXPECT_EQ(mReceivers.Cell(0, 0).mMaxDepth, -3.4028235e38f);
    EXPECT_EQ(mReceivers.Cell(0, 0).mMinDepth, 3.4028235e38f);
}

TEST_F(ShadowGridTest, AReceiverSpanningTheViewMarksEveryCellWithTheClampedRange) {
    Build();
    mReceivers.AddReceiver(Vector3(0, 0, 50.0f), 500.0f);
    mReceivers.ComputeCellCorners();
    EXPECT_EQ(TouchedCells(), 200);
    for (int k = 0; k < 200; ++k) {
        EXPECT_EQ(mReceivers.mpCells[k].mMinDepth, 1.0f);
        EXPECT_EQ(mReceivers.mpCells[k].mMaxDepth, 100.0f);
    }
    // Cell (3, 7): its near corner 0 and far corner 6 follow the cell's place in the view.
    const ShadowReceiverCell& cell = mReceivers.Cell(3, 7);
    const float h0 = kShadowGridTan, w0 = 2 * h0, h1 = 100 * kShadowGridTan, w1 = 2 * h1;
    EXPECT_NEAR(cell.mCorners[0].x, 3 * (2 * w0 / 20) - w0, 1e-4f);
    EXPECT_NEAR(cell.mCorners[0].y, 7 * (2 * h0 / 10) - h0, 1e-4f);
    EXPECT_EQ(cell.mCorners[0].z, 1.0f);
    EXPECT_NEAR(cell.mCorners[6].x, 4 * (2 * w1 / 20) - w1, 1e-3f);
    EXPECT_NEAR(cell.mCorners[6].y, 8 * (2 * h1 / 10) - h1, 1e-3f);
    EXPECT_EQ(cell.mCorners[6].z, 100.0f);
}

TEST_F(ShadowGridTest, ASmallReceiverMarksOnlyTheCellsAroundIt) {
    Build();
    // A tiny sphere at depth 10 in the middle of cell (16, 2),
    // which lies right (positive x) and low (negative y).
    const float h = 10 * kShadowGridTan, w = 2 * h;
    const float x = 16.5f * (2 * w / 20) - w, y = 2.5f * (2 * h / 10) - h;
    mReceivers.AddReceiver(Vector3(-x, y, 10.0f), 0.01f);
    EXPECT_TRUE(mReceivers.Cell(16, 2).HasReceivers());
    EXPECT_NEAR(mReceivers.Cell(16, 2).mMinDepth, 9.99f, 1e-4f);
    EXPECT_NEAR(mReceivers.Cell(16, 2).mMaxDepth, 10.01f, 1e-4f);
    EXPECT_FALSE(mReceivers.Cell(3, 7).HasReceivers());
    EXPECT_LE(TouchedCells(), 4); // the range rounds outward by at most one cell a side
}

// A near clip of 0 with a box reaching it gives a cell width of 0 there: the offsets at
// that depth are infinite or undefined and must not decide the range.
TEST_F(ShadowGridTest, AZeroWidthCellAtTheNearClipClampsTheRange) {
    mCamera.mNearClip = 0.0f;
    Build();
    ShadowCellRange range;
    // x from 2 to 3 at depths up to 5: at depth 5 the left edge lies in column 14.
    ASSERT_TRUE(mReceivers.GetCellRange(range, BoundingBox(Vector3(2, -1, -1), Vector3(3, 1, 5))));
    EXPECT_EQ(range.mNear, 0.0f);
    EXPECT_EQ(range.mFar, 5.0f);
    EXPECT_EQ(range.mCol0, 14);
    EXPECT_EQ(range.mCol1, 19);
    EXPECT_EQ(range.mRow0, 0);
    EXPECT_EQ(range.mRow1, 9);
    // Edges exactly on the view axis make 0 / 0: the range still stays inside the grid.
    ASSERT_TRUE(mReceivers.GetCellRange(range, BoundingBox(Vector3(0, 0, -1), Vector3(0, 0, 5))));
    EXPECT_GE(range.mCol0, 0);
    EXPECT_LE(range.mCol1, 19);
    EXPECT_GE(range.mRow0, 0);
    EXPECT_LE(range.mRow1, 9);
}

TEST_F(ShadowGridTest, CellsInADepthRangeCountOnlyCasterRangesMeetingIt) {
    Build();
    ShadowGridResult result;
    ASSERT_TRUE(result.Init(&mReceivers, Vector3(0, -3, 0)));
    EXPECT_NEAR(result.mLightDir.y, -1.0f, 1e-6f);
    EXPECT_EQ(result.CountCellsInDepthRange(0.0f, 1e30f), 0); // nothing touched yet
    result.Cell(2, 3).mMinDepth = 5.0f;
    result.Cell(2, 3).mMaxDepth = 8.0f;
    result.Cell(9, 9).mMinDepth = 30.0f;
    result.Cell(9, 9).mMaxDepth = 40.0f;
    const struct {
        float near, far;
        int count;
    } cases[] = {{8.0f, 20.0f, 1}, {8.5f, 20.0f, 0}, {0.0f, 5.0f, 1}, {0.0f, 4.9f, 0},
                 {7.0f, 35.0f, 2}, {41.0f, 50.0f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(result.CountCellsInDepthRange(c.near, c.far), c.count) << c.near << ".." << c.far;
    result.mRows = 0;
    EXPECT_EQ(result.CountCellsInDepthRange(0.0f, 100.0f), 0);
}

// ---- casters

bool ShadowGridUntouched(const ShadowCasterBounds& b) {
    return b.mMinX == 1.0f && b.mMinY == 1.0f && b.mMaxX == -1.0f && b.mMaxY == -1.0f &&
           b.mMinDepth == 3.4028235e38f && b.mMaxDepth == -1.0f;
}

// A unit cube 10 ahead with the light straight down over receivers filling the view: its
// shadow column reaches from the cube down out of the view, in columns 9 and 10 (x within
// +-0.5 of the axis) and rows 0 to 5 (below y = 0.5), at the cube's depths. The volume has
// no ends, so row 6, just above the cube, which the swept box's rows round out to, is
// marked too: the grid only bounds where shadows can fall.
TEST_F(ShadowGridTest, ACasterMarksTheCellsItsShadowColumnCrosses) {
    Build();
    mReceivers.AddReceiver(Vector3(0, 0, 15), 12.0f);
    mReceivers.ComputeCellCorners();
    ShadowGridResult result;
    ASSERT_TRUE(result.Init(&mReceivers, Vector3(0, -1, 0)));
    result.AddCaster(rendertest::ShadowCasterBox(Vector3(0, 0, 10), 0.5f));
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 20; ++j) {
            const ShadowCasterBounds& b = result.Cell(j, i);
            const bool shadowed = (j == 9 || j == 10) && i <= 6;
            ASSERT_EQ(!ShadowGridUntouched(b), shadowed) << j << ", " << i;
            if (!shadowed) continue;
            EXPECT_NEAR(b.mMinDepth, 9.5f, 1e-4f);
            EXPECT_NEAR(b.mMaxDepth, 10.5f, 1e-4f);
            // Column 9 spans [-cw, 0]: the shadow starts 0.5 left of its right edge, which
            // is farthest in (cell-relative) at the near depth.
            const float cw = 2.0f * 2.0f * 9.5f * kShadowGridTan / 20.0f;
            EXPECT_NEAR(j == 9 ? b.mMinX : b.mMaxX, j == 9 ? 1.0f - 0.5f / cw : 0.5f / cw, 1e-4f) << j << ", " << i;
            EXPECT_NEAR(j == 9 ? b.mMaxX : b.mMinX, j == 9 ? 1.0f : 0.0f, 1e-4f) << j << ", " << i;
        }
    EXPECT_EQ(result.CountCellsInDepthRange(0.0f, 100.0f), 14);
    EXPECT_EQ(result.CountCellsInDepthRange(10.6f, 100.0f), 0);
    EXPECT_EQ(result.CountCellsInDepthRange(1.0f, 9.4f), 0);
}

// Receivers only on the left half: the caster's volume crosses cells of both halves, but
// cells without receivers are never clipped and keep their empty bounds. With the light
// along the view the volume holds the grid's origin, where such a cell's corners lie, so
// clipping one would mark it.
TEST_F(ShadowGridTest, CellsWithoutReceiversAreNeverClipped) {
    Build();
    mReceivers.AddReceiver(Vector3(3, 0, 10), 2.0f); // world +x is grid -x: the left columns
    mReceivers.ComputeCellCorners();
    ShadowGridResult result;
    ASSERT_TRUE(result.Init(&mReceivers, Vector3(0, 0, 1)));
    result.AddCaster(rendertest::ShadowCasterBox(Vector3(0, 0, 10), 3.0f));
    int touched = 0;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 20; ++j) {
            const bool receives = mReceivers.Cell(j, i).HasReceivers();
            if (!receives) {
                EXPECT_EQ(mReceivers.Cell(j, i).mMaxDepth, -3.4028235e38f);
                EXPECT_TRUE(ShadowGridUntouched(result.Cell(j, i))) << j << ", " << i;
            }
            touched += !ShadowGridUntouched(result.Cell(j, i));
        }
    EXPECT_GT(touched, 0);
    EXPECT_FALSE(mReceivers.Cell(12, 3).HasReceivers());
}

// A caster behind the camera: with the light pointing further back its sweep leaves the
// view through no plane it starts inside, and it is ignored; with the light pointing
// ahead it leaves through the far plane and shadows what lies ahead of it.
TEST_F(ShadowGridTest, ACasterIsIgnoredWhenItsSweepLeavesThroughNoPlaneItStartsInside) {
    Build();
    mReceivers.AddReceiver(Vector3(0, 0, 50), 500.0f);
    mReceivers.ComputeCellCorners();
    const struct {
        Vector3 light;
        bool shadows;
    } cases[] = {{Vector3(0, 0, -1), false}, {Vector3(0, 0, 1), true}};
    for (const auto& c : cases) {
        ShadowGridResult result;
        ASSERT_TRUE(result.Init(&mReceivers, c.light));
        result.AddCaster(rendertest::ShadowCasterBox(Vector3(0, 0, -5), 0.5f));
        EXPECT_EQ(result.CountCellsInDepthRange(0.0f, 1e30f) > 0, c.shadows) << c.light.z;
    }
}

} // namespace
