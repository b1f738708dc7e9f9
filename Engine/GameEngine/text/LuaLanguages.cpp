#include "text/LuaLanguages.h"

#include <cmath>
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "anim/Animation.h"
#include "audio/SoundData.h"
#include "resource/HandleObjectInfo.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptValues.h"
#include "text/CurrentLanguageDatabase.h"
#include "text/LanguageDB.h"
#include "text/LanguageRes.h"
#include "text/LanguageResource.h"
#include "text/Languages.h"
#include "text/Subtitle.h"
#include "text/TextMarkup.h"

namespace {

// A numeric id argument (a number or a numeric string, "1") truncated toward zero; anything
// else (or out of range) is 0.
int32_t LangScriptIntArg(lua_State* L, int index) {
    if (!lua_isnumber(L, index)) return 0;
    const double value = std::trunc(lua_tonumber(L, index));
    if (!(value >= -2147483648.0 && value <= 2147483647.0)) return 0;
    return static_cast<int32_t>(value);
}

// The optional strip argument decides when given; else "Strip director's comments"
// (missing: true).
bool LangScriptStrip(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNONE) return ScriptArgToBool(L, index);
    bool strip = true;
    if (PropertySet* prefs = ResourcePreferences::Get()) {
        bool value = true;
        if (prefs->GetKeyValue(Symbol("Strip director's comments"), value, true)) strip = value;
    }
    return strip;
}

// The database argument, when it loads.
LanguageDatabase* LangScriptDatabase(lua_State* L, int index, Handle<LanguageDatabase>& hold) {
    hold = ScriptArgToHandle<LanguageDatabase>(L, index);
    return hold.GetObject();
}

String LangScriptIDText(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER ? ScriptArgToString(L, index)
                                                                                   : String();
}

// The record the id text names, with its database's current selector.
bool LangScriptRecord(const String& idText, bool prefix, String& out) {
    LanguageDB* db = nullptr;
    LanguageRes* record = LanguageDB::FindLanguageResByID(LangScriptParseID(idText.c_str()), &db, true);
    if (!record || !db) return false;
    const LocalizeInfo& wanted = db->GetCurrentLocalizeInfo();
    out = prefix ? record->GetPrefix(wanted, false) : record->GetText(wanted, false);
    return true;
}

int luaLangAdvanceCurrentLine(lua_State* L) {
    const bool given = lua_type(L, 1) != LUA_TNONE && lua_type(L, 1) != LUA_TNIL;
    const int32_t id = given ? LangScriptIntArg(L, 1) : -1;
    lua_settop(L, 0);
    if (id == -1) {
        Subtitle::AdvanceActive();
    } else if (Subtitle* line = Subtitle::FindActiveByDlgInstanceID(id)) {
        line->RequestAdvance();
    }
    return 0;
}

int luaLangGetCurLanguage(lua_State* L) {
    lua_settop(L, 0);
    String name = GetGameLanguageName();
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ScriptPushString(L, name);
}

int luaLangSetCurLanguage(lua_State* L) {
    const String name = lua_type(L, 1) == LUA_TSTRING ? ScriptArgToString(L, 1) : String();
    lua_settop(L, 0);
    SetGameLanguageName(name);
    return 0;
}

int luaLangGetPrefixFromID(lua_State* L) {
    const String id = LangScriptIDText(L, 1);
    lua_settop(L, 0);
    String prefix;
    LangScriptRecord(id, true, prefix);
    return ScriptPushString(L, prefix);
}

int luaLangGetTextFromID(lua_State* L) {
    const String id = LangScriptIDText(L, 1);
    const bool strip = LangScriptStrip(L, 2);
    lua_settop(L, 0);
    String text;
    if (LangScriptRecord(id, false, text) && strip) TextStripBracketed(text);
    return ScriptPushString(L, text);
}

int luaLanguageGetCurLanguage(lua_State* L) {
    lua_settop(L, 0);
    Handle<LanguageDatabase> current = GetCurrentLanguageDatabase();
    String name = current.GetObject() ? current.GetObject()->mName : String();
    const size_t dot = name.rfind('.');
    if (dot != String::npos) name = name.substr(0, dot);
    return ScriptPushString(L, name);
}

int luaLanguageGetDatabase(lua_State* L) {
    lua_settop(L, 0);
    Handle<LanguageDatabase> current = GetCurrentLanguageDatabase();
    if (!current.GetObject()) {
        lua_pushnil(L);
        return 1;
    }
    ScriptPushHandle(L, current);
    return 1;
}

int luaLanguageSetDatabase(lua_State* L) {
    Handle<LanguageDatabase> hold;
    LanguageDatabase* db = LangScriptDatabase(L, 1, hold);
    lua_settop(L, 0);
    if (!db) return 0;
    // The file's name: the stored one may differ, and would name nothing that loads.
    const String name = hold.GetObjectName().DisplayText();
    if (PropertySet* prefs = ResourcePreferences::Get())
        prefs->SetKeyValue(Symbol("Game Language Database"), name, true);
    SetGameLanguageDatabase(name);
    return 0;
}

// New resources take an id of their own; -1 is none, so nothing changes.
int luaLanguageDatabaseAdd(lua_State* L) {
    Handle<LanguageDatabase> hold;
    LanguageDatabase* db = LangScriptDatabase(L, 1, hold);
    lua_settop(L, 0);
    if (db) db->CreateResource(-1);
    return 0;
}

