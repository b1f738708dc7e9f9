#include "core/KeyDataBuffer.h"

#include <bit>
#include <cstring>

#include "core/EngineHeap.h"

KeyDataBuffer::KeyDataBuffer(const KeyDataBuffer& other) { *this = other; }

KeyDataBuffer& KeyDataBuffer::operator=(const KeyDataBuffer& other) {
    if (this == &other) return *this;
    Free();
    if (other.mbOwned) {
        if (AllocateBits(other.mSize)) std::memcpy(const_cast<uint8_t*>(mpData), other.mpData, (other.mSize + 7u) / 8u);
    } else {
        mpData = other.mpData;
        mSize = other.mSize;
    }
    mPosition = other.mPosition;
    mbOverrun = other.mbOverrun;
    return *this;
}

void KeyDataBuffer::Free() {
    if (!mbOwned) return;
    EngineHeap::Free(const_cast<uint8_t*>(mpData));
    Clear();
}

void KeyDataBuffer::Clear() {
    mpData = nullptr;
    mSize = 0;
    mPosition = 0;
    mbOwned = false;
    mbOverrun = false;
}

void KeyDataBuffer::Attach(const uint8_t* bytes, uint32_t byteCount) {
    Free();
    mpData = bytes;
    mSize = bytes ? byteCount * 8u : 0u;
    mbOwned = false;
}

bool KeyDataBuffer::AllocateBits(uint32_t bits) {
    Free();
    const size_t bytes = (size_t(bits) + 7u) / 8u;
    void* block = EngineHeap::Alloc(bytes ? bytes : 1u, 4);
    if (!block) {
        Clear();
        return false;
    }
    std::memset(block, 0, bytes ? bytes : 1u);
    mpData = static_cast<const uint8_t*>(block);
    mSize = bits;
    mPosition = 0;
    mbOwned = true;
    return true;
}

// Word index of the data, the bytes past the data's last byte read as 0 (the storage is
// only known to reach the last byte that holds a valid bit).
uint32_t KeyDataBuffer::Word(uint32_t index) const {
    const uint32_t byteCount = (mSize + 7u) / 8u;
    const uint32_t first = index * 4u;
    uint8_t bytes[4] = {0, 0, 0, 0};
    if (first < byteCount) std::memcpy(bytes, mpData + first, byteCount - first < 4u ? byteCount - first : 4u);
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// The n-bit field at position (1 <= n <= 32), known to lie within the size.
uint32_t KeyDataBuffer::Field(uint32_t position, uint32_t n) const {
    const uint32_t shift = position % 32u;
    uint64_t bits = Word(position / 32u) >> shift;
    if (shift + n > 32u) bits |= uint64_t(Word(position / 32u + 1u)) << (32u - shift);
    return uint32_t(bits & ((uint64_t(1) << n) - 1u));
}

uint32_t KeyDataBuffer::ReadBits(uint32_t n) {
    if (n == 0) return 0;
    if (n > 32u || uint64_t(mPosition) + n > mSize) {
        mbOverrun = true;
        return 0;
    }
    const uint32_t value = Field(mPosition, n);
    mPosition += n;
    return value;
}

float KeyDataBuffer::ReadFloat32() { return std::bit_cast<float>(ReadBits(32)); }

uint32_t KeyDataBuffer::ReadFields(uint32_t start, uint32_t* out, const uint8_t* widths, uint32_t count) {
    uint32_t position = start;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t n = widths[i];
        out[i] = 0;
        if (n == 0) continue;
        if (n > 31u || uint64_t(position) + n > mSize) {
            mbOverrun = true;
            continue;
        }
        out[i] = Field(position, n);
        position += n;
    }
    return position;
}
