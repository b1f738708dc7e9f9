#include "core/CRC32.h"

#include "Platform/Checksum.h"

// zlib's is the same CRC and its folding code outruns a table loop of our own.
uint32_t CRC32_Compute(uint32_t running, const void* bytes, size_t n) { return plat::Crc32(running, bytes, n); }
