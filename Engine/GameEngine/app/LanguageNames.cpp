#include "app/LanguageNames.h"

const String& GetLanguageNameString(int32_t index) {
    // Function-local so that other static initialisers may use them.
    static const String sNames[kLanguageCount] = {"english", "french", "italian", "german",  "spanish",
                                                  "japanese", "dutch", "simple chinese", "korean"};
    return sNames[index >= 0 && index < kLanguageCount ? index : 0];
}
