#include "core/Geometry.h"

#include <algorithm>
#include <cmath>

#include "core/Quaternion.h"

float ClampFloat(float value, float min, float max) {
    const float raised = value < min ? min : value;
    return raised >= max ? max : raised;
}

namespace {

Vector3 Corner(const BoundingBox& box, int i) {
    return {(i & 1) ? box.mMax.x : box.mMin.x, (i & 2) ? box.mMax.y : box.mMin.y,
            (i & 4) ? box.mMax.z : box.mMin.z};
}

float LargestCornerDistance(const BoundingBox& box) {
    float best = 0.0f;
    for (int i = 0; i < 8; ++i)
        best = std::max(best, Corner(box, i).LengthSquared());
    return std::sqrt(best);
}

// A placed box as centre, three unit axes and half-extents along them.
struct OrientedBox {
    Vector3 center;
    Vector3 axis[3];
    float half[3];
};

OrientedBox Place(const BoundingBox& box, const Transform& t) {
    OrientedBox o;
    o.center = t.TransformPoint(box.Center());
    o.axis[0] = QuaternionRotateVector(Vector3::Right, t.mRot);
    o.axis[1] = QuaternionRotateVector(Vector3::Up, t.mRot);
    o.axis[2] = QuaternionRotateVector(Vector3::Forward, t.mRot);
    o.half[0] = (box.mMax.x - box.mMin.x) * 0.5f;
    o.half[1] = (box.mMax.y - box.mMin.y) * 0.5f;
    o.half[2] = (box.mMax.z - box.mMin.z) * 0.5f;
    return o;
}

float ProjectedRadius(const OrientedBox& o, const Vector3& axis) {
    return o.half[0] * std::fabs(Dot(o.axis[0], axis)) + o.half[1] * std::fabs(Dot(o.axis[1], axis)) +
           o.half[2] * std::fabs(Dot(o.axis[2], axis));
}

}  // namespace

bool OrientedBoxContainsBox(const BoundingBox& a, const Transform& ta, const BoundingBox& b, const Transform& tb) {
    for (int i = 0; i < 8; ++i) {
        const Vector3 inA = ta.InverseTransformPoint(tb.TransformPoint(Corner(b, i)));
        if (!a.Contains(inA))
            return false;
    }
    return true;
}

bool OrientedBoxesIntersect(const BoundingBox& a, const Transform& ta, const BoundingBox& b, const Transform& tb) {
    const float reach = LargestCornerDistance(a) + LargestCornerDistance(b);
    if (DistanceSquared(ta.mTrans, tb.mTrans) >= reach * reach)
        return false;
    const OrientedBox oa = Place(a, ta), ob = Place(b, tb);
    const Vector3 between = ob.center - oa.center;
    auto separates = [&](const Vector3& axis) {
        // Axes from nearly parallel edges are close to zero and separate nothing.
        if (axis.LengthSquared() < 1e-12f)
            return false;
        return std::fabs(Dot(between, axis)) > ProjectedRadius(oa, axis) + ProjectedRadius(ob, axis);
    };
    for (int i = 0; i < 3; ++i)
        if (separates(oa.axis[i]) || separates(ob.axis[i]))
            return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (separates(Cross(oa.axis[i], ob.axis[j])))
                return false;
    return true;
}

Vector3 ClosestPointOnSegment(const Vector3& a, const Vector3& b, const Vector3& p) {
    const Vector3 d = b - a;
    const float t = Dot(p - a, d);
    if (t <= 0.0f)
        return a;
    const float dd = Dot(d, d);
    if (t >= dd)
        return b;
    return a + d * (t / dd);
}

void ClosestPointsSegmentSegment(const Vector3& a0, const Vector3& a1, const Vector3& b0, const Vector3& b1,
                                 Vector3& onA, Vector3* onB) {
    const Vector3 da = a1 - a0, db = b1 - b0;
    const Vector3 n = Cross(da, db);
    const float nn = n.LengthSquared();
    // Relative test: the squared sine of the angle between the directions.
    if (nn <= 1e-12f * da.LengthSquared() * db.LengthSquared() || nn == 0.0f) {
        onA = ClosestPointOnSegment(a0, a1, b0);
    } else {
        // Parameters of the two lines' closest points.
        const Vector3 r = b0 - a0;
        float s = Dot(Cross(r, db), n) / nn;
        s = std::clamp(s, 0.0f, 1.0f);
        const Vector3 pa = a0 + da * s;
        const float dbb = db.LengthSquared();
        const float tRaw = Dot(pa - b0, db) / dbb;
        if (tRaw < 0.0f || tRaw > 1.0f) {
            // The second segment's end is nearest: re-project it onto the first.
            const float t = std::clamp(tRaw, 0.0f, 1.0f);
            onA = ClosestPointOnSegment(a0, a1, b0 + db * t);
        } else {
            onA = pa;
        }
    }
    if (onB)
        *onB = ClosestPointOnSegment(b0, b1, onA);
}

