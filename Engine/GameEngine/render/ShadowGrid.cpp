#include "render/ShadowGrid.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/LinearHeap.h"
#include "render/ShadowGeometry.h"
#include "scene/Camera.h"

namespace {

// A cell offset as an index: truncated toward zero, but non-finite or out-of-range values
// are clamped first (a cell width of 0 gives infinities or NaN, whose conversion is
// undefined). NaN takes nanIndex, so the box reaches the edge cell on that side.
int ShadowGridCellIndex(float offset, int count, int nanIndex) {
    if (std::isnan(offset)) return nanIndex;
    if (offset <= -1.0f) return -1;
    if (offset >= static_cast<float>(count)) return count;
    return static_cast<int>(offset);
}

template <class T> T* ShadowGridNewCells(LinearHeap* heap, int count) {
    if (!heap || count <= 0) return nullptr;
    void* p = heap->Alloc(sizeof(T) * static_cast<size_t>(count), 4);
    if (!p) return nullptr;
    T* cells = static_cast<T*>(p);
    for (int k = 0; k < count; ++k) new (cells + k) T();
    return cells;
}

} // namespace

void ShadowGrid::Setup(LinearHeap* heap, int cols, int rows, Camera* camera) {
    mpHeap = heap;
    mpCamera = camera;
    mCols = cols;
    mRows = rows;
    mNearClip = camera->mNearClip;
    mFarClip = camera->mFarClip;
    Matrix4 flip;
    MatrixScalingXYZ(flip, 1.0f, 1.0f, -1.0f);
    mGridView = camera->GetViewMatrix() * flip;
    mProjection = camera->GetProjectionMatrix();
    const float (&planes)[6][4] = camera->GetFrustumPlanes();
    for (int k = 0; k < 6; ++k) {
        const Vector3 n(planes[k][0], planes[k][1], planes[k][2]);
        const Vector3 point = TransformPoint(mGridView, n * -planes[k][3]);
        const Vector3 normal = TransformDirection(mGridView, n);
        mFrustumPlanes[k][0] = normal.x;
        mFrustumPlanes[k][1] = normal.y;
        mFrustumPlanes[k][2] = normal.z;
        mFrustumPlanes[k][3] = -Dot(normal, point);
    }
    mAspect = camera->GetAspectRatio();
    float horizontal, vertical;
    camera->GetFieldOfView(horizontal, vertical);
    mTanHalfFov = std::tan(vertical * 0.5f);
}

void ShadowGrid::GetHalfExtentsAtDepth(float depth, float& halfWidth, float& halfHeight) const {
    halfHeight = mTanHalfFov * depth;
    halfWidth = mAspect * halfHeight;
}

bool ShadowReceiverGrid::Init(ShadowGrid* grid) {
    mpGrid = grid;
    mpHeap = grid->mpHeap;
    mCols = grid->mCols;
    mRows = grid->mRows;
    mpCells = ShadowGridNewCells<ShadowReceiverCell>(mpHeap, mCols * mRows);
    if (!mpCells) mCols = mRows = 0;
    return mpCells != nullptr;
}

bool ShadowReceiverGrid::GetCellRange(ShadowCellRange& range, const BoundingBox& box) const {
    const ShadowGrid& g = *mpGrid;
    if (g.mNearClip > box.mMax.z || box.mMin.z > g.mFarClip) return false;
    range.mNear = std::max(box.mMin.z, g.mNearClip);
    range.mFar = std::min(box.mMax.z, g.mFarClip);
    float w0, h0, w1, h1;
    g.GetHalfExtentsAtDepth(range.mNear, w0, h0);
    g.GetHalfExtentsAtDepth(range.mFar, w1, h1);
    const float l0 = -w0, b0 = -h0, l1 = -w1, b1 = -h1;
    const float cw0 = 2.0f * w0 / mCols, ch0 = 2.0f * h0 / mRows;
    const float cw1 = 2.0f * w1 / mCols, ch1 = 2.0f * h1 / mRows;
    range.mCol0 = std::max(0, std::min(ShadowGridCellIndex((box.mMin.x - l0) / cw0, mCols, 0),
                                       ShadowGridCellIndex((box.mMin.x - l1) / cw1, mCols, 0)));
    range.mRow0 = std::max(0, std::min(ShadowGridCellIndex((box.mMin.y - b0) / ch0, mRows, 0),
                                       ShadowGridCellIndex((box.mMin.y - b1) / ch1, mRows, 0)));
    range.mCol1 = std::min(mCols - 1,
                           std::max(ShadowGridCellIndex(std::ceil((box.mMax.x - l1) / cw1), mCols, mCols - 1),
                                    ShadowGridCellIndex(std::ceil((box.mMax.x - l0) / cw0), mCols, mCols - 1)));
    range.mRow1 = std::min(mRows - 1,
                           std::max(ShadowGridCellIndex(std::ceil((box.mMax.y - b1) / ch1), mRows, mRows - 1),
                                    ShadowGridCellIndex(std::ceil((box.mMax.y - b0) / ch0), mRows, mRows - 1)));
    return true;
}

void ShadowReceiverGrid::AddReceiver(const Vector3& centre, float radius) {
    if (!mpCells) return;
    const Vector3 c = TransformPoint(mpGrid->mGridView, centre);
    const Vector3 r(radius, radius, radius);
    ShadowCellRange range;
    if (!GetCellRange(range, BoundingBox(c - r, c + r)) || range.mRow0 > range.mRow1) return;
    for (int i = range.mRow0; i <= range.mRow1; ++i)
        for (int j = range.mCol0; j <= range.mCol1; ++j) {
            ShadowReceiverCell& cell = Cell(j, i);
            cell.mMinDepth = std::min(cell.mMinDepth, range.mNear);
            cell.mMaxDepth = std::max(cell.mMaxDepth, range.mFar);
        }
}

