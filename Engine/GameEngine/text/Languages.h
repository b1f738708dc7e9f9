#pragma once
// The languages the engine ships text for: fixed lower-case names numbered by small fixed
// ids (1 "english" ... 15 "traditional chinese"; the full table is in docs/languages.md).
// Id 0 is no language. The current game language is the String value of the preferences
// key "Game Language". Main thread only.
#include <cstdint>

#include "core/String.h"
#include "core/Symbol.h"

constexpr int32_t kLanguageNoneId = 0;
constexpr int32_t kLanguageFirstId = 1;
constexpr int32_t kLanguageLastId = 15;
constexpr const char* kGameLanguageKey = "Game Language";

// The table name of id (1-15); the empty String for 0 or any id outside the table.
const String& LanguageNameFromId(int32_t id);

// The id of the table entry whose name's Symbol equals name, else 0. Symbols hash the
// lower-cased text, so the letter case of the name does not matter.
int32_t LanguageIdFromName(const Symbol& name);

// The String value of "Game Language" in the preferences (own keys, then parents); empty
// when there are no preferences or the key is missing or holds another type.
String GetGameLanguageName();

// Makes the game language name (lower-cased) when a resource patch set of that name
// exists, else "english", storing it as the preferences' own "Game Language" (made when
// missing; the key's change callbacks run). Nothing happens when the lower-cased name
// already is the current value, or when there are no preferences.
void SetGameLanguageName(const String& name);
