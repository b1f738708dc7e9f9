#include "Platform/SystemLanguage.h"

#include <cstdlib>

namespace plat {

std::string LanguageCodeFrom(const char* lcAll, const char* lcMessages, const char* lang) {
    const char* chosen = nullptr;
    for (const char* v : {lcAll, lcMessages, lang}) {
        if (v && *v) {
            chosen = v;
            break;
        }
    }
    if (!chosen)
        return {};
    std::string code;
    const char* p = chosen;
    for (; *p; ++p) {
        char c = *p;
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c < 'a' || c > 'z')
            break;
        code.push_back(c);
    }
    bool ended = *p == '\0' || *p == '_' || *p == '.' || *p == '@' || *p == '-';
    if (!ended || code.size() < 2 || code.size() > 3)
        return {};
    return code;
}

std::string SystemLanguageCode() {
    return LanguageCodeFrom(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                            std::getenv("LANG"));
}

}  // namespace plat
