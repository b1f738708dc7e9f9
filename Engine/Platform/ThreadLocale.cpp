#include "Platform/ThreadLocale.h"

#include <clocale>
#include <locale.h>

namespace plat {
namespace {

// The thread's own locale and the name it was made from; none while the thread follows
// the process locale.
struct ThreadLocaleState {
    locale_t mLocale = static_cast<locale_t>(0);
    std::string mName;

    ~ThreadLocaleState() { Drop(); }
    void Drop() {
        if (!mLocale) return;
        if (uselocale(static_cast<locale_t>(0)) == mLocale) uselocale(LC_GLOBAL_LOCALE);
        freelocale(mLocale);
        mLocale = static_cast<locale_t>(0);
        mName.clear();
    }
};

thread_local ThreadLocaleState tThreadLocale;

// A copy of the process locale with the character classes of name; null when name is
// not installed.
locale_t MakeThreadLocale(const char* name) {
    locale_t base = duplocale(LC_GLOBAL_LOCALE);
    if (!base) return static_cast<locale_t>(0);
    locale_t made = newlocale(LC_CTYPE_MASK, name, base);
    if (!made) freelocale(base); // newlocale leaves its base alone when it fails
    return made;
}

} // namespace

std::string SetThreadCharacterClasses(const char* localeName) {
    std::string applied = localeName && *localeName ? localeName : "C";
    locale_t made = MakeThreadLocale(applied.c_str());
    if (!made) {
        applied.assign(1, 'C'); // not = "C": GCC 12 at -O2 reports a false overlap for it
        made = MakeThreadLocale("C");
    }
    if (!made) return GetThreadCharacterClasses(); // out of memory: the thread keeps what it had
    uselocale(made);
    if (tThreadLocale.mLocale) freelocale(tThreadLocale.mLocale);
    tThreadLocale.mLocale = made;
    tThreadLocale.mName = applied;
    return applied;
}

std::string GetThreadCharacterClasses() { return tThreadLocale.mName; }

void ResetThreadCharacterClasses() { tThreadLocale.Drop(); }

}  // namespace plat
