#include "meta/BinaryBuffer.h"

#include <cstring>
#include <utility>

#include "meta/IntrinsicTypes.h"
#include "meta/MetaStreamInterface.h"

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

namespace {

int SerializeBinaryBuffer(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* buffer = static_cast<BinaryBuffer*>(obj);
    auto* stream = static_cast<MetaStreamInterface*>(arg);
    if (!buffer || !stream) return eMetaOp_Fail;
    int32_t size = buffer->mDataSize;
    if (!stream->Serialize4Bytes(&size)) return eMetaOp_Fail;
    if (stream->IsRead()) {
        // A damaged size must not make us allocate more than the stream could hold.
        if (size < 0 || uint64_t(size) > stream->GetBytesLeft()) return eMetaOp_Fail;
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
