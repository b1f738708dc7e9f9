#pragma once
// The SHA-256 message digest (FIPS 180-4).
#include <cstddef>
#include <cstdint>

struct Sha256Context {
    static constexpr size_t kDigestSize = 32;
    static constexpr size_t kBlockSize = 64;

    // Starts a new digest; a context must be initialised before use.
    void Init();
    // Adds count bytes; a null buffer adds nothing.
    void Update(const void* bytes, size_t count);
    // Writes the 32-byte digest, then wipes the context (Init again to reuse it).
    void Final(uint8_t digest[kDigestSize]);

    // The digest of one buffer.
    static void Digest(const void* bytes, size_t count, uint8_t digest[kDigestSize]);

    uint32_t mState[8];
    uint64_t mByteCount;
    uint8_t mBuffer[kBlockSize];
};
