#include "app/LuaPlatformStatus.h"

#include <algorithm>
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "app/GameEngine.h"
#include "app/GamePad.h"
#include "app/Platform.h"
#include "app/PlatformScriptCalls.h"
#include "core/Vector.h"
#include "meta/Map.h"
#include "meta/ValueTypes.h"
#include "resource/PropertySet.h"
#include "script/ScriptFixedAnswers.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptObject.h"
#include "script/ScriptValues.h"

namespace {

int luaGetConnectionStatus(lua_State* L) {
    lua_settop(L, 0);
    lua_pushstring(L, "Connected");
    return 1;
}

// --- The joystick switch and the cursor limits.

int luaInputEnableJoystick(lua_State* L) {
    const bool enabled = ScriptArgToBool(L, 1);
    lua_settop(L, 0);
    GamePad::SetSticksEnabled(enabled);
    return 0;
}

int luaInputIsJoystickEnabled(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, GamePad::SticksEnabled());
    return 1;
}

// The script gives fractions of the screen; the pad takes pixels of the full-screen size.
int luaInputSetCursorLimits(lua_State* L) {
    // Fractions of the full-screen size: each is held to [0, 1].
    auto fraction = [L](int slot) { return std::clamp(ScriptArgToFloat(L, slot), 0.0f, 1.0f); };
    const float left = fraction(1);
    const float top = fraction(2);
    const float right = fraction(3);
    const float bottom = fraction(4);
    lua_settop(L, 0);
    Vector2 size(0.0f, 0.0f);
    if (PropertySet* prefs = GameEngine::GetPreferences()) {
        if (!prefs->GetKeyValue(Symbol("Fullscreen Size"), size, true)) size = Vector2(0.0f, 0.0f);
    }
    GamePad::SetCursorLimits(left * size.x, top * size.y, right * size.x, bottom * size.y);
    return 0;
}

// --- Requests that hand the running thread to the platform.

template <bool kStart> int luaRequestSession(lua_State* L) {
    ScriptObject* thread = ScriptThreadCalling(L);
    lua_settop(L, 0);
    if (Platform* platform = Platform::Get()) platform->RequestSession(kStart, Ptr<ScriptObject>(thread));
    return ScriptEndAfterPlatformCall(L, thread);
}

// The web services' id of this game on this build's platform: the "PC" entry of the
// preference "Application ID", used only when it is exactly a Map<Symbol,String>.
int luaGetQuillmarkApplicationID(lua_State* L) {
    lua_settop(L, 0);
    Map<Symbol, String> ids;
    String id;
    if (PropertySet* prefs = GameEngine::GetPreferences()) {
        if (prefs->GetKeyValue(Symbol("Application ID"), ids, true)) {
            auto found = ids.find(Symbol("PC"));
            if (found != ids.end()) id = found->second;
        }
    }
    return ScriptPushString(L, id);
}

int luaGetAchievements(lua_State* L) {
    ScriptObject* thread = ScriptThreadCalling(L);
    lua_settop(L, 0);
    if (Platform* platform = Platform::Get()) platform->UpdateAchievementList(L, Ptr<ScriptObject>(thread), nullptr);
    return ScriptEndAfterPlatformCall(L, thread);
}

int luaShowAchievementsUI(lua_State* L) {
    ScriptObject* thread = ScriptThreadCalling(L);
    lua_settop(L, 0);
    if (Platform* platform = Platform::Get()) platform->OpenAchievementUI();
    return ScriptEndAfterPlatformCall(L, thread);
}

// --- Forwards.

int luaShowMarketplaceUI(lua_State* L) {
    const int n = lua_gettop(L);
    // A second argument (a number) is accepted and not used.
    const String name = n == 1 || n == 2 ? ScriptArgToString(L, 1) : String();
    lua_settop(L, 0);
    if (Platform* platform = Platform::Get()) platform->OpenStore(name);
    return 0;
}

int luaWriteAchievement(lua_State* L) {
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    if (Platform* platform = Platform::Get()) platform->UnlockAchievement(name);
    return 0;
}

int luaSetRichPresenceGameState(lua_State* L) {
    const String state = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    if (Platform* platform = Platform::Get()) platform->SetUserContext("GameState", state);
    return 0;
}

constexpr ScriptFunctionEntry kPlatformStatusFunctions[] = {
    {"SetMessagesWhileLoading", &ScriptAnswerNothing},
    {"IsStorageSelected", &ScriptAskPlatformBool<&Platform::IsStorageAvailable>},
    {"IsUserSignedIn", &ScriptAskPlatformBool<&Platform::IsUserSignedIn>},
    {"IsUserOnline", &ScriptAnswerTrue},
    {"GetConnectionStatus", &luaGetConnectionStatus},
    {"SetContentName", &ScriptAnswerNothing},
    {"SetContentSize", &ScriptAnswerNothing},
    {"GetCurrentUserXUID", &ScriptAnswerEmptyString},
    {"StorageDeviceErrorOnRemoval", &ScriptAnswerNothing},
    {"IsSaveGameCorrupt", &ScriptAnswerFalse},
    {"IsSystemUIShowing", &ScriptAnswerFalse},
    {"GetPrefsLoaded", &ScriptAskPlatformBool<&Platform::IsStorageAvailable>},
    {"ShowStorageDeviceSelectionUI", &ScriptAnswerNothing},
    {"ShowSignInUI", &ScriptAnswerNothing},
    {"GameRelaunched", &ScriptAnswerFalse},
    {"SetNotifyPositionUI", &ScriptAnswerNothing},
    {"WriteGamerPicture", &ScriptAnswerNothing},
    {"InputSetJoystickDeadzone", &ScriptAnswerNothing},
    {"UpdateStatsAndWait", &ScriptAnswerNothing},
    {"GetStats", &ScriptAnswerNil},
    {"GetStatsMeta", &ScriptAnswerNil},
    {"UpdateAchievementsAndWait", &ScriptAnswerNothing},
    {"UpdateProfileAndWait", &ScriptAnswerNothing},
    {"GetProfile", &ScriptAnswerNil},
    {"UpdateFriendsAndWait", &ScriptAnswerNothing},
    {"GetFriends", &ScriptAnswerNil},
    {"ShowSystemMessageUI", &ScriptAnswerFalse},
    {"UpdateStatInt64", &ScriptAnswerNothing},
    {"InputEnableJoystick", &luaInputEnableJoystick},
    {"InputIsJoystickEnabled", &luaInputIsJoystickEnabled},
    {"InputSetCursorLimits", &luaInputSetCursorLimits},
    {"StartPlayingGame", &luaRequestSession<true>},
    {"StopPlayingGame", &luaRequestSession<false>},
    {"GetAchievements", &luaGetAchievements},
    {"ShowAchievementsUI", &luaShowAchievementsUI},
    {"ShowMarketplaceUI", &luaShowMarketplaceUI},
    {"WriteAchievement", &luaWriteAchievement},
    {"SetRichPresenceGameState", &luaSetRichPresenceGameState},
    {"GetQuillmarkApplicationID", &luaGetQuillmarkApplicationID},
};

} // namespace

void AddPlatformStatusScriptFunctions() {
    AddScriptFunctions(kFamilyPlatformStatus, kPlatformStatusFunctions, std::size(kPlatformStatusFunctions));
}
