// A mesh's vertex data through the system-memory stand-in of the mesh device: vertex
// alphas of the colour stream and components read as floats.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "renderdevice/D3DMesh.h"
#include "renderdevice/SystemMemoryMeshDevice.h"
#include "scene/support/SceneFixture.h"

using namespace scenetest;

namespace {

class D3DMeshVertexDataTest : public SceneFixture {};

SystemMemoryVertexBuffer* VertexDataStream(D3DMesh& mesh, int32_t stream, int32_t verts, int32_t size,
                                           const std::vector<uint8_t>& bytes) {
    auto* buffer = new SystemMemoryVertexBuffer;
    buffer->mNumVerts = verts;
    buffer->mVertSize = size;
    EXPECT_TRUE(buffer->mData.Assign(bytes.data(), uint32_t(bytes.size())));
    mesh.SetVertexStream(stream, buffer);
    return buffer;
}

TEST_F(D3DMeshVertexDataTest, VertexAlphasComeFromByteThreeOfEachColour) {
    const struct {
        const char* what;
        int32_t verts, size; // -1: no colour stream
        std::vector<uint8_t> bytes;
        std::vector<float> alphas; // vertices -1 .. verts
        float average;
    } rows[] = {
        {"no colour stream", -1, 4, {}, {1.0f, 1.0f, 1.0f}, 0.0f},
        {"no vertices", 0, 4, {}, {1.0f, 1.0f}, 0.0f},
        {"two vertices", 2, 4, {7, 7, 7, 255, 7, 7, 7, 51}, {1.0f, 1.0f, 0.2f, 1.0f}, 0.6f},
        {"vertices too small for an alpha", 2, 3, {1, 2, 3, 4, 5, 6}, {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f},
        {"data shorter than its header says", 3, 4, {1, 2, 3, 4}, {1.0f, 1.0f}, 0.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        D3DMesh mesh;
        if (row.verts >= 0) VertexDataStream(mesh, D3DMesh::eColorStream, row.verts, row.size, row.bytes);
        for (size_t i = 0; i < row.alphas.size(); ++i)
            EXPECT_FLOAT_EQ(mesh.GetVertexAlpha(int32_t(i) - 1), row.alphas[i]) << int32_t(i) - 1;
        EXPECT_FLOAT_EQ(mesh.GetAverageVertexAlpha(), row.average);
    }
}

TEST_F(D3DMeshVertexDataTest, TheStandInReadsFloatComponentsInsideTheirVertices) {
    const std::vector<float> values = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    D3DMesh mesh;
    SystemMemoryVertexBuffer* buffer = VertexDataStream(mesh, D3DMesh::ePosStream, 2, 16, bytes);
    buffer->SetComponent(0, 4, 2, K3VertexComponent::eVTypeFloat);
    float out[2][3] = {{-1, -1, -1}, {-1, -1, -1}};
    ASSERT_TRUE(D3DMesh::ReadComponentAsFloats(*buffer, &out[0][0], 12, 5, 0));
    EXPECT_EQ(out[0][0], 2.0f);
    EXPECT_EQ(out[0][1], 3.0f);
    EXPECT_EQ(out[0][2], -1.0f); // the stride's gap stays
    EXPECT_EQ(out[1][1], 7.0f);
    float one[3] = {-1, -1, -1};
    ASSERT_TRUE(D3DMesh::ReadComponentAsFloats(*buffer, one, 12, 1, 0));
    EXPECT_EQ(one[0], 2.0f);

    const struct {
        const char* what;
        K3VertexComponent component;
        int32_t slot;
    } refused[] = {
        {"an absent slot", {0, 0, K3VertexComponent::eVTypeNone}, 0},
        {"a slot out of range", {0, 1, K3VertexComponent::eVTypeFloat}, 12},
        {"a component past the vertex", {8, 3, K3VertexComponent::eVTypeFloat}, 0},
        {"a type the stand-in cannot decode", {0, 4, K3VertexComponent::eVTypeU8N}, 0},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.what);
        if (row.slot < K3VertexBuffer::kComponentSlots) buffer->mVertexComponents[row.slot] = row.component;
        EXPECT_FALSE(D3DMesh::ReadComponentAsFloats(*buffer, &out[0][0], 12, 2, row.slot));
    }
}

} // namespace
