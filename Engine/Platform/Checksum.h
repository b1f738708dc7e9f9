#pragma once
// Checksums computed by the system's zlib.
#include <cstddef>
#include <cstdint>

namespace plat {

// zlib's crc32 (the standard reflected CRC-32, polynomial 0xEDB88320) continued from
// running over n bytes; a null buffer gives 0.
uint32_t Crc32(uint32_t running, const void* bytes, size_t n);

}  // namespace plat
