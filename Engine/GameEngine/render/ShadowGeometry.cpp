#include "render/ShadowGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr float kShadowFloatMax = 3.4028235e38f;
constexpr float kShadowClipMargin = ShadowCasterVolume::kClipMargin;

// ---- box depth range in a rectangle

// The box's surface as triangles of bit-order corners.
constexpr uint8_t kShadowBoxTriangles[12][3] = {{0, 1, 2}, {1, 2, 3}, {4, 5, 6}, {5, 6, 7}, {0, 2, 4}, {2, 4, 6},
                                                {1, 3, 5}, {3, 5, 7}, {0, 1, 4}, {1, 4, 5}, {2, 3, 6}, {3, 6, 7}};

struct ShadowClipTriangle {
    Vector3 v[3];
    bool dropped;
};

// Four half-planes each at most double a triangle's pieces.
constexpr int kShadowClipTriangles = 16;

// One side of the rectangle: x (axis 0) or y (axis 1) strictly above or below bound.
struct ShadowRectSide {
    int axis;
    float bound;
    bool above;

    float Coord(const Vector3& v) const { return axis == 0 ? v.x : v.y; }
    bool Inside(const Vector3& v) const { return above ? Coord(v) > bound : Coord(v) < bound; }
    // Where the edge from an inside to an outside vertex meets the line.
    Vector3 Crossing(const Vector3& in, const Vector3& out) const {
        const float t = (bound - Coord(in)) / (Coord(out) - Coord(in));
        return in + (out - in) * t;
    }
};

// Clips the records present on entry; pieces split off are appended and not clipped again
// by this side (their crossing points lie on its line, which counts as outside).
void ShadowClipBySide(ShadowClipTriangle* list, int& count, const ShadowRectSide& side) {
    const int entries = count;
    for (int k = 0; k < entries; ++k) {
        ShadowClipTriangle& t = list[k];
        if (t.dropped) continue;
        int in[3], out[3], ni = 0, no = 0;
        for (int i = 0; i < 3; ++i) (side.Inside(t.v[i]) ? in[ni++] : out[no++]) = i;
        if (ni == 0) {
            t.dropped = true;
        } else if (ni == 1) {
            const Vector3 a = t.v[in[0]];
            t.v[out[0]] = side.Crossing(a, t.v[out[0]]);
            t.v[out[1]] = side.Crossing(a, t.v[out[1]]);
        } else if (ni == 2) {
            const Vector3 a = t.v[in[0]], b = t.v[in[1]], o = t.v[out[0]];
            const Vector3 pa = side.Crossing(a, o), pb = side.Crossing(b, o);
            t.v[0] = a, t.v[1] = b, t.v[2] = pb;
            if (count < kShadowClipTriangles) list[count++] = ShadowClipTriangle{{a, pb, pa}, false};
        }
    }
}

// ---- caster volume

// Faces of a caster-order box: their corners (the normal from corners 0, 1 and 3 points out).
constexpr uint8_t kShadowCasterFaces[6][4] = {{7, 3, 2, 6}, {4, 5, 1, 0}, {0, 1, 2, 3},
                                              {4, 7, 6, 5}, {0, 3, 7, 4}, {1, 5, 6, 2}};

struct ShadowCasterEdge {
    uint8_t a, b;
    uint8_t faces;     // the bits of its two faces
    uint8_t firstFace; // the bit of the face it runs around in order
};

constexpr ShadowCasterEdge kShadowCasterEdges[12] = {
    {0, 1, 6, 4},   {1, 2, 36, 4},  {2, 3, 5, 4},   {3, 0, 20, 4}, {5, 4, 10, 8}, {4, 7, 24, 8},
    {7, 6, 9, 8},   {6, 5, 40, 8},  {0, 4, 18, 2},  {5, 1, 34, 2}, {2, 6, 33, 1}, {7, 3, 17, 1},
};

// Divided by its length, or by 1 when that is too small to trust.
Vector3 ShadowSafeNormal(const Vector3& v) {
    const float sq = v.LengthSquared();
    return v / (sq >= 1e-20f ? std::sqrt(sq) : 1.0f);
}

// Points left unset until written: clearing the whole list on every clip cost more than
// the clipping of the few points it holds.
template <int N> struct ShadowClipPoints {
    union {
        Vector3 p[N];
    };
    ShadowClipPoints() {}
    Vector3& operator[](int i) { return p[i]; }
    const Vector3& operator[](int i) const { return p[i]; }
};

