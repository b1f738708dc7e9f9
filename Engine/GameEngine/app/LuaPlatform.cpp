#include "app/LuaPlatform.h"

#include <climits>
#include <cstdlib>
#include <iterator>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "app/FrameTimer.h"
#include "app/Platform.h"
#include "app/PlatformScriptCalls.h"
#include "app/ScriptEventRecorder.h"
#include "script/ScriptFixedAnswers.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

// --- The system-information record.

// The record as it is prepared before the platform fills it.
PlatformSystemInfo AskSystemInfo() {
    PlatformSystemInfo info;
    info.mProcessorCount = 1;
    if (Platform* platform = Platform::Get()) platform->GetSystemInfo(info);
    return info;
}

int luaPlatformGetDeviceType(lua_State* L) {
    lua_settop(L, 0);
    ScriptPushString(L, AskSystemInfo().mDeviceType);
    return 1;
}

int luaPlatformGetDeviceName(lua_State* L) {
    lua_settop(L, 0);
    ScriptPushString(L, AskSystemInfo().mDeviceName);
    return 1;
}

// --- Actions.

int luaStartExternalPlatforms(lua_State* L) {
    lua_settop(L, 0);
    if (Platform* platform = Platform::Get()) platform->StartExternalPlatforms();
    return 0;
}

int luaPlatformOpenURL(lua_State* L) {
    const String url = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    // The event goes first, so an opening that never returns is still on record.
    if (ScriptEventRecorder* events = GetScriptEventRecorder()) {
        events->Begin("LuaPlatform", __LINE__);
        events->AddSymbolItem(Symbol("Platform Open URL"), Symbol(url), 10, 0);
        events->AddInt64Item(Symbol("Time"), int64_t(FrameTimer::GetTotalGameTime()), 10, 2);
        events->End();
    }
    if (Platform* platform = Platform::Get()) platform->OpenURL(url);
    return 0;
}

int luaPlatformOpenStore(lua_State* L) {
    const String product = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    if (Platform* platform = Platform::Get()) platform->OpenStore(product);
    return 0;
}

// --- The platform's global key/value store.

int luaPlatformGlobalDataSet(lua_State* L) {
    const String group = ScriptArgToString(L, 1);
    const String key = ScriptArgToString(L, 2);
    // A number counts as text here (its script text form).
    const bool storable = lua_type(L, 3) == LUA_TSTRING || lua_type(L, 3) == LUA_TNUMBER;
    const String value = storable ? ScriptToString(L, 3) : String();
    lua_settop(L, 0);
    Platform* platform = Platform::Get();
    lua_pushboolean(L, storable && platform && platform->SetRegistryString(group, key, value));
    return 1;
}

int luaPlatformGlobalDataGet(lua_State* L) {
    const String group = ScriptArgToString(L, 1);
    const String key = ScriptArgToString(L, 2);
    lua_settop(L, 0);
    String value;
    if (Platform* platform = Platform::Get()) platform->GetRegistryString(group, key, value);
    ScriptPushString(L, value);
    return 1;
}

// --- Achievements, statistics, presence and sign-in.

int luaPlatformUnlockAchievement(lua_State* L) {
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    if (Platform* platform = Platform::Get()) platform->UnlockAchievement(name);
    return 0;
}

int luaPlatformResetStatsAndAchievements(lua_State* L) {
    const bool achievementsToo = ScriptArgToBool(L, 1);
    lua_settop(L, 0);
    if (Platform* platform = Platform::Get()) platform->ResetStatsAndAchievements(achievementsToo);
    return 0;
}

int luaPlatformOpenAchievementUI(lua_State* L) {
    ScriptObject* thread = ScriptThreadCalling(L);
    lua_settop(L, 0);
    if (Platform* platform = Platform::Get()) platform->OpenAchievementUI();
    return ScriptEndAfterPlatformCall(L, thread);
}

