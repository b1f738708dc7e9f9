#pragma once
// The user's language as the locale environment names it.
#include <string>

namespace plat {

// The language code ("de", "fr", "pt", ...: two or three lower-case letters) of the
// first of `lcAll`, `lcMessages`, `lang` that is set and not empty; null counts as
// unset. A locale "de_DE.UTF-8@euro" gives "de". The chosen value decides alone:
// "C", "POSIX" or anything that does not start with a language code gives "" (no
// language; the engine's default applies), even when a later variable names one.
std::string LanguageCodeFrom(const char* lcAll, const char* lcMessages, const char* lang);

// LanguageCodeFrom of the environment's LC_ALL, LC_MESSAGES and LANG.
std::string SystemLanguageCode();

}  // namespace plat