// A box clipped plane by plane. The six sides of another box keep it within these
// bounds; a degenerate cut that would pass them loses the extra vertices or edges rather
// than writing past the lists.
struct ShadowClipPolyhedron {
    static constexpr int kVertices = 128;
    static constexpr int kEdges = 32;
    // The vertices are in points[live]; a clip writes the survivors into the other list
    // and turns to it rather than copying them back.
    ShadowClipPoints<kVertices> points[2];
    int live = 0;
    uint8_t e[kEdges][2];
    int vertexCount = 0;
    int edgeCount = 0;

    ShadowClipPoints<kVertices>& v() { return points[live]; }
    void AddEdge(int a, int b) {
        if (edgeCount == kEdges) return;
        e[edgeCount][0] = uint8_t(a), e[edgeCount][1] = uint8_t(b);
        ++edgeCount;
    }
    // False when nothing is left on the inside of the plane. Without joinCut the cut face
    // is left open: for the last plane, after which only the vertices are read.
    bool Clip(const float plane[4], bool joinCut);
    // Closes the cut face through the new vertices.
    void JoinCut(const int* cut, int count, const float plane[4]);
};

bool ShadowClipPolyhedron::Clip(const float plane[4], bool joinCut) {
    float dist[kVertices];
    int remap[kVertices];
    int survivors = 0;
    const ShadowClipPoints<kVertices>& old = points[live];
    // Which side a vertex falls on is as good as random: counted, not branched on.
    for (int i = 0; i < vertexCount; ++i) {
        dist[i] = plane[0] * old[i].x + plane[1] * old[i].y + plane[2] * old[i].z + plane[3];
        const bool inside = dist[i] >= 0.0f;
        remap[i] = inside ? survivors : -1;
        survivors += inside;
    }
    if (survivors == vertexCount) return true;
    if (survivors == 0) return false;

    // Every vertex is written at the next free place, which only a survivor takes (the
    // place is at most i, so within the list).
    ShadowClipPoints<kVertices>& kept = points[live ^ 1];
    for (int i = 0, next = 0; i < vertexCount; ++i) {
        kept[next] = old[i];
        next += remap[i] >= 0;
    }
    int count = survivors;
    int cut[kEdges];
    int cutCount = 0;
    int edges = 0;
    for (int k = 0; k < edgeCount; ++k) {
        const int a = e[k][0], b = e[k][1];
        if (remap[a] >= 0 && remap[b] >= 0) {
            e[edges][0] = uint8_t(remap[a]), e[edges][1] = uint8_t(remap[b]);
            ++edges;
        } else if (remap[a] >= 0 || remap[b] >= 0) {
            if (count == kVertices) continue;
            const int in = remap[a] >= 0 ? a : b, out = in == a ? b : a;
            kept[count] = old[in] + (old[out] - old[in]) * (dist[in] / (dist[in] - dist[out]));
            e[edges][0] = uint8_t(remap[in]), e[edges][1] = uint8_t(count);
            ++edges;
            cut[cutCount++] = count++;
        }
    }
    live ^= 1;
    vertexCount = count;
    edgeCount = edges;
    if (joinCut) JoinCut(cut, cutCount, plane);
    return true;
}

// Orders directions as atan2(y, x) does over (-pi, pi], signed zeros included, for a
// fraction of its cost (-2 at -pi, -1 at -pi/2, 0, 1, 2 at pi); NaN for a direction without
// length or not finite.
float ShadowPseudoAngle(float y, float x) {
    const float s = std::fabs(x) + std::fabs(y);
    if (!(s > 0.0f) || !std::isfinite(s)) return std::numeric_limits<float>::quiet_NaN();
    const float t = y / s;
    if (x >= 0.0f) return t;
    return std::signbit(y) ? -2.0f - t : 2.0f - t;
}

// Two stand-in angles this far apart (wrapping round at 4) order as their atan2s do
// whatever the rounding of either.
constexpr float kShadowPseudoAngleGap = 1e-4f;

