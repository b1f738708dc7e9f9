#pragma once
// The game window's input and housekeeping events, translated from SDL into a small
// neutral record in Windows terms (virtual keys, wheel deltas of 120 per notch), which
// the window code turns into engine messages. Main thread only.
#include <cstdint>

union SDL_Event;

namespace plat {

enum class WindowEventKind : uint8_t {
    kNone,            // nothing the window uses
    kKeyDown,         // virtualKey, repeat, systemKey
    kKeyUp,           // virtualKey, systemKey
    kMouseMove,       // x, y
    kMouseButtonDown, // button, doubleClick, x, y
    kMouseButtonUp,   // button, x, y
    kMouseWheel,      // wheelDelta
    kMouseLeave,      // the pointer left the client area
    kFocusGained,     // the application became active
    kFocusLost,       // the application became inactive
    kResized,         // x, y: the new client size
    kMoved,           // x, y: the new position of the client area on the desktop
    kClose,           // the user closed the window or the session asked to quit
};

enum class MouseButton : uint8_t { kNone, kLeft, kRight, kMiddle, kX1, kX2 };

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::kNone;
    int32_t virtualKey = 0;
    bool repeat = false;    // the key was already down (auto-repeat)
    bool systemKey = false; // Alt, F10 or a key with Alt held (see IsSystemKey)
    MouseButton button = MouseButton::kNone;
    // The second press of a double click, as Windows reports it: even-numbered presses of
    // a quick series, never a release.
    bool doubleClick = false;
    int32_t x = 0; // client pixels for mouse events; client size for kResized
    int32_t y = 0;
    // Multiples of 120 per notch; positive away from the user. Never 0 for kMouseWheel.
    int32_t wheelDelta = 0;
};

// Translates one SDL event. False (and kind kNone) for events the window does not use:
// keys without a virtual key, horizontal-only wheel turns, other window events.
bool TranslateSdlEvent(const SDL_Event& event, WindowEvent& out);

// Takes SDL events from the queue until one translates; false when the queue is empty.
// With a windowId (NativeWindow::GetId), events that name another window are dropped:
// a closed window's late events must not reach the window made after it. Events that
// name no window (id 0, SDL_QUIT) always count. SDL's video subsystem must be running.
bool PollWindowEvent(WindowEvent& out, uint32_t windowId = 0);

// Blocks until an event is queued (left in the queue) or timeoutMs pass. Returns at once
// while SDL's video subsystem is not running.
void WaitWindowEvent(int32_t timeoutMs);

} // namespace plat
