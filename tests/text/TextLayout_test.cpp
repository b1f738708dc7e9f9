// The measuring walks of text layout on a hand-made font: glyphs 10 units wide with a
// 10-unit advance, rows 20 high.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/TextLayout.h"

namespace {

constexpr float kTextLayoutH = 20.0f;

Font::GlyphInfo TextLayoutGlyph(float advance, bool image = true) {
    Font::GlyphInfo g;
    g.mGlyph = image ? TRect<float>{0.0f, 0.1f, 0.0f, 0.1f} : TRect<float>{};
    g.mWidth = image ? 10.0f : 0.0f;
    g.mHeight = kTextLayoutH;
    g.mXAdvance = advance;
    return g;
}

// Glyph 0, the space (no image, so it answers glyph 0) and a to z; the Unicode variant
// adds U+00E9 with an advance of 30.
Font TextLayoutFont(bool unicode = false, bool glyphZero = true) {
    Font f;
    f.mHeight = kTextLayoutH;
    f.mbUnicode = unicode;
    if (glyphZero) f.mGlyphInfo[MetaULong(0)] = TextLayoutGlyph(10.0f, false);
    f.mGlyphInfo[MetaULong(' ')] = TextLayoutGlyph(10.0f, false);
    for (uint32_t c = 'a'; c <= 'z'; ++c) f.mGlyphInfo[MetaULong(c)] = TextLayoutGlyph(10.0f);
    if (unicode) f.mGlyphInfo[MetaULong(0xE9)] = TextLayoutGlyph(30.0f);
    return f;
}

TextLayout TextLayoutOver(const Font& font, uint32_t flags = 0, float wrap = 0.0f, int32_t maxLines = 3) {
    TextLayout t;
    t.mpFont = &font;
    t.mFlags = flags | (wrap > 0.0f ? TextLayout::kWrap : 0u);
    t.mWrapWidth = wrap;
    t.mMaxLinesToDisplay = maxLines;
    return t;
}

} // namespace

TEST(TextLayoutWidths, WordAndRowWidths) {
    const Font bytes = TextLayoutFont();
    const Font unicode = TextLayoutFont(true);
    const String e = "a\xC3\xA9 b"; // a, e-acute, space, b
    const struct {
        const Font* font;
        const char* text;
        size_t pos;
        float wrap;
        float word, row;
    } cases[] = {
        {&bytes, "ab cd", 0, 0, 20, 50},
        {&bytes, "  ab cd", 0, 0, 40, 70},   // leading spaces count in the word
        {&bytes, "  ab cd", 2, 0, 20, 50},
        {&bytes, "\tab", 0, 0, 0, 30},       // a tab before the word ends it; the row counts it
        {&bytes, " \nab", 0, 0, 10, 10},     // the newline ends both
        {&bytes, "ab\r\ncd", 0, 0, 20, 20},  // each of CR and LF ends a row
        {&bytes, "ab\r\ncd", 2, 0, 0, 0},
        {&bytes, "ab\r\ncd", 4, 0, 20, 20},
        {&bytes, "", 0, 0, 0, 0},
        {&unicode, e.c_str(), 0, 0, 40, 60},
        {&bytes, e.c_str(), 0, 0, 30, 50},   // bytes: the two halves each answer glyph 0
        // Wrapping: a word crossing the width breaks after the glyph that crosses it.
        {&bytes, "abcdef", 0, 25, 60, 30},
        // A row ends after the last character that fits with the next word.
        {&bytes, "ab cd", 0, 35, 20, 20},
        {&bytes, "ab cd ef", 0, 45, 20, 20},
        {&bytes, "ab cd ef", 0, 55, 20, 50},
        {&bytes, "ab cd", 0, 100, 20, 50},
    };
    for (const auto& c : cases) {
        const TextLayout t = TextLayoutOver(*c.font, TextLayout::kLeftJustified, c.wrap);
        EXPECT_EQ(t.GetWordWidth(c.text, c.pos), c.word) << '"' << c.text << "\" at " << c.pos;
        EXPECT_EQ(t.GetLineWidth(c.text, c.pos), c.row) << '"' << c.text << "\" at " << c.pos << " wrap " << c.wrap;
    }
}

