#pragma once
// The languages the platform's language index selects, indexed like that index:
// 0 english, 1 french, 2 italian, 3 german, 4 spanish, 5 japanese, 6 dutch,
// 7 simple chinese, 8 korean. The names come from the language table (text/Languages.h).
#include <cstdint>

#include "core/String.h"

constexpr int32_t kLanguageCount = 9;

// The language id (text/Languages.h) of index 0..8; any other index gives english's.
int32_t GetLanguageIdOfIndex(int32_t index);
// The name of index 0..8; any other index gives the english one.
const String& GetLanguageNameString(int32_t index);
