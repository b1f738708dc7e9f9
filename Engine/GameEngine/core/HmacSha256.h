#pragma once
// HMAC-SHA256 (RFC 2104 over SHA-256, 64-byte block), computed by libcrypto.
#include <cstddef>
#include <cstdint>

// Writes the first min(outLength, 32) bytes of the 32-byte HMAC of message under
// key into out. A key longer than 64 bytes is replaced by its SHA-256 digest.
// Null key or message buffers count as empty. False, with zeros written, when the
// HMAC could not be computed.
bool HmacSha256(const void* key, size_t keyLength, const void* message, size_t messageLength,
                uint8_t* out, size_t outLength);
