#pragma once
// The calling thread's character classes (LC_CTYPE) alone. The process locale is shared by
// every thread (the loader and network threads read and convert text while the game runs),
// so the engine never changes it: a thread that needs another language's classes takes a
// locale of its own (a thread locale), which nothing else sees.
#include <string>

namespace plat {

// Gives the calling thread the character classes of the installed locale localeName
// (for example "de_DE.UTF-8"), its other categories staying those of the process locale.
// When localeName is not installed (or null or empty) the thread gets the "C" classes.
// Answers the name applied: localeName or "C". The process locale and every other thread
// are unchanged. A later call replaces (and frees) the earlier thread locale.
std::string SetThreadCharacterClasses(const char* localeName);

// The name the last SetThreadCharacterClasses on this thread applied; empty while the
// thread follows the process locale.
std::string GetThreadCharacterClasses();

// The calling thread follows the process locale again; its own locale is freed.
void ResetThreadCharacterClasses();

}  // namespace plat
