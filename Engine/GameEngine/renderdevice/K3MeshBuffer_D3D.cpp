#include "renderdevice/K3MeshBuffer_D3D.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "core/EngineHeap.h"
#include "meta/BinaryBuffer.h"
#include "meta/MetaStreamInterface.h"
#include "core/KeyDataBuffer.h"
#include "renderdevice/CompressedVertexStreams.h"
#include "renderdevice/RenderDevice.h"
#include "renderdevice/VertexConversion.h"
#include "renderdevice/D3DMesh.h"

namespace {

namespace d3d = plat::d3d9;

// Tries make until it succeeds, or the device cannot free memory for another try, four tries
// at most.
template <typename Make>
bool MeshBufferCreateWithRetries(int32_t size, Make make) {
    for (int32_t attempt = 1;; ++attempt) {
        const d3d::HRESULT hr = make();
        if (hr == d3d::kOk) return true;
        if (attempt > 3 || !RenderDevice::HandleError(hr, RenderDevice::RetrySizeHint(attempt, size))) return false;
    }
}

// Decoded bytes a compressed stream may make per stored byte (its fixed fields, byte count
// and bits): a few hostile bytes claiming millions of vertices are refused before the
// buffer is made, as a deflated section is held to what deflate can give.
constexpr uint64_t kMeshBufferMaxExpansion = 1024;

// The stream's bytes as the file holds them: in a compressed section, its share of the
// section's stored bytes (a section of zeros inflates a thousandfold, and its bits must
// not multiply that again).
uint64_t MeshBufferFileBytes(const MetaStreamInterface& stream, uint64_t sectionBytes) {
    const uint64_t section = stream.GetSectionSize(), stored = stream.GetStoredSectionSize();
    if (section == 0 || stored >= section) return sectionBytes;
    // Both below 2^32: the product fits.
    return (std::min(sectionBytes, section) * stored + section - 1) / section;
}

bool MeshBufferExpansionFits(const MetaStreamInterface& stream, int64_t decoded, size_t sectionBytes) {
    return decoded >= 0 &&
           uint64_t(decoded) <= kMeshBufferMaxExpansion * MeshBufferFileBytes(stream, uint64_t(sectionBytes));
}

uint32_t MeshBufferStaticPool() {
    return RenderDevice::HasCap(eRenderCap_Direct3D9Ex) ? uint32_t(d3d::kPoolDefault) : uint32_t(d3d::kPoolManaged);
}

struct MeshBufferStagedFree {
    void operator()(uint8_t* block) const { EngineHeap::Free(block); }
};

// n bytes read before any buffer is made for them. A binary stream is read in pieces, the
// block growing as they arrive: a compressed section's bytes left are only a promise, and a
// damaged one then costs what it holds, not what it claims.
struct MeshBufferStaged {
    std::unique_ptr<uint8_t, MeshBufferStagedFree> mpBytes;
    uint32_t mSize = 0;

    bool Read(MetaStreamInterface& stream, uint32_t n) {
        mpBytes.reset();
        mSize = 0;
        if (n == 0) return true;
        if (n > stream.GetBytesLeft()) return false;
        if (stream.GetStreamType() == MetaStreamInterface::eStreamType_Binary && n > BinaryBuffer::kReadPiece) {
            mpBytes.reset(static_cast<uint8_t*>(BinaryBuffer::ReadInPieces(stream, n, 4)));
        } else {
            mpBytes.reset(static_cast<uint8_t*>(EngineHeap::Alloc(n, 4)));
            if (mpBytes && !stream.SerializeBytes(mpBytes.get(), n)) mpBytes.reset();
        }
        if (mpBytes) mSize = n;
        return mpBytes != nullptr;
    }
};

// The byte count and bit data of a compressed stream; false (nothing kept) for a count past
// what the stream has left or bits that do not arrive.
bool MeshBufferReadBits(MetaStreamInterface& stream, MeshBufferStaged& bytes) {
    uint32_t count = 0;
    return stream.Serialize4Bytes(&count) && bytes.Read(stream, count);
}

// The next device-buffer number (main thread only, as the buffers are).
uint64_t MeshBufferNextSerial() {
    static uint64_t sSerial = 0;
    return ++sSerial;
}

} // namespace

