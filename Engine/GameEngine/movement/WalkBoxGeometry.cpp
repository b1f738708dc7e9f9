#include "movement/WalkBoxGeometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Geometry.h"
#include "movement/Physics.h"
#include "scene/WalkBoxPointGrid.h"

namespace {

using WalkTri = WalkBoxes::Tri;

bool WalkFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
Vector3 WalkFiniteOrZero(const Vector3& v) { return WalkFinite(v) ? v : Vector3::Zero; }

// Finds AddNormal's entry through a grid of the pool: the first entry that matches is the
// one AddNormal would take, without scanning the whole pool.
class WalkNormalPool {
public:
    explicit WalkNormalPool(WalkBoxes& box) : mBox(box) {
        for (int32_t i = 0; i < box.mNormals.GetSize(); ++i) mGrid.Insert(i, box.mNormals[i]);
    }

    int32_t Add(const Vector3& v) {
        const int32_t found =
            mGrid.FindFirst(v, [this, &v](int32_t i) { return WalkBoxes::NormalsMatch(mBox.mNormals[i], v); });
        if (found >= 0) return found;
        if (!mBox.mNormals.PushBack(v)) return -1;
        const int32_t index = mBox.mNormals.GetSize() - 1;
        mGrid.Insert(index, v);
        return index;
    }

private:
    WalkBoxes& mBox;
    // Wider than the match distance (about 1e-3).
    WalkBoxPointGrid mGrid{0.004};
};

bool WalkCornersInside(const WalkBoxes& box, const WalkTri& t) {
    for (int32_t i = 0; i < 3; ++i)
        if (t.mVerts[i] < 0 || t.mVerts[i] >= box.mVerts.GetSize()) return false;
    return true;
}

Vector3 WalkCorner(const WalkBoxes& box, const WalkTri& t, int32_t i) { return box.mVerts[t.mVerts[i % 3]].mPos; }

// A pool entry, the zero vector for an index outside the pool.
Vector3 WalkNormalAt(const WalkBoxes& box, int32_t i) {
    return i >= 0 && i < box.mNormals.GetSize() ? box.mNormals[i] : Vector3::Zero;
}

// A triangle no query may use: degenerate, or derived data a damaged box left unusable.
bool WalkUnusable(const WalkBoxes& box, int32_t tri) {
    if (tri < 0 || tri >= box.mTris.GetSize()) return true;
    const WalkTri& t = box.mTris[tri];
    // A plane without a unit normal would contain every point.
    return t.mFlags.Test(WalkTri::eDegenerate) || !WalkCornersInside(box, t) ||
           !(WalkNormalAt(box, t.mNormal).LengthSquared() > 0.5f);
}

// The sine of the sharpest corner angle that still has area in floats: below it a corner's
// two edge directions differ by rounding alone, and its inset scale would be meaningless.
constexpr float kWalkFlatCornerSine = 1e-6f;

// No area: the two edges from corner 0 within 0.99999 of parallel, an edge of zero length,
// a corner that is not finite, or any corner flat to float precision. Only corner 0 has
// the angle rule, so a thin triangle with its sharp corners elsewhere stays walkable; the
// flat test keeps every corner's scale finite.
bool WalkDegenerate(const WalkBoxes& box, const WalkTri& t) {
    if (!WalkCornersInside(box, t)) return true;
    for (int32_t i = 0; i < 3; ++i) {
        const Vector3 p = WalkCorner(box, t, i);
        if (!WalkFinite(p)) return true;
        const Vector3 c = WalkCorner(box, t, i + 1) - p, d = WalkCorner(box, t, i + 2) - p;
        // Too short, or too long to measure in floats.
        const float cc = c.LengthSquared(), dd = d.LengthSquared();
        if (!(cc >= 1e-20f && dd >= 1e-20f && std::isfinite(cc) && std::isfinite(dd))) return true;
        const Vector3 cn = c.Normalized(), dn = d.Normalized();
        if (i == 0 && !(Dot(cn, dn) < 0.99999f)) return true;
        if (!(Cross(cn, dn).LengthSquared() > kWalkFlatCornerSine * kWalkFlatCornerSine)) return true;
    }
    return false;
}

// Pass 2: an edge's neighbour is the last other triangle, in order, with an edge joining
// the same two vertices; degenerate triangles take no part.
void WalkLinkNeighbours(WalkBoxes& box) {
    struct EdgeRef {
        uint64_t key;
        int32_t tri, edge;
    };
    std::vector<EdgeRef> refs;
    for (int32_t t = 0; t < box.mTris.GetSize(); ++t) {
        WalkTri& tri = box.mTris[t];
        for (int32_t e = 0; e < 3; ++e) {
            tri.mEdgeInfo[e].mEdgeFlags &= ~uint32_t(WalkBoxes::Edge::eNeighbour);
            tri.mEdgeInfo[e].mEdgeDest = -1;
        }
        if (tri.mFlags.Test(WalkTri::eDegenerate)) continue;
        for (int32_t e = 0; e < 3; ++e) {
            const uint32_t a = uint32_t(tri.mVerts[e]), b = uint32_t(tri.mVerts[(e + 1) % 3]);
            refs.push_back({(uint64_t(std::min(a, b)) << 32) | std::max(a, b), t, e});
        }
    }
    // Stable: within one key, triangles then edges stay in order.
    std::stable_sort(refs.begin(), refs.end(), [](const EdgeRef& x, const EdgeRef& y) { return x.key < y.key; });
    for (size_t first = 0; first < refs.size();) {
        size_t end = first;
        while (end < refs.size() && refs[end].key == refs[first].key) ++end;
        for (size_t i = first; i < end; ++i) {
            // A triangle with area joins two vertices by one edge only, so the last other
            // triangle's edge is the last entry, or the one before it.
            size_t match = end - 1;
            if (refs[match].tri == refs[i].tri) {
                if (match == first) continue;
                --match;
            }
            WalkBoxes::Edge& edge = box.mTris[refs[i].tri].mEdgeInfo[refs[i].edge];
            edge.mEdgeFlags |= WalkBoxes::Edge::eNeighbour;
            edge.mEdgeDest = refs[match].tri;
            edge.mEdgeDestEdge = refs[match].edge;
        }
        first = end;
    }
}

// Two lines are parallel when |d1 x d2|^2 <= 1e-10 |d1|^2 |d2|^2.
bool WalkParallel(const Vector3& d1, const Vector3& d2) {
    return Cross(d1, d2).LengthSquared() <= 1e-10f * d1.LengthSquared() * d2.LengthSquared();
}

// Pass 4: where the outline bends at a vertex, the corners there move to where the two
// inset outline edges cross.
void WalkInsetBoundaryCorners(WalkBoxes& box, WalkNormalPool& pool) {
    struct BoundaryEdge {
        int32_t tri, edge;
    };
    const int32_t vertCount = box.mVerts.GetSize();
    std::vector<std::vector<BoundaryEdge>> atVert(static_cast<size_t>(vertCount));
    for (int32_t t = 0; t < box.mTris.GetSize(); ++t) {
        const WalkTri& tri = box.mTris[t];
        if (tri.mFlags.Test(WalkTri::eDegenerate)) continue;
        for (int32_t e = 0; e < 3; ++e) {
            const WalkBoxes::Edge& edge = tri.mEdgeInfo[e];
            if (edge.mEdgeFlags & WalkBoxes::Edge::eNeighbour) continue;
            atVert[size_t(edge.mV1)].push_back({t, e});
            if (edge.mV2 != edge.mV1) atVert[size_t(edge.mV2)].push_back({t, e});
        }
    }
    // Keep only the two boundary edges that count at each vertex: the first found, and
    // the first of the last triangle with one when that is a later triangle, else the
    // next one of the first's triangle.
    for (std::vector<BoundaryEdge>& found : atVert) {
        if (found.size() < 2) continue;
        if (found.back().tri != found[0].tri) {
            const int32_t last = found.back().tri;
            size_t i = found.size() - 1;
            while (found[i - 1].tri == last) --i;
            found[1] = found[i];
        }
        found.resize(2);
    }
    // Scratch copies: every inset below reads the corner data as pass 3 left it.
    std::vector<SArray<int32_t, 3>> offsets(static_cast<size_t>(box.mTris.GetSize()));
    std::vector<SArray<float, 3>> scales(offsets.size());
    for (int32_t t = 0; t < box.mTris.GetSize(); ++t) {
        offsets[size_t(t)] = box.mTris[t].mVertOffsets;
        scales[size_t(t)] = box.mTris[t].mVertScales;
    }
    auto inset = [&](int32_t t, int32_t corner) {
        const WalkTri& tri = box.mTris[t];
        return WalkCorner(box, tri, corner) +
               WalkNormalAt(box, tri.mVertOffsets[corner]) * tri.mVertScales[corner] * 0.01f;
    };
    for (int32_t t = 0; t < box.mTris.GetSize(); ++t) {
        const WalkTri& tri = box.mTris[t];
        for (int32_t e = 0; e < 3; ++e) {
            if (!(tri.mEdgeInfo[e].mEdgeFlags & WalkBoxes::Edge::eNeighbour)) continue;
            for (int32_t corner : {e, (e + 1) % 3}) {
                const int32_t v = tri.mVerts[corner];
                const std::vector<BoundaryEdge>& found = atVert[size_t(v)];
                if (found.size() < 2) continue;
                const BoundaryEdge first = found[0], second = found[1];
                const bool secondIsOwn = second.tri == t;
                const BoundaryEdge lineA = secondIsOwn ? second : first;
                const BoundaryEdge lineB = secondIsOwn ? first : second;
                // Each line starts at the edge's far end, inset, and runs through its end at v.
                auto line = [&](const BoundaryEdge& b, Vector3& from, Vector3& to) {
                    const WalkBoxes::Edge& edge = box.mTris[b.tri].mEdgeInfo[b.edge];
                    const bool startsAtV = edge.mV1 == v;
                    const Vector3 near = inset(b.tri, startsAtV ? b.edge : (b.edge + 1) % 3);
                    from = inset(b.tri, startsAtV ? (b.edge + 1) % 3 : b.edge);
                    to = from + (near - from) * 1000.0f;
                };
                Vector3 a0, a1, b0, b1, f;
                line(lineA, a0, a1);
                line(lineB, b0, b1);
                const Vector3 pos = box.mVerts[v].mPos;
                if (WalkParallel(a1 - a0, b1 - b0))
                    f = ClosestPointOnSegment(a0, a1, pos);
                else
                    ClosestPointsSegmentSegment(a0, a1, b0, b1, f, nullptr);
                const Vector3 move = f - pos;
                const float scale = move.Length() * 100.0f;
                if (!WalkFinite(move) || !std::isfinite(scale)) continue; // past float range: keep the bisector
                offsets[size_t(t)][corner] = pool.Add(move.Normalized());
                scales[size_t(t)][corner] = scale;
            }
        }
    }
    for (int32_t t = 0; t < box.mTris.GetSize(); ++t) {
        box.mTris[t].mVertOffsets = offsets[size_t(t)];
        box.mTris[t].mVertScales = scales[size_t(t)];
    }
}

} // namespace

