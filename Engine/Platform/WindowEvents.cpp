#include "Platform/WindowEvents.h"

#include <SDL2/SDL.h>

#include "Platform/SdlKeyMap.h"

namespace plat {

namespace {

MouseButton ButtonOf(uint8_t sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return MouseButton::kLeft;
    case SDL_BUTTON_RIGHT: return MouseButton::kRight;
    case SDL_BUTTON_MIDDLE: return MouseButton::kMiddle;
    case SDL_BUTTON_X1: return MouseButton::kX1;
    case SDL_BUTTON_X2: return MouseButton::kX2;
    default: return MouseButton::kNone;
    }
}

bool TranslateKey(const SDL_KeyboardEvent& key, bool down, WindowEvent& out) {
    const int32_t vk = SdlKeyToVirtualKey(key.keysym.sym, key.keysym.scancode, key.keysym.mod);
    if (vk == 0) return false;
    out.kind = down ? WindowEventKind::kKeyDown : WindowEventKind::kKeyUp;
    out.virtualKey = vk;
    out.repeat = down && key.repeat != 0;
    out.systemKey = IsSystemKey(vk, key.keysym.mod);
    return true;
}

bool TranslateButton(const SDL_MouseButtonEvent& b, bool down, WindowEvent& out) {
    const MouseButton button = ButtonOf(b.button);
    if (button == MouseButton::kNone) return false;
    out.kind = down ? WindowEventKind::kMouseButtonDown : WindowEventKind::kMouseButtonUp;
    out.button = button;
    out.doubleClick = down && b.clicks >= 2 && b.clicks % 2 == 0;
    out.x = b.x;
    out.y = b.y;
    return true;
}

bool TranslateWheel(const SDL_MouseWheelEvent& w, WindowEvent& out) {
    int64_t notches = w.y;
    if (w.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
    if (notches == 0) return false;
    // A delta of one Windows message fits 16 bits.
    notches = notches > 273 ? 273 : notches < -273 ? -273 : notches;
    out.kind = WindowEventKind::kMouseWheel;
    out.wheelDelta = int32_t(notches * 120);
    return true;
}

bool TranslateWindow(const SDL_WindowEvent& w, WindowEvent& out) {
    switch (w.event) {
    case SDL_WINDOWEVENT_LEAVE: out.kind = WindowEventKind::kMouseLeave; return true;
    case SDL_WINDOWEVENT_FOCUS_GAINED: out.kind = WindowEventKind::kFocusGained; return true;
    case SDL_WINDOWEVENT_FOCUS_LOST: out.kind = WindowEventKind::kFocusLost; return true;
    case SDL_WINDOWEVENT_CLOSE: out.kind = WindowEventKind::kClose; return true;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        out.kind = WindowEventKind::kResized;
        out.x = w.data1;
        out.y = w.data2;
        return true;
    case SDL_WINDOWEVENT_MOVED:
        out.kind = WindowEventKind::kMoved;
        out.x = w.data1;
        out.y = w.data2;
        return true;
    default: return false;
    }
}

// The window an event names; 0 for none.
uint32_t EventWindowId(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return event.key.windowID;
    case SDL_MOUSEMOTION: return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return event.button.windowID;
    case SDL_MOUSEWHEEL: return event.wheel.windowID;
    case SDL_WINDOWEVENT: return event.window.windowID;
    default: return 0;
    }
}

} // namespace

bool TranslateSdlEvent(const SDL_Event& event, WindowEvent& out) {
    out = WindowEvent();
    bool used = false;
    switch (event.type) {
    case SDL_KEYDOWN: used = TranslateKey(event.key, true, out); break;
    case SDL_KEYUP: used = TranslateKey(event.key, false, out); break;
    case SDL_MOUSEMOTION:
        out.kind = WindowEventKind::kMouseMove;
        out.x = event.motion.x;
        out.y = event.motion.y;
        used = true;
        break;
    case SDL_MOUSEBUTTONDOWN: used = TranslateButton(event.button, true, out); break;
    case SDL_MOUSEBUTTONUP: used = TranslateButton(event.button, false, out); break;
    case SDL_MOUSEWHEEL: used = TranslateWheel(event.wheel, out); break;
    case SDL_WINDOWEVENT: used = TranslateWindow(event.window, out); break;
    case SDL_QUIT: out.kind = WindowEventKind::kClose; used = true; break;
    default: break;
    }
    if (!used) out = WindowEvent();
    return used;
}

bool PollWindowEvent(WindowEvent& out, uint32_t windowId) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        const uint32_t named = EventWindowId(event);
        if (windowId != 0 && named != 0 && named != windowId) continue;
        if (TranslateSdlEvent(event, out)) return true;
    }
    out = WindowEvent();
    return false;
}

void WaitWindowEvent(int32_t timeoutMs) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_WaitEventTimeout(nullptr, timeoutMs);
}

} // namespace plat
