#pragma once
// Pattern lists: ';'-separated wildcard patterns (core/WildcardMatch.h) tried against one
// text, as resource filters and the string filters use them.
//   - an empty list accepts every text;
//   - a pattern starting with '-' excludes: when the rest matches, the text is rejected at
//     once, whatever else the list holds;
//   - otherwise the text is accepted when any other pattern matches it.
// A list of exclusions only therefore accepts nothing. An empty piece ("a;;b", "a;") is a
// pattern that matches the empty text only.
#include <string_view>

// mode is passed to WildcardMatch. pExcluded, when given, is set to whether an exclusion
// rejected the text.
bool MatchPatternList(std::string_view text, std::string_view patterns, int mode = 1, bool* pExcluded = nullptr);