TEST(TextLayoutWidths, KerningScalesEveryAdvanceAndFontScaleTheWrapWidth) {
    const Font font = TextLayoutFont();
    TextLayout t = TextLayoutOver(font, TextLayout::kLeftJustified);
    t.mKerning = 1.5f;
    EXPECT_EQ(t.GetWordWidth(" ab", 0), 45.0f);
    EXPECT_EQ(t.GetLineWidth("ab cd", 0), 75.0f);

    Font scaled = TextLayoutFont();
    scaled.mFontScale = 0.5f; // a wrap width of 20 is 40 font units
    const TextLayout w = TextLayoutOver(scaled, 0, 20.0f);
    EXPECT_EQ(w.GetWrapWidth(), 40.0f);
    EXPECT_EQ(w.GetLineWidth("ab cd ef", 0), 20.0f);
    EXPECT_EQ(TextLayoutOver(scaled, 0, 30.0f).GetLineWidth("ab cd ef", 0), 50.0f);
}

TEST(TextLayoutWidths, MissingGlyphsAndMissingFontsMeasureNothing) {
    const Font noZero = TextLayoutFont(false, false);
    const TextLayout t = TextLayoutOver(noZero);
    // The space has no image and there is no glyph 0: it is skipped, with no advance.
    EXPECT_EQ(t.GetLineWidth("a b\x01", 0), 20.0f);
    EXPECT_EQ(t.GetWordWidth(" b", 0), 10.0f);

    TextLayout none;
    none.mFlags = TextLayout::kCentered | TextLayout::kBottom | TextLayout::kWrap;
    none.mWrapWidth = 10.0f;
    EXPECT_EQ(none.GetWordWidth("ab", 0), 0.0f);
    EXPECT_EQ(none.GetLineWidth("ab\ncd", 0), 0.0f);
    EXPECT_EQ(none.GetTextHeight("ab\ncd"), 0.0f);
    EXPECT_EQ(none.GetLineStartX("ab", 0), 0.0f);
    EXPECT_EQ(none.GetVerticalStart("ab\ncd"), 0.0f);
}

TEST(TextLayoutHeights, RowsCountUpToTheRowLimit) {
    const Font font = TextLayoutFont();
    const float H = kTextLayoutH;
    const struct {
        const char* text;
        int32_t maxLines;
        float wrap;
        float height;
    } cases[] = {
        {"ab", 3, 0, -H},
        {"ab\ncd", 3, 0, 0},
        {"ab\r\ncd", 3, 0, H},       // CR and LF are two breaks
        {"ab\r\ncd", 0, 0, H},       // no limit
        {"a\nb\nc\nd\ne", -1, 0, 3 * H},
        {"a\nb\nc\nd\ne", 0, 0, 3 * H},
        {"ab\r\ncd", 2, 0, 0},       // one page holds two rows
        {"ab\r\ncd", 1, 0, -H},
        {"", 3, 0, -H},
        // Wrapping before a word that no longer fits, and inside a word that is too wide.
        {"ab cd ef", 3, 45, H},      // "ab" "cd" "ef"
        {"ab cd ef", 3, 55, 0},      // "ab cd" "ef"
        {"ab cd ef", 2, 45, 0},
        {"abcdef", 3, 25, 0},        // "abc" "def"
        {"abcdefgh", 0, 25, H},      // "abc" "def" "gh"
        {"ab   cd   ", 0, 25, 0},    // "ab" "cd": whitespace runs end rows, none at the end
    };
    for (const auto& c : cases) {
        TextLayout t = TextLayoutOver(font, TextLayout::kLeftJustified, c.wrap, c.maxLines);
        EXPECT_EQ(t.GetTextHeight(c.text), c.height) << '"' << c.text << "\" M " << c.maxLines << " wrap " << c.wrap;
        t.mLeading = 3.0f; // the row step is not part of the height
        EXPECT_EQ(t.GetTextHeight(c.text), c.height) << '"' << c.text << "\" with leading";
    }
}