void WalkBoxRebuild(WalkBoxes& box) {
    WalkNormalPool pool(box);
    // Pass 1: faces, edge directions and the degenerate flag.
    for (WalkTri& t : box.mTris) {
        const bool degenerate = WalkDegenerate(box, t);
        if (degenerate) t.mFlags.Set(WalkTri::eDegenerate);
        else t.mFlags.Clear(WalkTri::eDegenerate);
        if (!WalkCornersInside(box, t)) {
            // Only a box edited past its vertices gets here: nothing to measure.
            t.mNormal = pool.Add(Vector3::Zero);
            for (int32_t i = 0; i < 3; ++i) t.mEdgeInfo[i].mEdgeDir = t.mNormal;
            continue;
        }
        const Vector3 p0 = WalkCorner(box, t, 0);
        const Vector3 e1 = (WalkCorner(box, t, 1) - p0).Normalized(), e2 = (WalkCorner(box, t, 2) - p0).Normalized();
        t.mNormal = pool.Add(WalkFiniteOrZero(Cross(e1, e2).Normalized()));
        for (int32_t i = 0; i < 3; ++i)
            t.mEdgeInfo[i].mEdgeDir =
                pool.Add(WalkFiniteOrZero((WalkCorner(box, t, i + 1) - WalkCorner(box, t, i)).Normalized()));
    }
    // Pass 3 before 2 changes nothing: adjacency reads only corner indices.
    for (WalkTri& t : box.mTris) {
        for (int32_t i = 0; i < 3; ++i) {
            t.mEdgeInfo[i].mV1 = t.mVerts[i];
            t.mEdgeInfo[i].mV2 = t.mVerts[(i + 1) % 3];
            if (t.mFlags.Test(WalkTri::eDegenerate)) {
                // No corner to move: keep the data finite.
                t.mVertOffsets[i] = pool.Add(Vector3::Zero);
                t.mVertScales[i] = 0.0f;
                continue;
            }
            const Vector3 p = WalkCorner(box, t, i);
            const Vector3 c = (WalkCorner(box, t, i + 1) - p).Normalized();
            const Vector3 d = (WalkCorner(box, t, i + 2) - p).Normalized();
            t.mVertOffsets[i] = pool.Add((c + d).Normalized());
            // 1 / sin(angle / 2), the sine from the chord |c - d| = 2 sin(angle / 2): exact
            // also for the sharp corners whose cosine rounds to 1.
            t.mVertScales[i] = 2.0f / (c - d).Length();
        }
    }
    WalkLinkNeighbours(box);
    WalkInsetBoundaryCorners(box, pool);
    for (WalkTri& t : box.mTris) t.mMaxRadius = 100000.0f;
}

