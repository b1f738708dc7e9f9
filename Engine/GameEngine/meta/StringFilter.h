#pragma once
// StringFilter: a set of pattern lists (core/PatternList.h) that a text passes when any one
// of them accepts it. A filter without strings accepts every text. Description
// "StringFilter", flags 0, one member mFilterStrings (Set<String>), stored member by member,
// no operations of its own.
#include "core/String.h"
#include "meta/MetaClass.h"
#include "meta/Set.h"

struct StringFilter {
    Set<String> mFilterStrings;

    // Inserts patterns unless it is empty (an empty list would accept everything).
    void Add(const String& patterns);
    // Erases patterns; the number of entries erased (0 or 1).
    int Remove(const String& patterns);
    // True when the filter is empty or one of its lists, tried in set order, accepts text.
    bool Matches(const String& text) const;

    GE_META_CLASS("StringFilter", 0);
};
