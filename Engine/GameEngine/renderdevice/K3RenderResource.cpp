#include "renderdevice/K3RenderResource.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "renderdevice/DynamicDrawData.h"
#include "renderdevice/K3RenderTarget.h"
#include "resource/ResourceRuntimeHooks.h"

namespace {

using ResourceList = IntrusiveList<K3RenderResource, 0>;

ResourceList gResources;
ResourceList gPending; // made while a release walk runs
int32_t gReleaseDepth = 0;
std::vector<std::function<void()>> gAfterWalk;
// Kept wide: sizes come from stored files and may sum past 2 GB; answers saturate.
int64_t sTotalResourceSize = 0;
int64_t sResourceSizeByType[eRenderResource_Count] = {};

int32_t Saturated(int64_t bytes) { return int32_t(std::clamp<int64_t>(bytes, INT32_MIN, INT32_MAX)); }

int32_t ClampType(int32_t type) { return type >= 0 && type < eRenderResource_Count ? type : 0; }

class RenderDeviceMemory final : public ResourceDeviceMemory {
public:
    uint32_t GetSecondaryBytesInUse() override {
        return uint32_t(std::clamp<int64_t>(sTotalResourceSize, 0, UINT32_MAX));
    }
    // Dynamic draw records first, then targets the pool has not used lately.
    void ReleaseSpareBuffers(uint32_t bytes) override {
        DynamicDrawData::FreeMemory(bytes);
        K3RenderTargetPool::AgeAll();
    }
};

} // namespace

K3RenderResource::K3RenderResource() { Link(); }

K3RenderResource::K3RenderResource(const K3RenderResource& other) : ListNode(other) {
    Link();
    mResourceType = ClampType(other.mResourceType);
    SetResourceSize(other.mResourceSize);
}

K3RenderResource::~K3RenderResource() {
    (mbPending ? gPending : gResources).Remove(this);
    sTotalResourceSize -= mResourceSize;
    sResourceSizeByType[mResourceType] -= mResourceSize;
}

void K3RenderResource::Link() {
    mbPending = gReleaseDepth > 0;
    (mbPending ? gPending : gResources).PushBack(this);
}

void K3RenderResource::SetResourceType(int32_t type) {
    type = ClampType(type);
    if (type == mResourceType) return;
    sResourceSizeByType[mResourceType] -= mResourceSize;
    sResourceSizeByType[type] += mResourceSize;
    mResourceType = type;
}

void K3RenderResource::SetResourceSize(int32_t bytes) {
    sTotalResourceSize += int64_t(bytes) - mResourceSize;
    sResourceSizeByType[mResourceType] += int64_t(bytes) - mResourceSize;
    mResourceSize = bytes;
}

void K3RenderResource::AddResourceSize(int32_t bytes) { SetResourceSize(Saturated(int64_t(mResourceSize) + bytes)); }

const char* K3RenderResource::GetTypeName(int32_t type) {
    static const char* const kNames[eRenderResource_Count] = {
        "Unknown",           "Render Target", "Diffuse Texture", "Normalmap Texture", "Lightmap Texture",
        "Detail Texture",    "Misc Texture",  "Static Mesh",     "Dynamic Mesh",      "Effect"};
    return kNames[ClampType(type)];
}

void K3RenderResource::ReleaseAllDeviceObjects() {
    ++gReleaseDepth;
    for (K3RenderResource* r = gResources.GetHead(); r;) {
        K3RenderResource* next = ResourceList::Next(r);
        r->ReleaseDeviceObjects();
        r = next;
    }
    --gReleaseDepth;
    // Only the outermost walk moves what was made meanwhile.
    if (gReleaseDepth > 0) return;
    while (K3RenderResource* r = gPending.GetHead()) {
        gPending.Remove(r);
        r->mbPending = false;
        gResources.PushBack(r);
    }
    // Work queued meanwhile may queue more; it runs at once, the walk being over.
    std::vector<std::function<void()>> work;
    work.swap(gAfterWalk);
    for (std::function<void()>& w : work) w();
}

void K3RenderResource::RunAfterReleaseWalk(std::function<void()> work) {
    if (!work) return;
    if (gReleaseDepth > 0) gAfterWalk.push_back(std::move(work));
    else work();
}

void K3RenderResource::RestoreAllDeviceObjects() {
    for (K3RenderResource* r = gResources.GetHead(); r;) {
        K3RenderResource* next = ResourceList::Next(r);
        r->RestoreDeviceObjects();
        r = next;
    }
}

int32_t K3RenderResource::GetTotalResourceSize() { return Saturated(sTotalResourceSize); }
int32_t K3RenderResource::GetResourceSizeByType(int32_t type) { return Saturated(sResourceSizeByType[ClampType(type)]); }
int32_t K3RenderResource::GetLiveCount() { return gResources.GetCount() + gPending.GetCount(); }

ResourceDeviceMemory& K3RenderResource::DeviceMemory() {
    static RenderDeviceMemory sMemory;
    return sMemory;
}
