#pragma once
// Base64 of RFC 4648: the standard alphabet ('A'-'Z', 'a'-'z', '0'-'9', '+', '/')
// with '=' padding. Results are engine-heap blocks (EngineHeap::Free them), not
// zero-terminated; their length is returned through outLength. An empty input
// gives a valid block of length 0, so null always means failure.
#include <cstddef>
#include <cstdint>

// 4 * ceil(n / 3) characters. Null when the block cannot be allocated, or for a
// null input with n > 0.
char* Base64Encode(const void* bytes, size_t n, size_t* outLength);

// n / 4 * 3 bytes, less one for each of up to two trailing '='. Null when n is
// not a multiple of 4 or the block cannot be allocated. Characters outside the
// alphabet, and '=' wherever it stands, read as 0 bits: no error.
uint8_t* Base64Decode(const char* text, size_t n, size_t* outLength);
