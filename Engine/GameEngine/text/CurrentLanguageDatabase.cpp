#include "text/CurrentLanguageDatabase.h"

#include <strings.h>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "resource/HandleObjectInfo.h"
#include "text/Languages.h"
#include "Platform/ThreadLocale.h"

namespace {

Handle<LanguageDatabase>& CurrentLanguageDatabaseHandle() {
    static Handle<LanguageDatabase> sCurrent;
    return sCurrent;
}

String& CurrentLanguageDatabaseLocale() {
    static String sLocale;
    return sLocale;
}

struct LanguageDatabaseLocale {
    const char* mName;
    const char* mSystemName;
};

// In the order the base names are compared; english is the fallback.
constexpr LanguageDatabaseLocale kLanguageDatabaseLocales[] = {
    {"german", "de_DE.UTF-8"},  {"french", "fr_FR.UTF-8"},  {"italian", "it_IT.UTF-8"},
    {"czech", "cs_CZ.UTF-8"},   {"polish", "pl_PL.UTF-8"},  {"russian", "ru_RU.UTF-8"},
    {"spanish", "es_ES.UTF-8"}, {"english", "en_US.UTF-8"},
};

} // namespace

Handle<LanguageDatabase> GetCurrentLanguageDatabase() { return CurrentLanguageDatabaseHandle(); }

void ClearCurrentLanguageDatabaseKeepLoaded() {
    if (HandleObjectInfo* record = CurrentLanguageDatabaseHandle().GetHandleObjectInfo()) record->SetKeepLoaded(false);
}

void ReleaseCurrentLanguageDatabase() {
    ClearCurrentLanguageDatabaseKeepLoaded();
    CurrentLanguageDatabaseHandle().Clear();
}

const char* LanguageDatabaseLocaleName(const String& base) {
    for (const LanguageDatabaseLocale& locale : kLanguageDatabaseLocales)
        if (strcasecmp(base.c_str(), locale.mName) == 0) return locale.mName;
    return "english";
}

const char* LanguageDatabaseSystemLocale(const char* localeName) {
    for (const LanguageDatabaseLocale& locale : kLanguageDatabaseLocales)
        if (localeName && strcmp(localeName, locale.mName) == 0) return locale.mSystemName;
    return "C";
}

String GetLanguageDatabaseLocale() { return CurrentLanguageDatabaseLocale(); }

namespace {
// A copied or renamed file keeps the name stored in it; the game goes by the file's.
void ReportStoredNameMismatch(const LanguageDatabase& db, const String& file) {
    if (db.mName.empty() || Symbol(db.mName) == Symbol(file)) return;
    if (ConsoleBase* console = GetEngineConsole())
        console->WriteErrorLine("Language", "Language database " + file + " stores the name " + db.mName +
                                                "; it is known by its file's name");
}
} // namespace

void SetGameLanguageDatabase(const String& name) {
    Handle<LanguageDatabase>& current = CurrentLanguageDatabaseHandle();
    Handle<LanguageDatabase> wanted;
    if (!name.empty()) wanted.SetObject(ResourceAddress(name));
    if (wanted.GetHandleObjectInfo() == current.GetHandleObjectInfo() || wanted.IsSameObject(current)) return;

    ReleaseCurrentLanguageDatabase();
    current = wanted;
    if (!current.GetObject()) return;
    ReportStoredNameMismatch(*current.GetObject(), name);

    String base = name;
    base.RemoveExtension();
    const char* locale = LanguageDatabaseLocaleName(base);
    plat::SetThreadCharacterClasses(LanguageDatabaseSystemLocale(locale));
    CurrentLanguageDatabaseLocale() = locale;
    current.GetHandleObjectInfo()->SetKeepLoaded(true);
    SetGameLanguageName(base);
}
