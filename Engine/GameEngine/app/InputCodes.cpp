#include "app/InputCodes.h"

#include "app/PlatformInputMapper.h"
#include "meta/DArray.h"

namespace {

constexpr const char* kUnknown = " - UNKNOWN - ";

// A run of consecutive codes with consecutive names.
struct NameRun {
    int32_t first;
    int32_t count;
    const char* const* names;
};

constexpr const char* kKeys8[] = {"Backspace", "Tab"};
constexpr const char* kKeys12[] = {"Clear", "Return"};
constexpr const char* kKeys16[] = {"Shift", "Control", "Alt", "Pause", "Caps Lock"};
constexpr const char* kKeys27[] = {"Escape"};
constexpr const char* kKeys32[] = {"Space Bar", "Page Up", "Page Down", "End", "Home",
                                   "Left", "Up", "Right", "Down"};
constexpr const char* kKeys42[] = {"Print Screen"};
constexpr const char* kKeys44[] = {"Snapshot", "Insert", "Delete", "Delp"};
constexpr const char* kKeys48[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
constexpr const char* kKeys65[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                   "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                   "S", "T", "U", "V", "W", "X", "Y", "Z"};
constexpr const char* kKeys91[] = {"Left Windows", "Right Windows", "Application"};
constexpr const char* kKeys96[] = {"NumberPad 0", "NumberPad 1", "NumberPad 2", "NumberPad 3",
                                   "NumberPad 4", "NumberPad 5", "NumberPad 6", "NumberPad 7",
                                   "NumberPad 8", "NumberPad 9", "NumberPad *", "NumberPad +"};
constexpr const char* kKeys109[] = {"NumberPad -", "NumberPad .", "NumberPad /", "F1", "F2",
                                    "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
constexpr const char* kKeys144[] = {"Num Lock", "Scroll Lock"};
constexpr const char* kKeys160[] = {"Left Shift", "Right Shift", "Left Control",
                                    "Right Control", "Left Menu", "Right Menu"};
constexpr const char* kKeys186[] = {"Colon", "Equals", "Comma", "Minus", "Period", "Slash", "Tilde"};
constexpr const char* kKeys219[] = {"Left Bracket", "Backslash", "Right Bracket", "Quote"};
constexpr const char* kEnter[] = {"Enter"};
constexpr const char* kButtons[] = {"Button 0", "Button 1", "Button 2", "Button 3",
                                    "Button 4", "Button 5", "Button 6", "Button 7",
                                    "Button 8", "Button 9", "Button 10", "Button 11",
                                    "D-Pad Up", "D-Pad Down", "D-Pad Right", "D-Pad Left"};
constexpr const char* kMouse[] = {"Mouse Left Button", "Mouse Right Button", "Mouse Middle Button",
                                  "Mouse X Button", "Mouse Double Left Button"};
constexpr const char* kMouseMove[] = {"Mouse Move"};
constexpr const char* kMouse800[] = {"Mouse Rollover", "Mouse Wheel Up", "Mouse Wheel Down"};
constexpr const char* kSticks[] = {"Left stick move", "Right stick move", "Trigger move"};
constexpr const char* kTaps[] = {"Gesture 2-Touch Single Tap", "Gesture 2-Touch Double Tap"};
constexpr const char* kSwipes[] = {
    "Gesture 1-Touch Swipe Left",    "Gesture 1-Touch Swipe Up",
    "Gesture 1-Touch Swipe Right",   "Gesture 1-Touch Swipe Down",
    "Gesture 2-Touches Swipe Left",  "Gesture 2-Touches Swipe Up",
    "Gesture 2-Touches Swipe Right", "Gesture 2-Touches Swipe Down",
    "2-Touches Down",                "3-Touches Down"};

template <size_t N> constexpr NameRun Run(int32_t first, const char* const (&names)[N]) {
    return {first, int32_t(N), names};
}

constexpr NameRun kInputNames[] = {
    Run(8, kKeys8),       Run(12, kKeys12),    Run(16, kKeys16),     Run(27, kKeys27),
    Run(32, kKeys32),     Run(42, kKeys42),    Run(44, kKeys44),     Run(48, kKeys48),
    Run(65, kKeys65),     Run(91, kKeys91),    Run(96, kKeys96),     Run(109, kKeys109),
    Run(144, kKeys144),   Run(160, kKeys160),  Run(186, kKeys186),   Run(219, kKeys219),
    Run(256, kEnter),     Run(512, kButtons),  Run(768, kMouse),     Run(784, kMouseMove),
    Run(800, kMouse800),  Run(1024, kSticks),  Run(1280, kTaps),     Run(1296, kSwipes),
};

constexpr const char* kXbox[] = {
    "Xbox A",     "Xbox B",     "Xbox X",          "Xbox Y",           "Xbox L",  "Xbox R",
    "Xbox Left Trigger", "Xbox Right Trigger", "Xbox Start", "Xbox Back", "Xbox Left Stick",
    "Xbox Right Stick",  "Xbox Left",          "Xbox Right", "Xbox Up",   "Xbox Down"};
constexpr const char* kWii[] = {"Wii A",    "Wii B",    "Wii 1",  "Wii 2",    "Wii +",
                                "Wii -",    "Wii Home", "Wii Left", "Wii Right", "Wii Up",
                                "Wii Down", "Wii C",    "Wii Z"};
constexpr const char* kPS3[] = {"PS3 Square", "PS3 Triangle", "PS3 Circle", "PS3 Cross",
                                "PS3 L1",     "PS3 L2",       "PS3 L3",     "PS3 R1",
                                "PS3 R2",     "PS3 R3",       "PS3 Start",  "PS3 Select",
                                "PS3 Left",   "PS3 Right",    "PS3 Up",     "PS3 Down"};
constexpr const char* kIPhone[] = {"IPhone Double Tap"};
constexpr const char* kVita5376[] = {"Vita Square", "Vita Triangle", "Vita Circle",
                                     "Vita Cross",  "Vita L1",       "Vita L2"};
constexpr const char* kVita5383[] = {"Vita R1", "Vita R2"};
constexpr const char* kVita5386[] = {"Vita Start", "Vita Select", "Vita Left",
                                     "Vita Right", "Vita Up",     "Vita Down"};

constexpr NameRun kPlatformNames[] = {
    Run(4352, kXbox),     Run(4608, kWii),      Run(4864, kPS3),      Run(5120, kIPhone),
    Run(5376, kVita5376), Run(5383, kVita5383), Run(5386, kVita5386),
};

template <size_t N> const char* Lookup(const NameRun (&runs)[N], int32_t code) {
    for (const NameRun& run : runs) {
        if (code >= run.first && code - run.first < run.count) return run.names[code - run.first];
    }
    return nullptr;
}

// Keys whose input code is their virtual-key number (the same ranges both ways, except
// 91-93, which have input codes but no key).
bool IsIdentityKey(int32_t k, bool withWindowsKeys) {
    return (k >= 8 && k <= 9) || (k >= 12 && k <= 13) || (k >= 16 && k <= 20) || k == 27 ||
           (k >= 32 && k <= 40) || k == 42 || (k >= 44 && k <= 57) || (k >= 65 && k <= 90) ||
           (withWindowsKeys && k >= 91 && k <= 93) || (k >= 96 && k <= 105) ||
           (k >= 112 && k <= 123) || (k >= 144 && k <= 145) || (k >= 160 && k <= 183) ||
           (k >= 186 && k <= 192) || (k >= 219 && k <= 222);
}

} // namespace

const char* InputCodeBaseName(int32_t code) {
    if (code == 0) return "None";
    return Lookup(kInputNames, code);
}

String InputCodeName(int32_t code) {
    const char* base = InputCodeBaseName(code);
    String name = base ? base : kUnknown;
    PlatformInputMapper* mapper = PlatformInputMapper::Get();
    if (!mapper) return name;
    DArray<int32_t> platformCodes;
    mapper->GetPlatformCodes(code, platformCodes);
    if (platformCodes.IsEmpty()) return name;
    name += " (";
    for (int32_t i = 0; i < platformCodes.GetSize(); ++i) {
        if (i) name += ", ";
        name += PlatformInputCodeName(platformCodes[i]);
    }
    name += ")";
    return name;
}

String PlatformInputCodeName(int32_t platformCode) {
    const char* name = Lookup(kPlatformNames, platformCode);
    return name ? name : kUnknown;
}

int32_t VirtualKeyToInputCode(int32_t virtualKey) {
    switch (virtualKey) {
    case 1: return InputCode::kMouseLeftButton;
    case 2: return InputCode::kMouseRightButton;
    case 4: return InputCode::kMouseMiddleButton;
    case 223: return 192; // the OEM 8 key reads as "Tilde"
    default: return IsIdentityKey(virtualKey, true) ? virtualKey : 0;
    }
}

int32_t InputCodeToVirtualKey(int32_t code) {
    switch (code) {
    case InputCode::kMouseLeftButton: return 1;
    case InputCode::kMouseRightButton: return 2;
    case InputCode::kMouseMiddleButton: return 4;
    default: return IsIdentityKey(code, false) ? code : 0;
    }
}