TEST(TextLayoutStarts, AlignmentPlacesThePen) {
    const Font font = TextLayoutFont();
    const float H = kTextLayoutH;
    const String row = "abcdefghij"; // 100 wide
    const struct {
        uint32_t flags;
        const char* text;
        float x, y;
    } cases[] = {
        {TextLayout::kLeftJustified | TextLayout::kTop, row.c_str(), 0, -H},
        {TextLayout::kCentered | TextLayout::kBottom, row.c_str(), -50, 0},
        {TextLayout::kRightJustified | TextLayout::kMiddle, row.c_str(), -100, -H / 2},
        {0, row.c_str(), -100, -H / 2},          // no alignment: as right justified, middle
        {TextLayout::kCentered | TextLayout::kMiddle, "ab\ncd\nef", -10, H / 2},
        {TextLayout::kCentered | TextLayout::kBottom, "ab\ncd\nef", -10, 2 * H},
        {TextLayout::kCentered | TextLayout::kTop, "ab\ncd\nef", -10, -H},
    };
    for (const auto& c : cases) {
        const TextLayout t = TextLayoutOver(font, c.flags);
        EXPECT_EQ(t.GetLineStartX(c.text, 0), c.x) << c.text << " flags " << c.flags;
        EXPECT_EQ(t.GetVerticalStart(c.text), c.y) << c.text << " flags " << c.flags;
    }
    // A later row is measured from its own start.
    const TextLayout right = TextLayoutOver(font, TextLayout::kRightJustified);
    EXPECT_EQ(right.GetLineStartX("ab\nabcd", 3), -40.0f);
}

TEST(TextLayoutPages, PagesStartAfterTheRowThatFillsThePreviousPage) {
    const Font bytes = TextLayoutFont();
    const Font unicode = TextLayoutFont(true);
    const struct {
        const Font* font;
        const char* text;
        int32_t maxLines;
        float wrap;
        std::vector<int32_t> starts;
    } cases[] = {
        // Rows "ab" "cd" "ef" "gh": the third row starts page 2 after the space ending row 2.
        {&bytes, "ab cd ef gh", 2, 45, {0, 6, 11}},
        {&bytes, "ab cd ef gh", 1, 45, {0, 3, 6, 9, 11}},
        {&bytes, "ab cd ef gh", 0, 45, {0, 11}},  // no row limit: one page
        {&bytes, "ab cd ef gh", -1, 45, {0, 11}},
        {&bytes, "ab\ncd\nef\ngh", 1, 0, {0, 11}}, // without wrap, one page
        {&bytes, "ab\ncd\nef", 2, 1000, {0, 6, 8}},
        {&bytes, "ab\r\ncd\nef", 1, 1000, {0, 4, 7, 9}}, // a whitespace run ends one row
        {&bytes, "abcdefgh", 1, 25, {0, 3, 6, 8}},  // inside a word too wide for the row
        {&bytes, "ab cd ", 1, 25, {0, 3, 6}},       // no empty page after trailing space
        {&bytes, "", 2, 45, {0, 0}},
        {&unicode, "\xC3\xA9\xC3\xA9 ab", 0, 0, {0, 5}}, // characters, not bytes
        {&bytes, "\xC3\xA9\xC3\xA9 ab", 0, 0, {0, 7}},
    };
    for (const auto& c : cases) {
        TextLayout t = TextLayoutOver(*c.font, TextLayout::kLeftJustified, c.wrap, c.maxLines);
        t.mPageStarts.PushBack(99); // a previous layout's pages are replaced
        t.BuildPages(c.text);
        std::vector<int32_t> got;
        for (int32_t i = 0; i < t.mPageStarts.GetSize(); ++i) got.push_back(t.mPageStarts[i]);
        EXPECT_EQ(got, c.starts) << '"' << c.text << "\" M " << c.maxLines << " wrap " << c.wrap;
    }
}

