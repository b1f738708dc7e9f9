#pragma once
// The base of every object that holds device memory (textures, render targets, vertex
// and index buffers, effect binaries). Every live resource is in one process-wide list, so
// the device can have all of them let go of their device objects before a reset and make
// them again after it; the base keeps the bytes they hold, in total and per type, which
// the object cache counts in its memory budget. Main thread only.
#include <cstdint>
#include <functional>

#include "core/IntrusiveList.h"

class ResourceDeviceMemory;

enum RenderResourceType : int32_t {
    eRenderResource_Unknown = 0,
    eRenderResource_RenderTarget = 1,
    eRenderResource_DiffuseTexture = 2,
    eRenderResource_NormalmapTexture = 3,
    eRenderResource_LightmapTexture = 4,
    eRenderResource_DetailTexture = 5,
    eRenderResource_MiscTexture = 6,
    eRenderResource_StaticMesh = 7,
    eRenderResource_DynamicMesh = 8,
    eRenderResource_Effect = 9,
    eRenderResource_Count = 10,
};

class K3RenderResource : public ListNode<K3RenderResource, 0> {
public:
    K3RenderResource();
    // Counts once more in the totals: the copy takes the other's type and size.
    K3RenderResource(const K3RenderResource& other);
    K3RenderResource& operator=(const K3RenderResource&) = delete;
    virtual ~K3RenderResource();

    // Slots 1 and 2: a resource's device objects around a device reset.
    virtual void ReleaseDeviceObjects() {}
    virtual void RestoreDeviceObjects() {}

    void SetResourceType(int32_t type);
    void SetResourceSize(int32_t bytes);
    void AddResourceSize(int32_t bytes);
    int32_t GetResourceType() const { return mResourceType; }
    int32_t GetResourceSize() const { return mResourceSize; }

    // "Unknown" outside 1 to 9.
    static const char* GetTypeName(int32_t type);

    // Around a device reset. A resource made by another's release is linked after the
    // walk, so the same walk never visits it; a resource may destroy itself from its
    // own release.
    static void ReleaseAllDeviceObjects();
    static void RestoreAllDeviceObjects();
    // Work a release must not do while the walk runs (it may destroy resources the walk
    // has yet to visit): queued until the outermost walk ends, in order; at once when no
    // walk runs.
    static void RunAfterReleaseWalk(std::function<void()> work);

    static int32_t GetTotalResourceSize();
    static int32_t GetResourceSizeByType(int32_t type);
    static int32_t GetLiveCount();
    // The device-memory seam of the object cache: bytes in use are the total above.
    static ResourceDeviceMemory& DeviceMemory();

protected:
    int32_t mResourceType = eRenderResource_Unknown;
    int32_t mResourceSize = 0;

private:
    void Link();
    bool mbPending = false;
};
