#include "meta/BinaryBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "meta/IntrinsicTypes.h"
#include "meta/MetaStreamInterface.h"
#include "meta/MetaStream_JSON.h"

BinaryBuffer::BinaryBuffer(const BinaryBuffer& other) { Resize(other.mDataSize, other.mpData); }

BinaryBuffer& BinaryBuffer::operator=(const BinaryBuffer& other) {
    if (this != &other) Resize(other.mDataSize, other.mpData);
    return *this;
}

void BinaryBuffer::Free() {
    EngineHeap::Free(mpData);
    mpData = nullptr;
    mDataSize = 0;
}

bool BinaryBuffer::Resize(int32_t size, const void* contents) {
    Free();
    if (size < 0) return false;
    if (size == 0) return true;
    mpData = EngineHeap::Alloc(size_t(size), kAlignment);
    if (!mpData) return false;
    mDataSize = size;
    if (contents) std::memcpy(mpData, contents, size_t(size));
    return true;
}

void BinaryBuffer::Swap(BinaryBuffer& other) {
    std::swap(mpData, other.mpData);
    std::swap(mDataSize, other.mDataSize);
}

void* BinaryBuffer::ReadInPieces(MetaStreamInterface& stream, uint32_t n, size_t alignment) {
    void* data = nullptr;
    size_t capacity = 0;
    for (uint32_t have = 0; have < n;) {
        const uint32_t take = std::min(n - have, kReadPiece);
        if (size_t(have) + take > capacity) {
            const size_t grown = std::min(std::max(size_t(have) + take, 2 * capacity), size_t(n));
            void* bigger = EngineHeap::Alloc(grown, alignment);
            if (!bigger) {
                EngineHeap::Free(data);
                return nullptr;
            }
            if (have) std::memcpy(bigger, data, have);
            EngineHeap::Free(data);
            data = bigger;
            capacity = grown;
        }
        if (!stream.SerializeBytes(static_cast<uint8_t*>(data) + have, take)) {
            EngineHeap::Free(data);
            return nullptr;
        }
        have += take;
    }
    return data;
}

namespace {

int SerializeBinaryBuffer(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* buffer = static_cast<BinaryBuffer*>(obj);
    auto* stream = static_cast<MetaStreamInterface*>(arg);
    if (!buffer || !stream) return eMetaOp_Fail;
    int32_t size = buffer->mDataSize;
    if (!stream->Serialize4Bytes(&size)) return eMetaOp_Fail;
    if (stream->IsRead()) {
        // A damaged size must not make us allocate more than the stream could hold (in a
        // JSON document, what the next base64 text decodes to).
        if (size < 0 || uint64_t(size) > MetaStream_JSON::NextBytesLimitOf(*stream)) return eMetaOp_Fail;
        if (uint32_t(size) > BinaryBuffer::kReadPiece && stream->GetStreamType() == MetaStreamInterface::eStreamType_Binary) {
            void* data = BinaryBuffer::ReadInPieces(*stream, uint32_t(size), BinaryBuffer::kAlignment);
            if (!data) return eMetaOp_Fail;
            buffer->Free();
            buffer->mpData = data;
            buffer->mDataSize = size;
            return eMetaOp_Succeed;
        }
        if (!buffer->Resize(size)) return eMetaOp_Fail;
    }
    if (size > 0 && !stream->SerializeBytes(buffer->mpData, uint32_t(size))) return eMetaOp_Fail;
    return eMetaOp_Succeed;
}

} // namespace

void BinaryBuffer::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, BinaryBuffer, mDataSize, 0);
    d.InstallOperation(MetaOperation_Serialize, &SerializeBinaryBuffer);
    d.mMinStoredSize = 4;
}
