#pragma once
// Containers written byte by byte from the stored layout, independent of the engine's
// writer, so a reader test cannot pass by sharing the writer's mistakes.
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

void PutLE16(Bytes& out, uint16_t v);
void PutLE32(Bytes& out, uint32_t v);
void PutLE64(Bytes& out, uint64_t v);
// The letters as they lie in the file ("NCMQ" for the tag QMCN).
void PutText(Bytes& out, const char* text);

// "NCMQ", u64 P, the payload.
Bytes HandPlainContainer(const Bytes& payload);

// fileTag ("ZCMQ" or "ECMQ"), W, n, the offsets computed from the stored chunks, then
// the chunks back to back.
Bytes HandChunkedContainer(const char* fileTag, uint32_t window, const std::vector<Bytes>& storedChunks);

// One stored chunk of W decoded bytes (the slice, padded with zeros): raw deflate when
// that is smaller than W and raw is false, else the bytes themselves; enciphered in
// whole 8-byte blocks with the current engine key when encipher is set.
Bytes HandStoredChunk(const uint8_t* slice, size_t sliceSize, uint32_t window, bool encipher, bool raw = false);

// The payload cut into W-byte windows, each stored as above.
Bytes HandChunkedFromPayload(const char* fileTag, uint32_t window, const Bytes& payload, bool raw = false);

// Seeded test data.
Bytes RandomBytes(size_t n, uint32_t seed);