bool WalkBoxClosestPointInTri(const WalkBoxes& box, int32_t tri, const Vector3& p, float radius, Vector3* out,
                              bool projectOnly) {
    if (WalkUnusable(box, tri) || !WalkFinite(p) || !std::isfinite(radius)) return false;
    const WalkTri& t = box.mTris[tri];
    const Vector3 n = WalkNormalAt(box, t.mNormal);
    const Vector3 o = WalkCorner(box, t, 0);
    const Vector3 q = p - n * (Dot(n, p) - Dot(n, o));
    Vector3 c[3];
    for (int32_t i = 0; i < 3; ++i)
        c[i] = WalkCorner(box, t, i) + WalkNormalAt(box, t.mVertOffsets[i]) * t.mVertScales[i] * radius;
    bool outside = false;
    Vector3 best;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < 3; ++i) {
        const Vector3& a = c[i];
        const Vector3& b = c[(i + 1) % 3];
        if (!(Dot(n, Cross(b - a, q - a)) < -1e-5f)) continue;
        const Vector3 candidate = ClosestPointOnSegment(a, b, q);
        const float distance = DistanceSquared(candidate, q);
        if (!outside || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
        outside = true;
    }
    if (projectOnly) {
        if (out) *out = q;
        return !outside;
    }
    if (!out) return !outside;
    *out = outside ? best : q;
    return true;
}