int luaPlatformGetAchievements(lua_State* L) {
    std::vector<String> names;
    if (lua_gettop(L) >= 1 && lua_istable(L, 1)) {
        const int count = int(lua_objlen(L, 1));
        names.reserve(size_t(count));
        for (int i = 1; i <= count; ++i) {
            lua_rawgeti(L, 1, i);
            names.push_back(ScriptArgToString(L, -1));
            lua_pop(L, 1);
        }
    }
    ScriptObject* thread = ScriptThreadCalling(L);
    lua_settop(L, 0);
    if (Platform* platform = Platform::Get()) platform->UpdateAchievementList(L, Ptr<ScriptObject>(thread), &names);
    return ScriptEndAfterPlatformCall(L, thread);
}

// The statistic's type: "int" or "float", compared exactly; anything else is reported
// and reads as float.
bool StatTypeIsInt(lua_State* L, int index, const char* function) {
    const String type = ScriptArgToString(L, index);
    if (type == "int") return true;
    if (type != "float") ReportScriptError(String::Format("%s: unknown statistic type '%s'", function, type.c_str()));
    return false;
}

int luaPlatformGetStat(lua_State* L) {
    const String name = ScriptArgToString(L, 1);
    const bool isInt = lua_gettop(L) >= 2 && StatTypeIsInt(L, 2, "PlatformGetStat");
    lua_settop(L, 0);
    Platform* platform = Platform::Get();
    if (isInt) {
        int32_t value = 0;
        if (platform && platform->GetStatInt(name, value)) lua_pushinteger(L, value);
        else lua_pushnil(L);
    } else {
        float value = 0.0f;
        if (platform && platform->GetStatFloat(name, value)) ScriptPushNumber(L, value);
        else lua_pushnil(L);
    }
    return lua_gettop(L);
}

