#include "text/TextCharacters.h"

namespace {

// Bytes a lead byte announces; 1 for bytes that cannot lead.
size_t TextCharactersLeadLength(uint8_t lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

} // namespace

size_t TextCharacters::Length(const char* text, size_t size, size_t pos, bool unicode) {
    if (!text || pos >= size) return 0;
    if (!unicode) return 1;
    const size_t n = TextCharactersLeadLength(uint8_t(text[pos]));
    // A sequence the text cuts off is read byte by byte, never past the end.
    return n <= size - pos ? n : 1;
}

uint32_t TextCharacters::Decode(const char* text, size_t size, size_t& pos, bool unicode) {
    const size_t n = Length(text, size, pos, unicode);
    if (n == 0) return 0;
    const uint8_t lead = uint8_t(text[pos]);
    uint32_t code = lead;
    if (n > 1) {
        static constexpr uint8_t kLeadBits[5] = {0, 0, 0x1F, 0x0F, 0x07};
        code = lead & kLeadBits[n];
        for (size_t i = 1; i < n; ++i) code = (code << 6) | (uint8_t(text[pos + i]) & 0x3F);
    }
    pos += n;
    return code;
}

size_t TextCharacters::Skip(const char* text, size_t size, size_t pos, size_t n, bool unicode) {
    for (size_t i = 0; i < n; ++i) {
        const size_t len = Length(text, size, pos, unicode);
        if (len == 0) break;
        pos += len;
    }
    return pos;
}

size_t TextCharacters::Count(const char* text, size_t size, size_t from, size_t to, bool unicode) {
    if (to > size) to = size;
    size_t count = 0;
    while (from < to) {
        const size_t len = Length(text, size, from, unicode);
        if (len == 0) break;
        from += len;
        ++count;
    }
    return count;
}
