#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/MeshReferenceDirections.h"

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

} // namespace