// cut := cutIn by the angle of each vertex around centre in the (u, w) plane, by the
// stand-in (exact false) or atan2. False when the stand-in cannot be trusted: a direction
// without length, or two of them too close to tell apart.
bool ShadowSortByAngle(int* cut, const int* cutIn, int count, const ShadowClipPoints<ShadowClipPolyhedron::kVertices>& v,
                       const Vector3& centre, const Vector3& u, const Vector3& w, bool exact) {
    float angle[ShadowClipPolyhedron::kEdges];
    for (int k = 0; k < count; ++k) {
        const Vector3 d = v[cutIn[k]] - centre;
        const float a = exact ? std::atan2(Dot(d, w), Dot(d, u)) : ShadowPseudoAngle(Dot(d, w), Dot(d, u));
        if (!exact && a != a) return false;
        int j = k;
        for (; j > 0 && angle[j - 1] > a; --j) cut[j] = cut[j - 1], angle[j] = angle[j - 1];
        cut[j] = cutIn[k], angle[j] = a;
    }
    if (exact) return true;
    for (int k = 1; k < count; ++k)
        if (!(angle[k] - angle[k - 1] >= kShadowPseudoAngleGap)) return false;
    return angle[0] + 4.0f - angle[count - 1] >= kShadowPseudoAngleGap;
}

void ShadowClipPolyhedron::JoinCut(const int* cutIn, int count, const float plane[4]) {
    if (count < 2) return;
    // The cut vertices lie on the plane around their centre: walk them by angle.
    Vector3 centre;
    const ShadowClipPoints<kVertices>& v = points[live];
    for (int k = 0; k < count; ++k) centre += v[cutIn[k]];
    centre = centre / float(count);
    const Vector3 n(plane[0], plane[1], plane[2]);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    const Vector3 axis = ax <= ay && ax <= az ? Vector3(1, 0, 0) : ay <= az ? Vector3(0, 1, 0) : Vector3(0, 0, 1);
    const Vector3 u = ShadowSafeNormal(Cross(n, axis)), w = Cross(n, u);
    int cut[kEdges];
    if (!ShadowSortByAngle(cut, cutIn, count, v, centre, u, w, false))
        ShadowSortByAngle(cut, cutIn, count, v, centre, u, w, true);
    for (int k = 1; k < count; ++k) AddEdge(cut[k - 1], cut[k]);
    if (count > 2) AddEdge(cut[count - 1], cut[0]);
}

} // namespace

void SnapShadowBoundsToTexels(Vector3& min, Vector3& max, int resolution) {
    const float n = float(resolution);
    float* lo[3] = {&min.x, &min.y, &min.z};
    float* hi[3] = {&max.x, &max.y, &max.z};
    for (int axis = 0; axis < 3; ++axis) {
        const float h = (*hi[axis] - *lo[axis]) * 0.5f / n;
        *hi[axis] += h;
        *lo[axis] -= h;
        const float s = (*hi[axis] - *lo[axis]) / n;
        // A box without extent on an axis (a flat caster seen face on) has no texel grid
        // there: snapping would divide 0 by 0.
        if (!(s > 0.0f) || !std::isfinite(s)) continue;
        *lo[axis] = std::floor(*lo[axis] / s) * s;
        *hi[axis] = std::floor(*hi[axis] / s) * s;
    }
}

float GetBoxDepthRangeInRect(float& near, float& far, const Vector3& rectMin, const Vector3& rectMax,
                             const Vector3 corners[8]) {
    const ShadowRectSide sides[4] = {
        {0, rectMin.x, true}, {0, rectMax.x, false}, {1, rectMin.y, true}, {1, rectMax.y, false}};
    float maxZ = -kShadowFloatMax, minZ = kShadowFloatMax;
    for (const auto& tri : kShadowBoxTriangles) {
        ShadowClipTriangle list[kShadowClipTriangles];
        list[0] = ShadowClipTriangle{{corners[tri[0]], corners[tri[1]], corners[tri[2]]}, false};
        int count = 1;
        for (const ShadowRectSide& side : sides) ShadowClipBySide(list, count, side);
        for (int k = 0; k < count; ++k) {
            if (list[k].dropped) continue;
            for (const Vector3& p : list[k].v) {
                maxZ = p.z > maxZ ? p.z : maxZ;
                minZ = p.z < minZ ? p.z : minZ;
            }
        }
    }
    near = -maxZ;
    far = -minZ;
    return near;
}

