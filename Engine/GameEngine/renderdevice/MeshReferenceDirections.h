#pragma once
// The reference directions (azimuth, inclination per vertex) that compressed normal and
// tangent streams are coded against, from a mesh's positions, normals and first UV set (three,
// three and two floats a vertex, packed) and its triangles. Indices are read at the index
// buffer's own size (2 or 4 bytes); a triangle with an index at or past the vertex count is
// skipped, and a triangle set stops at the end of the index data. A triangle in several sets
// counts once per set (its vector scaled by their number), and costs one visit however many
// sets span it. A vertex without triangles takes the previous vertex's angles, vertex 0 (0, 0).
#include <cstdint>
#include <vector>

struct MeshTriangleRun {
    uint32_t mStartIndex = 0;
    uint32_t mNumPrimitives = 0;
};

struct MeshIndexData {
    const uint8_t* mpData = nullptr;
    uint32_t mNumIndices = 0;
    uint32_t mIndexSize = 2;
};

// out: 2 x numVerts floats.
void ComputeNormalReferenceDirections(const float* positions, uint32_t numVerts, const MeshIndexData& indices,
                                      const std::vector<MeshTriangleRun>& runs, float* out);
void ComputeTangentReferenceDirections(const float* positions, const float* normals, const float* uvs,
                                       uint32_t numVerts, const MeshIndexData& indices,
                                       const std::vector<MeshTriangleRun>& runs, float* out);
