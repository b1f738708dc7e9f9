#pragma once
// The engine's language names, indexed like the platform's language index:
// 0 english, 1 french, 2 italian, 3 german, 4 spanish, 5 japanese, 6 dutch,
// 7 simple chinese, 8 korean. The localisation unit owns them once it exists.
#include <cstdint>

#include "core/String.h"

constexpr int32_t kLanguageCount = 9;

// The name of index 0..8; any other index gives the english one.
const String& GetLanguageNameString(int32_t index);
