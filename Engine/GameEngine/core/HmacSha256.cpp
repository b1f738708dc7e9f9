#include "core/HmacSha256.h"

#include <cstring>

#include "core/SHA256.h"

void HmacSha256(const void* key, size_t keyLength, const void* message, size_t messageLength,
                uint8_t* out, size_t outLength) {
    uint8_t block[Sha256Context::kBlockSize] = {};
    if (!key) keyLength = 0;
    if (keyLength > sizeof block)
        Sha256Context::Digest(key, keyLength, block);
    else if (keyLength)
        std::memcpy(block, key, keyLength);

    uint8_t pad[Sha256Context::kBlockSize];
    uint8_t inner[Sha256Context::kDigestSize];
    Sha256Context context;
    for (size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x36;
    context.Init();
    context.Update(pad, sizeof pad);
    if (message) context.Update(message, messageLength);
    context.Final(inner);

    uint8_t digest[Sha256Context::kDigestSize];
    for (size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x5C;
    context.Init();
    context.Update(pad, sizeof pad);
    context.Update(inner, sizeof inner);
    context.Final(digest);

    if (out) std::memcpy(out, digest, outLength < sizeof digest ? outLength : sizeof digest);
    // The padded key and the inner digest are key material.
    volatile uint8_t* wipe = block;
    for (size_t i = 0; i < sizeof block; ++i) wipe[i] = 0;
    wipe = pad;
    for (size_t i = 0; i < sizeof pad; ++i) wipe[i] = 0;
}
