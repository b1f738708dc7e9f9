#pragma once
// A bit writer for tests, in the bit order of the engine's bit reader (core/KeyDataBuffer.h):
// fixtures of compressed keys and compressed vertex streams. Never linked into the engine.
#include <cstdint>
#include <vector>

namespace testbits {

// Bits least-significant first: bit p is bit (p mod 8) of byte p/8.
class BitWriter {
public:
    // The low n bits (0..32) of value at the position, byte by byte, keeping the other bits.
    BitWriter& WriteBits(uint32_t value, uint32_t n);
    BitWriter& WriteBits32(uint32_t value) { return WriteBits(value, 32); }
    BitWriter& WriteFloat(float value);
    // All of other's bits at the position.
    BitWriter& Append(const BitWriter& other);
    uint32_t Position() const { return mPosition; }
    // The bytes holding the bits written (the last one padded with zeros).
    const std::vector<uint8_t>& Bytes() const { return mBytes; }

private:
    std::vector<uint8_t> mBytes;
    uint32_t mPosition = 0;
};

} // namespace testbits
