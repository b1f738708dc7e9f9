#include "core/WildcardMatch.h"

#include <cstring>

namespace {

inline unsigned char Upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

} // namespace

bool WildcardMatch(const char* pattern, const char* text, const char* end, int /*mode*/) {
    if (!pattern) pattern = "";
    if (!text) text = end = "";
    if (!end) end = text + std::strlen(text);

    // Greedy walk that returns to the last '*' on a mismatch and lets it take one
    // more character: linear in practice, never recursive.
    const char* p = pattern;
    const char* t = text;
    const char* starPattern = nullptr;
    const char* starText = nullptr;
    while (t != end) {
        if (*p == '*') {
            while (*p == '*') ++p;
            starPattern = p;
            starText = t;
            continue;
        }
        if (*p != '\0') {
            const bool same = (*p == '?') ? *t != '.'
                                          : Upper((unsigned char)*p) == Upper((unsigned char)*t);
            if (same) {
                ++p;
                ++t;
                continue;
            }
        }
        if (!starPattern) return false;
        p = starPattern;
        t = ++starText;
    }
    while (*p == '*') ++p;
    return *p == '\0';
}
