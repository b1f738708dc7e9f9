#pragma once
// The MD5 message digest of RFC 1321. An MD5 text is the 16-byte digest written
// as 32 lower-case hexadecimal digits (BytesToHexString).
#include <cstddef>
#include <cstdint>

struct MD5Context {
    static constexpr size_t kDigestSize = 16;

    // Starts a new digest; a context must be initialised before use.
    void Init();
    // Adds count bytes; a null buffer adds nothing.
    void Update(const void* bytes, size_t count);
    // Writes the 16-byte digest, then wipes the context (Init again to reuse it).
    void Final(uint8_t digest[kDigestSize]);

    uint32_t mState[4];
    uint64_t mByteCount;
    uint8_t mBuffer[64];
};