void ShadowCasterVolume::Build(const Vector3 corners[8], const Vector3& light, float length) {
    uint32_t lit = 0;
    for (int f = 0; f < 6; ++f) {
        const uint8_t* c = kShadowCasterFaces[f];
        const Vector3 n = ShadowSafeNormal(Cross(corners[c[1]] - corners[c[0]], corners[c[3]] - corners[c[0]]));
        if (Dot(n, light) > -1e-6f) lit |= 1u << f;
    }
    mCount = 0;
    for (const ShadowCasterEdge& edge : kShadowCasterEdges) {
        const uint32_t f = lit & edge.faces;
        if (f == 0 || f == edge.faces || mCount == kMaxSides) continue;
        const bool reversed = f == edge.firstFace;
        Side& s = mSides[mCount++];
        s.mA = corners[reversed ? edge.b : edge.a];
        s.mB = corners[reversed ? edge.a : edge.b];
        s.mBEnd = s.mB + light * length;
        s.mAEnd = s.mA + light * length;
        const Vector3 n = ShadowSafeNormal(Cross(s.mB - s.mA, light));
        s.mPlane[0] = n.x, s.mPlane[1] = n.y, s.mPlane[2] = n.z, s.mPlane[3] = -Dot(n, s.mA);
        s.mReference = (s.mA + s.mB) * 0.5f + light;
    }
}

void ShadowCornerBounds::Measure(const Vector3 corners[8]) {
    mMin = mMax = corners[0];
    bool unordered = false;
    for (int i = 0; i < 8; ++i) {
        const Vector3& c = corners[i];
        unordered |= c.x != c.x || c.y != c.y || c.z != c.z;
        mMin = Vector3(std::min(mMin.x, c.x), std::min(mMin.y, c.y), std::min(mMin.z, c.z));
        mMax = Vector3(std::max(mMax.x, c.x), std::max(mMax.y, c.y), std::max(mMax.z, c.z));
    }
    mReach = std::max({std::fabs(mMin.x), std::fabs(mMin.y), std::fabs(mMin.z), std::fabs(mMax.x), std::fabs(mMax.y),
                       std::fabs(mMax.z)});
    if (unordered) mReach = std::numeric_limits<float>::quiet_NaN();
}

bool ShadowCasterVolume::ClipBox(BoundingBox& box, const Vector3 corners[8]) const {
    // Most boxes a caster's sweep reaches lie wholly outside one side or wholly inside some.
    // A point the clipping makes is a mix of the corners, off by a few units in the last
    // place of their largest coordinate; a side that every corner clears by far more than
    // that gives the same answer as clipping by it, so only the sides that cut are clipped.
    float reach = 0.0f;
    for (int i = 0; i < 8; ++i)
        reach = std::max({reach, std::fabs(corners[i].x), std::fabs(corners[i].y), std::fabs(corners[i].z)});
    uint32_t cutting = 0;
    for (int k = 0; k < mCount; ++k) {
        const float* plane = mSides[k].mPlane;
        float lo = kShadowFloatMax, hi = -kShadowFloatMax;
        bool unordered = false; // a NaN distance, which min and max would drop
        for (int i = 0; i < 8; ++i) {
            const float d = plane[0] * corners[i].x + plane[1] * corners[i].y + plane[2] * corners[i].z + plane[3];
            unordered |= d != d;
            lo = std::min(lo, d), hi = std::max(hi, d);
        }
        const float margin = kShadowClipMargin * (reach + std::fabs(plane[3]));
        if (unordered || !std::isfinite(margin)) {
            cutting |= 1u << k;
            continue;
        }
        if (hi < -margin) {
            box = BoundingBox(Vector3(kShadowFloatMax, kShadowFloatMax, kShadowFloatMax),
                              Vector3(-kShadowFloatMax, -kShadowFloatMax, -kShadowFloatMax));
            return false;
        }
        if (!(lo > margin)) cutting |= 1u << k;
    }
    return ClipBoxBySides(box, corners, cutting);
}

bool ShadowCasterVolume::ClipBoxBySides(BoundingBox& box, const Vector3 corners[8], uint32_t sides) const {
    box = BoundingBox(Vector3(kShadowFloatMax, kShadowFloatMax, kShadowFloatMax),
                      Vector3(-kShadowFloatMax, -kShadowFloatMax, -kShadowFloatMax));
    ShadowClipPolyhedron poly;
    for (int i = 0; i < 8; ++i) poly.v()[i] = corners[i];
    poly.vertexCount = 8;
    for (const ShadowCasterEdge& edge : kShadowCasterEdges) poly.AddEdge(edge.a, edge.b);
    sides &= mCount >= 32 ? ~0u : (1u << mCount) - 1u;
    for (int k = 0; k < mCount; ++k) {
        if (!(sides >> k & 1u)) continue;
        const bool last = (sides >> k) == 1u;
        if (!poly.Clip(mSides[k].mPlane, !last)) return false;
    }
    for (int i = 0; i < poly.vertexCount; ++i) box.AddPoint(poly.v()[i]);
    return true;
}
