#pragma once
// TextLayout: the layout settings of a text object and the walks that measure a string in
// its font. All measures are in font units from the text's anchor, x right and y up; the
// text object keeps these fields and resolves its font handle into mpFont before measuring.
//
// - Whitespace is tab, line feed, carriage return and space; each line feed or carriage
//   return is a row break of its own.
// - A character advances by mKerning times its glyph's mXAdvance; a character with no glyph
//   at all (a font without glyph 0) is skipped with no advance.
// - Wrapping (flag kWrap) compares against mWrapWidth divided by the font's mFontScale.
// - mMaxLinesToDisplay of 0 or less means no row limit.
// - Without a font every measure is 0.
// Positions are byte offsets into the text.
#include <cstddef>
#include <cstdint>

#include "core/String.h"
#include "meta/DCArray.h"
#include "text/Font.h"

class TextLayout {
public:
    // Bits of mFlags the walks read.
    static constexpr uint32_t kLeftJustified = 0x1;
    static constexpr uint32_t kCentered = 0x2;
    static constexpr uint32_t kRightJustified = 0x4;
    static constexpr uint32_t kTop = 0x8;
    static constexpr uint32_t kMiddle = 0x10;
    static constexpr uint32_t kBottom = 0x20;
    static constexpr uint32_t kBackground = 0x80;
    static constexpr uint32_t kWrap = 0x100;

    // Shared by all text objects: glyphs of zero width take part in the rows of GetLines.
    static inline bool sRenderEmptyCharacters = false;

    const Font* mpFont = nullptr;
    uint32_t mFlags = 0;
    float mKerning = 1.0f;
    float mLeading = 1.0f;
    float mSkew = 0.0f;
    float mWrapWidth = 0.0f;
    int32_t mMaxLinesToDisplay = 2;
    // Written by BuildPages: the character index of each page's first character, then the
    // number of characters.
    DCArray<int32_t> mPageStarts;

    static bool IsWhitespace(uint32_t c) { return c == 9 || c == 10 || c == 13 || c == 32; }
    static bool IsNewline(uint32_t c) { return c == 10 || c == 13; }

    // The wrap width in font units.
    float GetWrapWidth() const;
    // The advance of character c (0 without a glyph).
    float GetAdvance(uint32_t c) const;

    // Width of the spaces at pos plus the word after them; a tab or newline ends it.
    float GetWordWidth(const String& text, size_t pos) const;
    // Width of the row that starts at pos (up to a newline, or the wrap).
    float GetLineWidth(const String& text, size_t pos) const;
    // (row breaks - 1) times the font height, counting at most the rows of one page: the
    // offset the vertical alignment works from, no height of the text.
    float GetTextHeight(const String& text) const;
    // The rows GetTextHeight counts (at most one page of them); 0 for an empty text.
    int32_t CountPageRows(const String& text) const;
    // Pen x at the start of the row at pos: 0 left justified, half the row width back when
    // centred, the whole width back otherwise.
    float GetLineStartX(const String& text, size_t pos) const;
    // Pen y of the first row: -H for top, text height + H for bottom, else half the height.
    float GetVerticalStart(const String& text) const;

    // Splits the text into pages of mMaxLinesToDisplay rows. Only wrapped text has rows
    // here: a page starts after the whitespace that ends its previous page's last row, or
    // after the glyph that crosses the wrap width inside a word.
    void BuildPages(const String& text);

    // The rows of the text as drawn: a newline ends its row (and stays at its end); with
    // wrap a row also ends before a word that no longer fits (the whitespace between is in
    // neither row) or after the glyph that crosses the width inside a word. Wrapping stops
    // after mMaxLinesToDisplay rows (when above 0). Returns the number of rows and, when
    // out is given, appends each row's text to it (the last also when empty). 0 without a
    // font.
    int32_t GetLines(DCArray<String>* out, const String& text) const;

    // Character access in the font's reading (UTF-8 for a Unicode font, else bytes).
    uint32_t DecodeCharacter(const String& text, size_t& pos) const;
    uint32_t PeekCharacter(const String& text, size_t pos) const;
    size_t CountCharacters(const String& text) const;

protected:
    bool Unicode() const { return mpFont && mpFont->mbUnicode; }
    bool Wraps() const { return (mFlags & kWrap) != 0; }
    // The row breaks in the first page of rows, as the vertical alignment counts them.
    int32_t CountRowBreaks(const String& text) const;
};