LanguageResource* LangScriptResource(lua_State* L, Handle<LanguageDatabase>& hold) {
    LanguageDatabase* db = LangScriptDatabase(L, 1, hold);
    const int32_t id = LangScriptIntArg(L, 2);
    return db ? db->FindResource(id) : nullptr;
}

LanguageResource* LangScriptResourceByFile(lua_State* L, Handle<LanguageDatabase>& hold) {
    LanguageDatabase* db = LangScriptDatabase(L, 1, hold);
    const String file = lua_type(L, 2) == LUA_TSTRING ? ScriptArgToString(L, 2) : String();
    return db ? db->FindResourceByFile(file) : nullptr;
}

int luaLanguageGetResource(lua_State* L) {
    Handle<LanguageDatabase> hold;
    LanguageResource* line = LangScriptResource(L, hold);
    lua_settop(L, 0);
    if (!line) {
        lua_pushnil(L);
        return 1;
    }
    ScriptPushHandle(L, Handle<LanguageResource>(ResourceAddress(line->GetResourceName())));
    return 1;
}

int luaLanguageGetRecordLipSyncIgnoreText(lua_State* L) {
    Handle<LanguageDatabase> hold;
    LanguageResource* line = LangScriptResource(L, hold);
    lua_settop(L, 0);
    lua_pushboolean(L, line && line->mFlags.Test(0x2) ? 1 : 0);
    return 1;
}

int luaLanguageGetTextFromID(lua_State* L) {
    Handle<LanguageDatabase> hold;
    LanguageResource* line = LangScriptResource(L, hold);
    const bool strip = LangScriptStrip(L, 3);
    lua_settop(L, 0);
    String text = line ? line->GetText() : String();
    if (strip) TextStripBracketed(text);
    return ScriptPushString(L, text);
}

int luaLanguageGetTextFromFile(lua_State* L) {
    Handle<LanguageDatabase> hold;
    LanguageResource* line = LangScriptResourceByFile(L, hold);
    lua_settop(L, 0);
    return ScriptPushString(L, line ? line->GetText() : String());
}

int luaLanguageGetPrefixFromFile(lua_State* L) {
    Handle<LanguageDatabase> hold;
    LanguageResource* line = LangScriptResourceByFile(L, hold);
    lua_settop(L, 0);
    return ScriptPushString(L, line ? line->GetPrefix() : String());
}

int luaLanguageGetIDFromFile(lua_State* L) {
    Handle<LanguageDatabase> hold;
    LanguageResource* line = LangScriptResourceByFile(L, hold);
    lua_settop(L, 0);
    lua_pushnumber(L, line ? line->mId : 0);
    return 1;
}

int luaLanguageSetAnimationFile(lua_State* L) {
    Handle<LanguageDatabase> hold;
    LanguageResource* line = LangScriptResource(L, hold);
    const String anim = lua_type(L, 3) == LUA_TSTRING ? ScriptArgToString(L, 3) : String();
    lua_settop(L, 0);
    if (line) line->SetAnimation(anim.empty() ? Handle<Animation>() : Handle<Animation>(ResourceAddress(anim)));
    return 0;
}

constexpr ScriptFunctionEntry kLanguageFunctions[] = {
    {"LangAdvanceCurrentLine", &luaLangAdvanceCurrentLine},
    {"LangGetCurLanguage", &luaLangGetCurLanguage},
    {"LangSetCurLanguage", &luaLangSetCurLanguage},
    {"LangGetPrefixFromID", &luaLangGetPrefixFromID},
    {"LangGetTextFromID", &luaLangGetTextFromID},
    {"LanguageGetCurLanguage", &luaLanguageGetCurLanguage},
    {"LanguageGetDatabase", &luaLanguageGetDatabase},
    {"LanguageSetDatabase", &luaLanguageSetDatabase},
    {"LanguageDatabaseAdd", &luaLanguageDatabaseAdd},
    {"LanguageGetResource", &luaLanguageGetResource},
    {"LanguageGetRecordLipSyncIgnoreText", &luaLanguageGetRecordLipSyncIgnoreText},
    {"LanguageGetTextFromID", &luaLanguageGetTextFromID},
    {"LanguageGetTextFromFile", &luaLanguageGetTextFromFile},
    {"LanguageGetPrefixFromFile", &luaLanguageGetPrefixFromFile},
    {"LanguageGetIDFromFile", &luaLanguageGetIDFromFile},
    {"LanguageSetAnimationFile", &luaLanguageSetAnimationFile},
};

} // namespace

uint32_t LangScriptParseID(const char* text) {
    if (!text) return 0;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' || *text == '\f') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    uint64_t value = 0;
    bool overflow = false;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + uint64_t(*text - '0');
        if (value > 0xFFFFFFFFull) overflow = true, value = 0xFFFFFFFFull;
    }
    if (overflow) return 0xFFFFFFFFu;
    const uint32_t v = static_cast<uint32_t>(value);
    return negative ? 0u - v : v;
}

void AddLanguageScriptFunctions() {
    AddScriptFunctions(kFamilyLanguages, kLanguageFunctions, std::size(kLanguageFunctions));
}
