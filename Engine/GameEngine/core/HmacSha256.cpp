#include "core/HmacSha256.h"

#include <cstring>

#include "Platform/Digest.h"
#include "core/SecureWipe.h"

bool HmacSha256(const void* key, size_t keyLength, const void* message, size_t messageLength,
                uint8_t* out, size_t outLength) {
    uint8_t digest[32];
    const bool ok = plat::HmacSha256(key, keyLength, message, messageLength, digest);
    if (out) std::memcpy(out, digest, outLength < sizeof digest ? outLength : sizeof digest);
    SecureWipe(digest, sizeof digest);
    return ok;
}
