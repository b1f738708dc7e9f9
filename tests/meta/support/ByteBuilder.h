#pragma once
// Builds stored bytes by hand, little-endian, for fixtures written from the format rules.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "core/Symbol.h"

class ByteBuilder {
public:
    ByteBuilder& U8(uint8_t v) { return Put(&v, 1); }
    ByteBuilder& U32(uint32_t v) { return Put(&v, 4); }
    ByteBuilder& U64(uint64_t v) { return Put(&v, 8); }
    ByteBuilder& F32(float v) { return Put(&v, 4); }
    ByteBuilder& Sym(const char* text) { return U64(Symbol(text).GetCRC()); }
    ByteBuilder& Chars(std::string_view text) { return Put(text.data(), text.size()); }
    ByteBuilder& Str(std::string_view text) { return U32(uint32_t(text.size())).Chars(text); }
    ByteBuilder& Floats(std::initializer_list<float> vs) {
        for (float v : vs) F32(v);
        return *this;
    }
    ByteBuilder& Bytes(const std::vector<uint8_t>& b) { return Put(b.data(), b.size()); }
    // A block: its u32 size (counting itself) then the content.
    ByteBuilder& Block(const ByteBuilder& content) {
        return U32(uint32_t(content.mBytes.size() + 4)).Bytes(content.mBytes);
    }

    const std::vector<uint8_t>& Get() const { return mBytes; }
    size_t Size() const { return mBytes.size(); }

private:
    ByteBuilder& Put(const void* p, size_t n) {
        // Byte by byte: GCC 12 at -O2 misreads both a ranged insert and a resize-and-copy of a
        // block's bytes as an overflow. p may be null when n is 0.
        const auto* bytes = static_cast<const uint8_t*>(p);
        mBytes.reserve(mBytes.size() + n);
        for (size_t i = 0; i < n; ++i) mBytes.push_back(bytes[i]);
        return *this;
    }
    std::vector<uint8_t> mBytes;
};
