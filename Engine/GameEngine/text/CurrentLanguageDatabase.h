#pragma once
// The current language database of the older generation: one Handle<LanguageDatabase>,
// empty at program start, whose record is kept loaded while it is current. Older lines
// ("<id>.langres"), language-resource proxies and the Language script functions resolve
// their lines in it. Switching it sets the main thread's character classes to suit the
// language (a thread locale: the process locale is never changed, docs/languages.md) and
// passes the language on to "Game Language". Main thread only.
#include "core/String.h"
#include "resource/Handle.h"
#include "text/LanguageResource.h"

// A new handle to the current database's record; empty when there is none. It may name a
// database that did not load (then it yields no object).
Handle<LanguageDatabase> GetCurrentLanguageDatabase();

// Makes the database of that resource name ("english.langdb") current:
// - a name whose handle is the current one (both empty, the same record or the same
//   loaded object) changes nothing, not even the locale;
// - otherwise the current database is released (keep-loaded off) and the handle points at
//   name; when it does not load, that is all (no locale, "Game Language" unchanged);
// - when it loads: the base name (extension removed) picks the locale
//   (LanguageDatabaseLocaleName), its record is kept loaded and SetGameLanguageName(base)
//   stores the language.
// The change callback of "Game Language Database"; LanguageSetDatabase calls it too.
void SetGameLanguageDatabase(const String& name);

// Clears the keep-loaded flag of the current record (when there is one), then empties the
// handle.
void ReleaseCurrentLanguageDatabase();

// Clears the keep-loaded flag of the current record only (the early shutdown step); the
// handle stays.
void ClearCurrentLanguageDatabaseKeepLoaded();

// The locale a database's base name selects, ignoring case: "german", "french",
// "italian", "czech", "polish", "russian" or "spanish", else "english".
const char* LanguageDatabaseLocaleName(const String& base);
// The installed locale each of those names stands for ("german": "de_DE.UTF-8");
// "C" for any other name.
const char* LanguageDatabaseSystemLocale(const char* localeName);
// The locale name the last switch selected; empty before the first.
String GetLanguageDatabaseLocale();
