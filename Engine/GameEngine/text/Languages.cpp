#include "text/Languages.h"

#include <unordered_map>

#include "resource/PropertySet.h"
#include "resource/ResourcePatchSet.h"
#include "resource/ResourcePreferences.h"

namespace {

constexpr int32_t kTableSize = kLanguageLastId + 1;

// Indexed by id; slot 0 (no language) stays empty. Function-local so that other static
// initialisers may use it.
const String* Names() {
    static const String sNames[kTableSize] = {
        "",         "english",    "german", "french",    "italian",        "japanese",
        "korean",   "polish",     "russian", "czech",    "spanish",        "portuguese",
        "dutch",    "hungarian",  "simple chinese", "traditional chinese",
    };
    return sNames;
}

const std::unordered_map<uint64_t, int32_t>& IdsByName() {
    // Built once, on first use, and never changed afterwards.
    static const std::unordered_map<uint64_t, int32_t> sIds = [] {
        std::unordered_map<uint64_t, int32_t> ids;
        for (int32_t id = kLanguageFirstId; id <= kLanguageLastId; ++id) ids.emplace(Symbol(Names()[id]).GetCRC(), id);
        return ids;
    }();
    return sIds;
}

} // namespace

const String& LanguageNameFromId(int32_t id) {
    return Names()[id >= kLanguageFirstId && id <= kLanguageLastId ? id : kLanguageNoneId];
}

int32_t LanguageIdFromName(const Symbol& name) {
    const auto& ids = IdsByName();
    auto it = ids.find(name.GetCRC());
    return it == ids.end() ? kLanguageNoneId : it->second;
}

String GetGameLanguageName() {
    String name;
    if (PropertySet* prefs = ResourcePreferences::Get()) prefs->GetKeyValue(Symbol(kGameLanguageKey), name, true);
    return name;
}

void SetGameLanguageName(const String& name) {
    PropertySet* prefs = ResourcePreferences::Get();
    if (!prefs) return;
    String lower = name;
    lower.ToLower();
    // An equal value stores nothing, so the key's callbacks do not run again.
    if (lower == GetGameLanguageName()) return;
    // Only a language the game has a patch set for can be chosen.
    String choice = ResourcePatchSet::Find(Symbol(name)) ? lower : String("english");
    prefs->SetKeyValue(Symbol(kGameLanguageKey), choice, true);
}
