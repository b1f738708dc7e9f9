#include "support/BitWriter.h"

#include <bit>

namespace testbits {

BitWriter& BitWriter::WriteBits(uint32_t value, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i, ++mPosition) {
        if (mPosition / 8 >= mBytes.size()) mBytes.push_back(0);
        const uint8_t bit = uint8_t(1u << (mPosition % 8));
        if ((value >> i) & 1u) mBytes[mPosition / 8] |= bit;
        else mBytes[mPosition / 8] &= uint8_t(~bit);
    }
    return *this;
}

BitWriter& BitWriter::WriteFloat(float value) { return WriteBits32(std::bit_cast<uint32_t>(value)); }

BitWriter& BitWriter::Append(const BitWriter& other) {
    uint32_t p = 0;
    for (; p + 32 <= other.mPosition; p += 32) {
        uint32_t word = 0;
        for (uint32_t i = 0; i < 32; ++i) word |= uint32_t((other.mBytes[(p + i) / 8] >> ((p + i) % 8)) & 1u) << i;
        WriteBits32(word);
    }
    for (; p < other.mPosition; ++p) WriteBits((other.mBytes[p / 8] >> (p % 8)) & 1u, 1);
    return *this;
}

} // namespace testbits
