#pragma once
// Characters of drawn text. A Unicode font reads UTF-8 leniently, as text from game files
// is drawn rather than refused: a lead byte 0xxxxxxx, 110xxxxx, 1110xxxx or 11110xxx
// starts a 1- to 4-byte character whose code takes the lead's low bits and the low 6 bits
// of each following byte (which are not checked); any other byte (a stray continuation
// byte, 11111xxx) is a one-byte character of its own value, and so is each byte of a
// sequence cut off by the end of the text. A font without Unicode reads one byte as one
// character. Positions are byte offsets; character indices count characters.
#include <cstddef>
#include <cstdint>

#include "core/String.h"

namespace TextCharacters {

// Bytes of the character at pos (0 at or past the end).
size_t Length(const char* text, size_t size, size_t pos, bool unicode);
// The character at pos; pos moves past it. 0 (pos unchanged) at or past the end.
uint32_t Decode(const char* text, size_t size, size_t& pos, bool unicode);
// The position n characters after pos, at most the end.
size_t Skip(const char* text, size_t size, size_t pos, size_t n, bool unicode);
// Characters between two positions (from before to; to clamped to the end).
size_t Count(const char* text, size_t size, size_t from, size_t to, bool unicode);

inline size_t Count(const String& text, bool unicode) { return Count(text.c_str(), text.size(), 0, text.size(), unicode); }

} // namespace TextCharacters