void ShadowReceiverGrid::ComputeCellCorners() {
    for (int i = 0; i < mRows; ++i)
        for (int j = 0; j < mCols; ++j) {
            ShadowReceiverCell& cell = Cell(j, i);
            if (!cell.HasReceivers()) continue;
            const float depths[2] = {cell.mMinDepth, cell.mMaxDepth};
            for (int side = 0; side < 2; ++side) {
                float w, h;
                mpGrid->GetHalfExtentsAtDepth(depths[side], w, h);
                const float cw = 2.0f * w / mCols, ch = 2.0f * h / mRows;
                const float x0 = j * cw - w, y0 = i * ch - h, z = depths[side];
                Vector3* c = cell.mCorners + side * 4;
                c[0] = Vector3(x0, y0, z);
                c[1] = Vector3(x0 + cw, y0, z);
                c[2] = Vector3(x0 + cw, y0 + ch, z);
                c[3] = Vector3(x0, y0 + ch, z);
            }
            cell.mBounds.Measure(cell.mCorners);
        }
}

bool ShadowGridResult::Init(ShadowReceiverGrid* receivers, const Vector3& worldLightDir) {
    mpReceivers = receivers;
    mpGrid = receivers->mpGrid;
    mCols = receivers->mCols;
    mRows = receivers->mRows;
    mpCells = ShadowGridNewCells<ShadowCasterBounds>(mpGrid->mpHeap, mCols * mRows);
    if (!mpCells) mCols = mRows = 0;
    const Vector3 d = TransformDirection(mpGrid->mGridView, worldLightDir);
    const float lengthSquared = d.LengthSquared();
    mLightDir = d / (lengthSquared >= 1e-20f ? std::sqrt(lengthSquared) : 1.0f);
    return mpCells != nullptr;
}

void ShadowGridResult::AddCaster(const ShadowCasterRecord& caster) {
    if (!mpCells) return;
    const ShadowGrid& g = *mpGrid;
    const Vector3 c = TransformPoint(g.mGridView, caster.mCentre);
    const Vector3& d = mLightDir;
    // How far along the light the centre travels before it leaves the view.
    float exit = 3.4028235e38f;
    bool found = false;
    for (const auto& plane : g.mFrustumPlanes) {
        const Vector3 n(plane[0], plane[1], plane[2]);
        const float toward = Dot(n, d), inside = Dot(n, c) + plane[3];
        if (toward >= 0.0f || inside < 0.0f) continue;
        const float t = -inside / toward;
        if (t >= 0.0f && t < exit) exit = t, found = true;
    }
    if (!found) return;
    const float length = 2.0f * (caster.mCorners[0] - caster.mCentre).Length() + exit;

    Vector3 corners[8];
    BoundingBox swept(c, c);
    for (int k = 0; k < 8; ++k) {
        corners[k] = TransformPoint(g.mGridView, caster.mCorners[k]);
        swept.AddPoint(corners[k]);
        swept.AddPoint(corners[k] + d * length);
    }
    ShadowCellRange range;
    if (!mpReceivers->GetCellRange(range, swept)) return;
    ShadowCasterVolume volume;
    volume.Build(corners, d, length);

    CriticalSectionLock hold(mLock);
    for (int i = range.mRow0; i <= range.mRow1; ++i)
        for (int j = range.mCol0; j <= range.mCol1; ++j) {
            const ShadowReceiverCell& receiver = mpReceivers->Cell(j, i);
            if (!receiver.HasReceivers()) continue;
            BoundingBox box;
            if (volume.Misses(receiver.mBounds) || !volume.ClipBox(box, receiver.mCorners)) continue;
            float w0, h0, w1, h1;
            g.GetHalfExtentsAtDepth(box.mMin.z, w0, h0);
            g.GetHalfExtentsAtDepth(box.mMax.z, w1, h1);
            const float cw0 = 2.0f * w0 / mCols, ch0 = 2.0f * h0 / mRows;
            const float cw1 = 2.0f * w1 / mCols, ch1 = 2.0f * h1 / mRows;
            const float xl0 = j * cw0 - w0, yb0 = i * ch0 - h0, xl1 = j * cw1 - w1, yb1 = i * ch1 - h1;
            ShadowCasterBounds& cell = Cell(j, i);
            cell.mMinX = std::min(cell.mMinX, std::min((box.mMin.x - xl0) / cw0, (box.mMin.x - xl1) / cw1));
            cell.mMaxX = std::max(cell.mMaxX, std::max((box.mMax.x - xl0) / cw0, (box.mMax.x - xl1) / cw1));
            cell.mMinY = std::min(cell.mMinY, std::min((box.mMin.y - yb0) / ch0, (box.mMin.y - yb1) / ch1));
            cell.mMaxY = std::max(cell.mMaxY, std::max((box.mMax.y - yb0) / ch0, (box.mMax.y - yb1) / ch1));
            cell.mMinDepth = std::min(cell.mMinDepth, box.mMin.z);
            cell.mMaxDepth = std::max(cell.mMaxDepth, box.mMax.z);
        }
}

int ShadowGridResult::CountCellsInDepthRange(float near, float far) const {
    if (mRows < 1 || !mpCells) return 0;
    int count = 0;
    for (int k = 0; k < mCols * mRows; ++k)
        if (mpCells[k].mMinDepth <= far && mpCells[k].mMaxDepth >= near) ++count;
    return count;
}
