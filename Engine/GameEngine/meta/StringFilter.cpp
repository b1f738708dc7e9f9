#include "meta/StringFilter.h"

#include "core/PatternList.h"

void StringFilter::Add(const String& patterns) {
    if (!patterns.empty()) mFilterStrings.insert(patterns);
}

int StringFilter::Remove(const String& patterns) { return int(mFilterStrings.erase(patterns)); }

bool StringFilter::Matches(const String& text) const {
    if (mFilterStrings.empty()) return true;
    for (const String& patterns : mFilterStrings)
        if (MatchPatternList(text, patterns, 1)) return true;
    return false;
}

void StringFilter::BuildMetaClass(MetaClassDescription& d) { GE_META_MEMBER(d, StringFilter, mFilterStrings, 0); }
