#pragma once
// The standard CRC-32 (IEEE 802.3, reflected, polynomial 0xEDB88320, complemented
// on entry and exit), the one zlib and PNG use.
#include <cstddef>
#include <cstdint>

// Continues running (0 for a fresh CRC) over n bytes, so that computing over
// "ab" equals computing over "a" and then continuing over "b". A null buffer
// gives 0, as zlib's crc32() does.
uint32_t CRC32_Compute(uint32_t running, const void* bytes, size_t n);