K3VertexBuffer_D3D::K3VertexBuffer_D3D() { SetResourceType(eRenderResource_StaticMesh); }

K3VertexBuffer_D3D::~K3VertexBuffer_D3D() { ReleaseDeviceBuffer(); }

int64_t K3VertexBuffer_D3D::GetByteSize() const {
    if (mNumVerts < 0 || mVertSize < 0) return -1;
    const int64_t bytes = int64_t(mNumVerts) * mVertSize;
    return bytes > std::numeric_limits<int32_t>::max() ? -1 : bytes;
}

bool K3VertexBuffer_D3D::Create(int32_t numVerts, int32_t vertSize, int32_t type, int32_t usage) {
    ReleaseDeviceBuffer();
    mNumVerts = numVerts;
    mVertSize = vertSize;
    mType = type;
    mUsage = usage;
    if (GetByteSize() < 0) return false;
    CreateDeviceBuffer();
    return true;
}

void K3VertexBuffer_D3D::CreateDeviceBuffer() {
    const int64_t bytes = GetByteSize();
    if (mpDeviceBuffer || mNumVerts < 1 || bytes <= 0) return;
    SetResourceSize(int32_t(bytes));
    d3d::Device* device = RenderDevice::GetDevice();
    if (!device) return;
    uint32_t usage = 0, pool = MeshBufferStaticPool();
    if (mUsage == eUsageDynamic) {
        usage = d3d::kUsageDynamic | d3d::kUsageWriteOnly;
        pool = d3d::kPoolDefault;
    } else if (mUsage == eUsageSystemMemory) {
        pool = d3d::kPoolSystemMem;
    }
    std::unique_ptr<d3d::VertexBuffer> made;
    if (MeshBufferCreateWithRetries(int32_t(bytes), [&] { return device->CreateVertexBuffer(uint32_t(bytes), usage, pool, made); })) {
        mpDeviceBuffer = std::move(made);
        mDeviceSerial = MeshBufferNextSerial();
    }
}

bool K3VertexBuffer_D3D::Lock(bool readOnly) {
    if (mNumVerts == 0) return true;
    if (mLockCount > 0) {
        ++mLockCount;
        return true;
    }
    uint32_t flags = readOnly ? uint32_t(d3d::kLockReadOnly) : 0u;
    if (mUsage == eUsageDynamic) {
        CreateDeviceBuffer();
        flags = d3d::kLockDiscard;
    }
    if (!mpDeviceBuffer) return false;
    void* data = nullptr;
    if (mpDeviceBuffer->Lock(0, 0, &data, flags) == d3d::kOk) {
        mpLockedData = static_cast<uint8_t*>(data);
        mLockCount = 1;
    }
    return mLockCount > 0;
}

bool K3VertexBuffer_D3D::Unlock() {
    if (mNumVerts == 0 || mLockCount == 0) return true;
    if (mLockCount > 1) {
        --mLockCount;
        return false;
    }
    if (!mpDeviceBuffer || mpDeviceBuffer->Unlock() != d3d::kOk) return false;
    mLockCount = 0;
    mpLockedData = nullptr;
    return true;
}

int64_t K3VertexBuffer_D3D::ExchangeableBytes(const MetaStreamInterface& stream) const {
    if (mVertSize <= 0 || mNumVerts < 0 || !IsVertexLayoutInside(mVertexComponents, mVertSize)) return -1;
    const int64_t n = GetByteSize();
    if (n <= 0 || (stream.IsRead() && uint64_t(n) > stream.GetBytesLeft())) return -1;
    return n;
}

bool K3VertexBuffer_D3D::FillLocked(const uint8_t* bytes, int64_t n) {
    if (!Lock(false)) return false;
    std::memcpy(mpLockedData, bytes, size_t(n));
    return Unlock();
}

