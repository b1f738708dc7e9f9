#pragma once
// UTF-8 <-> UTF-16 conversion for the places that must speak UTF-16. Both directions
// are strict: a conversion either maps every code point or fails as a whole.
#include <string>
#include <string_view>

namespace plat {

// Converts `utf8` to UTF-16 in *out. False, with *out empty, for input that is not
// well-formed UTF-8: a stray or missing continuation byte, an overlong form, an
// encoded surrogate (U+D800..U+DFFF), a value above U+10FFFF, or a cut-off sequence.
bool Utf8ToUtf16(std::string_view utf8, std::u16string* out);

// Converts `utf16` to UTF-8 in *out. False, with *out empty, when a surrogate is not
// part of a high-low pair.
bool Utf16ToUtf8(std::u16string_view utf16, std::string* out);

}  // namespace plat