TEST(TextLayoutRows, RowsBreakWhereTheDrawnRowsDo) {
    const Font font = TextLayoutFont();
    const struct {
        const char* text;
        int32_t maxLines;
        float wrap;
        std::vector<std::string> rows;
    } cases[] = {
        {"ab\r\ncd", 3, 0, {"ab\r", "\n", "cd"}},   // CR and LF each end a row
        {"ab\r\ncd", 1, 0, {"ab\r", "\n", "cd"}},   // newlines know no row limit
        {"ab\n", 3, 0, {"ab\n", ""}},
        {"", 3, 0, {""}},
        {"ab cd ef", 0, 45, {"ab", "cd", "ef"}},
        {"ab cd ef", 0, 55, {"ab cd", "ef"}},
        {"ab cd ef", 2, 45, {"ab", "cd"}},          // wrapping stops with a full page
        {"ab cd ef", 1, 45, {"ab"}},
        {"abcdefgh", 0, 25, {"abc", "def", "gh"}},  // a too-wide word breaks after the crossing glyph
        {"ab   ", 0, 15, {"ab"}},                   // trailing whitespace starts no row
    };
    for (const auto& c : cases) {
        const TextLayout t = TextLayoutOver(font, TextLayout::kLeftJustified, c.wrap, c.maxLines);
        DCArray<String> out;
        const int32_t n = t.GetLines(&out, c.text);
        std::vector<std::string> got;
        for (int32_t i = 0; i < out.GetSize(); ++i) got.push_back(out[i]);
        EXPECT_EQ(got, c.rows) << '"' << c.text << "\" M " << c.maxLines << " wrap " << c.wrap;
        EXPECT_EQ(n, int32_t(c.rows.size())) << c.text;
        EXPECT_EQ(t.GetLines(nullptr, c.text), n) << c.text;
        if (c.wrap > 0 && c.maxLines != 1) { // the vertical centring counts the same rows
            EXPECT_EQ(t.GetTextHeight(c.text), float(n - 2) * kTextLayoutH) << c.text;
        }
    }
}

TEST(TextLayoutRows, EmptyGlyphsTabsAndAlignment) {
    Font font = TextLayoutFont();
    font.mGlyphInfo[MetaULong('z')].mWidth = 0.0f; // an image-less width: no advance in rows
    const TextLayout left = TextLayoutOver(font, TextLayout::kLeftJustified, 25.0f, 0);
    EXPECT_EQ(left.GetLines(nullptr, "abzzzz"), 1);
    TextLayout::sRenderEmptyCharacters = true;
    EXPECT_EQ(left.GetLines(nullptr, "abzzzz"), 2);
    TextLayout::sRenderEmptyCharacters = false;
    // A tab advances by twice the space's width (0 here), so it never wraps.
    const TextLayout wide = TextLayoutOver(font, TextLayout::kLeftJustified, 45.0f, 0);
    EXPECT_EQ(wide.GetLines(nullptr, "ab\t\t\t\tcd"), 1);

    // Right-justified rows end where the row width says, not at every space.
    const TextLayout right = TextLayoutOver(font, TextLayout::kRightJustified, 55.0f, 0);
    DCArray<String> out;
    EXPECT_EQ(right.GetLines(&out, "ab cd ef"), 2);
    ASSERT_EQ(out.GetSize(), 2);
    EXPECT_EQ(std::string(out[0]), "ab cd");

    TextLayout none;
    EXPECT_EQ(none.GetLines(&out, "ab"), 0);
}
