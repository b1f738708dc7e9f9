#include "renderdevice/MeshReferenceDirections.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct RefVec {
    float x = 0, y = 0, z = 0;
};

RefVec RefSub(const float* p, uint32_t a, uint32_t b) {
    return {p[3 * a] - p[3 * b], p[3 * a + 1] - p[3 * b + 1], p[3 * a + 2] - p[3 * b + 2]};
}

// Unit length when long enough, else as it is.
RefVec RefNormalised(RefVec v) {
    const float sq = v.x * v.x + v.y * v.y + v.z * v.z;
    if (sq >= 1e-20f) {
        const float inv = 1.0f / std::sqrt(sq);
        v = {v.x * inv, v.y * inv, v.z * inv};
    }
    return v;
}

// A triangle in w runs counts w times; once (the usual case) leaves v as it is.
RefVec RefScaled(RefVec v, uint32_t w) {
    if (w == 1) return v;
    const float k = float(w);
    return {v.x * k, v.y * k, v.z * k};
}

uint32_t RefIndex(const MeshIndexData& d, uint32_t i) {
    if (d.mIndexSize == 2) {
        uint16_t v;
        std::memcpy(&v, d.mpData + size_t(i) * 2, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, d.mpData + size_t(i) * 4, 4);
    return v;
}

// Calls add(i0, i1, i2, weight) once for every triangle within the index data and the
// vertex count that some run covers, weight being the number of runs covering it, in the
// order the runs first reach the triangles. A triangle is known by the position of its first
// index; each run's positions are visited once through a skip list (positions a step of 3
// apart, each pointing at the next not yet visited), so runs spanning the same indices cost
// the indices once, not once per run.
template <typename Add>
void RefEachTriangle(uint32_t numVerts, const MeshIndexData& d, const std::vector<MeshTriangleRun>& runs, Add add) {
    if (!d.mpData || d.mNumIndices < 3) return;
    const uint64_t positions = uint64_t(d.mNumIndices) - 2; // first indices of whole triangles
    // The positions [first, end) a step of 3 apart that run covers.
    const auto span = [&](const MeshTriangleRun& run, uint64_t& first, uint64_t& end) {
        first = run.mStartIndex;
        const uint64_t fit = first < positions ? (positions - first + 2) / 3 : 0;
        end = first + 3 * std::min<uint64_t>(run.mNumPrimitives, fit);
    };
    // Runs covering each position: +1 at a run's first position, -1 past its last, summed
    // along each step of 3.
    std::vector<int32_t> weight(size_t(positions) + 3, 0);
    for (const MeshTriangleRun& run : runs) {
        uint64_t first, end;
        span(run, first, end);
        if (first >= end) continue;
        ++weight[size_t(first)];
        --weight[size_t(end)];
    }
    for (size_t p = 3; p < weight.size(); ++p) weight[p] += weight[p - 3];
    std::vector<uint32_t> next(size_t(positions) + 3);
    for (size_t p = 0; p < next.size(); ++p) next[p] = uint32_t(p);
    const auto unvisited = [&next](uint32_t p) {
        uint32_t root = p;
        while (next[root] != root) root = next[root];
        while (next[p] != root) {
            const uint32_t up = next[p];
            next[p] = root;
            p = up;
        }
        return root;
    };
    for (const MeshTriangleRun& run : runs) {
        uint64_t first, end;
        span(run, first, end);
        for (uint32_t p = first < end ? unvisited(uint32_t(first)) : uint32_t(end); p < end; p = unvisited(p)) {
            next[p] = p + 3;
            const uint32_t i[3] = {RefIndex(d, p), RefIndex(d, p + 1), RefIndex(d, p + 2)};
            p += 3;
            if (i[0] >= numVerts || i[1] >= numVerts || i[2] >= numVerts) continue;
            add(i[0], i[1], i[2], uint32_t(weight[p - 3]));
        }
    }
}

void RefToAngles(const std::vector<RefVec>& sums, const std::vector<uint32_t>& counts, float* out) {
    float previous[2] = {0.0f, 0.0f};
    for (size_t v = 0; v < sums.size(); ++v) {
        if (counts[v] > 0) {
            const RefVec n = sums[v];
            previous[0] = (n.x == 0.0f && n.y == 0.0f) ? 0.0f : std::atan2(n.y, n.x);
            previous[1] = std::acos(std::clamp(n.z, -1.0f, 1.0f));
        }
        out[2 * v] = previous[0];
        out[2 * v + 1] = previous[1];
    }
}

} // namespace

void ComputeNormalReferenceDirections(const float* positions, uint32_t numVerts, const MeshIndexData& indices,
                                      const std::vector<MeshTriangleRun>& runs, float* out) {
    std::vector<RefVec> sums(numVerts);
    std::vector<uint32_t> counts(numVerts, 0);
    RefEachTriangle(numVerts, indices, runs, [&](uint32_t a, uint32_t b, uint32_t c, uint32_t w) {
        const RefVec e1 = RefSub(positions, a, b), e2 = RefSub(positions, a, c);
        const RefVec n = RefScaled(
            RefNormalised({e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x}), w);
        for (uint32_t v : {a, b, c}) {
            sums[v] = {sums[v].x + n.x, sums[v].y + n.y, sums[v].z + n.z};
            counts[v] += w;
        }
    });
    for (uint32_t v = 0; v < numVerts; ++v) {
        if (!counts[v]) continue;
        const float k = 1.0f / float(counts[v]);
        sums[v] = RefNormalised({sums[v].x * k, sums[v].y * k, sums[v].z * k});
    }
    RefToAngles(sums, counts, out);
}

void ComputeTangentReferenceDirections(const float* positions, const float* normals, const float* uvs,
                                       uint32_t numVerts, const MeshIndexData& indices,
                                       const std::vector<MeshTriangleRun>& runs, float* out) {
    std::vector<RefVec> sums(numVerts);
    std::vector<uint32_t> counts(numVerts, 0);
    RefEachTriangle(numVerts, indices, runs, [&](uint32_t o, uint32_t t, uint32_t u, uint32_t w) {
        const RefVec e1 = RefSub(positions, t, o), e2 = RefSub(positions, u, o);
        const float ds1 = uvs[2 * t] - uvs[2 * o], dq1 = uvs[2 * t + 1] - uvs[2 * o + 1];
        const float ds2 = uvs[2 * u] - uvs[2 * o], dq2 = uvs[2 * u + 1] - uvs[2 * o + 1];
        const float det = dq2 * ds1 - dq1 * ds2;
        const float h = det == 0.0f ? 1.0f : 1.0f / det;
        const RefVec d = RefScaled(
            {(dq2 * e1.x - dq1 * e2.x) * h, (dq2 * e1.y - dq1 * e2.y) * h, (dq2 * e1.z - dq1 * e2.z) * h}, w);
        for (uint32_t v : {o, t, u}) {
            sums[v] = {sums[v].x + d.x, sums[v].y + d.y, sums[v].z + d.z};
            counts[v] += w;
        }
    });
    for (uint32_t v = 0; v < numVerts; ++v) {
        if (!counts[v]) continue;
        const RefVec n = {normals[3 * v], normals[3 * v + 1], normals[3 * v + 2]};
        const RefVec s = sums[v];
        const float dot = n.x * s.x + n.y * s.y + n.z * s.z;
        sums[v] = RefNormalised({s.x - n.x * dot, s.y - n.y * dot, s.z - n.z * dot});
    }
    RefToAngles(sums, counts, out);
}
