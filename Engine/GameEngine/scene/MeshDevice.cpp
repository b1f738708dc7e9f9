#include "scene/MeshDevice.h"

#include "scene/SystemMemoryMeshDevice.h"

namespace {
MeshDevice* gInstalled = nullptr;
} // namespace

MeshDevice& GetMeshDevice() { return gInstalled ? *gInstalled : SystemMemoryMeshDevice::Get(); }

void SetMeshDevice(MeshDevice* device) { gInstalled = device; }
