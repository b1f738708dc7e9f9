#pragma once
// DataStreamWindow: the part of a parent stream a window (or a cached stream) shows:
// mOffset into the parent and mSize bytes, 0 meaning up to the parent's end. Every
// stream that offers windows places transfers and composes windows through it, so a
// transfer never reaches outside a bounded window.
#include <algorithm>
#include <cstdint>
#include <limits>

struct DataStreamWindow {
    uint64_t mOffset = 0;
    uint64_t mSize = 0;

    bool IsBounded() const { return mSize != 0; }

    // Moves a transfer of size bytes at offset (window coordinates) into the parent,
    // cutting it at a bounded end. False when it starts at or past that end, or past
    // what 64 bits address: nothing is to be transferred. (Cutting to "size - offset"
    // there would wrap around to a huge size.)
    template <class Size> bool Place(uint64_t& offset, Size& size) const {
        if (IsBounded()) {
            if (offset >= mSize) return false;
            if (uint64_t(size) > mSize - offset) size = Size(mSize - offset);
        }
        if (offset > std::numeric_limits<uint64_t>::max() - mOffset) return false;
        offset += mOffset;
        return true;
    }

    // The window of range (offset, size; size 0 = to this window's end) inside this one,
    // on the same parent. False when the range starts at or past a bounded end (an
    // empty window, which size 0 cannot express).
    bool Compose(uint64_t rangeOffset, uint64_t rangeSize, DataStreamWindow& out) const {
        if (IsBounded() && rangeOffset >= mSize) return false;
        if (rangeOffset > std::numeric_limits<uint64_t>::max() - mOffset) return false;
        out.mOffset = mOffset + rangeOffset;
        if (!IsBounded())
            out.mSize = rangeSize;
        else
            out.mSize = rangeSize == 0 ? mSize - rangeOffset : std::min(rangeSize, mSize - rangeOffset);
        return true;
    }

    // Bytes visible through the window of a parent of parentSize bytes.
    uint64_t SizeWithin(uint64_t parentSize) const {
        const uint64_t available = parentSize > mOffset ? parentSize - mOffset : 0;
        return IsBounded() ? std::min(mSize, available) : available;
    }
};
