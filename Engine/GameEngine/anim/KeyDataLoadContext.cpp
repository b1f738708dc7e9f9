#include "anim/KeyDataLoadContext.h"

#include "core/KeyDataBuffer.h"
#include "meta/MetaStreamInterface.h"

void* KeyDataLoadContext::Allocate(uint32_t bytes) {
    const uint64_t end = uint64_t(mOffset) + ((uint64_t(bytes) + 3u) & ~uint64_t(3));
    if (!mpBase || end > mSize) return nullptr;
    uint8_t* piece = mpBase + mOffset;
    mOffset = uint32_t(end);
    return piece;
}

void KeyDataLoadContext::AlignTo32() {
    const uint64_t aligned = (uint64_t(mOffset) + 31u) & ~uint64_t(31);
    mOffset = aligned > UINT32_MAX ? UINT32_MAX : uint32_t(aligned);
}

bool KeyDataLoadContext::ReadByteCount(uint32_t& count) {
    if (!mpStream) return false;
    uint8_t shortCount = 0;
    if (!mpStream->Serialize1Byte(&shortCount)) return false;
    if (shortCount != 255) {
        count = shortCount;
        return true;
    }
    uint16_t longCount = 0;
    if (!mpStream->Serialize2Bytes(&longCount)) return false;
    count = longCount;
    return true;
}

uint8_t* KeyDataLoadContext::ReadBytes(uint32_t count) {
    if (!mpStream) return nullptr;
    auto* bytes = static_cast<uint8_t*>(Allocate(count));
    if (!bytes) return nullptr;
    if (count > 0 && !mpStream->SerializeBytes(bytes, count)) return nullptr;
    return bytes;
}

bool KeyDataLoadContext::ReadCountedBits(KeyDataBuffer& bits) {
    uint32_t byteCount = 0;
    if (!ReadByteCount(byteCount)) return false;
    const uint8_t* bytes = ReadBytes(byteCount);
    if (!bytes) return false;
    bits.Attach(bytes, byteCount);
    return true;
}
