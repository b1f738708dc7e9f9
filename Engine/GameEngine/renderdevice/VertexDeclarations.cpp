// Vertex declarations per (vertex array, stream mask) and the shared declaration cache.
#include "renderdevice/VertexDeclarations.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "core/CRC32.h"
#include "renderdevice/K3MeshBuffer_D3D.h"
#include "renderdevice/RenderDevice.h"

namespace d3d = plat::d3d9;

struct VertexDeclarationCacheEntry {
    uint32_t crc = 0;
    std::vector<d3d::VertexElement> elements; // without the end marker
    std::unique_ptr<d3d::VertexDeclaration> declaration;
    int32_t holders = 0;
};

namespace {

// Equal CRCs keep their insertion order (a multimap inserts at the end of its equal range).
using VertexDeclarationCacheMap = std::multimap<uint32_t, std::unique_ptr<VertexDeclarationCacheEntry>>;

VertexDeclarationCacheMap& VertexDeclarationCache() {
    static VertexDeclarationCacheMap cache;
    return cache;
}

VertexDeclarationCrcFunction gVertexDeclarationCrc = nullptr;

uint32_t VertexDeclarationStandardCrc(const d3d::VertexElement* elements, size_t count) {
    uint32_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        // The element's eight bytes as Direct3D lays them out.
        uint8_t bytes[8];
        const d3d::VertexElement& e = elements[i];
        bytes[0] = uint8_t(e.Stream);
        bytes[1] = uint8_t(e.Stream >> 8);
        bytes[2] = uint8_t(e.Offset);
        bytes[3] = uint8_t(e.Offset >> 8);
        bytes[4] = e.Type;
        bytes[5] = e.Method;
        bytes[6] = e.Usage;
        bytes[7] = e.UsageIndex;
        crc = CRC32_Compute(crc, bytes, sizeof bytes);
    }
    return crc;
}

bool VertexElementsEqual(const std::vector<d3d::VertexElement>& a, const std::vector<d3d::VertexElement>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Stream != b[i].Stream || a[i].Offset != b[i].Offset || a[i].Type != b[i].Type ||
            a[i].Method != b[i].Method || a[i].Usage != b[i].Usage || a[i].UsageIndex != b[i].UsageIndex)
            return false;
    return true;
}

// Usage and usage index per component slot.
constexpr uint8_t kVertexSlotUsage[K3VertexBuffer::kComponentSlots][2] = {
    {d3d::kUsagePosition, 0}, {d3d::kUsageTexCoord, 0},    {d3d::kUsageNormal, 0},   {d3d::kUsageBlendWeight, 0},
    {d3d::kUsageBlendIndices, 0}, {d3d::kUsageColor, 0},   {d3d::kUsageColor, 1},    {d3d::kUsageTangent, 0},
    {d3d::kUsageNormal, 1},   {d3d::kUsageTexCoord, 2},    {d3d::kUsageTexCoord, 3}, {d3d::kUsageTexCoord, 4},
};

void ReleaseVertexDeclaration(VertexDeclarationCacheEntry* entry) {
    if (!entry || --entry->holders > 0) return;
    VertexDeclarationCacheMap& cache = VertexDeclarationCache();
    auto range = cache.equal_range(entry->crc);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.get() == entry) {
            cache.erase(it);
            return;
        }
}

} // namespace

uint8_t VertexDeclarationType(int32_t type, uint32_t count) {
    if (count < 1 || count > 4) return 0xFF;
    switch (type) {
    case K3VertexComponent::eVTypeFloat: return uint8_t(d3d::kDeclFloat1 + (count - 1));
    case K3VertexComponent::eVTypeU8N: return d3d::kDeclUByte4N;
    case K3VertexComponent::eVTypeS16N: return count <= 2 ? d3d::kDeclShort2N : d3d::kDeclShort4N;
    case K3VertexComponent::eVTypeU16N: return count <= 2 ? d3d::kDeclUShort2N : d3d::kDeclUShort4N;
    case K3VertexComponent::eVTypeU8: return d3d::kDeclUByte4;
    case K3VertexComponent::eVTypeS16: return count <= 2 ? d3d::kDeclShort2 : d3d::kDeclShort4;
    default: return 0xFF;
    }
}

size_t GetVertexDeclarationCacheSize() { return VertexDeclarationCache().size(); }

void SetVertexDeclarationCrcForTest(VertexDeclarationCrcFunction crc) { gVertexDeclarationCrc = crc; }

K3VertexArrayEffectData_D3D::K3VertexArrayEffectData_D3D(uint32_t streamMask)
    : K3VertexArrayEffectData(streamMask, Kind()) {}

