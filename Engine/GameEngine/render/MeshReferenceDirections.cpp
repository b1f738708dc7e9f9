#include "render/MeshReferenceDirections.h"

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

// Calls add(i0, i1, i2) for every triangle within the index data and the vertex count.
template <typename Add>
void RefEachTriangle(uint32_t numVerts, const MeshIndexData& d, const std::vector<MeshTriangleRun>& runs, Add add) {
    if (!d.mpData) return;
    for (const MeshTriangleRun& run : runs) {
        for (uint64_t t = 0; t < run.mNumPrimitives; ++t) {
            const uint64_t first = uint64_t(run.mStartIndex) + 3 * t;
            if (first + 3 > d.mNumIndices) break;
            const uint32_t i[3] = {RefIndex(d, uint32_t(first)), RefIndex(d, uint32_t(first + 1)),
                                   RefIndex(d, uint32_t(first + 2))};
            if (i[0] >= numVerts || i[1] >= numVerts || i[2] >= numVerts) continue;
            add(i[0], i[1], i[2]);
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
    RefEachTriangle(numVerts, indices, runs, [&](uint32_t a, uint32_t b, uint32_t c) {
        const RefVec e1 = RefSub(positions, a, b), e2 = RefSub(positions, a, c);
        const RefVec n = RefNormalised({e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x});
        for (uint32_t v : {a, b, c}) {
            sums[v] = {sums[v].x + n.x, sums[v].y + n.y, sums[v].z + n.z};
            ++counts[v];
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
    RefEachTriangle(numVerts, indices, runs, [&](uint32_t o, uint32_t t, uint32_t u) {
        const RefVec e1 = RefSub(positions, t, o), e2 = RefSub(positions, u, o);
        const float ds1 = uvs[2 * t] - uvs[2 * o], dq1 = uvs[2 * t + 1] - uvs[2 * o + 1];
        const float ds2 = uvs[2 * u] - uvs[2 * o], dq2 = uvs[2 * u + 1] - uvs[2 * o + 1];
        const float det = dq2 * ds1 - dq1 * ds2;
        const float h = det == 0.0f ? 1.0f : 1.0f / det;
        const RefVec d = {(dq2 * e1.x - dq1 * e2.x) * h, (dq2 * e1.y - dq1 * e2.y) * h, (dq2 * e1.z - dq1 * e2.z) * h};
        for (uint32_t v : {o, t, u}) {
            sums[v] = {sums[v].x + d.x, sums[v].y + d.y, sums[v].z + d.z};
            ++counts[v];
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
