#pragma once
// The engine string: UTF-8 bytes with a 15-character inline buffer (the standard
// library's short-string buffer has exactly that size on this platform), ordered
// byte-wise as unsigned characters, case-sensitive.
//
// The helpers below never throw: a position past the end is clamped and an empty
// search text finds nothing to replace or remove. Case changes and case-blind
// comparisons touch ASCII letters only; bytes of 0x80 and above stay as they are.
#include <cstddef>
#include <string>
#include <string_view>

class String : public std::string {
public:
    using std::string::string;
    String() = default;
    String(const std::string& s) : std::string(s) {}
    String(std::string&& s) : std::string(std::move(s)) {}
    String(std::string_view s) : std::string(s) {}

    using std::string::operator=;

    // printf into a new String.
    static String Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // --- Paths. '!' separates an archive from a member, '\' and '/' folders.
    // The text after the last '!', else after the last '\', else after the last '/',
    // else the whole text.
    String GetFileName() const;
    // Up to and including the last '\', else the last '/'; empty when there is neither.
    String GetDirectory() const;
    // The text before the last '\' (else the last '/') reduced by GetFileName;
    // the whole text when there is neither.
    String GetParentDirectoryName() const;
    // The text after the last '.'; empty when there is none.
    String GetExtension() const;
    // Replaces the text after the last '.' with extension, or appends '.' and
    // extension when there is no '.'. Null counts as empty.
    String& SetExtension(const char* extension);
    // Erases from the last '.' on; unchanged when there is no '.'.
    String& RemoveExtension();
    String& ToForwardSlashes();
    String& ToBackslashes();

    // --- Case (ASCII letters only).
    bool IsEqualNoCase(std::string_view other) const;
    String& ToLower();
    String& ToUpper();

    // --- Trimming, in place.
    // Blanks, tabs, carriage returns and line feeds at both ends.
    String& Trim();
    // Every '\n' and '\r' at the end.
    String& TrimTrailingNewlines();

    // --- Searching and editing (byte for byte, case-sensitive).
    bool StartsWith(std::string_view prefix) const;
    bool EndsWith(std::string_view suffix) const;
    // Last position of text, npos when absent.
    size_t RFind(std::string_view text) const;
    // Erases from pos to the end; nothing when pos is at or past the end.
    String& Erase(size_t pos);
    // Replaces every occurrence of find, left to right; the search goes on after
    // each inserted replacement, so a replacement containing find is not rescanned.
    // An empty find changes nothing.
    String& ReplaceAll(std::string_view find, std::string_view replace);
    // Removes each span from open through the first character of close, searching
    // from the start each time; stops when no close follows an open. With tidy, the
    // spaces around a removed span shrink to one, or to two after a '.'. An empty
    // open or close removes nothing.
    String& RemoveBracketed(std::string_view open, std::string_view close, bool tidy);

    // True when text matches this String used as a wildcard pattern (mode 0; see
    // WildcardMatch in core/WildcardMatch.h).
    bool WildcardMatch(std::string_view text) const;
};

// A new String of s followed by text (null counts as empty).
String StringConcat(const String& s, const char* text);
