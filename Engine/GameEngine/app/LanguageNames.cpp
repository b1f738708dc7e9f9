#include "app/LanguageNames.h"

#include "text/Languages.h"

int32_t GetLanguageIdOfIndex(int32_t index) {
    // english, french, italian, german, spanish, japanese, dutch, simple chinese, korean.
    static constexpr int32_t kIds[kLanguageCount] = {1, 3, 4, 2, 10, 5, 12, 14, 6};
    return kIds[index >= 0 && index < kLanguageCount ? index : 0];
}

const String& GetLanguageNameString(int32_t index) { return LanguageNameFromId(GetLanguageIdOfIndex(index)); }
