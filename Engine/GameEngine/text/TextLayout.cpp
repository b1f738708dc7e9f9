#include "text/TextLayout.h"

#include "text/TextCharacters.h"

float TextLayout::GetWrapWidth() const {
    if (!mpFont || mpFont->mFontScale == 0.0f) return mWrapWidth;
    return mWrapWidth / mpFont->mFontScale;
}

float TextLayout::GetAdvance(uint32_t c) const {
    const Font::GlyphInfo* g = mpFont ? mpFont->GetGlyph(c) : nullptr;
    return g ? mKerning * g->mXAdvance : 0.0f;
}

uint32_t TextLayout::DecodeCharacter(const String& text, size_t& pos) const {
    return TextCharacters::Decode(text.c_str(), text.size(), pos, Unicode());
}

uint32_t TextLayout::PeekCharacter(const String& text, size_t pos) const { return DecodeCharacter(text, pos); }

size_t TextLayout::CountCharacters(const String& text) const { return TextCharacters::Count(text, Unicode()); }

float TextLayout::GetWordWidth(const String& text, size_t pos) const {
    if (!mpFont) return 0.0f;
    float width = 0.0f;
    bool inWord = false;
    while (pos < text.size()) {
        const uint32_t c = DecodeCharacter(text, pos);
        if (!inWord) {
            if (c == 32) {
                width += GetAdvance(c);
                continue;
            }
            if (IsWhitespace(c)) break;
            inWord = true;
        } else if (IsWhitespace(c)) {
            break;
        }
        width += GetAdvance(c);
    }
    return width;
}

float TextLayout::GetLineWidth(const String& text, size_t pos) const {
    if (!mpFont) return 0.0f;
    const float wrap = GetWrapWidth();
    float sum = 0.0f;
    while (pos < text.size()) {
        const uint32_t c = DecodeCharacter(text, pos);
        if (Wraps()) {
            if (pos < text.size() && IsWhitespace(PeekCharacter(text, pos))) {
                // The row ends after c when c and the next word no longer fit, as the
                // drawn rows break there; c itself stays on the row.
                if (!IsNewline(c) && sum + GetAdvance(c) + GetWordWidth(text, pos) > wrap)
                    return sum + GetAdvance(c);
            } else if (sum > wrap) {
                // The previous character crossed the width inside a word.
                break;
            }
        }
        if (IsNewline(c)) break;
        sum += GetAdvance(c);
    }
    return sum;
}

float TextLayout::GetTextHeight(const String& text) const {
    if (!mpFont) return 0.0f;
    return float(CountRowBreaks(text) - 1) * mpFont->mHeight;
}

int32_t TextLayout::CountPageRows(const String& text) const {
    return (!mpFont || text.empty()) ? 0 : CountRowBreaks(text) + 1;
}

int32_t TextLayout::CountRowBreaks(const String& text) const {
    const float wrap = GetWrapWidth();
    int32_t breaks = 0;
    float width = 0.0f;
    size_t pos = 0;
    while (pos < text.size()) {
        const uint32_t c = DecodeCharacter(text, pos);
        if (Wraps()) {
            width += GetAdvance(c);
            if (pos < text.size() && IsWhitespace(PeekCharacter(text, pos)) &&
                GetWordWidth(text, pos) + width > wrap) {
                width = 0.0f;
                // The whitespace run belongs to the ended row; at the end of the text it
                // starts no row of its own.
                while (pos < text.size() && IsWhitespace(PeekCharacter(text, pos))) DecodeCharacter(text, pos);
                if (pos >= text.size()) break;
                if (breaks == mMaxLinesToDisplay - 1) break;
                ++breaks;
                continue;
            }
            // A word wider than the wrap width breaks after the glyph that crosses it.
            if (pos < text.size() && !IsWhitespace(PeekCharacter(text, pos)) && width > wrap) {
                width = 0.0f;
                if (breaks == mMaxLinesToDisplay - 1) break;
                ++breaks;
                continue;
            }
        }
        if (IsNewline(c)) {
            width = 0.0f;
            if (breaks == mMaxLinesToDisplay - 1) break;
            ++breaks;
        }
    }
    return breaks;
}

