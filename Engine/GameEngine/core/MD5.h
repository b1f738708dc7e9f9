#pragma once
// The MD5 message digest of RFC 1321, computed by libcrypto. An MD5 text is the 16-byte
// digest written as 32 lower-case hexadecimal digits (BytesToHexString).
#include <cstddef>
#include <cstdint>

#include "Platform/Digest.h"

struct MD5Context {
    static constexpr size_t kDigestSize = 16;

    // Starts a new digest; a context must be initialised before use. False when no
    // digest could be started (Final then fails).
    bool Init();
    // Adds count bytes; a null buffer adds nothing.
    void Update(const void* bytes, size_t count);
    // Writes the 16-byte digest, then wipes the context (Init again to reuse it). False,
    // with a zero digest, when the digest could not be computed.
    bool Final(uint8_t digest[kDigestSize]);

    plat::DigestState mState;
};
