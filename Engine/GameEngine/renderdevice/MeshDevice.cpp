#include "renderdevice/MeshDevice.h"

#include "renderdevice/SystemMemoryMeshDevice.h"

namespace {
MeshDevice* gInstalled = nullptr;
} // namespace

MeshDevice& GetMeshDevice() { return gInstalled ? *gInstalled : SystemMemoryMeshDevice::Get(); }

void SetMeshDevice(MeshDevice* device) { gInstalled = device; }

float MeshVertexAlphaOf(const uint8_t* data, int32_t numVerts, int32_t vertSize, int32_t vertex) {
    if (!data || vertex < 0 || vertex >= numVerts || vertSize < 4) return 1.0f;
    return float(data[size_t(vertex) * size_t(vertSize) + 3]) / 255.0f;
}

float MeshAverageVertexAlphaOf(const uint8_t* data, int32_t numVerts, int32_t vertSize) {
    if (!data || numVerts <= 0 || vertSize < 4) return 0.0f;
    double sum = 0.0;
    for (int32_t v = 0; v < numVerts; ++v) sum += MeshVertexAlphaOf(data, numVerts, vertSize, v);
    return float(sum / numVerts);
}
