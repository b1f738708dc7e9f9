#pragma once
// The SHA-256 message digest (FIPS 180-4), computed by libcrypto.
#include <cstddef>
#include <cstdint>

#include "Platform/Digest.h"

struct Sha256Context {
    static constexpr size_t kDigestSize = 32;
    static constexpr size_t kBlockSize = 64;

    // Starts a new digest; a context must be initialised before use. False when no
    // digest could be started (Final then fails).
    bool Init();
    // Adds count bytes; a null buffer adds nothing.
    void Update(const void* bytes, size_t count);
    // Writes the 32-byte digest, then wipes the context (Init again to reuse it). False,
    // with a zero digest, when the digest could not be computed.
    bool Final(uint8_t digest[kDigestSize]);

    // The digest of one buffer.
    static bool Digest(const void* bytes, size_t count, uint8_t digest[kDigestSize]);

    plat::DigestState mState;
};
