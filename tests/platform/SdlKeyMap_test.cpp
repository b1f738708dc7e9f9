#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "Platform/SdlKeyMap.h"

namespace {

struct KeyCase {
    SDL_Keycode keycode;
    int32_t scancode;
    uint16_t mod;
    int32_t virtualKey;
    const char* what;
};

const KeyCase kKeys[] = {
    {SDLK_a, SDL_SCANCODE_A, KMOD_NONE, 65, "A"},
    {SDLK_z, SDL_SCANCODE_Z, KMOD_NONE, 90, "Z"},
    {SDLK_a, SDL_SCANCODE_A, KMOD_SHIFT | KMOD_CAPS, 65, "shifted letters are the same key"},
    {SDLK_a, SDL_SCANCODE_Q, KMOD_NONE, 65, "AZERTY: the A lies on the Q position"},
    {SDLK_m, SDL_SCANCODE_SEMICOLON, KMOD_NONE, 77, "AZERTY: the M lies on the semicolon position"},
    {SDLK_COMMA, SDL_SCANCODE_M, KMOD_NONE, 188, "AZERTY: the comma lies on the M position"},
    {0x0444, SDL_SCANCODE_A, KMOD_NONE, 65, "Cyrillic letter: the position's letter"},
    {SDLK_1, SDL_SCANCODE_1, KMOD_NONE, 49, "1"},
    {SDLK_AMPERSAND, SDL_SCANCODE_1, KMOD_NONE, 49, "AZERTY digit row keeps its digits"},
    {SDLK_0, SDL_SCANCODE_0, KMOD_NONE, 48, "0"},
    {SDLK_9, SDL_SCANCODE_9, KMOD_NONE, 57, "9"},
    {SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, 13, "Return"},
    {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NONE, 13, "keypad Enter is Return"},
    {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, 27, "Escape"},
    {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, 8, "Backspace"},
    {SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, 9, "Tab"},
    {SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, 32, "Space"},
    {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, 16, "left Shift is Shift"},
    {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT, 16, "right Shift is Shift"},
    {SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL, 17, "left Control is Control"},
    {SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL, 17, "right Control is Control"},
    {SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT, 18, "left Alt"},
    {SDLK_RALT, SDL_SCANCODE_RALT, KMOD_RALT, 18, "right Alt"},
    {SDLK_LGUI, SDL_SCANCODE_LGUI, KMOD_NONE, 91, "left Windows"},
    {SDLK_RGUI, SDL_SCANCODE_RGUI, KMOD_NONE, 92, "right Windows"},
    {SDLK_APPLICATION, SDL_SCANCODE_APPLICATION, KMOD_NONE, 93, "Application"},
    {SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_NONE, 19, "Pause"},
    {SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, KMOD_NONE, 20, "Caps Lock"},
    {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_NONE, 33, "Page Up"},
    {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, 34, "Page Down"},
    {SDLK_END, SDL_SCANCODE_END, KMOD_NONE, 35, "End"},
    {SDLK_HOME, SDL_SCANCODE_HOME, KMOD_NONE, 36, "Home"},
    {SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, 37, "Left"},
    {SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, 38, "Up"},
    {SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, 39, "Right"},
    {SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE, 40, "Down"},
    {SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, 44, "Print Screen is the snapshot key"},
    {SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_NONE, 45, "Insert"},
    {SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, 46, "Delete"},
    {SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, 112, "F1"},
    {SDLK_F10, SDL_SCANCODE_F10, KMOD_NONE, 121, "F10"},
    {SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, 123, "F12"},
    {SDLK_F13, SDL_SCANCODE_F13, KMOD_NONE, 124, "F13"},
    {SDLK_F24, SDL_SCANCODE_F24, KMOD_NONE, 135, "F24"},
    {SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NUM, 144, "Num Lock"},
    {SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK, KMOD_NONE, 145, "Scroll Lock"},
    {SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_NUM, 96, "keypad 0 with Num Lock"},
    {SDLK_KP_9, SDL_SCANCODE_KP_9, KMOD_NUM, 105, "keypad 9 with Num Lock"},
    {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NUM, 110, "keypad point with Num Lock"},
    {SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_NONE, 45, "keypad 0 without Num Lock is Insert"},
    {SDLK_KP_1, SDL_SCANCODE_KP_1, KMOD_NONE, 35, "keypad 1 without Num Lock is End"},
    {SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NONE, 12, "keypad 5 without Num Lock is Clear"},
    {SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NONE, 38, "keypad 8 without Num Lock is Up"},
    {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NONE, 46, "keypad point without Num Lock"},
    {SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, KMOD_NONE, 106, "keypad *"},
    {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, KMOD_NUM, 107, "keypad +"},
    {SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, KMOD_NONE, 109, "keypad -"},
    {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, KMOD_NUM, 111, "keypad /"},
    {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, KMOD_NONE, 186, "semicolon"},
    {SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_NONE, 187, "equals"},
    {SDLK_COMMA, SDL_SCANCODE_COMMA, KMOD_NONE, 188, "comma"},
    {SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_NONE, 189, "minus"},
    {SDLK_PERIOD, SDL_SCANCODE_PERIOD, KMOD_NONE, 190, "period"},
    {SDLK_SLASH, SDL_SCANCODE_SLASH, KMOD_NONE, 191, "slash"},
    {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, KMOD_NONE, 192, "grave is Tilde"},
    {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_NONE, 219, "left bracket"},
    {SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, KMOD_NONE, 220, "backslash"},
    {SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, KMOD_NONE, 221, "right bracket"},
    {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, KMOD_NONE, 222, "quote"},
    {SDLK_LESS, SDL_SCANCODE_NONUSBACKSLASH, KMOD_NONE, 226, "the ISO key beside left Shift"},
    {SDLK_AUDIOMUTE, SDL_SCANCODE_AUDIOMUTE, KMOD_NONE, 173, "mute"},
    {SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY, KMOD_NONE, 179, "play"},
    {SDLK_KP_EQUALS, SDL_SCANCODE_KP_EQUALS, KMOD_NONE, 0, "no Windows key"},
    {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, KMOD_NONE, 0, "unknown"},
    {SDLK_UNKNOWN, -5, KMOD_NONE, 0, "out-of-range scancode"},
    {SDLK_UNKNOWN, 100000, KMOD_NONE, 0, "out-of-range scancode"},
};

TEST(SdlKeyMapTest, KeysAsVirtualKeys) {
    for (const KeyCase& c : kKeys)
        EXPECT_EQ(plat::SdlKeyToVirtualKey(c.keycode, c.scancode, c.mod), c.virtualKey) << c.what;
}

TEST(SdlKeyMapTest, SystemKeys) {
    struct Case {
        int32_t virtualKey;
        uint16_t mod;
        bool system;
    } cases[] = {
        {18, KMOD_LALT, true},               // Alt itself
        {18, KMOD_NONE, true},               // Alt released
        {121, KMOD_NONE, true},              // F10
        {13, KMOD_LALT, true},               // Alt+Enter
        {115, KMOD_RALT, true},              // Alt+F4
        {65, KMOD_LALT, true},               // Alt+A
        {65, KMOD_NONE, false},
        {115, KMOD_NONE, false},             // F4 alone
        {65, KMOD_RALT | KMOD_LCTRL, false}, // AltGr
        {16, KMOD_SHIFT, false},
        {17, KMOD_CTRL, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::IsSystemKey(c.virtualKey, c.mod), c.system) << c.virtualKey << " " << c.mod;
}

} // namespace
