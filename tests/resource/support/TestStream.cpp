#include "resource/support/TestStream.h"

#include <algorithm>
#include <cstring>

bool TestStream::Read(DataStreamIORequest& request) {
    ++mReads;
    uint32_t largest = mLargestRead.load();
    while (request.mSize > largest && !mLargestRead.compare_exchange_weak(largest, request.mSize)) {
    }
    if (std::this_thread::get_id() != mMaker) ++mReadsElsewhere;
    request.mBytesDone = 0;
    if (request.mSize && request.mOffset + request.mSize > mFailReadsFrom) return false;
    if (request.mOffset >= mBytes.size()) return true;
    const size_t n = size_t(std::min<uint64_t>(request.mSize, mBytes.size() - request.mOffset));
    std::memcpy(request.mpBuffer, mBytes.data() + request.mOffset, n);
    request.mBytesDone = uint32_t(n);
    return true;
}

bool TestStream::Write(DataStreamIORequest& request) {
    std::lock_guard guard(mWriteLock);
    if (request.mOffset + request.mSize > mBytes.size()) mBytes.resize(request.mOffset + request.mSize);
    if (request.mSize) std::memcpy(mBytes.data() + request.mOffset, request.mpBuffer, request.mSize);
    request.mBytesDone = request.mSize;
    return true;
}

void TestStream::GetInfo(DataStreamInfo& info) {
    info.mSize = mBytes.size();
    info.mLane = kDataStreamLaneMemory;
}
