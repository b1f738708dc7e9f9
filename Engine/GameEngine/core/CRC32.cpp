#include "core/CRC32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int b = 0; b < 8; ++b) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr auto kTable = MakeTable();
static_assert(kTable[1] == 0x77073096u);

} // namespace

uint32_t CRC32_Compute(uint32_t running, const void* bytes, size_t n) {
    if (!bytes) return 0;
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint32_t crc = ~running;
    for (size_t i = 0; i < n; ++i) crc = kTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
