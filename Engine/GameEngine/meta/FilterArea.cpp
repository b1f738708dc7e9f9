#include "meta/FilterArea.h"

#include "core/PatternList.h"

Set<String> SplitToStringSet(const String& text) {
    Set<String> pieces;
    const std::string_view all(text.data(), text.size());
    for (size_t start = 0;;) {
        const size_t semi = all.find(';', start);
        String piece(all.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
        pieces.insert(piece.Trim());
        if (semi == std::string_view::npos) break;
        start = semi + 1;
    }
    return pieces;
}

bool FilterArea::Matches(const String& text) const {
    for (const String& piece : SplitToStringSet(mText))
        if (MatchPatternList(text, piece, 1)) return true;
    return false;
}

void FilterArea::BuildMetaClass(MetaClassDescription& d) { GE_META_MEMBER(d, FilterArea, mText, 0); }