// The text as "%i" scans it (decimal, 0x hexadecimal, 0 octal; 0 when nothing scans),
// held to the 32-bit range.
int32_t ScanInt(const String& text) {
    const long value = std::strtol(text.c_str(), nullptr, 0);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

int luaPlatformSetStat(lua_State* L) {
    const String name = ScriptArgToString(L, 1);
    const bool isInt = lua_gettop(L) >= 3 && StatTypeIsInt(L, 3, "PlatformSetStat");
    const int kind = lua_type(L, 2);
    const float number = kind == LUA_TNUMBER ? ScriptArgToFloat(L, 2) : 0.0f;
    const int32_t whole = kind == LUA_TNUMBER ? ScriptArgToInt(L, 2) : 0; // toward zero
    const String text = kind == LUA_TSTRING ? ScriptToString(L, 2) : String();
    lua_settop(L, 0);
    Platform* platform = Platform::Get();
    if (!platform || (kind != LUA_TNUMBER && kind != LUA_TSTRING)) return 0;
    if (kind == LUA_TNUMBER) {
        if (isInt) platform->SetStatInt(name, whole);
        else platform->SetStatFloat(name, number);
    } else {
        if (isInt) platform->SetStatInt(name, ScanInt(text));
        else platform->SetStatFloat(name, std::strtof(text.c_str(), nullptr));
    }
    return 0;
}

int luaPlatformSetUserContext(lua_State* L) {
    const String key = ScriptArgToString(L, 1);
    const String value = ScriptArgToString(L, 2);
    lua_settop(L, 0);
    if (Platform* platform = Platform::Get()) platform->SetUserContext(key, value);
    return 0;
}

int luaPlatformRequestSignIn(lua_State* L) {
    const bool start = ScriptArgToBool(L, 1);
    ScriptObject* thread = ScriptThreadCalling(L);
    lua_settop(L, 0);
    if (Platform* platform = Platform::Get()) platform->RequestSession(start, Ptr<ScriptObject>(thread));
    return ScriptEndAfterPlatformCall(L, thread);
}

// --- Functions of other platforms, with fixed answers.

int luaIOSGetCountryCode(lua_State* L) {
    lua_settop(L, 0);
    lua_pushstring(L, "US");
    return 1;
}

// The on-screen keyboard and notifications leave one empty console line, as on the
// platforms that have neither.
int luaEmptyReport(lua_State* L) {
    lua_settop(L, 0);
    ReportScriptFailure(String());
    return 0;
}

constexpr ScriptFunctionEntry kPlatformFunctions[] = {
    {"StartExternalPlatforms", &luaStartExternalPlatforms},
    {"IsRunningFromPack", &ScriptAskPlatformBool<&Platform::IsRunningFromPack>},
    {"PlatformIsUserSpaceAvailable", &ScriptAskPlatformBool<&Platform::IsStorageAvailable>},
    {"PlatformIsAgeRestricted", &ScriptAskPlatformBool<&Platform::IsAgeRestricted>},
    {"PlatformIsConnectedToInternet", &ScriptAskPlatformBool<&Platform::IsConnectedToInternet>},
    {"PlatformGetMachineID", &ScriptAskPlatformString<&Platform::GetMachineID>},
    {"PlatformGetRegion", &ScriptAskPlatformString<&Platform::GetRegion>},
    {"PlatformGetUserID", &ScriptAskPlatformString<&Platform::GetUserID>},
    {"PlatformGetOsString", &ScriptAskPlatformString<&Platform::GetOsString>},
    {"PlatformGetDeviceType", &luaPlatformGetDeviceType},
    {"PlatformGetDeviceName", &luaPlatformGetDeviceName},
    {"PlatformOpenURL", &luaPlatformOpenURL},
    {"PlatformOpenStore", &luaPlatformOpenStore},
    {"PlatformGlobalData_Set", &luaPlatformGlobalDataSet},
    {"pgds", &luaPlatformGlobalDataSet},
    {"PlatformGlobalData_Get", &luaPlatformGlobalDataGet},
    {"pgdg", &luaPlatformGlobalDataGet},
    {"PlatformUpdateActivityIndicator", &ScriptAnswerNothing},
    {"PlatformShowActivityIndicator", &ScriptAnswerNothing},
    {"PlatformHideActivityIndicator", &ScriptAnswerNothing},
    {"PlatformEnableExternalScreenCutoff", &ScriptAnswerNothing},
    {"PlatformSetExternalScreenCutoff", &ScriptAnswerNothing},
    {"IOSGetCountryCode", &luaIOSGetCountryCode},
    {"PlatformRegisterNotification", &luaEmptyReport},
    {"PlatformShowKeyboard", &luaEmptyReport},
    {"PlatformHideKeyboard", &luaEmptyReport},
    {"PlatformCanOpenURL", &ScriptAnswerFalse},
    {"PlatformGetLaunchURL", &ScriptAnswerEmptyString},
    {"PlatformRatingSetStrings", &ScriptAnswerNothing},
    {"PlatformRatingSetParameters", &ScriptAnswerNothing},
    {"PlatformRatingEventNotify", &ScriptAnswerNothing},
    {"PlatformUpdateNotification", &ScriptAnswerFalse},
    {"PlatformGetStatsByRank", &ScriptAnswerNil},
    {"PlatformGetStatsByXUID", &ScriptAnswerNil},
    {"PlatformGetStatsByXUIDList", &ScriptAnswerNil},
    {"PlatformUpdateStats", &ScriptAnswerFalse},
    {"PlatformFlushStats", &ScriptAnswerFalse},
    {"ShowGamerCardUI", &ScriptAnswerNothing},
    {"PlatformGetFriends", &ScriptAnswerNothing},
    {"PlatformUnlockAchievement", &luaPlatformUnlockAchievement},
    {"PlatformResetStatsAndAchievements", &luaPlatformResetStatsAndAchievements},
    {"PlatformOpenAchievementUI", &luaPlatformOpenAchievementUI},
    {"PlatformOpenAchivementUI", &luaPlatformOpenAchievementUI},
    {"PlatformGetAchievements", &luaPlatformGetAchievements},
    {"PlatformGetStat", &luaPlatformGetStat},
    {"PlatformSetStat", &luaPlatformSetStat},
    {"PlatformSetUserContext", &luaPlatformSetUserContext},
    {"PlatformRequestSignIn", &luaPlatformRequestSignIn},
};

} // namespace

void AddPlatformScriptFunctions() {
    AddScriptFunctions(kFamilyPlatform, kPlatformFunctions, std::size(kPlatformFunctions));
}
