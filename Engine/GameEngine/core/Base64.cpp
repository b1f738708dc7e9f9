#include "core/Base64.h"

#include <array>
#include <cstdint>

#include "core/EngineHeap.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kPadding[3] = {0, 2, 1}; // '=' count by n mod 3

// Built at compile time, so first uses on two threads share no writes.
constexpr std::array<uint8_t, 256> MakeDecodeTable() {
    std::array<uint8_t, 256> t{};
    for (uint8_t i = 0; i < 64; ++i) t[uint8_t(kAlphabet[i])] = i;
    return t;
}
constexpr auto kDecode = MakeDecodeTable();

} // namespace

char* Base64Encode(const void* bytes, size_t n, size_t* outLength) {
    if (outLength) *outLength = 0;
    if (!bytes && n) return nullptr;
    if (n / 3 >= SIZE_MAX / 4 - 1) return nullptr;
    const size_t length = (n + 2) / 3 * 4;
    char* out = static_cast<char*>(EngineHeap::Alloc(length ? length : 1, 4));
    if (!out) return nullptr;
    const auto* in = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0, o = 0; i < n; i += 3, o += 4) {
        const uint32_t group = uint32_t(in[i]) << 16 | (i + 1 < n ? uint32_t(in[i + 1]) << 8 : 0) |
                               (i + 2 < n ? uint32_t(in[i + 2]) : 0);
        out[o] = kAlphabet[(group >> 18) & 63];
        out[o + 1] = kAlphabet[(group >> 12) & 63];
        out[o + 2] = kAlphabet[(group >> 6) & 63];
        out[o + 3] = kAlphabet[group & 63];
    }
    for (size_t i = 0; i < kPadding[n % 3]; ++i) out[length - 1 - i] = '=';
    if (outLength) *outLength = length;
    return out;
}

uint8_t* Base64Decode(const char* text, size_t n, size_t* outLength) {
    if (outLength) *outLength = 0;
    if (n % 4 != 0 || (!text && n)) return nullptr;
    size_t length = n / 4 * 3;
    if (n && text[n - 1] == '=') {
        --length;
        if (text[n - 2] == '=') --length;
    }
    uint8_t* out = static_cast<uint8_t*>(EngineHeap::Alloc(length ? length : 1, 4));
    if (!out) return nullptr;
    size_t o = 0;
    for (size_t i = 0; i < n; i += 4) {
        uint32_t group = 0;
        for (size_t k = 0; k < 4; ++k) group = group << 6 | kDecode[uint8_t(text[i + k])];
        for (int shift = 16; shift >= 0 && o < length; shift -= 8) out[o++] = uint8_t(group >> shift);
    }
    if (outLength) *outLength = length;
    return out;
}
