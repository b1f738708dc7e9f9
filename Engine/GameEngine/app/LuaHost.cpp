#include "app/LuaHost.h"

#include <climits>
#include <cstdlib>
#include <iterator>
#include <string_view>

extern "C" {
#include <lua.h>
}

#include "Platform/UrlOpener.h"
#include "app/CogwrightHash.h"
#include "app/Platform.h"
#include "core/CRC32.h"
#include "script/ScriptFixedAnswers.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptValues.h"

namespace {

struct ShowCommand {
    const char* mpName;
    int32_t mValue;
};
constexpr ShowCommand kShowCommands[] = {
    {"SW_HIDE", 0},          {"SW_MAXIMIZE", 3},         {"SW_MINIMIZE", 6},        {"SW_RESTORE", 9},
    {"SW_SHOW", 5},          {"SW_SHOWDEFAULT", 10},     {"SW_SHOWMAXIMIZED", 3},   {"SW_SHOWMINIMIZED", 2},
    {"SW_SHOWMINNOACTIVE", 7}, {"SW_SHOWNA", 8},         {"SW_SHOWNOACTIVATE", 4},
};
constexpr int32_t kShowNormal = 1;

ExecuteUrlOpener& Opener() {
    static ExecuteUrlOpener sOpener;
    return sOpener;
}

int luaExecute(lua_State* L) {
    const int n = lua_gettop(L);
    const String file = ScriptArgToString(L, 1);
    // Parameters (2) and the directory (4) mean nothing to a web page.
    const String operation = n >= 3 ? ScriptArgToString(L, 3) : String();
    const int32_t show = n >= 5 ? ExecuteShowCommand(ScriptArgToString(L, 5)) : kShowNormal;
    lua_settop(L, 0);
    bool started = false;
    if ((operation.empty() || operation.IsEqualNoCase("open")) && plat::IsOpenableUrl(file)) {
        const ExecuteUrlOpener& opener = Opener();
        started = opener ? opener(file, show) : plat::OpenUrl(file);
    }
    lua_pushinteger(L, started ? kExecuteStarted : kExecuteFailed);
    return 1;
}

// The integer at the start of text: an optional sign and the digits up to the first
// other character (0 for none), held to the 32-bit range.
int32_t LeadingInteger(std::string_view text) {
    size_t i = 0;
    const bool negative = !text.empty() && (text[0] == '-' || text[0] == '+');
    if (negative) i = 1;
    const bool minus = negative && text[0] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    if (minus) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    return int32_t(value);
}

// A stored text as the script value it looks like.
void PushRegistryText(lua_State* L, const String& text) {
    if (text == "true" || text == "false") {
        lua_pushboolean(L, text == "true");
    } else if (text.empty()) {
        lua_pushinteger(L, 0);
    } else if (text.find_first_not_of("0123456789-.") != String::npos) {
        ScriptPushString(L, text);
    } else if (text.find('.') != String::npos) {
        ScriptPushNumber(L, std::strtof(text.c_str(), nullptr));
    } else {
        lua_pushinteger(L, LeadingInteger(text));
    }
}

int luaRegistryGetValue(lua_State* L) {
    const String key = ScriptArgToString(L, 1);
    const String name = ScriptArgToString(L, 2);
    lua_settop(L, 0);
    String text;
    if (Platform* platform = Platform::Get()) platform->GetRegistryString(key, name, text);
    PushRegistryText(L, text);
    return 1;
}

int luaRegistrySetValue(lua_State* L) {
    const String key = ScriptArgToString(L, 1);
    const String name = ScriptArgToString(L, 2);
    String text;
    switch (lua_type(L, 3)) {
    case LUA_TBOOLEAN: text = lua_toboolean(L, 3) ? "true" : "false"; break;
    case LUA_TNUMBER:
    case LUA_TSTRING: text = ScriptToString(L, 3); break;
    default: break;
    }
    lua_settop(L, 0);
    if (Platform* platform = Platform::Get()) platform->SetRegistryString(key, name, text);
    return 0;
}

int luaRegionNotAvailable(lua_State* L) {
    lua_settop(L, 0);
    lua_pushinteger(L, kRegionNotAvailable);
    return 1;
}

int luaGetUserSystemLanguage(lua_State* L) {
    lua_settop(L, 0);
    Platform* platform = Platform::Get();
    const String language = platform ? platform->GetSystemLanguage() : String();
    if (language.empty()) lua_pushnil(L);
    else ScriptPushString(L, language);
    return 1;
}

int luagic(lua_State* L) {
    uint32_t crc = 0;
    for (int i = 1; i <= 4; ++i) {
        const String text = ScriptArgToString(L, i);
        crc = CRC32_Compute(crc, text.data(), text.size());
    }
    lua_settop(L, 0);
    // Scripts compare the value as a single-precision number.
    ScriptPushNumber(L, float(int32_t(crc)));
    return 1;
}

int luaCogwrightHashString(lua_State* L) {
    const String text = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    ScriptPushString(L, CogwrightHash::Digest(text));
    return 1;
}

constexpr ScriptFunctionEntry kHostFunctions[] = {
    {"Execute", &luaExecute},
    {"RegistryGetValue", &luaRegistryGetValue},
    {"RegistrySetValue", &luaRegistrySetValue},
    {"RegistryKeyExists", &ScriptAnswerFalse},
    {"RegionGetGeo", &luaRegionNotAvailable},
    {"RegionGetLocale", &luaRegionNotAvailable},
    {"GetUserSystemLanguage", &luaGetUserSystemLanguage},
    // Usage tracking is absent on this system: nothing is loaded, nothing is sent.
    {"OrbSendTracking", &ScriptAnswerNothing},
    {"gic", &luagic},
    {"CogwrightHashString", &luaCogwrightHashString},
    // A developer's batch export from one workstation's files.
    {"PimFunc2", &ScriptAnswerNothing},
};

} // namespace

int32_t ExecuteShowCommand(const String& name) {
    for (const ShowCommand& c : kShowCommands)
        if (name == c.mpName) return c.mValue;
    return kShowNormal;
}

void SetExecuteUrlOpener(ExecuteUrlOpener opener) { Opener() = std::move(opener); }

void AddHostScriptFunctions() { AddScriptFunctions(kFamilyEngine, kHostFunctions, std::size(kHostFunctions)); }
