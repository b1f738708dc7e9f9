#include "app/CursorAgentHit.h"

#include "core/Quaternion.h"

int BoxOutsideCode(const Vector3& p, const BoundingBox& box) {
    int code = 0;
    if (p.x < box.mMin.x) code |= 4;
    else if (p.x > box.mMax.x) code |= 8;
    if (p.y < box.mMin.y) code |= 2;
    else if (p.y > box.mMax.y) code |= 1;
    if (p.z < box.mMin.z) code |= 0x10;
    else if (p.z > box.mMax.z) code |= 0x20;
    return code;
}

namespace {

float Axis(const Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

bool Within(float v, float lo, float hi) { return v >= lo && v <= hi; }

} // namespace

bool SegmentFirstBoxHit(const Vector3& start, const Vector3& end, const BoundingBox& box, Vector3& hit) {
    const int startCode = BoxOutsideCode(start, box);
    if (startCode == 0) {
        hit = start;
        return true;
    }
    const int endCode = BoxOutsideCode(end, box);
    if (startCode & endCode) return false;
    const int crossed = startCode ^ endCode;
    // Per axis: the bits of its min and max faces.
    constexpr int kMinBit[3] = {4, 2, 0x10};
    constexpr int kMaxBit[3] = {8, 1, 0x20};
    const Vector3 d = end - start;
    float best = 2.0f;
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            if (!(crossed & (side == 0 ? kMinBit[axis] : kMaxBit[axis]))) continue;
            const float plane = Axis(side == 0 ? box.mMin : box.mMax, axis);
            const float t = (plane - Axis(start, axis)) / Axis(d, axis);
            const Vector3 p = start + d * t;
            const int a = (axis + 1) % 3, b = (axis + 2) % 3;
            if (!Within(Axis(p, a), Axis(box.mMin, a), Axis(box.mMax, a)) ||
                !Within(Axis(p, b), Axis(box.mMin, b), Axis(box.mMax, b)) || !(t < best))
                continue;
            hit = p;
            best = t;
        }
    }
    return best != 2.0f;
}

bool RayHitsAgentBox(const Vector3& start, const Vector3& end, const Transform& agentWorld,
                     const BoundingBox& box, Vector3& worldHit) {
    Vector3 local;
    if (!SegmentFirstBoxHit(agentWorld.InverseTransformPoint(start), agentWorld.InverseTransformPoint(end), box,
                            local))
        return false;
    worldHit = agentWorld.TransformPoint(local);
    return true;
}
