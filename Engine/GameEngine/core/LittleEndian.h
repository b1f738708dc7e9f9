#pragma once
// Little-endian field access for the stored formats (container, archive).
#include <cstdint>

inline uint32_t ReadLE32(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
inline uint64_t ReadLE64(const void* p) {
    return uint64_t(ReadLE32(p)) | (uint64_t(ReadLE32(static_cast<const uint8_t*>(p) + 4)) << 32);
}
inline uint16_t ReadLE16(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return uint16_t(b[0] | (b[1] << 8));
}
inline void WriteLE32(void* p, uint32_t v) {
    uint8_t* b = static_cast<uint8_t*>(p);
    for (int i = 0; i < 4; ++i) b[i] = uint8_t(v >> (8 * i));
}
inline void WriteLE64(void* p, uint64_t v) {
    WriteLE32(p, uint32_t(v));
    WriteLE32(static_cast<uint8_t*>(p) + 4, uint32_t(v >> 32));
}
