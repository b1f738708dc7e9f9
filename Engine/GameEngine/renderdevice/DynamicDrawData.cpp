#include "renderdevice/DynamicDrawData.h"

#include "core/BlockPool.h"
#include "renderdevice/BuiltInRenderResources.h"
#include "resource/ResourceRuntimeHooks.h"

namespace {

using DynamicDrawList = IntrusiveList<DynamicDrawData, 0>;

DynamicDrawList gDynamicInUse;
DynamicDrawList gDynamicFree;

BlockPool& DynamicDrawPool() {
    static BlockPool pool(false, "DynamicDrawData", sizeof(DynamicDrawData), 32, 32, -3);
    return pool;
}

struct DynamicDrawComponent {
    int32_t slot;
    uint32_t offset, count;
    int32_t type;
};

struct DynamicDrawFormat {
    int32_t stride;
    int32_t componentCount;
    DynamicDrawComponent components[2];
};

constexpr int32_t kDynFloat = K3VertexComponent::eVTypeFloat;
constexpr int32_t kDynU8N = K3VertexComponent::eVTypeU8N;
constexpr int32_t kDynPosition = K3VertexBuffer::eSlotPosition;
constexpr int32_t kDynUV = K3VertexBuffer::eSlotUV1;

constexpr DynamicDrawFormat kDynamicDrawFormats[DynamicDrawData::eFormatCount] = {
    {12, 1, {{kDynPosition, 0, 3, kDynFloat}, {}}},
    {8, 1, {{kDynPosition, 0, 2, kDynFloat}, {}}},
    {4, 1, {{K3VertexBuffer::eSlotColor, 0, 4, kDynU8N}, {}}},
    {4, 1, {{K3VertexBuffer::eSlotColor2, 0, 1, kDynFloat}, {}}},
    {16, 2, {{kDynPosition, 0, 3, kDynFloat}, {K3VertexBuffer::eSlotColor, 12, 4, kDynU8N}}},
    {16, 2, {{kDynPosition, 0, 2, kDynFloat}, {kDynUV, 8, 2, kDynFloat}}},
    {20, 2, {{kDynPosition, 0, 3, kDynFloat}, {kDynUV, 12, 2, kDynFloat}}},
    {24, 2, {{kDynPosition, 0, 3, kDynFloat}, {kDynUV, 12, 3, kDynFloat}}},
};

} // namespace

void* DynamicDrawData::operator new(size_t size) noexcept { return DynamicDrawPool().Alloc(size, "DynamicDrawData"); }

void DynamicDrawData::operator delete(void* block) noexcept { DynamicDrawPool().Free(block); }

int32_t DynamicDrawData::GetStride(int32_t format) {
    return format >= 0 && format < eFormatCount ? kDynamicDrawFormats[format].stride : 0;
}

int32_t DynamicDrawData::SetupVertexFormat(K3VertexBuffer& buffer, int32_t format) {
    for (int32_t s = 0; s < K3VertexBuffer::kComponentSlots; ++s) buffer.SetComponent(s, 0, 0, K3VertexComponent::eVTypeNone);
    if (format < 0 || format >= eFormatCount) return 0;
    const DynamicDrawFormat& f = kDynamicDrawFormats[format];
    for (int32_t i = 0; i < f.componentCount; ++i) {
        const DynamicDrawComponent& c = f.components[i];
        buffer.SetComponent(c.slot, c.offset, c.count, c.type);
    }
    return f.stride;
}

int64_t DynamicDrawData::CapacityFor(int32_t count) { return ((int64_t(count) * 4) / 3 + 15) & ~int64_t(15); }

void DynamicDrawData::Destroy(DynamicDrawData* record) { delete record; }

