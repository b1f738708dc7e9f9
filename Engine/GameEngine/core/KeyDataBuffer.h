#pragma once
// KeyDataBuffer: a bit buffer read least-significant bit first. Bit p of the data is bit
// (p mod 8) of byte p/8 (bit p mod 32 of little-endian word p/32); a field of n bits at
// position p has its lowest bit at p. The bits of compressed key tracks and vertex streams
// are read through it.
//
// The data is outside input, so every read is bounded: a read that would pass the size,
// or a width the format cannot hold (above 32 for ReadBits, above 31 for a field of
// ReadFields), answers 0, moves nothing and marks the buffer overrun. Decoders check
// Overrun() once after a run of reads. Main thread only; one reader per buffer at a time.
#include <cstdint>

class KeyDataBuffer {
public:
    KeyDataBuffer() = default;
    // A copy of attached data refers to the same bytes; a copy of owned data gets bytes
    // of its own, so no two buffers ever free one block.
    KeyDataBuffer(const KeyDataBuffer& other);
    KeyDataBuffer& operator=(const KeyDataBuffer& other);
    ~KeyDataBuffer() { Free(); }

    // Frees owned data and empties the record; attached data is left alone.
    void Free();
    // Refers to byteCount bytes that the caller keeps alive (not owned); size = 8 x
    // byteCount. The position is kept: callers set it.
    void Attach(const uint8_t* bytes, uint32_t byteCount);
    // bits zero bits of the buffer's own; false (and an empty buffer) when no memory.
    bool AllocateBits(uint32_t bits);
    bool AllocateBytes(uint32_t bytes) { return AllocateBits(bytes * 8u); }

    void SetPosition(uint32_t position) { mPosition = position; }
    uint32_t GetPosition() const { return mPosition; }
    uint32_t GetSize() const { return mSize; }
    const uint8_t* GetData() const { return mpData; }
    bool IsOwned() const { return mbOwned; }

    // The n-bit field (n 0..32) at the position; the position moves by n. 0 bits answer 0.
    uint32_t ReadBits(uint32_t n);
    bool ReadBit() { return ReadBits(1) != 0; }
    float ReadFloat32();
    // Reads count fields of the given widths (0..31) one after the other from start into
    // out (a width of 0 gives 0); answers the position after the last one. The buffer's
    // own position does not move.
    uint32_t ReadFields(uint32_t start, uint32_t* out, const uint8_t* widths, uint32_t count);

    // Whether a read was refused since the last ClearOverrun.
    bool Overrun() const { return mbOverrun; }
    void ClearOverrun() { mbOverrun = false; }

private:
    void Clear();
    uint32_t Word(uint32_t index) const;
    uint32_t Field(uint32_t position, uint32_t n) const;

    const uint8_t* mpData = nullptr;
    uint32_t mSize = 0;     // bits
    uint32_t mPosition = 0; // bits
    bool mbOwned = false;
    bool mbOverrun = false;
};
