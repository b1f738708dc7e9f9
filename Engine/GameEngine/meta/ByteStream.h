#pragma once
// ByteStream: a reference-counted window onto a shared block of bytes. It stands where the
// meta streams will take a Ptr<DataStream>: the stored form is read from one, written into
// one, and a window handed out by ReadSubStream keeps the block alive after the meta
// stream is gone. Main thread only (the count is not atomic).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Ptr.h"

class ByteStream {
public:
    // An empty stream that Write appends to.
    static Ptr<ByteStream> Create();
    // A stream holding a copy of n bytes.
    static Ptr<ByteStream> FromBytes(const void* bytes, size_t n);

    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    uint64_t GetSize() const { return mSize; }
    // The first byte of the window; valid while this stream lives and nothing is written.
    const uint8_t* GetData() const { return mpBlock->data() + mOffset; }

    // A window of at most size bytes from offset (clamped to this window), sharing the
    // block. Null when offset is past the end.
    Ptr<ByteStream> GetSubStream(uint64_t offset, uint64_t size) const;

    // Appends n bytes. False for a window (it cannot grow) and for a null source with n > 0.
    bool Write(const void* bytes, size_t n);

    std::vector<uint8_t> ToVector() const { return {GetData(), GetData() + mSize}; }

private:
    friend void PtrModifyRefCount(ByteStream* stream, int delta);
    ByteStream() = default;

    std::shared_ptr<std::vector<uint8_t>> mpBlock;
    uint64_t mOffset = 0;
    uint64_t mSize = 0;
    bool mbWindow = false;
    int mRefCount = 0;
};

// Deletes the stream when the last Ptr lets go.
void PtrModifyRefCount(ByteStream* stream, int delta);