int32_t WalkBoxFindTri(const WalkBoxes& box, const Vector3& p) {
    if (!WalkFinite(p)) return -1;
    int32_t found = -1;
    float nearest = 0.0f;
    for (int32_t t = 0; t < box.mTris.GetSize(); ++t) {
        Vector3 onPlane;
        if (!WalkBoxClosestPointInTri(box, t, p, 0.0f, &onPlane, true)) continue;
        const float distance = (onPlane - p).Length();
        if (found < 0 || distance < nearest) {
            found = t;
            nearest = distance;
        }
    }
    return found;
}

bool WalkBoxGetNearestPoint(const WalkBoxes& box, const Vector3& p, float radius, Vector3& out, bool includeDisabled,
                            float height) {
    if (height != -1.0f) return WalkBoxRayCast(box, p + Vector3(0, height, 0), Vector3::Down, 0.0f, out, false, height);
    out = p;
    if (!WalkFinite(p)) return false;
    Vector3 best = p;
    bool found = false;
    for (int32_t t = 0; t < box.mTris.GetSize(); ++t) {
        const WalkTri& tri = box.mTris[t];
        if (!includeDisabled && tri.mFlags.Test(WalkTri::eDisabled)) continue;
        if (WalkUnusable(box, t)) continue;
        const Vector3 n = WalkNormalAt(box, tri.mNormal);
        if (n.y == 0.0f) continue;
        // The point of the plane straight above or below p.
        const Vector3 q = p - Vector3::Up * ((Dot(n, p) - Dot(n, WalkCorner(box, tri, 0))) / n.y);
        Vector3 c;
        if (!WalkBoxClosestPointInTri(box, t, q, radius, &c, false)) continue;
        const float d = (c - q).Length();
        if (d < 1e-5f) {
            out = c;
            return true;
        }
        if (!found || d < (best - q).Length()) {
            best = c;
            found = true;
        }
    }
    out = best;
    return false;
}

