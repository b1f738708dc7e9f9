#pragma once
// BinaryBuffer: a block of bytes from the engine heap (32-byte aligned) and its size.
// Stored as the size (4 bytes) followed by the bytes.
#include <cstdint>

#include "meta/MetaClass.h"

class BinaryBuffer {
public:
    static constexpr size_t kAlignment = 32;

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

    uint8_t* GetData() const { return static_cast<uint8_t*>(mpData); }
    int32_t GetSize() const { return mDataSize; }

    void* mpData = nullptr;
    int32_t mDataSize = 0;

    GE_META_CLASS("BinaryBuffer", 0);
};
