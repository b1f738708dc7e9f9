#pragma once
// The input code space. Every input is one integer: keyboard codes are Windows
// virtual-key numbers (1-255), pointer, pad, stick and touch inputs have fixed codes
// above 255, and console pad buttons have platform codes from 4352 up, which the
// platform input mapper turns into ordinary codes before they are queued.
#include <cstdint>

#include "core/String.h"

namespace InputCode {
constexpr int32_t kNone = 0;
constexpr int32_t kEnter = 256;
constexpr int32_t kButton0 = 512; // pad buttons 0-11 are 512-523
constexpr int32_t kDPadUp = 524;
constexpr int32_t kDPadDown = 525;
constexpr int32_t kDPadRight = 526;
constexpr int32_t kDPadLeft = 527;
constexpr int32_t kMouseLeftButton = 768;
constexpr int32_t kMouseRightButton = 769;
constexpr int32_t kMouseMiddleButton = 770;
constexpr int32_t kMouseXButton = 771;
constexpr int32_t kMouseDoubleLeftButton = 772;
constexpr int32_t kMouseMove = 784; // event 0 moved, event 1 left the window
constexpr int32_t kMouseRollover = 800;
constexpr int32_t kMouseWheelUp = 801;
constexpr int32_t kMouseWheelDown = 802;
constexpr int32_t kLeftStickMove = 1024;
constexpr int32_t kRightStickMove = 1025;
constexpr int32_t kTriggerMove = 1026;
} // namespace InputCode

namespace PlatformInputCode {
// Xbox pad: A, B, X, Y, L, R, Left Trigger, Right Trigger, Start, Back, Left Stick,
// Right Stick, Left, Right, Up, Down are 4352-4367 in this order.
constexpr int32_t kXboxA = 4352;
constexpr int32_t kXboxB = 4353;
constexpr int32_t kXboxX = 4354;
constexpr int32_t kXboxY = 4355;
constexpr int32_t kXboxL = 4356;
constexpr int32_t kXboxR = 4357;
constexpr int32_t kXboxLeftTrigger = 4358;
constexpr int32_t kXboxRightTrigger = 4359;
constexpr int32_t kXboxStart = 4360;
constexpr int32_t kXboxBack = 4361;
constexpr int32_t kXboxLeftStick = 4362;
constexpr int32_t kXboxRightStick = 4363;
constexpr int32_t kXboxLeft = 4364;
constexpr int32_t kXboxRight = 4365;
constexpr int32_t kXboxUp = 4366;
constexpr int32_t kXboxDown = 4367;
constexpr int32_t kWiiFirst = 4608;  // 4608-4620
constexpr int32_t kPS3First = 4864;  // 4864-4879
constexpr int32_t kIPhoneDoubleTap = 5120;
constexpr int32_t kVitaFirst = 5376; // 5376-5391, without 5382 and 5385
} // namespace platInputCode

// The readable name of an input code (" - UNKNOWN - " for codes without one). While
// the platform input mapper exists, the names of the platform codes that map to this
// code follow in parentheses, in the mapper's entry order: "Button 0 (Xbox A, PS3
// Cross, Vita Cross)".
String InputCodeName(int32_t code);

// The name of a platform code; " - UNKNOWN - " for any other number.
String PlatformInputCodeName(int32_t platformCode);

// The name of an input code alone, never followed by platform names; null for a code
// without a name.
const char* InputCodeBaseName(int32_t code);

// Windows virtual key -> input code; 0 for keys the engine does not take (the numeric
// keypad's operator keys 106-111 among them). Virtual key 223 gives 192 ("Tilde").
int32_t VirtualKeyToInputCode(int32_t virtualKey);

// Input code -> Windows virtual key; 0 for codes without a key (91-93 among them, so
// their key state always reads released).
int32_t InputCodeToVirtualKey(int32_t code);