bool WalkBoxRayCast(const WalkBoxes& box, const Vector3& origin, const Vector3& direction, float radius,
                    Vector3& out, bool includeDisabled, float height) {
    out = Vector3::Zero;
    if (!WalkFinite(origin) || !WalkFinite(direction) || !std::isfinite(height)) return false;
    const bool level = height != -1.0f;
    bool found = false;
    float nearest = 0.0f;
    for (int32_t t = 0; t < box.mTris.GetSize(); ++t) {
        const WalkTri& tri = box.mTris[t];
        if (!includeDisabled && tri.mFlags.Test(WalkTri::eDisabled)) continue;
        if (WalkUnusable(box, t)) continue;
        const Vector3 n = WalkNormalAt(box, tri.mNormal);
        const float along = Dot(n, direction);
        if (along == 0.0f) continue;
        const Vector3 h = origin - direction * ((Dot(n, origin) - Dot(n, WalkCorner(box, tri, 0))) / along);
        Vector3 c;
        if (!WalkBoxClosestPointInTri(box, t, h, radius, &c, false)) continue;
        float d;
        if (level) {
            if (!(height >= std::fabs(origin.y - height - h.y))) continue;
            d = std::sqrt((c.x - h.x) * (c.x - h.x) + (c.z - h.z) * (c.z - h.z));
        } else {
            d = (c - h).Length();
        }
        if (d < 1e-5f) {
            out = c;
            return true;
        }
        if (!found || d < nearest) {
            out = c;
            nearest = d;
            found = true;
        }
    }
    return false;
}

Vector3 WalkBoxGetEdgeCrossing(const WalkBoxes& box, int32_t tri, int32_t edge, float radius, const Vector3& from,
                               const Vector3& to) {
    if (tri < 0 || tri >= box.mTris.GetSize() || edge < 0 || edge > 2 || !WalkCornersInside(box, box.mTris[tri]))
        return from;
    const WalkTri& t = box.mTris[tri];
    const Vector3 a = WalkCorner(box, t, edge), b = WalkCorner(box, t, edge + 1);
    const float lengthSquared = (b - a).LengthSquared();
    const float length = lengthSquared - 1e-20f < 0.0f ? 1.0f : std::sqrt(lengthSquared);
    const Vector3 step = (b - a) * (radius / length);
    Vector3 crossing;
    ClosestPointsSegmentSegment(a + step, b - step, from, to, crossing, nullptr);
    return crossing;
}

void WalkBoxEnableAllTris(WalkBoxes& box) {
    for (WalkTri& t : box.mTris) t.mFlags.Clear(WalkTri::eDisabled);
}

void WalkBoxSetTrisInBoxEnabled(WalkBoxes& box, const Vector3& mn, const Vector3& mx, const Transform& transform,
                                bool enable) {
    for (WalkTri& t : box.mTris) {
        if (!WalkCornersInside(box, t)) continue;
        Vector3 p[3];
        for (int32_t i = 0; i < 3; ++i) p[i] = transform.InverseTransformPoint(WalkCorner(box, t, i));
        if (!TriangleIntersectsBox(mn, mx, p[0], p[1], p[2])) continue;
        if (enable) t.mFlags.Clear(WalkTri::eDisabled);
        else t.mFlags.Set(WalkTri::eDisabled);
    }
}

void InstallMovementModules() {
    WalkBoxes::SetUpdateHook(&WalkBoxRebuild);
    Physics::Install();
}
