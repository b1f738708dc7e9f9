#include <gtest/gtest.h>

#include <string>

#include "Platform/TextConversion.h"

using namespace plat;

// Every code point class both ways.
TEST(TextConversion, ConvertsEveryCodePointClassBothWays) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"empty", "", u""},
        {"ascii", "Game.exe", u"Game.exe"},
        {"nul inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"2-byte", "\xC3\xA9\xC2\x80\xDF\xBF", u"\u00E9\u0080\u07FF"},
        {"3-byte", "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF", u"\u0800\u20AC\uFFFF"},
        {"just below surrogates", "\xED\x9F\xBF", u"\uD7FF"},
        {"just above surrogates", "\xEE\x80\x80", u"\uE000"},
        {"4-byte", "\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
         u"\U00010000\U0001F600\U0010FFFF"},
        {"mixed", "D:/d\xC3\xA9j\xC3\xA0/\xF0\x9F\x8E\xAE.txt", u"D:/d\u00E9j\u00E0/\U0001F3AE.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string wide = u"junk";
        EXPECT_TRUE(Utf8ToUtf16(c.utf8, &wide));
        EXPECT_EQ(wide, c.utf16);
        std::string narrow = "junk";
        EXPECT_TRUE(Utf16ToUtf8(c.utf16, &narrow));
        EXPECT_EQ(narrow, c.utf8);
    }
}

TEST(TextConversion, LongTextConverts) {
    std::string utf8;
    std::u16string utf16;
    for (int i = 0; i < 300; ++i) {
        utf8 += "\xC3\xA9";
        utf16 += u'\u00E9';
    }
    std::u16string wide;
    EXPECT_TRUE(Utf8ToUtf16(utf8, &wide));
    EXPECT_EQ(wide, utf16);
}

TEST(TextConversion, InvalidUtf8FailsWithEmptyResult) {
    struct Case {
        const char* name;
        std::string utf8;
    } cases[] = {
        {"lone continuation", "a\x80"},
        {"bad continuation", "\xC3\x28"},
        {"continuation missing at end", "ab\xC3"},
        {"3-byte cut short", "\xE2\x82"},
        {"4-byte cut short", "\xF0\x9F\x98"},
        {"overlong slash", "\xC0\xAF"},
        {"overlong 2-byte C1", "\xC1\xBF"},
        {"overlong 3-byte", "\xE0\x80\xAF"},
        {"overlong 4-byte", "\xF0\x80\x80\xAF"},
        {"high surrogate", "\xED\xA0\x80"},
        {"low surrogate", "\xED\xBF\xBF"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"F5 lead", "\xF5\x80\x80\x80"},
        {"5-byte lead", "\xF8\x88\x80\x80\x80"},
        {"FF byte", "\xFF"},
        {"valid then invalid", "ok\xE2\x82\xAC\xFE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string wide = u"junk";
        EXPECT_FALSE(Utf8ToUtf16(c.utf8, &wide));
        EXPECT_TRUE(wide.empty());
    }
}

TEST(TextConversion, LoneSurrogatesFailWithEmptyResult) {
    struct Case {
        const char* name;
        std::u16string utf16;
    } cases[] = {
        {"high alone at end", std::u16string(u"a") + char16_t(0xD800)},
        {"high before non-low", std::u16string{char16_t(0xDBFF), u'x'}},
        {"two highs", std::u16string{char16_t(0xD800), char16_t(0xD800)}},
        {"low alone", std::u16string{u'a', char16_t(0xDC00), u'b'}},
        {"reversed pair", std::u16string{char16_t(0xDC00), char16_t(0xD800)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string narrow = "junk";
        EXPECT_FALSE(Utf16ToUtf8(c.utf16, &narrow));
        EXPECT_TRUE(narrow.empty());
    }
    EXPECT_FALSE(Utf16ToUtf8(u"x", nullptr));
    EXPECT_FALSE(Utf8ToUtf16("x", nullptr));
}
