#pragma once
// CRC-32 (IEEE, reflected, complemented in and out) continued from a running value (0
// for a fresh CRC); a null buffer gives 0. Private to meta until core provides
// CRC32_Compute with the same contract.
#include <cstddef>
#include <cstdint>

uint32_t MetaCrc32(uint32_t running, const void* bytes, size_t n);
