// Selection outlines (the screen hull of a box, cached per frame) and the occlusion test
// built on them.
#include <algorithm>
#include <cmath>

#include "resource/ResourceRuntimeHooks.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/Selectable.h"

namespace {

constexpr float kInFrontTolerance = 0.000001f;
constexpr float kPlanePush = 0.01f;

// In double: differences and products of floats near their limit stay finite.
double IsLeft(const Vector3& a, const Vector3& b, const Vector3& p) {
    return (double(b.x) - a.x) * (double(p.y) - a.y) - (double(p.x) - a.x) * (double(b.y) - a.y);
}

bool OutlineIsFinite(const Vector3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The camera-to-centre segment of box (placed by target), doubled, in the frame of frame:
// the parameter where it enters box; false on a miss.
bool DoubledSegmentEntry(const Vector3& eye, const Vector3& centre, const Transform& frame, const BoundingBox& box,
                         float& t) {
    const Quaternion inverse = frame.mRot.Conjugate();
    const Vector3 p0 = QuaternionRotateVector(eye - frame.mTrans, inverse);
    const Vector3 x = QuaternionRotateVector(centre - frame.mTrans, inverse);
    const Vector3 p1 = p0 + (x - p0) * 2.0f;
    return SegmentBoxEntry(p0, p1, box, t);
}

} // namespace

bool ComparePointsXY(const Vector3& a, const Vector3& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

int ConvexHull2D(const Vector3* p, int n, Vector3* h) {
    if (n <= 0) return 0;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) return 0;
    int top = -1;
    // The store holds n + 1 points; only unsorted input could ask for more.
    bool full = false;
    auto push = [&](const Vector3& v) {
        if (top + 1 > n) full = true;
        else h[++top] = v;
    };
    int m1 = 0;
    while (m1 + 1 < n && p[m1 + 1].x == p[0].x) ++m1;
    if (m1 == n - 1) {
        push(p[0]);
        if (p[n - 1].y != p[0].y) push(p[n - 1]);
        push(p[0]);
        return full ? 0 : top + 1;
    }
    int m2 = n - 1;
    while (m2 - 1 >= 0 && p[m2 - 1].x == p[n - 1].x) --m2;
    // Lower chain.
    push(p[0]);
    for (int i = m1 + 1; i <= m2; ++i) {
        if (i < m2 && IsLeft(p[0], p[m2], p[i]) >= 0.0) continue;
        while (top > 0 && IsLeft(h[top - 1], h[top], p[i]) <= 0.0) --top;
        push(p[i]);
    }
    if (m2 != n - 1) push(p[n - 1]);
    // Upper chain.
    const int base = top;
    for (int i = m2 - 1; i >= m1; --i) {
        if (i > m1 && IsLeft(p[n - 1], p[m1], p[i]) >= 0.0) continue;
        while (top > base && IsLeft(h[top - 1], h[top], p[i]) <= 0.0) --top;
        push(p[i]);
    }
    if (m1 != 0) push(p[0]);
    return full ? 0 : top + 1;
}

bool PointInPolygon2D(int n, const Vector3* v, const Vector3& p) {
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        if ((p.y < v[i].y) != (p.y < v[j].y) &&
            p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
            inside = !inside;
    }
    return inside;
}

void Selectable::UpdateProjection() {
    const int32_t frame = ResourceRuntimeHooks::FrameNumber();
    if (mProjectionFrame == frame) return;
    mProjectedHullCount = 0;
    mbInView = false;
    Agent* agent = mpAgent.get();
    Camera* camera = agent ? agent->GetActiveCamera() : nullptr;
    // Without a camera nothing is in view; the next call tries again.
    if (!camera) return;
    const Transform place = agent->GetWorldTransform();
    mbInView = camera->IsBoxVisible(mBoundingBox, place.mRot, place.mTrans, Vector3(1.0f, 1.0f, 1.0f));
    if (!mbInView) return;

    const Vector3 a = place.TransformPoint(mBoundingBox.mMin);
    const Vector3 b = place.TransformPoint(mBoundingBox.mMax);
    // A box beyond the float range has no outline (and is not taken as in view).
    if (!OutlineIsFinite(a) || !OutlineIsFinite(b)) {
        mbInView = false;
        return;
    }
    const Transform& view = camera->GetTransform();
    const Vector3 n = QuaternionRotateVector(Vector3(0.0f, 0.0f, 1.0f), view.mRot);
    const Vector3 c = view.mTrans;
    Vector3 screen[8];
    for (int i = 0; i < 8; ++i) {
        Vector3 corner((i & 1) ? a.x : b.x, (i & 2) ? a.y : b.y, (i & 4) ? a.z : b.z);
        const float s = Dot(n, corner) - Dot(n, c);
        if (s < -kInFrontTolerance) {
            // Behind the camera: onto its plane, then just in front of it.
            const float k = Dot(n, n);
            if (k != 0.0f) corner = corner - n * (s / k);
            corner = corner + n * kPlanePush;
        }
        screen[i] = camera->WorldPosToScreenPos(corner);
        if (!OutlineIsFinite(screen[i])) {
            mbInView = false;
            return;
        }
    }
    for (int i = 1; i < 8; ++i) {
        const Vector3 key = screen[i];
        int j = i - 1;
        for (; j >= 0 && ComparePointsXY(key, screen[j]); --j) screen[j + 1] = screen[j];
        screen[j + 1] = key;
    }
    mProjectedHullCount = ConvexHull2D(screen, 8, mProjectedHull);
    mProjectionFrame = frame;
}

int Selectable::GetProjectedHull(Vector3* out) {
    UpdateProjection();
    const int count = std::clamp(mProjectedHullCount, 0, int(kHullCapacity));
    for (int i = 0; i < count; ++i) out[i] = mProjectedHull[i];
    return count;
}

bool Selectable::HasProjection() {
    UpdateProjection();
    return mProjectedHullCount != 0;
}

bool Selectable::IsSelectionOccluded(Agent* agent) {
    Selectable* self = Get(agent);
    if (!self) return false;
    if (agent->mbHidden || (agent->mpScene && agent->mpScene->mbHidden)) return true;
    Camera* camera = agent->GetActiveCamera();
    // Without a camera there is no view to be hidden from.
    if (!camera) return false;
    Vector3 own[kHullCapacity];
    const int k = self->GetProjectedHull(own);
    const Vector3 eye = camera->GetTransform().mTrans;
    const Transform place = agent->GetWorldTransform();
    const Vector3 centre = place.TransformPoint(self->mBoundingBox.Center());
    float tSelf = 0.0f;
    if (!DoubledSegmentEntry(eye, centre, place, self->mBoundingBox, tSelf)) tSelf = 0.0f;

    for (Selectable* e = List().GetHead(); e; e = SelectableList::Next(e)) {
        if (!e->mbGameSelectable) return false;
        Agent* other = e->mpAgent.get();
        if (!other || other == agent || other->mbHidden) continue;
        Scene* scene = other->mpScene;
        if (!scene || scene->mbHidden || (agent->mpScene && scene != agent->mpScene) || !scene->mbInputEnabled)
            continue;
        Camera* theirs = other->GetActiveCamera();
        if (!theirs || theirs->mpAgent.get() == other) continue;
        e->UpdateProjection();
        if (e->mProjectedHullCount == 0) continue;
        bool covers = true;
        for (int i = 0; i < k && covers; ++i)
            covers = PointInPolygon2D(e->mProjectedHullCount, e->mProjectedHull, own[i]);
        if (!covers) continue;
        float b = 0.0f;
        if (!DoubledSegmentEntry(eye, centre, other->GetWorldTransform(), e->mBoundingBox, b)) continue;
        if (b < tSelf && b != 1.0f) return true;
    }
    return false;
}
