#include <gtest/gtest.h>

#include <string>

#include "core/EngineHeap.h"
#include "core/WideStringBuffer.h"

namespace {

// One case per class of code point, and the malformed inputs that must convert to nothing.
TEST(WideStringBuffer, ConvertsEveryClassOfCodePoint) {
    struct Case {
        const char* utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"plain/path.prop", u"plain/path.prop"},
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},              // two-byte forms
        {"\xDF\xBF", u"\u07FF"},                               // highest two-byte
        {"\xE0\xA0\x80", u"\u0800"},                           // lowest three-byte
        {"\xE2\x82\xAC \xE6\x97\xA5", u"\u20AC \u65E5"},       // euro, a CJK ideograph
        {"\xEF\xBF\xBD\xEE\x80\x80", u"\uFFFD\uE000"},         // replacement char, private use
        {"\xF0\x9F\x8E\xAE", u"\U0001F3AE"},                   // supplementary: a surrogate pair
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},                   // highest code point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        WideStringBuffer wide{String(c.utf8)};
        ASSERT_NE(wide.Get(), nullptr);
        EXPECT_EQ(std::u16string(wide.Get()), c.utf16);
        EXPECT_EQ(wide.GetLength(), c.utf16.size());
        EXPECT_EQ(WideToUtf8String(wide.Get()), c.utf8);
    }
}

TEST(WideStringBuffer, MalformedTextConvertsToNothing) {
    const char* const cases[] = {
        "\x80",                  // stray continuation byte
        "a\xC3",                 // cut off
        "\xC3(",                 // missing continuation
        "\xC0\xAF",              // overlong '/'
        "\xE0\x80\xAF",          // overlong three-byte
        "\xED\xA0\x80",          // encoded high surrogate
        "\xED\xBF\xBF",          // encoded low surrogate
        "\xF4\x90\x80\x80",      // above U+10FFFF
        "\xFF",                  // never valid
        "ok \xF0\x9F\x8E",       // four-byte form cut off
    };
    for (const char* text : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        WideStringBuffer wide{String(text)};
        EXPECT_EQ(wide.Get(), nullptr);
        EXPECT_EQ(wide.GetLength(), 0u);
        EXPECT_FALSE(wide.UsesHeap());
    }
}

TEST(WideStringBuffer, LoneSurrogatesConvertBackToNothing) {
    const char16_t high[] = {u'a', 0xD83C, u'b', 0};
    const char16_t low[] = {0xDFAE, 0};
    const char16_t reversed[] = {0xDFAE, 0xD83C, 0};
    EXPECT_EQ(WideToUtf8String(high), "");
    EXPECT_EQ(WideToUtf8String(low), "");
    EXPECT_EQ(WideToUtf8String(reversed), "");
    EXPECT_EQ(WideToUtf8String(nullptr), "");
}

TEST(WideStringBuffer, LongTextsUseAnEngineHeapBlock) {
    struct Case {
        size_t characters;
        bool heap;
    };
    // The room holds 260 units with the terminator.
    for (Case c : {Case{0, false}, Case{259, false}, Case{260, true}, Case{300, true}}) {
        SCOPED_TRACE(c.characters);
        const uint32_t before = EngineHeap::GetBytesInUse();
        {
            WideStringBuffer wide{String(c.characters, 'x')};
            ASSERT_NE(wide.Get(), nullptr);
            EXPECT_EQ(wide.UsesHeap(), c.heap);
            EXPECT_EQ(wide.GetLength(), c.characters);
            EXPECT_EQ(wide.Get()[c.characters], 0);
            EXPECT_EQ(EngineHeap::GetBytesInUse() > before, c.heap);
        }
        EXPECT_EQ(EngineHeap::GetBytesInUse(), before);
    }
    // Counted in UTF-16 units: 130 supplementary characters are 260 units.
    std::string pairs;
    for (int i = 0; i < 130; ++i) pairs += "\xF0\x9F\x8E\xAE";
    WideStringBuffer wide{String(pairs)};
    EXPECT_TRUE(wide.UsesHeap());
    EXPECT_EQ(WideToUtf8String(wide.Get()), pairs);
}

} // namespace
