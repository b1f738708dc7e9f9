#include "stream/DataStreamBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/EngineHeap.h"
#include "stream/DataStreamNull.h"

DataStreamBuffer::~DataStreamBuffer() {
    if (mbOwnsData) EngineHeap::Free(mpData);
}

Ptr<DataStream> DataStreamBuffer::Create(const ResourceAddress& address, void* data, uint64_t size) {
    if (!data || size == 0) return DataStreamNull::Create(address);
    return Ptr<DataStream>(new DataStreamBuffer(address, data, size, false));
}

Ptr<DataStream> DataStreamBuffer::CreateForName(const Symbol& name, void* data, uint64_t size) {
    return Create(ResourceAddress(name, kAddressMemory), data, size);
}

bool DataStreamBuffer::Read(DataStreamIORequest& request) {
    const uint64_t n = request.mOffset < mSize ? std::min<uint64_t>(request.mSize, mSize - request.mOffset) : 0;
    if (n) std::memcpy(request.mpBuffer, mpData + request.mOffset, size_t(n));
    request.mBytesDone = uint32_t(n);
    return true;
}

bool DataStreamBuffer::Write(DataStreamIORequest& request) {
    const uint64_t n = request.mOffset < mSize ? std::min<uint64_t>(request.mSize, mSize - request.mOffset) : 0;
    if (n) std::memcpy(mpData + request.mOffset, request.mpBuffer, size_t(n));
    request.mBytesDone = uint32_t(n);
    return true;
}

void DataStreamBuffer::GetInfo(DataStreamInfo& info) {
    info.mSize = mSize;
    info.mLane = kDataStreamLaneMemory;
}

Ptr<DataStream> ReadStreamIntoBuffer(const Ptr<DataStream>& source) {
    if (!source) return nullptr;
    const uint64_t size = source->GetSize();
    if (size == 0) return DataStreamNull::Create(source->mResourceAddress);
    if (size > std::numeric_limits<uint32_t>::max() - EngineHeap::kHeaderSize - 32) return nullptr;
    char* data = static_cast<char*>(EngineHeap::Alloc(size_t(size), 32));
    if (!data) return nullptr;
    DataStreamIORequest read;
    read.mpBuffer = data;
    read.mSize = uint32_t(size);
    source->Read(read);
    // Whatever the source delivered is kept; the rest must not show stale heap bytes.
    const uint32_t got = std::min(read.mBytesDone, read.mSize);
    std::memset(data + got, 0, size_t(size - got));
    Ptr<DataStream> stream = new DataStreamBuffer(source->mResourceAddress, data, size, true);
    if (!stream) EngineHeap::Free(data);
    return stream;
}
