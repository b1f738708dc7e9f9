#pragma once
// A scriptable stream for tests: bytes in a vector, every transfer recorded, and reads,
// writes and lanes set up to fail or report as a test needs.
#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "stream/DataStream.h"

struct Transfer {
    uint64_t mOffset;
    uint32_t mSize;
    bool mbEnd;
};

class FakeStream : public DataStream {
public:
    explicit FakeStream(std::vector<uint8_t> bytes = {}, const ResourceAddress& address = ResourceAddress("memory:fake"))
        : DataStream(address), mBytes(std::move(bytes)) {}

    static Ptr<FakeStream> Make(std::vector<uint8_t> bytes, int32_t lane = kDataStreamLaneFile) {
        Ptr<FakeStream> s = new FakeStream(std::move(bytes));
        s->mLane = lane;
        return s;
    }

    bool Read(DataStreamIORequest& r) override {
        mReads.push_back({r.mOffset, r.mSize, r.mbEnd});
        r.mBytesDone = 0;
        if (r.mOffset >= mBytes.size()) return !mbFailEveryRead;
        uint64_t n = std::min<uint64_t>(r.mSize, mBytes.size() - r.mOffset);
        bool ok = !mbFailEveryRead;
        if (mFailReadsFrom < r.mOffset + n) {
            n = mFailReadsFrom > r.mOffset ? mFailReadsFrom - r.mOffset : 0;
            ok = false;
        }
        std::memcpy(r.mpBuffer, mBytes.data() + r.mOffset, size_t(n));
        r.mBytesDone = uint32_t(n);
        return ok;
    }
    bool Write(DataStreamIORequest& r) override {
        mWrites.push_back({r.mOffset, r.mSize, r.mbEnd});
        r.mBytesDone = 0;
        if (mbRefuseWrites) return false;
        const uint32_t n = std::min(r.mSize, mWriteLimit);
        if (mBytes.size() < r.mOffset + n) mBytes.resize(size_t(r.mOffset + n));
        std::memcpy(mBytes.data() + r.mOffset, r.mpBuffer, n);
        r.mBytesDone = n;
        return true;
    }
    void GetInfo(DataStreamInfo& info) override {
        info.mSize = mBytes.size();
        info.mLane = mLane;
        info.mSubLane = mSubLane;
    }

    std::vector<uint8_t> mBytes;
    int32_t mLane = kDataStreamLaneFile;
    int32_t mSubLane = -1;
    bool mbFailEveryRead = false;
    uint64_t mFailReadsFrom = std::numeric_limits<uint64_t>::max(); // reads reaching here fail there
    bool mbRefuseWrites = false;
    uint32_t mWriteLimit = std::numeric_limits<uint32_t>::max(); // writes store at most this much
    std::vector<Transfer> mReads;
    std::vector<Transfer> mWrites;
};

// n bytes 0, 1, 2, ... (mod 251, so pages and windows never line up with the pattern).
inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 0) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i + seed) % 251);
    return v;
}

// Reads size bytes at offset; the bytes delivered (mBytesDone of them).
inline std::vector<uint8_t> ReadBytes(DataStream& s, uint64_t offset, uint32_t size, bool* ok = nullptr,
                                      uint8_t fill = 0xEE) {
    std::vector<uint8_t> out(size, fill);
    DataStreamIORequest r;
    r.mpBuffer = out.data();
    r.mSize = size;
    r.mOffset = offset;
    const bool result = s.Read(r);
    if (ok) *ok = result;
    out.resize(r.mBytesDone);
    return out;
}

inline bool WriteBytes(DataStream& s, uint64_t offset, const std::vector<uint8_t>& bytes, uint32_t* done = nullptr) {
    DataStreamIORequest r;
    r.mpBuffer = const_cast<uint8_t*>(bytes.data());
    r.mSize = uint32_t(bytes.size());
    r.mOffset = offset;
    const bool ok = s.Write(r);
    if (done) *done = r.mBytesDone;
    return ok;
}

inline DataStreamInfo InfoOf(DataStream& s) {
    DataStreamInfo info;
    s.GetInfo(info);
    return info;
}
