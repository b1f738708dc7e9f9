#include "core/PatternList.h"

#include <string>

#include "core/WildcardMatch.h"

bool MatchPatternList(std::string_view text, std::string_view patterns, int mode, bool* pExcluded) {
    if (pExcluded) *pExcluded = false;
    if (patterns.empty()) return true;
    const char* textEnd = text.data() + text.size();
    // WildcardMatch wants a zero-terminated pattern; one buffer serves every piece.
    std::string pattern;
    bool matched = false;
    for (size_t start = 0;;) {
        const size_t semi = patterns.find(';', start);
        const size_t length = semi == std::string_view::npos ? std::string_view::npos : semi - start;
        std::string_view piece = patterns.substr(start, length);
        const bool exclude = !piece.empty() && piece.front() == '-';
        if (exclude) piece.remove_prefix(1);
        pattern.assign(piece);
        if (WildcardMatch(pattern.c_str(), text.data(), textEnd, mode)) {
            if (exclude) {
                if (pExcluded) *pExcluded = true;
                return false;
            }
            matched = true;
        }
        if (semi == std::string_view::npos) break;
        start = semi + 1;
    }
    return matched;
}
