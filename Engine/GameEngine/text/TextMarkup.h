#pragma once
// Markup inside line texts: director's comments and action lines between "[" and "]",
// acting commands between "{" and "}". The span finders work on any pair of delimiter
// texts, matched without regard to ASCII letter case; spans do not nest (an opening
// delimiter inside a span is plain text, the first closing delimiter ends the span) and an
// unclosed span is not reported. Main thread or any thread: no shared state.
#include <cstdint>

#include "core/String.h"
#include "meta/DCArray.h"
#include "meta/MetaClass.h"

// One span of a text: the index of its opening delimiter's first character and of its
// closing delimiter's last character, both inclusive.
struct Range {
    int32_t min = 0;
    int32_t max = 0;

    bool operator==(const Range&) const = default;

    GE_META_CLASS("Range", MetaFlag_ValueType);
};

// Bool preference (read with parents): whether the text getters and the dialog script
// functions remove the bracketed spans of the texts they answer. Missing counts as true.
inline constexpr const char* kStripDirectorsCommentsKey = "Strip director's comments";
// The key's value in the engine's preferences; true when it or the preferences are missing.
bool IsStripDirectorsCommentsOn();

// out := the spans of text (null counts as empty), in text order.
void TextFindDelimitedRanges(const char* text, DCArray<Range>& out, const char* open, const char* close);

// contents := the text strictly between the delimiters of each span, in order (possibly
// empty); the plain text between spans is not returned. ranges, when given, receives the
// spans themselves.
void TextSplitByDelimiters(const String& text, DCArray<String>& contents, const char* open, const char* close,
                           DCArray<Range>* ranges = nullptr);

// Removes every "[" ... "]" span, then every "{" ... "}" span (the blanks around a removed
// span shrink to one, or to two after a '.'), then trims blanks, tabs and line breaks at
// both ends: "[a] b {c} d" gives "b d".
void TextStripBracketed(String& text);