void* DynamicDrawData::Begin(DynamicDrawData*& out, int32_t format, int32_t count, int32_t primitive) {
    out = nullptr;
    if (count < 1 || format < 0 || format >= eFormatCount || primitive < ePrimitivePlain ||
        primitive > ePrimitiveQuads)
        return nullptr;
    const int64_t capacity = CapacityFor(count);
    if (capacity > kMaxCapacity) return nullptr;

    // Best fit; of equal capacities the last one in the list.
    DynamicDrawData* best = nullptr;
    int32_t bound = kMaxCapacity;
    for (DynamicDrawData* r = gDynamicFree.GetHead(); r; r = DynamicDrawList::Next(r)) {
        const int32_t have = r->mVertexBuffer.mNumVerts;
        if (have >= count && r->mFormat == format && r->mPrimitive == primitive && have <= bound) {
            best = r;
            bound = have;
        }
    }
    if (best) {
        gDynamicFree.Remove(best);
    } else {
        best = new DynamicDrawData;
        if (!best) return nullptr;
        const int32_t stride = SetupVertexFormat(best->mVertexBuffer, format);
        best->mVertexBuffer.SetResourceType(eRenderResource_DynamicMesh);
        best->mVertexBuffer.Create(int32_t(capacity), stride, 0, K3VertexBuffer::eUsageDynamic);
        best->mVertexArray.SetVertexBuffer(&best->mVertexBuffer);
        best->mFormat = format;
        best->mPrimitive = primitive;
        if (primitive == ePrimitiveQuads)
            best->mVertexArray.SetIndexBuffer(BuiltInRenderResources::GetIndexBuffer(BuiltInRenderResources::eIB_Quads));
    }
    gDynamicInUse.PushBack(best);
    best->mLastUse = ResourceRuntimeHooks::FrameNumber();
    if (!best->mVertexBuffer.Lock(false)) return nullptr;
    out = best;
    return best->mVertexBuffer.GetLockedData();
}

K3VertexArray* DynamicDrawData::End(DynamicDrawData*& record) {
    if (!record) return nullptr;
    DynamicDrawData* r = record;
    record = nullptr;
    r->mVertexBuffer.Unlock();
    return &r->mVertexArray;
}

void DynamicDrawData::EndFrame() {
    const int32_t now = ResourceRuntimeHooks::FrameNumber();
    for (DynamicDrawData* r = gDynamicFree.GetHead(); r;) {
        DynamicDrawData* next = DynamicDrawList::Next(r);
        if (now - r->mLastUse >= kMaxIdleFrames) {
            gDynamicFree.Remove(r);
            Destroy(r);
        }
        r = next;
    }
    while (DynamicDrawData* r = gDynamicInUse.GetHead()) {
        gDynamicInUse.Remove(r);
        gDynamicFree.PushBack(r);
    }
}

uint32_t DynamicDrawData::FreeMemory(uint32_t bytes) {
    uint32_t freed = 0;
    while (DynamicDrawData* r = gDynamicFree.GetHead()) {
        gDynamicFree.Remove(r);
        const int32_t size = r->mVertexBuffer.GetResourceSize();
        freed += uint32_t(size > 0 ? size : 0);
        Destroy(r);
        if (freed >= bytes) break;
    }
    return freed;
}

void DynamicDrawData::ReleaseAll() {
    for (DynamicDrawList* list : {&gDynamicFree, &gDynamicInUse})
        while (DynamicDrawData* r = list->GetHead()) {
            list->Remove(r);
            Destroy(r);
        }
}

bool DynamicDrawData::CreateVertexBuffer(K3VertexBuffer_D3D& buffer, int32_t format, int32_t count) {
    const int32_t stride = SetupVertexFormat(buffer, format);
    return buffer.Create(count, stride, 0, K3VertexBuffer::eUsageStatic);
}

void* DynamicDrawData::CreateAndLockVertexBuffer(K3VertexBuffer_D3D& buffer, int32_t format, int32_t count) {
    if (!CreateVertexBuffer(buffer, format, count) || !buffer.Lock(false)) return nullptr;
    return buffer.GetLockedData();
}

bool DynamicDrawData::UnlockVertexBuffer(K3VertexBuffer_D3D& buffer) { return buffer.Unlock(); }

void* DynamicDrawData::CreateAndLockIndexBuffer(K3IndexBuffer_D3D& buffer, int32_t count) {
    if (!buffer.Create(count, K3IndexBuffer::eFormatIndex16, K3VertexBuffer::eUsageStatic) || !buffer.Lock())
        return nullptr;
    return buffer.GetLockedData();
}

bool DynamicDrawData::UnlockIndexBuffer(K3IndexBuffer_D3D& buffer) { return buffer.Unlock(); }

std::vector<const DynamicDrawData*> DynamicDrawData::GetInUseRecords() {
    std::vector<const DynamicDrawData*> out;
    for (DynamicDrawData* r = gDynamicInUse.GetHead(); r; r = DynamicDrawList::Next(r)) out.push_back(r);
    return out;
}

std::vector<const DynamicDrawData*> DynamicDrawData::GetFreeRecords() {
    std::vector<const DynamicDrawData*> out;
    for (DynamicDrawData* r = gDynamicFree.GetHead(); r; r = DynamicDrawList::Next(r)) out.push_back(r);
    return out;
}