float TextLayout::GetLineStartX(const String& text, size_t pos) const {
    if (!mpFont || (mFlags & kLeftJustified)) return 0.0f;
    const float width = GetLineWidth(text, pos);
    if (mFlags & kCentered) return -width / 2.0f;
    return -width;
}

float TextLayout::GetVerticalStart(const String& text) const {
    if (!mpFont) return 0.0f;
    if (mFlags & kTop) return -mpFont->mHeight;
    if (mFlags & kBottom) return GetTextHeight(text) + mpFont->mHeight;
    return GetTextHeight(text) / 2.0f;
}

void TextLayout::BuildPages(const String& text) {
    mPageStarts.ClearElements();
    mPageStarts.PushBack(0);
    const float wrap = GetWrapWidth();
    float width = 0.0f;
    int32_t rows = 0;
    int32_t index = 0;
    int32_t count = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const uint32_t c = DecodeCharacter(text, pos);
        ++count;
        width += GetAdvance(c);
        if (mpFont && Wraps() && pos < text.size()) {
            const uint32_t next = PeekCharacter(text, pos);
            bool rowEnds = false;
            if (IsWhitespace(next)) {
                float ww = GetWordWidth(text, pos);
                if (mFlags & kCentered) ww *= 2.0f;
                if (ww + width > wrap || IsNewline(next)) {
                    // The whitespace run that ends the row belongs to it.
                    while (pos < text.size() && IsWhitespace(PeekCharacter(text, pos))) {
                        DecodeCharacter(text, pos);
                        ++count;
                        ++index;
                    }
                    rowEnds = true;
                }
            } else if (width > wrap) {
                // A word wider than the row breaks after the glyph that crosses it.
                rowEnds = true;
            }
            if (rowEnds) {
                width = 0.0f;
                // Whitespace at the end of the text starts no empty last page.
                if (++rows == mMaxLinesToDisplay && pos < text.size()) {
                    mPageStarts.PushBack(index + 1);
                    rows = 0;
                }
            }
        }
        ++index;
    }
    mPageStarts.PushBack(count);
}

int32_t TextLayout::GetLines(DCArray<String>* out, const String& text) const {
    if (!mpFont) return 0;
    const bool centred = (mFlags & kCentered) != 0;
    const float limit = (mFlags & kRightJustified) ? 0.0f : GetWrapWidth();
    int32_t rows = 1;
    String line;
    auto endRow = [&](size_t next) {
        ++rows;
        if (out) out->PushBack(line);
        line.clear();
        return GetLineStartX(text, next);
    };
    float pen = GetLineStartX(text, 0);
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = pos;
        const uint32_t c = DecodeCharacter(text, pos);
        if (out) line.append(text, start, pos - start);
        if (IsNewline(c)) {
            pen = endRow(pos);
            continue;
        }
        if (c == 9) {
            const Font::GlyphInfo* space = mpFont->GetGlyph(32);
            pen += space ? 2.0f * space->mWidth : 0.0f;
        } else if (const Font::GlyphInfo* g = mpFont->GetGlyph(c);
                   g && (g->mWidth > 0.0f || sRenderEmptyCharacters)) {
            pen += GetAdvance(c);
        }
        if (!Wraps() || pos >= text.size()) continue;
        // The same breaks as the drawn rows: the pen after c against the limit.
        const float P = centred ? 2.0f * pen : pen;
        const bool full = mMaxLinesToDisplay > 0 && rows >= mMaxLinesToDisplay;
        if (IsWhitespace(PeekCharacter(text, pos))) {
            const float ww = GetWordWidth(text, pos) * (centred ? 2.0f : 1.0f);
            if (ww + P > limit) {
                while (pos < text.size() && IsWhitespace(PeekCharacter(text, pos))) DecodeCharacter(text, pos);
                if (pos >= text.size() || full) break;
                pen = endRow(pos);
            }
        } else if (P > limit) {
            if (full) break;
            pen = endRow(pos);
        }
    }
    if (out) out->PushBack(line);
    return rows;
}
