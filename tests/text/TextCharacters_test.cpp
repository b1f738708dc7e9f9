// Characters of drawn text: lenient UTF-8 for Unicode fonts, bytes otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/TextCharacters.h"

namespace {

std::vector<uint32_t> TextCharactersDecodeAll(const std::string& s, bool unicode) {
    std::vector<uint32_t> codes;
    size_t pos = 0;
    while (pos < s.size()) {
        const size_t before = pos;
        codes.push_back(TextCharacters::Decode(s.data(), s.size(), pos, unicode));
        if (pos == before) break; // never loops on a character that does not move
    }
    return codes;
}

} // namespace

TEST(TextCharactersDecode, LeadBytesChooseTheLengthAndOddBytesStandAlone) {
    const struct {
        const char* what;
        std::string text;
        bool unicode;
        std::vector<uint32_t> codes;
    } cases[] = {
        {"ascii", "ab", true, {'a', 'b'}},
        {"two bytes", "\xC3\xA9x", true, {0xE9, 'x'}},
        {"three bytes", "\xE2\x98\xBA", true, {0x263A}},
        {"four bytes", "\xF0\x9F\x98\x80", true, {0x1F600}},
        {"stray continuation", "\x80" "a", true, {0x80, 'a'}},
        {"11111xxx lead", "\xF8" "a", true, {0xF8, 'a'}},
        // Following bytes are not checked: 'a' is taken as a continuation.
        {"unchecked follower", "\xC3" "ab", true, {(0x03u << 6) | ('a' & 0x3F), 'b'}},
        {"cut off at the end", "a\xE2\x98", true, {'a', 0xE2, 0x98}},
        {"bytes without unicode", "\xC3\xA9", false, {0xC3, 0xA9}},
    };
    for (const auto& c : cases) EXPECT_EQ(TextCharactersDecodeAll(c.text, c.unicode), c.codes) << c.what;
}

TEST(TextCharactersDecode, IndicesCountCharactersNotBytes) {
    const std::string s = "a\xC3\xA9\xE2\x98\xBA" "b"; // a, e-acute, smiley, b: 7 bytes
    EXPECT_EQ(TextCharacters::Count(s.data(), s.size(), 0, s.size(), true), 4u);
    EXPECT_EQ(TextCharacters::Count(s.data(), s.size(), 0, s.size(), false), 7u);
    EXPECT_EQ(TextCharacters::Skip(s.data(), s.size(), 0, 2, true), 3u);
    EXPECT_EQ(TextCharacters::Skip(s.data(), s.size(), 0, 3, true), 6u);
    EXPECT_EQ(TextCharacters::Skip(s.data(), s.size(), 0, 99, true), s.size());
    EXPECT_EQ(TextCharacters::Count(s.data(), s.size(), 1, 6, true), 2u);
    size_t end = s.size();
    EXPECT_EQ(TextCharacters::Decode(s.data(), s.size(), end, true), 0u);
    EXPECT_EQ(end, s.size());
}
