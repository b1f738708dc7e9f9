#pragma once
// One message of the game window, numbered as the Windows messages the window and its
// message modes are written in terms of. The window's event loop makes these from the
// platform's window events; tests send them directly.
#include <cstdint>

namespace WindowMessageId {
constexpr uint32_t kCreate = 1;
constexpr uint32_t kDestroy = 2;
constexpr uint32_t kMove = 3;
constexpr uint32_t kSize = 5;
constexpr uint32_t kActivate = 6;
constexpr uint32_t kClose = 16;
constexpr uint32_t kActivateApp = 28;
constexpr uint32_t kSetCursor = 32;
constexpr uint32_t kInput = 255;
constexpr uint32_t kKeyDown = 256;
constexpr uint32_t kKeyUp = 257;
constexpr uint32_t kSysKeyDown = 260;
constexpr uint32_t kSysKeyUp = 261;
constexpr uint32_t kMouseMove = 512;
constexpr uint32_t kLButtonDown = 513;
constexpr uint32_t kLButtonUp = 514;
constexpr uint32_t kLButtonDblClk = 515;
constexpr uint32_t kRButtonDown = 516;
constexpr uint32_t kRButtonUp = 517;
constexpr uint32_t kMButtonDown = 519;
constexpr uint32_t kMButtonUp = 520;
constexpr uint32_t kMouseWheel = 522;
constexpr uint32_t kPowerBroadcast = 536;
constexpr uint32_t kExitSizeMove = 562;
constexpr uint32_t kMouseLeave = 675;
} // namespace WindowMessageId

// Power events carried by kPowerBroadcast.
constexpr int32_t kPowerSuspend = 4;
constexpr int32_t kPowerResume = 7;

struct WindowMessage {
    uint32_t id = 0;
    // Key messages: the virtual key. kActivate / kActivateApp: non-zero when activated.
    // kMouseWheel: the wheel delta (120 per notch, positive away from the user).
    // kPowerBroadcast: the power event.
    int32_t wParam = 0;
    bool repeat = false; // key down: the key was already down (auto-repeat)
    int32_t x = 0;       // mouse messages: client pixels; kSize: the new client size
    int32_t y = 0;
};