bool K3VertexBuffer_D3D::ExchangeLocked(MetaStreamInterface& stream, int64_t n) {
    if (!Lock(stream.IsWrite())) return false;
    const bool ok = stream.SerializeBytes(mpLockedData, uint32_t(n));
    Unlock();
    return ok;
}

bool K3VertexBuffer_D3D::ReadCompressed(MetaStreamInterface& stream, int32_t kind, const float* references) {
    if (stream.IsWrite()) return false;
    const int32_t floats = kind == 1 + int32_t(CompressedChannels::eUVs) ? 2 : 3;
    if (mNumVerts < 0 || mVertSize < 4 * floats || GetByteSize() < 0) return false;
    CompressedChannelHeader h;
    if (kind != 0) {
        bool ok = stream.Serialize1Byte(&h.mRangeBits) && stream.Serialize1Byte(&h.mFirstWidthBits) &&
                  stream.Serialize1Byte(&h.mSecondWidthBits) && stream.Serialize1Byte(&h.mRunBits) &&
                  stream.SerializeFloat(&h.mRangeMin) && stream.SerializeFloat(&h.mRangeMax) &&
                  stream.SerializeFloat(&h.mFirst[0]) && stream.SerializeFloat(&h.mFirst[1]);
        if (!ok) return false;
    }
    MeshBufferStaged bytes;
    if (!MeshBufferReadBits(stream, bytes)) return false;
    if (!MeshBufferExpansionFits(stream, GetByteSize(), (kind == 0 ? 4 : 24) + size_t(bytes.mSize))) return false;
    if (!Create(mNumVerts, mVertSize, mType, mUsage)) return false;
    if (mNumVerts == 0) return true;
    if (!Lock(false)) return false;
    KeyDataBuffer bits;
    bits.Attach(bytes.mpBytes.get(), bytes.mSize);
    auto* out = reinterpret_cast<float*>(mpLockedData);
    const bool ok = kind == 0 ? DecodeCompressedPositions(bits, uint32_t(mNumVerts), out, uint32_t(mVertSize))
                              : DecodeCompressedChannels(CompressedChannels(kind - 1), h, bits, uint32_t(mNumVerts),
                                                         references, out, uint32_t(mVertSize));
    Unlock();
    return ok;
}

bool K3VertexBuffer_D3D::SerializeStream(MetaStreamInterface& stream, int32_t kind, const float* references) {
    if (IsCompressed()) return ReadCompressed(stream, kind, references);
    if (stream.IsRead()) {
        if (mNumVerts != 0 && ExchangeableBytes(stream) < 0) return false;
        // SerializeData makes the device buffer once the bytes have arrived.
        if (GetByteSize() < 0) return false;
        ReleaseDeviceBuffer();
    }
    return SerializeData(stream);
}

bool K3VertexBuffer_D3D::SerializeNormals(const float* references, MetaStreamInterface& stream) {
    return SerializeStream(stream, 1 + int32_t(CompressedChannels::eNormals), references);
}

bool K3VertexBuffer_D3D::SerializeUVs(MetaStreamInterface& stream) {
    return SerializeStream(stream, 1 + int32_t(CompressedChannels::eUVs), nullptr);
}

bool K3VertexBuffer_D3D::SerializeBlendWeights(MetaStreamInterface& stream) {
    return SerializeStream(stream, 1 + int32_t(CompressedChannels::eBlendWeights), nullptr);
}

bool K3VertexBuffer_D3D::SerializePositions(const D3DMesh& mesh, MetaStreamInterface& stream) {
    if (IsCompressed()) return ReadCompressed(stream, 0, nullptr);
    if (stream.IsWrite() || mesh.mAnimatedVertexCount <= 0) return SerializeStream(stream, 0, nullptr);
    if (mNumVerts == 0) return Create(0, mVertSize, mType, mUsage);
    const int64_t n = ExchangeableBytes(stream);
    MeshBufferStaged staged;
    if (n < 0 || !staged.Read(stream, uint32_t(n)) || !Create(mNumVerts, mVertSize, mType, mUsage)) return false;
    return FillLocked(staged.mpBytes.get(), n);
}

