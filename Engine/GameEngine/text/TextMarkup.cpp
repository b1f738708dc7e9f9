#include "text/TextMarkup.h"

#include <cstring>

#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"

namespace {

char TextMarkupLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Whether delimiter (of length n) begins at text[i], letter case ignored; text has length
// size.
bool TextMarkupMatchesAt(const char* text, size_t size, size_t i, const char* delimiter, size_t n) {
    if (n == 0 || i + n > size) return false;
    for (size_t k = 0; k < n; ++k)
        if (TextMarkupLower(text[i + k]) != TextMarkupLower(delimiter[k])) return false;
    return true;
}

} // namespace

void Range::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Range, min, 0);
    GE_META_MEMBER(d, Range, max, 0);
}

bool IsStripDirectorsCommentsOn() {
    bool strip = true;
    if (PropertySet* prefs = ResourcePreferences::Get()) prefs->GetKeyValue(Symbol(kStripDirectorsCommentsKey), strip, true);
    return strip;
}

void TextFindDelimitedRanges(const char* text, DCArray<Range>& out, const char* open, const char* close) {
    out.ClearElements();
    if (!text || !open || !close) return;
    const size_t size = std::strlen(text);
    const size_t openLength = std::strlen(open);
    const size_t closeLength = std::strlen(close);
    bool inside = false;
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (!inside) {
            // The next index tested is i + 1: a closing delimiter may begin inside this one.
            if (TextMarkupMatchesAt(text, size, i, open, openLength)) {
                start = i;
                inside = true;
            }
        } else if (TextMarkupMatchesAt(text, size, i, close, closeLength)) {
            out.PushBack(Range{int32_t(start), int32_t(i + closeLength - 1)});
            inside = false;
        }
    }
}

void TextSplitByDelimiters(const String& text, DCArray<String>& contents, const char* open, const char* close,
                           DCArray<Range>* ranges) {
    DCArray<Range> local;
    DCArray<Range>& spans = ranges ? *ranges : local;
    TextFindDelimitedRanges(text.c_str(), spans, open, close);
    contents.ClearElements();
    const int64_t openLength = open ? int64_t(std::strlen(open)) : 0;
    const int64_t closeLength = close ? int64_t(std::strlen(close)) : 0;
    for (const Range& span : spans) {
        // An opening delimiter that overlaps its closing one ("<>" as both) leaves nothing
        // between them.
        const int64_t count = int64_t(span.max) - span.min - closeLength - openLength + 1;
        const size_t from = size_t(span.min + openLength);
        contents.PushBack(count > 0 && from <= text.size() ? String(text.substr(from, size_t(count))) : String());
    }
}

void TextStripBracketed(String& text) {
    text.RemoveBracketed("[", "]", true);
    text.RemoveBracketed("{", "}", true);
    text.Trim();
}