K3VertexArrayEffectData_D3D::~K3VertexArrayEffectData_D3D() { ReleaseVertexDeclaration(mpDeclaration); }

Symbol K3VertexArrayEffectData_D3D::Kind() {
    static const Symbol kind("K3VertexArrayEffectData_D3D");
    return kind;
}

d3d::VertexDeclaration* K3VertexArrayEffectData_D3D::GetDeclaration() const {
    return mpDeclaration ? mpDeclaration->declaration.get() : nullptr;
}

void K3VertexArrayEffectData_D3D::Build(const K3VertexArray& array) {
    if (const auto* index = dynamic_cast<const K3IndexBuffer_D3D*>(array.GetIndexBuffer())) {
        mpIndexBuffer = index->GetDeviceBuffer();
        mpIndexOwner = index;
        mIndexSerial = index->GetDeviceSerial();
    }
    for (int32_t k = 0; k < K3VertexBuffer::kComponentSlots; ++k) {
        if (!(mStreamMask & (1u << k))) continue;
        const auto* buffer = dynamic_cast<const K3VertexBuffer_D3D*>(array.GetVertexBuffer(k));
        mpSlotBuffers[size_t(k)] = buffer;
        mSlotSerials[size_t(k)] = buffer ? buffer->GetDeviceSerial() : 0;
        d3d::VertexBuffer* device = buffer ? buffer->GetDeviceBuffer() : nullptr;
        if (!device) continue;
        int32_t stream = 0;
        while (stream < mStreamCount && mpStreamBuffers[size_t(stream)] != device) ++stream;
        if (stream == mStreamCount) {
            mpStreamBuffers[size_t(stream)] = device;
            mStreamStrides[size_t(stream)] = uint32_t(buffer->mVertSize);
            ++mStreamCount;
        }
        const K3VertexComponent& c = buffer->mVertexComponents[k];
        mElements.push_back({uint16_t(stream), uint16_t(c.mOffset), VertexDeclarationType(c.mType, c.mCount), 0,
                             kVertexSlotUsage[k][0], kVertexSlotUsage[k][1]});
    }
    std::stable_sort(mElements.begin(), mElements.end(), [](const d3d::VertexElement& a, const d3d::VertexElement& b) {
        return a.Stream != b.Stream ? a.Stream < b.Stream : a.Offset < b.Offset;
    });
    mDeclarationCrc = gVertexDeclarationCrc ? gVertexDeclarationCrc(mElements.data(), mElements.size())
                                            : VertexDeclarationStandardCrc(mElements.data(), mElements.size());
    VertexDeclarationCacheMap& cache = VertexDeclarationCache();
    auto range = cache.equal_range(mDeclarationCrc);
    for (auto it = range.first; it != range.second; ++it)
        if (VertexElementsEqual(it->second->elements, mElements)) {
            mpDeclaration = it->second.get();
            ++mpDeclaration->holders;
            return;
        }
    d3d::Device* device = RenderDevice::GetDevice();
    if (!device) return;
    std::vector<d3d::VertexElement> withEnd = mElements;
    withEnd.push_back(d3d::VertexElement::DeclEnd());
    auto entry = std::make_unique<VertexDeclarationCacheEntry>();
    if (device->CreateVertexDeclaration(withEnd.data(), entry->declaration) != d3d::kOk || !entry->declaration) return;
    entry->crc = mDeclarationCrc;
    entry->elements = mElements;
    entry->holders = 1;
    mpDeclaration = entry.get();
    cache.emplace(mDeclarationCrc, std::move(entry));
}

bool K3VertexArrayEffectData_D3D::IsCurrent() const {
    if (mpIndexOwner && mpIndexOwner->GetDeviceSerial() != mIndexSerial) return false;
    for (size_t k = 0; k < mpSlotBuffers.size(); ++k)
        if (mpSlotBuffers[k] && mpSlotBuffers[k]->GetDeviceSerial() != mSlotSerials[k]) return false;
    return true;
}

K3VertexArrayEffectData_D3D* GetVertexArrayEffectData(K3VertexArray& array, uint32_t streamMask) {
    const Symbol kind = K3VertexArrayEffectData_D3D::Kind();
    if (auto* found = static_cast<K3VertexArrayEffectData_D3D*>(array.FindEffectData(kind, streamMask))) {
        if (found->IsCurrent()) return found;
        // A buffer was made anew in place: every record of the array may name its old
        // device buffer.
        array.DropEffectData();
    }
    auto* record = new K3VertexArrayEffectData_D3D(streamMask);
    record->Build(array);
    array.AddEffectData(record);
    return record;
}