namespace {

// Bits of the faces a point lies beyond: 1/2 x below/above, 4/8 y, 16/32 z.
int Outcode(const Vector3& mn, const Vector3& mx, const Vector3& p) {
    int code = 0;
    if (p.x < mn.x) code |= 1;
    if (p.x > mx.x) code |= 2;
    if (p.y < mn.y) code |= 4;
    if (p.y > mx.y) code |= 8;
    if (p.z < mn.z) code |= 16;
    if (p.z > mx.z) code |= 32;
    return code;
}

float Axis(const Vector3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

// Whether segment p -> q crosses one of the box's face rectangles.
bool SegmentCrossesBoxFaces(const Vector3& mn, const Vector3& mx, const Vector3& p, const Vector3& q) {
    for (int axis = 0; axis < 3; ++axis) {
        const float p0 = Axis(p, axis), q0 = Axis(q, axis);
        for (float plane : {Axis(mn, axis), Axis(mx, axis)}) {
            if ((p0 - plane) * (q0 - plane) > 0.0f || p0 == q0)
                continue;
            const float s = (plane - p0) / (q0 - p0);
            const Vector3 hit = p + (q - p) * s;
            bool inside = true;
            for (int other = 0; other < 3 && inside; ++other)
                if (other != axis)
                    inside = Axis(hit, other) >= Axis(mn, other) && Axis(hit, other) <= Axis(mx, other);
            if (inside)
                return true;
        }
    }
    return false;
}

// Whether segment p -> q meets the triangle (boundaries included).
bool SegmentHitsTriangle(const Vector3& p, const Vector3& q, const Vector3& t0, const Vector3& t1,
                         const Vector3& t2) {
    const Vector3 normal = Cross(t1 - t0, t2 - t0);
    const float dp = Dot(p - t0, normal), dq = Dot(q - t0, normal);
    if ((dp > 0.0f && dq > 0.0f) || (dp < 0.0f && dq < 0.0f) || dp == dq)
        return false;
    const Vector3 hit = p + (q - p) * (dp / (dp - dq));
    // Inside when the hit lies on the inner side of all three edges.
    const float e0 = Dot(Cross(t1 - t0, hit - t0), normal);
    const float e1 = Dot(Cross(t2 - t1, hit - t1), normal);
    const float e2 = Dot(Cross(t0 - t2, hit - t2), normal);
    return e0 >= 0.0f && e1 >= 0.0f && e2 >= 0.0f;
}

}  // namespace

bool TriangleIntersectsBox(const Vector3& mn, const Vector3& mx, const Vector3& p0, const Vector3& p1,
                           const Vector3& p2) {
    // A NaN coordinate would pass every outcode test and count as inside.
    for (const Vector3* v : {&mn, &mx, &p0, &p1, &p2})
        if (std::isnan(v->x) || std::isnan(v->y) || std::isnan(v->z))
            return false;
    const int c0 = Outcode(mn, mx, p0), c1 = Outcode(mn, mx, p1), c2 = Outcode(mn, mx, p2);
    if (c0 & c1 & c2)
        return false;
    if (c0 == 0 || c1 == 0 || c2 == 0)
        return true;
    if (SegmentCrossesBoxFaces(mn, mx, p0, p1) || SegmentCrossesBoxFaces(mn, mx, p1, p2) ||
        SegmentCrossesBoxFaces(mn, mx, p2, p0))
        return true;
    // No corner inside and no edge through a face: the triangle can still cut the box
    // through its interior, and then it crosses one of the four diagonals.
    for (int i = 0; i < 4; ++i) {
        const Vector3 from{(i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, mn.z};
        const Vector3 to{(i & 1) ? mn.x : mx.x, (i & 2) ? mn.y : mx.y, mx.z};
        if (SegmentHitsTriangle(from, to, p0, p1, p2))
            return true;
    }
    return false;
}

void SHAddDirectionalLight(Color (&c)[9], const Vector3& dir, const Color& colour, float wrap) {
    const float x = dir.x, y = dir.y, z = dir.z;
    const float b1 = 2.0f / 3.0f - wrap / 6.0f;
    const float b2 = 0.25f - wrap / 4.0f;
    c[0] += colour * (0.235294089f * (1.0f + wrap * 0.5f));
    c[1] += colour * (0.705882311f * b1 * y);
    c[2] += colour * (0.705882311f * b1 * z);
    c[3] += colour * (0.705882311f * b1 * x);
    c[4] += colour * (3.52941132f * b2 * x * y);
    c[5] += colour * (3.52941132f * b2 * y * z);
    c[6] += colour * (0.294117659f * b2 * (3.0f * z * z - 1.0f));
    c[7] += colour * (3.52941132f * b2 * x * z);
    c[8] += colour * (0.882352829f * b2 * (x * x - y * y));
}

bool SegmentBoxFirstCrossing(const Vector3& mn, const Vector3& mx, const Vector3& o, const Vector3& e, float& s) {
    const int co = Outcode(mn, mx, o);
    if (co == 0) {
        s = 0.0f;
        return true;
    }
    const int ce = Outcode(mn, mx, e);
    if (ce == 0) {
        s = 1.0f;
        return true;
    }
    if (co & ce) return false;
    struct Face {
        int bit;
        int axis;
        bool max;
    };
    static constexpr Face kFaces[] = {{1, 0, false}, {2, 0, true},   {4, 1, false},
                                      {8, 1, true},  {16, 2, false}, {32, 2, true}};
    const Vector3 d = e - o;
    const int crossed = co ^ ce;
    float best = 2.0f;
    for (const Face& f : kFaces) {
        if (!(crossed & f.bit)) continue;
        const float t = (Axis(f.max ? mx : mn, f.axis) - Axis(o, f.axis)) / Axis(d, f.axis);
        const Vector3 p = o + d * t;
        bool inside = true;
        for (int a = 0; a < 3; ++a)
            if (a != f.axis && !(Axis(p, a) >= Axis(mn, a) && Axis(p, a) <= Axis(mx, a))) inside = false;
        if (inside && t < best) best = t;
    }
    if (best == 2.0f) return false;
    s = best;
    return true;
}
