#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "renderdevice/MeshReferenceDirections.h"

namespace {

// Triangles (0, 1, 2) flat in z = 0 and (1, 3, 2) rising to (1, 1, 1); vertex 4 has none.
const float kRefPositions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1, 5, 5, 5};
// Then a triangle reaching vertex 9 (skipped); the other runs lie at or past the data's end.
const uint32_t kRefIndices[] = {0, 1, 2, 1, 3, 2, 0, 1, 9, 2, 1, 0};
const std::vector<MeshTriangleRun> kRefRuns = {{0, 3}, {12, 5}, {10, 1}};

std::vector<uint8_t> RefIndexBytes(uint32_t size) {
    std::vector<uint8_t> bytes;
    for (uint32_t i : kRefIndices) {
        uint8_t b[4];
        std::memcpy(b, &i, 4);
        bytes.insert(bytes.end(), b, b + size);
    }
    return bytes;
}

TEST(MeshReferenceDirections, NormalAnglesOfTwoTriangles) {
    constexpr float kQuarter = float(-3 * M_PI / 4);
    const float expected[5][2] = {
        {0.0f, 0.0f},              // only the flat triangle: straight up
        {kQuarter, 0.47765831f},   // the mean of both faces
        {kQuarter, 0.47765831f},
        {kQuarter, 0.95531662f},   // the rising face, (-1, -1, 1) / sqrt(3)
        {kQuarter, 0.95531662f},   // no triangles: the previous vertex's
    };
    for (uint32_t size : {2u, 4u}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> bytes = RefIndexBytes(size);
        std::vector<float> out(11, -9.0f);
        ComputeNormalReferenceDirections(kRefPositions, 5, {bytes.data(), 12, size}, kRefRuns, out.data());
        for (int v = 0; v < 5; ++v) {
            EXPECT_NEAR(out[2 * v], expected[v][0], 1e-5f) << v;
            EXPECT_NEAR(out[2 * v + 1], expected[v][1], 1e-5f) << v;
        }
        EXPECT_EQ(out[10], -9.0f);
    }
    // Vertex 0 without triangles is (0, 0).
    const uint32_t late[] = {1, 3, 2};
    std::vector<float> out(8, -9.0f);
    ComputeNormalReferenceDirections(kRefPositions, 4, {reinterpret_cast<const uint8_t*>(late), 3, 4}, {{0, 1}},
                                     out.data());
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_NEAR(out[2], float(-3 * M_PI / 4), 1e-5f);
}

TEST(MeshReferenceDirections, TangentAnglesFollowTheUVsAndLeaveTheNormal) {
    // One triangle whose u runs along y; vertex 1's normal leans towards y, so its tangent is
    // what is left of (0, 1, 0) off that normal: (0, 0.8, -0.6).
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float normals[] = {0, 0, 1, 0, 0.6f, 0.8f, 0, 0, 1};
    const float uvs[] = {0, 0, 0, 1, 1, 0};
    const uint16_t indices[] = {0, 1, 2};
    std::vector<float> out(6, -9.0f);
    ComputeTangentReferenceDirections(positions, normals, uvs, 3, {reinterpret_cast<const uint8_t*>(indices), 3, 2},
                                      {{0, 1}}, out.data());
    const float expected[3][2] = {{float(M_PI / 2), float(M_PI / 2)}, {float(M_PI / 2), 2.21429744f},
                                  {float(M_PI / 2), float(M_PI / 2)}};
    for (int v = 0; v < 3; ++v) {
        EXPECT_NEAR(out[2 * v], expected[v][0], 1e-5f) << v;
        EXPECT_NEAR(out[2 * v + 1], expected[v][1], 1e-5f) << v;
    }
}

