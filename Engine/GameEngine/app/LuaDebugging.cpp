#include "app/LuaDebugging.h"

#include <iterator>

extern "C" {
#include <lua.h>
}

#include "renderdevice/K3Texture.h"
#include "core/Color.h"
#include "core/Vector.h"
#include "resource/Handle.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptObject.h"
#include "script/ScriptValues.h"

namespace {

TextureContentAccess gTextureAccess;

int PushFalse(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, false);
    return 1;
}

int PushNothing(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

// --- Tool database: none exists.

int luaSQLConnect(lua_State* L) { return PushFalse(L); }
int luaSQLDisconnect(lua_State* L) { return PushNothing(L); }
int luaSQLSetLanguage(lua_State* L) { return PushNothing(L); }

int luaSQLSetProjectName(lua_State* L) {
    (void)ScriptArgToString(L, 1);
    return PushNothing(L);
}

// --- Debugging aids: no trace is written, no debugger is entered.

int luaTrace(lua_State* L) {
    if (lua_isstring(L, 1)) {
        (void)ScriptArgToString(L, 1);
        (void)ScriptArgToBool(L, 2);
    }
    return PushNothing(L);
}

int luaBreakIntoDebugger(lua_State* L) { return PushNothing(L); }
int luaValidateMemory(lua_State* L) { return PushNothing(L); }
int luaDisableStats(lua_State* L) { return PushNothing(L); }

int luaTrackK3Object(lua_State* L) {
    (void)ScriptArgToObject(L, 1);
    return PushNothing(L);
}

// --- Photo album: none exists.

int luaPhoto_IsSlotUsed(lua_State* L) { return PushFalse(L); }
int luaPhoto_CapturePhoto(lua_State* L) { return PushNothing(L); }
int luaPhoto_IsPhotoReady(lua_State* L) { return PushFalse(L); }
int luaPhoto_SavePhotos(lua_State* L) { return PushNothing(L); }
int luaPhoto_LoadPhotos(lua_State* L) { return PushNothing(L); }

int luaPhoto_GetPhotoTexture(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

// --- Textures.

// The texture's record stamped and loaded on demand; null when it does not resolve.
K3Texture* ArgToTexture(lua_State* L, int index) { return ScriptArgToHandle<K3Texture>(L, index).GetObject(); }

int luaTextureGetMipMapping(lua_State* L) {
    K3Texture* texture = ArgToTexture(L, 1);
    lua_settop(L, 0);
    uint32_t count = 0;
    if (texture && gTextureAccess.getMipLevelCount && gTextureAccess.getMipLevelCount(texture, count))
        lua_pushboolean(L, count > 1);
    else
        lua_pushnil(L);
    return 1;
}

int luaTextureSetFiltering(lua_State* L) {
    const bool on = ScriptArgToBool(L, 2);
    K3Texture* texture = ArgToTexture(L, 1);
    lua_settop(L, 0);
    uint32_t* state = texture && gTextureAccess.getSamplerState ? gTextureAccess.getSamplerState(texture) : nullptr;
    if (state) *state = (*state & ~kSamplerFilteringBit) | (on ? kSamplerFilteringBit : 0u);
    return 0;
}

int luaTextureGetPixel(lua_State* L) {
    (void)ScriptArgToHandle<K3Texture>(L, 1);
    (void)ScriptArgToFloat(L, 2);
    (void)ScriptArgToFloat(L, 3);
    lua_settop(L, 0);
    ScriptPushColor(L, Color{0.0f, 0.0f, 0.0f, 1.0f});
    return 1;
}

int luaTextureTestCollision(lua_State* L) {
    (void)ScriptArgToHandle<K3Texture>(L, 1);
    (void)ScriptArgToHandle<K3Texture>(L, 4);
    Vector2 v;
    for (int index : {2, 5, 3, 6}) ScriptArgToVector2(L, index, v);
    lua_settop(L, 0);
    lua_pushinteger(L, 0);
    return 1;
}

int luaTextureTestCollision2(lua_State* L) {
    (void)ScriptArgToHandle<K3Texture>(L, 1);
    (void)ScriptArgToHandle<K3Texture>(L, 2);
    Vector2 v;
    ScriptArgToVector2(L, 3, v);
    (void)ScriptArgToFloat(L, 4);
    lua_settop(L, 0);
    lua_pushinteger(L, 0);
    return 1;
}

constexpr ScriptFunctionEntry kDebuggingFunctions[] = {
    {"SQLConnect", &luaSQLConnect},
    {"SQLDisconnect", &luaSQLDisconnect},
    {"SQLSetLanguage", &luaSQLSetLanguage},
    {"SQLSetProjectName", &luaSQLSetProjectName},
    {"Trace", &luaTrace},
    {"BreakIntoDebugger", &luaBreakIntoDebugger},
    {"ValidateMemory", &luaValidateMemory},
    {"DisableStats", &luaDisableStats},
    {"TrackK3Object", &luaTrackK3Object},
    {"Photo_IsSlotUsed", &luaPhoto_IsSlotUsed},
    {"Photo_CapturePhoto", &luaPhoto_CapturePhoto},
    {"Photo_IsPhotoReady", &luaPhoto_IsPhotoReady},
    {"Photo_SavePhotos", &luaPhoto_SavePhotos},
    {"Photo_LoadPhotos", &luaPhoto_LoadPhotos},
    {"Photo_GetPhotoTexture", &luaPhoto_GetPhotoTexture},
    {"TextureGetMipMapping", &luaTextureGetMipMapping},
    {"TextureSetFiltering", &luaTextureSetFiltering},
    {"TextureGetPixel", &luaTextureGetPixel},
    {"TextureTestCollision", &luaTextureTestCollision},
    {"TextureTestCollision2", &luaTextureTestCollision2},
};

} // namespace

void SetTextureContentAccess(const TextureContentAccess* access) {
    gTextureAccess = access ? *access : TextureContentAccess();
}

void InstallTextureContentAccess() {
    TextureContentAccess access;
    access.getMipLevelCount = [](K3Texture* texture, uint32_t& count) {
        if (!texture) return false;
        count = texture->mNumMipLevels;
        return true;
    };
    access.getSamplerState = [](K3Texture* texture) { return texture ? &texture->mSamplerState.mData : nullptr; };
    SetTextureContentAccess(&access);
}

void AddDebuggingScriptFunctions() {
    AddScriptFunctions(kFamilyDebugging, kDebuggingFunctions, std::size(kDebuggingFunctions));
}
