#include "core/SymbolText.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace {

struct TextTable {
    std::shared_mutex mLock;
    std::unordered_map<uint64_t, std::string> mTexts;
};

// Never destroyed: Symbols are made during static initialisation and exit.
TextTable& Table() {
    static auto* table = new TextTable;
    return *table;
}

} // namespace

void RememberSymbolText(uint64_t crc, std::string_view text) {
    if (crc == 0) return;
    TextTable& t = Table();
    {
        std::shared_lock<std::shared_mutex> read(t.mLock);
        if (t.mTexts.count(crc)) return;
    }
    std::unique_lock<std::shared_mutex> write(t.mLock);
    t.mTexts.emplace(crc, std::string(text));
}

String SymbolText(Symbol symbol) {
    if (symbol.IsEmpty()) return String();
    TextTable& t = Table();
    {
        std::shared_lock<std::shared_mutex> read(t.mLock);
        auto it = t.mTexts.find(symbol.GetCRC());
        if (it != t.mTexts.end()) return String(it->second);
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIX64, symbol.GetCRC());
    return String(hex);
}
