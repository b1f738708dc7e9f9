// Base64: any text decodes or fails cleanly; what decodes encodes and decodes the same;
// any bytes encode and decode back to themselves.
#include <cstring>

#include "core/Base64.h"
#include "core/EngineHeap.h"
#include "fuzz/FuzzHarness.h"

GE_FUZZ_HARNESS(Base64, 1 << 20, 4) {
    size_t n = 0;
    uint8_t* decoded = Base64Decode(reinterpret_cast<const char*>(data), size, &n);
    FUZZ_CHECK(decoded || size % 4 != 0);
    if (decoded) {
        FUZZ_CHECK(n <= size / 4 * 3);
        size_t textLength = 0;
        char* text = Base64Encode(decoded, n, &textLength);
        FUZZ_CHECK(text && textLength == 4 * ((n + 2) / 3));
        size_t again = 0;
        uint8_t* redecoded = text ? Base64Decode(text, textLength, &again) : nullptr;
        FUZZ_CHECK(redecoded && again == n && std::memcmp(redecoded, decoded, n) == 0);
        EngineHeap::Free(redecoded);
        EngineHeap::Free(text);
        EngineHeap::Free(decoded);
    }
    size_t textLength = 0;
    char* text = Base64Encode(data, size, &textLength);
    FUZZ_CHECK(text);
    size_t back = 0;
    uint8_t* bytes = text ? Base64Decode(text, textLength, &back) : nullptr;
    FUZZ_CHECK(bytes && back == size && (size == 0 || std::memcmp(bytes, data, size) == 0));
    EngineHeap::Free(bytes);
    EngineHeap::Free(text);
}

GE_FUZZ_SEEDS(Base64) {
    return {fuzz::Bytes(""), fuzz::Bytes("UXVpbGxtYXJr"), fuzz::Bytes("UXVpbGw="), fuzz::Bytes("UQ=="),
            fuzz::Bytes("=A=="), fuzz::Bytes("abc"), fuzz::Bytes("\x00\xff\x80+/==")};
}
