#pragma once
// FilterArea: one text of ';'-separated wildcard patterns. Unlike a pattern list, each piece
// is judged alone (trimmed of blanks, tabs, carriage returns and line feeds): a text passes
// when any piece accepts it. An empty piece accepts everything, so an empty text, two ';' in
// a row or a trailing ';' lets every text through, and an exclusion ("-name") only keeps its
// own piece from accepting. Description "FilterArea", flags 0, one member mText (String),
// stored member by member, no operations of its own.
#include "core/String.h"
#include "meta/MetaClass.h"
#include "meta/Set.h"

struct FilterArea {
    String mText;

    bool Matches(const String& text) const;

    GE_META_CLASS("FilterArea", 0);
};

// The pieces of text between ';', each trimmed, empty pieces included, in set order.
Set<String> SplitToStringSet(const String& text);