bool K3VertexBuffer_D3D::SerializeData(MetaStreamInterface& stream) {
    if (mNumVerts == 0) return true;
    const int64_t n = ExchangeableBytes(stream);
    if (n < 0) return false;
    const VertexComponentSlots stored = mVertexComponents;
    const int32_t storedSize = mVertSize;
    if (stream.IsWrite()) return ExchangeLocked(stream, n);
    DeviceVertexLayout device;
    if (!BuildDeviceVertexLayout(stored, storedSize, RenderDevice::GetVertexComponentSupport, device)) return false;
    if (device.mbChanged && int64_t(device.mVertSize) * mNumVerts > std::numeric_limits<int32_t>::max()) return false;
    MeshBufferStaged staged;
    if (!staged.Read(stream, uint32_t(n))) return false;
    if (!device.mbChanged) {
        CreateDeviceBuffer();
        return FillLocked(staged.mpBytes.get(), n);
    }
    if (!Create(mNumVerts, device.mVertSize, mType, mUsage)) return false;
    mVertexComponents = device.mComponents;
    if (!Lock(false)) return false;
    const bool ok = ConvertVertices(mpLockedData, mVertexComponents, mVertSize, staged.mpBytes.get(), stored,
                                    storedSize, uint32_t(mNumVerts));
    Unlock();
    return ok;
}

bool K3VertexBuffer_D3D::ReadComponentAsFloats(float* dst, uint32_t strideBytes, int32_t limit, int32_t slot) {
    if (slot < 0 || slot >= kComponentSlots || !dst) return false;
    const K3VertexComponent c = mVertexComponents[slot];
    if (c.mType == K3VertexComponent::eVTypeNone || !IsVertexLayoutInside(mVertexComponents, mVertSize)) return false;
    if (!Lock(true)) return false;
    const int32_t count = std::min(mNumVerts, limit);
    auto* out = reinterpret_cast<uint8_t*>(dst);
    for (int32_t v = 0; v < count && mpLockedData; ++v) {
        DecodeVertexComponent(c.mType, c.mCount, mpLockedData + size_t(v) * size_t(mVertSize) + c.mOffset,
                              reinterpret_cast<float*>(out));
        out += strideBytes;
    }
    Unlock();
    return true;
}

void K3VertexBuffer_D3D::ReleaseDeviceObjects() {
    if (mUsage == eUsageDynamic) ReleaseDeviceBuffer();
}

void K3VertexBuffer_D3D::ReleaseDeviceBuffer() {
    mpDeviceBuffer.reset();
    mDeviceSerial = 0;
    mpLockedData = nullptr;
    mLockCount = 0;
}

K3IndexBuffer_D3D::K3IndexBuffer_D3D() { SetResourceType(eRenderResource_StaticMesh); }

K3IndexBuffer_D3D::K3IndexBuffer_D3D(const K3IndexBuffer_D3D& other)
    : K3IndexBuffer(other), K3RenderResource(other), mpDeviceBuffer(other.mpDeviceBuffer),
      mDeviceSerial(other.mDeviceSerial), mIndexSize(other.mIndexSize) {}

K3IndexBuffer_D3D::~K3IndexBuffer_D3D() { ReleaseDeviceBuffer(); }