// The sums written plainly: every run's triangles in order, each adding its vector again.
struct RefPlain {
    std::vector<float> sums, counts;
    RefPlain(const float* positions, const float* uvs, uint32_t verts, const std::vector<uint16_t>& indices,
             const std::vector<MeshTriangleRun>& runs)
        : sums(3 * verts, 0.0f), counts(verts, 0.0f) {
        for (const MeshTriangleRun& run : runs)
            for (uint32_t t = 0; t < run.mNumPrimitives && run.mStartIndex + 3 * t + 3 <= indices.size(); ++t) {
                const uint16_t* i = &indices[run.mStartIndex + 3 * t];
                float v[3];
                if (uvs) { // the tangent vector, for UVs with det 1
                    for (int k = 0; k < 3; ++k)
                        v[k] = (uvs[2 * i[2] + 1] - uvs[2 * i[0] + 1]) * (positions[3 * i[1] + k] - positions[3 * i[0] + k]) -
                               (uvs[2 * i[1] + 1] - uvs[2 * i[0] + 1]) * (positions[3 * i[2] + k] - positions[3 * i[0] + k]);
                } else {
                    float e1[3], e2[3];
                    for (int k = 0; k < 3; ++k) {
                        e1[k] = positions[3 * i[0] + k] - positions[3 * i[1] + k];
                        e2[k] = positions[3 * i[0] + k] - positions[3 * i[2] + k];
                    }
                    v[0] = e1[1] * e2[2] - e1[2] * e2[1], v[1] = e1[2] * e2[0] - e1[0] * e2[2],
                    v[2] = e1[0] * e2[1] - e1[1] * e2[0];
                    const float sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
                    if (sq >= 1e-20f)
                        for (float& c : v) c /= std::sqrt(sq);
                }
                for (int c = 0; c < 3; ++c) {
                    for (int k = 0; k < 3; ++k) sums[3 * i[c] + k] += v[k];
                    counts[i[c]] += 1.0f;
                }
            }
    }
    // Azimuth and inclination of vertex v's mean, taken off normal n when given.
    std::pair<float, float> Angles(uint32_t v, const float* n) const {
        float m[3];
        for (int k = 0; k < 3; ++k) m[k] = sums[3 * v + k] / counts[v];
        if (n) {
            const float d = n[0] * m[0] + n[1] * m[1] + n[2] * m[2];
            for (int k = 0; k < 3; ++k) m[k] -= n[k] * d;
        }
        const float l = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        return {std::atan2(m[1], m[0]), std::acos(m[2] / l)};
    }
};

// Sets that overlap, repeat, come out of order or start between triangles: each triangle
// counts once per set that reaches it.
TEST(MeshReferenceDirections, ATriangleCountsOncePerSetThatReachesIt) {
    // A bent strip: six vertices, four triangles with four different faces.
    const float positions[] = {0, 0, 0, 1, 0, 0.2f, 0, 1, 0.5f, 1, 1, 1.5f, 0, 2, 0.1f, 1, 2, 0.9f};
    const float normals[] = {0, 0, 1, 0, 0.6f, 0.8f, 0, 0, 1, 0.6f, 0, 0.8f, 0, 0, 1, 0, 0, 1};
    // v = y everywhere, so det = 1 for every triangle below.
    const float uvs[] = {0, 0, 1, 0, 0, 1, 1, 1, 0, 2, 1, 2};
    const std::vector<uint16_t> indices = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5};
    struct Case {
        const char* what;
        std::vector<MeshTriangleRun> runs;
    };
    const Case cases[] = {
        {"one set", {{0, 4}}},
        {"the same set three times", {{0, 4}, {0, 4}, {0, 4}}},
        {"two sets sharing the middle triangles", {{0, 3}, {3, 3}}},
        {"sets out of order, one inside another", {{6, 2}, {0, 4}, {3, 1}}},
        {"sets starting between triangles", {{0, 1}, {1, 3}, {9, 1}}},
        {"a set running past the end", {{6, 9}, {0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MeshIndexData data{reinterpret_cast<const uint8_t*>(indices.data()), uint32_t(indices.size()), 2};
        for (bool tangents : {false, true}) {
            SCOPED_TRACE(tangents ? "tangents" : "normals");
            std::vector<float> out(12, -9.0f);
            if (tangents) ComputeTangentReferenceDirections(positions, normals, uvs, 6, data, c.runs, out.data());
            else ComputeNormalReferenceDirections(positions, 6, data, c.runs, out.data());
            const RefPlain plain(positions, tangents ? uvs : nullptr, 6, indices, c.runs);
            for (uint32_t v = 0; v < 6; ++v) {
                ASSERT_GT(plain.counts[v], 0.0f) << v;
                const std::pair<float, float> want = plain.Angles(v, tangents ? normals + 3 * v : nullptr);
                EXPECT_NEAR(out[2 * v], want.first, 1e-5f) << v;
                EXPECT_NEAR(out[2 * v + 1], want.second, 1e-5f) << v;
            }
        }
    }
}

} // namespace
