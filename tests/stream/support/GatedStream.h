#pragma once
// A stream for stream-manager tests: reads serve a byte pattern, log their offsets in
// the order they ran, and (while the gate is closed) block after logging, so a test can
// hold a lane busy and file requests behind it deterministically.
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "stream/DataStream.h"

class GatedStream : public DataStream {
public:
    explicit GatedStream(int32_t lane = kDataStreamLaneFile, int32_t subLane = -1, uint64_t size = 4096)
        : DataStream(ResourceAddress()), mLane(lane), mSubLane(subLane), mSize(size) {}

    bool Read(DataStreamIORequest& request) override {
        std::unique_lock<std::mutex> lock(mLock);
        mReadOffsets.push_back(request.mOffset);
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return mbOpen; });
        request.mBytesDone = 0;
        if (mbFailReads) return false;
        if (request.mOffset >= mSize) return true;
        uint64_t n = mSize - request.mOffset;
        if (n > request.mSize) n = request.mSize;
        auto* out = static_cast<uint8_t*>(request.mpBuffer);
        for (uint64_t i = 0; i < n; ++i) out[i] = ByteAt(request.mOffset + i);
        request.mBytesDone = uint32_t(n);
        return true;
    }
    bool Write(DataStreamIORequest& request) override {
        std::lock_guard<std::mutex> lock(mLock);
        const auto* in = static_cast<const uint8_t*>(request.mpBuffer);
        if (mWritten.size() < request.mOffset + request.mSize) mWritten.resize(size_t(request.mOffset + request.mSize));
        std::memcpy(mWritten.data() + request.mOffset, in, request.mSize);
        mWriteEnds.push_back(request.mbEnd);
        request.mBytesDone = request.mSize;
        return true;
    }
    void GetInfo(DataStreamInfo& info) override {
        info.mSize = mSize;
        info.mLane = mLane;
        info.mSubLane = mSubLane;
        info.mFlags = mFlags;
    }

    static uint8_t ByteAt(uint64_t offset) { return uint8_t(offset * 7 + 3); }

    void Open() {
        std::lock_guard<std::mutex> lock(mLock);
        mbOpen = true;
        mChanged.notify_all();
    }
    void Close() {
        std::lock_guard<std::mutex> lock(mLock);
        mbOpen = false;
    }
    // Waits until count reads have started.
    void WaitForReads(size_t count) {
        std::unique_lock<std::mutex> lock(mLock);
        mChanged.wait(lock, [&] { return mReadOffsets.size() >= count; });
    }
    std::vector<uint64_t> ReadOffsets() {
        std::lock_guard<std::mutex> lock(mLock);
        return mReadOffsets;
    }
    std::vector<uint8_t> Written() {
        std::lock_guard<std::mutex> lock(mLock);
        return mWritten;
    }

    int32_t mLane;
    int32_t mSubLane;
    uint64_t mSize;
    uint8_t mFlags = 0;
    bool mbFailReads = false;

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mbOpen = true;
    std::vector<uint64_t> mReadOffsets;
    std::vector<uint8_t> mWritten;
    std::vector<bool> mWriteEnds;
};
