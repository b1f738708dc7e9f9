#pragma once
// The screen grid the shadow passes use to find where shadows can fall: the camera's view
// is cut into cols x rows cells; receivers record per cell the depths they occupy, and
// casters (merged later) the part of each cell they can shadow. Grid space is view space
// with z negated, so depth grows in front of the camera. Column 0 is at the most negative
// x, row 0 at the most negative y; cell (j, i) is at j + i x cols. All records live in the
// frame's shadow heap.
#include "core/BoundingBox.h"
#include "core/CriticalSection.h"
#include "core/Matrix4.h"
#include "core/Vector.h"
#include "render/ShadowGeometry.h"

class Camera;
class LinearHeap;

struct ShadowGrid {
    LinearHeap* mpHeap = nullptr;
    Camera* mpCamera = nullptr;
    // Grid-space planes (nx, ny, nz, d); a point is inside when n . p + d >= 0.
    float mFrustumPlanes[6][4] = {};
    Matrix4 mGridView;   // world to grid space
    Matrix4 mProjection; // the camera's
    float mNearClip = 0.0f, mFarClip = 0.0f;
    float mTanHalfFov = 0.0f;
    float mAspect = 0.0f;
    int mCols = 0, mRows = 0;

    void Setup(LinearHeap* heap, int cols, int rows, Camera* camera);
    // Half width and half height of the view at depth.
    void GetHalfExtentsAtDepth(float depth, float& halfWidth, float& halfHeight) const;
};

struct ShadowReceiverCell {
    float mMinDepth = 3.4028235e38f;
    float mMaxDepth = -3.4028235e38f; // >= 0 once a receiver touched the cell
    Vector3 mCorners[8];              // the receiver box, near four then far four
    ShadowCornerBounds mBounds;       // of mCorners, for the casters' quick misses
    bool HasReceivers() const { return mMaxDepth >= 0.0f; }
};

// What a grid-space box covers: its depths clamped to the clip planes and the inclusive
// column and row ranges (empty when first > last).
struct ShadowCellRange {
    float mNear = 0.0f, mFar = 0.0f;
    int mCol0 = 0, mCol1 = -1, mRow0 = 0, mRow1 = -1;
};

struct ShadowReceiverGrid {
    LinearHeap* mpHeap = nullptr;
    ShadowGrid* mpGrid = nullptr;
    ShadowReceiverCell* mpCells = nullptr;
    int mCols = 0, mRows = 0;

    // False when the heap has no room for the cells.
    bool Init(ShadowGrid* grid);
    void BeginFill() {}
    // A receiver sphere (world centre) widens the depth range of every cell its box covers.
    void AddReceiver(const Vector3& centre, float radius);
    // The receiver box corners of every cell that has receivers.
    void ComputeCellCorners();
    // False when the box lies wholly before the near or beyond the far clip plane.
    bool GetCellRange(ShadowCellRange& range, const BoundingBox& box) const;
    ShadowReceiverCell& Cell(int col, int row) { return mpCells[col + row * mCols]; }
};

// A shadow caster as its job sees it: the world centre and box corners (caster order,
// render/ShadowGeometry.h).
struct ShadowCasterRecord {
    Vector3 mCentre;
    Vector3 mCorners[8];
};

// Per cell, the part casters can shadow: x and y cell-relative (0 at the left or bottom
// edge, 1 at the right or top) and the depth range. Starts empty.
struct ShadowCasterBounds {
    float mMinX = 1.0f, mMinY = 1.0f, mMaxX = -1.0f, mMaxY = -1.0f;
    float mMinDepth = 3.4028235e38f, mMaxDepth = -1.0f;
};

struct ShadowGridResult {
    ShadowReceiverGrid* mpReceivers = nullptr;
    ShadowGrid* mpGrid = nullptr;
    CriticalSection mLock{4000}; // guards mpCells while caster jobs merge
    ShadowCasterBounds* mpCells = nullptr;
    Vector3 mLightDir;           // unit, grid space
    int mCols = 0, mRows = 0;

    // False when the heap has no room for the cells.
    bool Init(ShadowReceiverGrid* receivers, const Vector3& worldLightDir);
    // One caster's job, on any thread: the caster swept along the light to where it leaves
    // the view clips every receiver cell it reaches, and each cell grows by what is left.
    // A caster whose sweep leaves through no plane it starts inside changes nothing. The
    // grid and receivers are only read; the merge holds mLock, and since bounds only grow
    // the result does not depend on the order jobs finish in.
    void AddCaster(const ShadowCasterRecord& caster);
    // Cells whose caster range meets [near, far]; untouched cells never count.
    int CountCellsInDepthRange(float near, float far) const;
    ShadowCasterBounds& Cell(int col, int row) { return mpCells[col + row * mCols]; }
};
