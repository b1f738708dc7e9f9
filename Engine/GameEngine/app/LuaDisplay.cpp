// Display coordinates and the pointer for scripts. Three normalised spaces, each (0, 0) at
// the top left and (1, 1) at the bottom right of its area: viewport (the render area,
// centred in the client area), screen (the client area) and device (the device rectangle
// when converting from it). Points are truncated to whole pixels on the way, and whole
// numbers turned into floats before a division. An axis without size gives 0 on that axis.
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "app/LuaDisplay.h"
#include "app/GameWindow.h"
#include "app/InputCodes.h"
#include "app/Platform.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptValues.h"

namespace {

constexpr int32_t kVkShift = 0x10;
constexpr int32_t kVkControl = 0x11;
constexpr int32_t kVkD = 0x44;

// trunc(size * fraction) in single precision; 0 when out of any pixel range (or NaN).
int64_t PixelOf(int32_t size, float fraction) {
    const float p = float(size) * fraction;
    return p > -1e12f && p < 1e12f ? int64_t(p) : 0;
}

float Ratio(int64_t pixels, int32_t size) { return size > 0 ? float(pixels) / float(size) : 0.0f; }

Vector2 ArgPoint(lua_State* L) {
    Vector2 v;
    ScriptArgToVector2(L, 1, v);
    return v;
}

int PushPoint(lua_State* L, float x, float y) {
    lua_settop(L, 0);
    ScriptPushVector3(L, Vector3(x, y, 0.0f));
    return 1;
}

int PushNil(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

// (px - render offset) / render size, for pixels of the client's frame.
int PushViewportOf(lua_State* L, int64_t px, int64_t py) {
    const IntPoint offset = GameWindow::GetRenderOffset();
    const IntSize render = GameWindow::GetRenderSize();
    return PushPoint(L, Ratio(px - offset.x, render.width), Ratio(py - offset.y, render.height));
}

int luaDeviceToViewport(lua_State* L) {
    const Vector2 v = ArgPoint(L);
    GameWindow* window = GameWindow::Get();
    if (!window) return PushNil(L);
    const IntRect device = window->GetDeviceRect();
    return PushViewportOf(L, PixelOf(device.Width(), v.x), PixelOf(device.Height(), v.y));
}

int luaScreenToViewport(lua_State* L) {
    const Vector2 v = ArgPoint(L);
    if (!GameWindow::Get()) return PushNil(L);
    const IntSize client = GameWindow::GetClientSize();
    return PushViewportOf(L, PixelOf(client.width, v.x), PixelOf(client.height, v.y));
}

// Viewport to screen; also viewport to device, which is the same value.
int luaViewportToScreen(lua_State* L) {
    const Vector2 v = ArgPoint(L);
    if (!GameWindow::Get()) return PushNil(L);
    const IntPoint offset = GameWindow::GetRenderOffset();
    const IntSize render = GameWindow::GetRenderSize();
    const IntSize client = GameWindow::GetClientSize();
    const int64_t px = PixelOf(render.width, v.x) + offset.x;
    const int64_t py = PixelOf(render.height, v.y) + offset.y;
    return PushPoint(L, Ratio(px, client.width), Ratio(py, client.height));
}

// The render size, the same for both names; (0, 0) before there is one.
int luaGetViewportDimensions(lua_State* L) {
    const IntSize render = GameWindow::GetRenderSize();
    return PushPoint(L, float(render.width), float(render.height));
}

// A left-button press and release at the pointer, through the window's own message path,
// so the next input step sees them as a click of the player's.
int luaMouseClick(lua_State* L) {
    lua_settop(L, 0);
    GameWindow* window = GameWindow::Get();
    if (!window) return 0;
    const IntPoint p = window->GetPointerPosition(0);
    WindowMessage message;
    message.x = p.x;
    message.y = p.y;
    message.id = WindowMessageId::kLButtonDown;
    window->PostWindowMessage(message);
    message.id = WindowMessageId::kLButtonUp;
    window->PostWindowMessage(message);
    return 0;
}

bool KeyDown(Platform* platform, int32_t virtualKey) {
    return platform->IsKeyDown(VirtualKeyToInputCode(virtualKey));
}

int luaDeveloperKeyPressed(lua_State* L) {
    lua_settop(L, 0);
    Platform* platform = Platform::Get();
    const bool down = platform && KeyDown(platform, kVkShift) && KeyDown(platform, kVkControl) &&
                      KeyDown(platform, kVkD);
    lua_pushboolean(L, down);
    return 1;
}

constexpr ScriptFunctionEntry kDisplayFunctions[] = {
    {"DeviceToViewport", &luaDeviceToViewport},
    {"ViewportToDevice", &luaViewportToScreen},
    {"ScreenToViewport", &luaScreenToViewport},
    {"ViewportToScreen", &luaViewportToScreen},
    {"GetViewportDimensions", &luaGetViewportDimensions},
    {"GetDeviceDimensions", &luaGetViewportDimensions},
    {"MouseClick", &luaMouseClick},
    {"DeveloperKeyPressed", &luaDeveloperKeyPressed},
};

} // namespace

void AddDisplayScriptFunctions() {
    AddScriptFunctions(kFamilyEngine, kDisplayFunctions, std::size(kDisplayFunctions));
}
