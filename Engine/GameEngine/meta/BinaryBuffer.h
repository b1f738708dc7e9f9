#pragma once
// BinaryBuffer: a block of bytes from the engine heap (32-byte aligned) and its size.
// Stored as the size (4 bytes) followed by the bytes.
#include <cstdint>

#include "meta/MetaClass.h"

class MetaStreamInterface;

class BinaryBuffer {
public:
    static constexpr size_t kAlignment = 32;
    // Larger reads from a binary stream go through ReadInPieces, a piece this size at a time.
    static constexpr uint32_t kReadPiece = 1u << 20;

    BinaryBuffer() = default;
    // Allocates and copies; an allocation the heap refuses leaves the copy empty.
    BinaryBuffer(const BinaryBuffer& other);
    BinaryBuffer& operator=(const BinaryBuffer& other);
    ~BinaryBuffer() { Free(); }

    // Both fields zeroed.
    void Free();
    // Frees, then allocates size bytes (none for 0) and copies size bytes of contents
    // when given. False when size is negative or the heap refuses (the buffer stays empty).
    bool Resize(int32_t size, const void* contents = nullptr);
    void Swap(BinaryBuffer& other);

    // Reads n bytes from a binary stream into a new engine-heap block of that alignment, in
    // pieces of at most kReadPiece, the block growing (doubling) as they arrive: a compressed
    // section's bytes left are a promise until inflated. Null for n = 0 or when a read or
    // the heap fails (nothing is kept).
    static void* ReadInPieces(MetaStreamInterface& stream, uint32_t n, size_t alignment);

    uint8_t* GetData() const { return static_cast<uint8_t*>(mpData); }
    int32_t GetSize() const { return mDataSize; }

    void* mpData = nullptr;
    int32_t mDataSize = 0;

    GE_META_CLASS("BinaryBuffer", 0);
};
