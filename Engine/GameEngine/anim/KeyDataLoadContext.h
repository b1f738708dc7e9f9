#pragma once
// KeyDataLoadContext: what an animation hands each compressed value while it loads: the
// meta stream being read and the animation's key-data block, which the values take in
// pieces. The block was sized from a total stored in the file, so Allocate refuses a
// piece that would end past it instead of trusting that total. Main thread only.
#include <cstdint>

class KeyDataBuffer;
class MetaStreamInterface;

struct KeyDataLoadContext {
    MetaStreamInterface* mpStream = nullptr;
    uint8_t* mpBase = nullptr; // the key-data block
    uint32_t mSize = 0;        // its size in bytes
    uint32_t mOffset = 0;      // the next free byte

    // base + offset for bytes bytes; the offset moves by bytes rounded up to 4. Null (and
    // nothing moves) when the rounded piece would end past the block's size (or there is
    // no block); 0 bytes answer the current place without moving.
    void* Allocate(uint32_t bytes);
    // Rounds the offset up to a multiple of 32; an offset past the block makes every later
    // Allocate fail.
    void AlignTo32();

    // A stored byte count: one byte, or when that byte is 255 the 16-bit count after it.
    // False when the stream runs out.
    bool ReadByteCount(uint32_t& count);
    // Allocates count bytes and reads that many from the stream into them: the bytes, or
    // null when the block or the stream runs out.
    uint8_t* ReadBytes(uint32_t count);
    // A stored byte count and that many bytes, attached to bits (position kept); false when
    // the block or the stream runs out.
    bool ReadCountedBits(KeyDataBuffer& bits);
};
