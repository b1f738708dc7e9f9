#include "stream/DataStreamMemory.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/EngineHeap.h"

DataStreamMemory::~DataStreamMemory() {
    for (int32_t i = 0; i < mPageCount; ++i) EngineHeap::Free(mpPages[i]);
    EngineHeap::Free(mpPages);
}

Ptr<DataStream> DataStreamMemory::Create(const ResourceAddress& address) {
    return Ptr<DataStream>(new DataStreamMemory(address));
}

Ptr<DataStream> DataStreamMemory::CreateForName(const Symbol& name) {
    return Create(ResourceAddress(name, kAddressMemory));
}

bool DataStreamMemory::EnsurePageEntry(uint64_t page) {
    if (page >= uint64_t(std::numeric_limits<int32_t>::max())) return false;
    while (int64_t(page) >= mPageCount) {
        if (mPageCount == mPageCapacity) {
            const int64_t capacity = mPageCapacity == 0 ? 8 : int64_t(mPageCapacity) * 2;
            if (capacity > std::numeric_limits<int32_t>::max()) return false;
            auto* table = static_cast<char**>(EngineHeap::Alloc(size_t(capacity) * sizeof(char*), alignof(char*)));
            if (!table) return false;
            if (mPageCount) std::memcpy(table, mpPages, size_t(mPageCount) * sizeof(char*));
            EngineHeap::Free(mpPages);
            mpPages = table;
            mPageCapacity = int32_t(capacity);
        }
        mpPages[mPageCount++] = nullptr;
    }
    return true;
}

bool DataStreamMemory::Write(DataStreamIORequest& request) {
    request.mBytesDone = 0;
    if (request.mOffset > std::numeric_limits<uint64_t>::max() - request.mSize) return false;
    uint64_t offset = request.mOffset;
    if (!EnsurePageEntry(offset / kPageSize)) return false;
    const char* from = static_cast<const char*>(request.mpBuffer);
    uint32_t done = 0;
    bool ok = true;
    while (done < request.mSize) {
        const uint64_t page = offset / kPageSize;
        const uint32_t within = uint32_t(offset % kPageSize);
        if (!EnsurePageEntry(page)) {
            ok = false;
            break;
        }
        if (!mpPages[page]) {
            // Zeroed: the heap hands out stale bytes, which must never reach a reader or
            // a saved file through the gaps of a sparse write.
            mpPages[page] = static_cast<char*>(EngineHeap::Alloc(kPageSize, 32));
            if (!mpPages[page]) {
                ok = false;
                break;
            }
            std::memset(mpPages[page], 0, kPageSize);
        }
        const uint32_t n = std::min(request.mSize - done, kPageSize - within);
        std::memcpy(mpPages[page] + within, from + done, n);
        done += n;
        offset += n;
    }
    request.mBytesDone = done;
    mSize = std::max(mSize, ok ? request.mOffset + request.mSize : offset);
    return ok;
}

bool DataStreamMemory::Read(DataStreamIORequest& request) {
    char* to = static_cast<char*>(request.mpBuffer);
    uint64_t offset = request.mOffset;
    uint32_t done = 0;
    while (done < request.mSize && offset < mSize && offset / kPageSize < uint64_t(mPageCount)) {
        const uint64_t page = offset / kPageSize;
        const uint32_t within = uint32_t(offset % kPageSize);
        const uint32_t n = uint32_t(std::min<uint64_t>({request.mSize - done, kPageSize - within, mSize - offset}));
        if (mpPages[page]) std::memcpy(to + done, mpPages[page] + within, n);
        done += n;
        offset += n;
    }
    request.mBytesDone = done;
    return true;
}

bool DataStreamMemory::Copy(DataStreamCopyRequest& request) {
    request.mBytesCopied = 0;
    DataStream* destination = request.mpDestination.get();
    if (!destination) return false;
    uint64_t offset = request.mSourceOffset;
    uint64_t counted = 0;
    bool ok = true;
    while (counted < request.mSize && offset < mSize && offset / kPageSize < uint64_t(mPageCount)) {
        const uint64_t page = offset / kPageSize;
        const uint32_t within = uint32_t(offset % kPageSize);
        const uint32_t n = uint32_t(std::min<uint64_t>({request.mSize - counted, kPageSize - within, mSize - offset}));
        if (mpPages[page]) {
            DataStreamIORequest write;
            write.mpBuffer = mpPages[page] + within;
            write.mSize = n;
            write.mOffset = request.mDestinationOffset + counted;
            write.mbEnd = request.mbEnd && counted + n == request.mSize;
            write.mPriorityClass = request.mPriorityClass;
            write.mDeadline = request.mDeadline;
            ok = destination->Write(write);
            const uint32_t put = std::min(write.mBytesDone, n);
            counted += put;
            offset += put;
            if (!ok || put != n) break;
        } else {
            counted += n;
            offset += n;
        }
    }
    request.mBytesCopied = counted;
    return ok;
}

void DataStreamMemory::GetInfo(DataStreamInfo& info) {
    info.mSize = mSize;
    info.mLane = kDataStreamLaneMemory;
}
