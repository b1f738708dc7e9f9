#pragma once
// Wildcard matching of resource and location names.
//   '*'  any run of characters, the empty run included; repeated '*' act as one.
//   '?'  any one character except '.'.
//   else the characters compare through the upper-case table (ASCII letters only),
//        so the match ignores letter case.
// The whole text must match the whole pattern.

// pattern: zero-terminated, null counts as empty. text: up to end, or to its zero
// byte when end is null; a null text counts as empty. Every mode behaves as mode 0
// for now: no caller depends on another mode's difference.
bool WildcardMatch(const char* pattern, const char* text, const char* end = nullptr, int mode = 0);
