#pragma once
// 32-bit FNV-1a: for each byte, h = (h XOR byte) * 16777619 modulo 2^32.
#include <cstddef>
#include <cstdint>

constexpr uint32_t kFNV1a32OffsetBasis = 0x811c9dc5u;
constexpr uint32_t kFNV1a32Prime = 16777619u;

// Continues running (kFNV1a32OffsetBasis for a fresh hash) over n bytes.
// A null buffer leaves running unchanged.
uint32_t FNV1a32_Compute(uint32_t running, const void* bytes, size_t n);