bool K3IndexBuffer_D3D::Create(int32_t numIndices, int32_t format, int32_t usage) {
    ReleaseDeviceBuffer();
    if (format != eFormatIndex16 && format != eFormatIndex32) return false;
    mFormat = format;
    mNumIndicies = numIndices;
    mUsage = usage;
    mIndexSize = format == eFormatIndex16 ? 2 : 4;
    const int64_t bytes = int64_t(numIndices) * mIndexSize;
    if (numIndices < 0 || bytes > std::numeric_limits<int32_t>::max()) {
        mNumIndicies = 0;
        return false;
    }
    if (numIndices == 0) return true;
    d3d::Device* device = RenderDevice::GetDevice();
    if (!device) return true;
    const uint32_t flags = usage == K3VertexBuffer::eUsageDynamic ? uint32_t(d3d::kUsageWriteOnly) : 0u;
    const uint32_t pool = usage == K3VertexBuffer::eUsageDynamic ? uint32_t(d3d::kPoolDefault) : MeshBufferStaticPool();
    std::unique_ptr<d3d::IndexBuffer> made;
    if (MeshBufferCreateWithRetries(int32_t(bytes), [&] {
            return device->CreateIndexBuffer(uint32_t(bytes), flags, uint32_t(format), pool, made);
        })) {
        mpDeviceBuffer = std::move(made);
        mDeviceSerial = MeshBufferNextSerial();
    }
    SetResourceSize(int32_t(bytes));
    return true;
}

bool K3IndexBuffer_D3D::SerializeData(MetaStreamInterface& stream) {
    if (mFormat != eFormatIndex16 && mFormat != eFormatIndex32) return false;
    const int64_t n = int64_t(mNumIndicies) * (mFormat == eFormatIndex16 ? 2 : 4);
    if (mNumIndicies < 0 || n > std::numeric_limits<int32_t>::max()) return false;
    if (IsCompressed()) {
        // 16-bit indices only; read, never written.
        uint16_t first = 0;
        MeshBufferStaged bytes;
        if (stream.IsWrite() || mFormat != eFormatIndex16 || !stream.Serialize2Bytes(&first) ||
            !MeshBufferReadBits(stream, bytes) || !MeshBufferExpansionFits(stream, n, 6 + size_t(bytes.mSize)) ||
            !Create(mNumIndicies, mFormat, mUsage))
            return false;
        if (n == 0) return true;
        if (!Lock()) return false;
        KeyDataBuffer bits;
        bits.Attach(bytes.mpBytes.get(), bytes.mSize);
        const bool ok = DecodeCompressedIndices(first, bits, uint32_t(mNumIndicies), reinterpret_cast<uint16_t*>(mpLockedData));
        Unlock();
        return ok;
    }
    if (stream.IsRead()) {
        MeshBufferStaged staged;
        if (!staged.Read(stream, uint32_t(n)) || !Create(mNumIndicies, mFormat, mUsage)) return false;
        if (n == 0) return true;
        if (!Lock()) return false;
        std::memcpy(mpLockedData, staged.mpBytes.get(), size_t(n));
        return Unlock();
    }
    if (n == 0) return true;
    if (!Lock()) return false;
    const bool ok = stream.SerializeBytes(mpLockedData, uint32_t(n));
    Unlock();
    return ok;
}

bool K3IndexBuffer_D3D::Lock() {
    if (!mpDeviceBuffer) return false;
    if (mbLocked) return true;
    void* data = nullptr;
    if (mpDeviceBuffer->Lock(0, 0, &data, 0) == d3d::kOk) {
        mpLockedData = static_cast<uint8_t*>(data);
        mbLocked = true;
    }
    return mbLocked;
}

bool K3IndexBuffer_D3D::Unlock() {
    if (!mpDeviceBuffer) return false;
    if (!mbLocked) return true;
    if (mpDeviceBuffer->Unlock() == d3d::kOk) {
        mbLocked = false;
        mpLockedData = nullptr;
    }
    return !mbLocked;
}

void K3IndexBuffer_D3D::ReleaseDeviceBuffer() {
    if (mbLocked && mpDeviceBuffer) mpDeviceBuffer->Unlock();
    mpDeviceBuffer.reset();
    mDeviceSerial = 0;
    mNumIndicies = 0;
    mFormat = 0;
    mIndexSize = 0;
    mbLocked = false;
    mpLockedData = nullptr;
}
