#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/WindowEvents.h"

namespace {

using plat::MouseButton;
using plat::WindowEvent;
using plat::WindowEventKind;

SDL_Event Key(Uint32 type, SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod, Uint8 repeat) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event Button(Uint32 type, Uint8 button, Uint8 clicks, Sint32 x, Sint32 y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event Wheel(Sint32 y, Sint32 x, Uint32 direction) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.x = x;
    e.wheel.y = y;
    e.wheel.direction = direction;
    return e;
}

SDL_Event Window(Uint8 event, Sint32 a = 0, Sint32 b = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    e.window.data1 = a;
    e.window.data2 = b;
    return e;
}

SDL_Event Motion(Sint32 x, Sint32 y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event Quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

SDL_Event Other(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

struct Case {
    const char* what;
    SDL_Event in;
    bool used;
    WindowEvent out;
};

WindowEvent KeyOut(WindowEventKind kind, int32_t vk, bool repeat, bool system) {
    WindowEvent w;
    w.kind = kind;
    w.virtualKey = vk;
    w.repeat = repeat;
    w.systemKey = system;
    return w;
}

WindowEvent MouseOut(WindowEventKind kind, MouseButton button, bool dbl, int32_t x, int32_t y) {
    WindowEvent w;
    w.kind = kind;
    w.button = button;
    w.doubleClick = dbl;
    w.x = x;
    w.y = y;
    return w;
}

WindowEvent WheelOut(int32_t delta) {
    WindowEvent w;
    w.kind = WindowEventKind::kMouseWheel;
    w.wheelDelta = delta;
    return w;
}

WindowEvent KindOut(WindowEventKind kind, int32_t x = 0, int32_t y = 0) {
    WindowEvent w;
    w.kind = kind;
    w.x = x;
    w.y = y;
    return w;
}

const WindowEventKind D = WindowEventKind::kKeyDown;
const WindowEventKind U = WindowEventKind::kKeyUp;
const WindowEventKind BD = WindowEventKind::kMouseButtonDown;
const WindowEventKind BU = WindowEventKind::kMouseButtonUp;

const Case kCases[] = {
    {"key down", Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_NONE, 0), true, KeyOut(D, 65, false, false)},
    {"key repeat", Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_NONE, 1), true, KeyOut(D, 65, true, false)},
    {"key up", Key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A, KMOD_NONE, 0), true, KeyOut(U, 65, false, false)},
    {"key up never repeats", Key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A, KMOD_NONE, 1), true, KeyOut(U, 65, false, false)},
    {"shift", Key(SDL_KEYDOWN, SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT, 0), true, KeyOut(D, 16, false, false)},
    {"alt", Key(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT, 0), true, KeyOut(D, 18, false, true)},
    {"alt+enter", Key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, 0), true, KeyOut(D, 13, false, true)},
    {"alt+f4", Key(SDL_KEYDOWN, SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT, 0), true, KeyOut(D, 115, false, true)},
    {"f10 up", Key(SDL_KEYUP, SDLK_F10, SDL_SCANCODE_F10, KMOD_NONE, 0), true, KeyOut(U, 121, false, true)},
    {"keypad *", Key(SDL_KEYDOWN, SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, KMOD_NUM, 0), true, KeyOut(D, 106, false, false)},
    {"key without a virtual key", Key(SDL_KEYDOWN, SDLK_KP_EQUALS, SDL_SCANCODE_KP_EQUALS, KMOD_NONE, 0), false, WindowEvent()},
    {"motion", Motion(17, -3), true, KindOut(WindowEventKind::kMouseMove, 17, -3)},
    {"left press", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 5, 6), true, MouseOut(BD, MouseButton::kLeft, false, 5, 6)},
    {"left double click", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 5, 6), true, MouseOut(BD, MouseButton::kLeft, true, 5, 6)},
    {"third click is a press", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, 5, 6), true, MouseOut(BD, MouseButton::kLeft, false, 5, 6)},
    {"fourth click is a double click", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 4, 5, 6), true, MouseOut(BD, MouseButton::kLeft, true, 5, 6)},
    {"release after a double click", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 2, 1, 2), true, MouseOut(BU, MouseButton::kLeft, false, 1, 2)},
    {"right", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 0, 0), true, MouseOut(BD, MouseButton::kRight, false, 0, 0)},
    {"right double click", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 2, 0, 0), true, MouseOut(BD, MouseButton::kRight, true, 0, 0)},
    {"middle up", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 1, 9, 9), true, MouseOut(BU, MouseButton::kMiddle, false, 9, 9)},
    {"x1", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 0, 0), true, MouseOut(BD, MouseButton::kX1, false, 0, 0)},
    {"x2", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_X2, 1, 0, 0), true, MouseOut(BU, MouseButton::kX2, false, 0, 0)},
    {"unknown button", Button(SDL_MOUSEBUTTONDOWN, 9, 1, 0, 0), false, WindowEvent()},
    {"wheel away from the user", Wheel(1, 0, SDL_MOUSEWHEEL_NORMAL), true, WheelOut(120)},
    {"wheel towards the user", Wheel(-1, 0, SDL_MOUSEWHEEL_NORMAL), true, WheelOut(-120)},
    {"three notches in one event", Wheel(3, 0, SDL_MOUSEWHEEL_NORMAL), true, WheelOut(360)},
    {"flipped wheel", Wheel(1, 0, SDL_MOUSEWHEEL_FLIPPED), true, WheelOut(-120)},
    {"horizontal only", Wheel(0, 2, SDL_MOUSEWHEEL_NORMAL), false, WindowEvent()},
    {"huge turn stays within 16 bits", Wheel(100000, 0, SDL_MOUSEWHEEL_NORMAL), true, WheelOut(32760)},
    {"huge turn back", Wheel(INT32_MIN, 0, SDL_MOUSEWHEEL_FLIPPED), true, WheelOut(32760)},
    {"leave", Window(SDL_WINDOWEVENT_LEAVE), true, KindOut(WindowEventKind::kMouseLeave)},
    {"focus gained", Window(SDL_WINDOWEVENT_FOCUS_GAINED), true, KindOut(WindowEventKind::kFocusGained)},
    {"focus lost", Window(SDL_WINDOWEVENT_FOCUS_LOST), true, KindOut(WindowEventKind::kFocusLost)},
    {"close", Window(SDL_WINDOWEVENT_CLOSE), true, KindOut(WindowEventKind::kClose)},
    {"resized", Window(SDL_WINDOWEVENT_SIZE_CHANGED, 1000, 500), true, KindOut(WindowEventKind::kResized, 1000, 500)},
    {"moved", Window(SDL_WINDOWEVENT_MOVED, -20, 130), true, KindOut(WindowEventKind::kMoved, -20, 130)},
    {"enter is not used", Window(SDL_WINDOWEVENT_ENTER), false, WindowEvent()},
    {"quit", Quit(), true, KindOut(WindowEventKind::kClose)},
    {"text input is not used", Other(SDL_TEXTINPUT), false, WindowEvent()},
};

void ExpectSame(const WindowEvent& a, const WindowEvent& b, const char* what) {
    EXPECT_EQ(a.kind, b.kind) << what;
    EXPECT_EQ(a.virtualKey, b.virtualKey) << what;
    EXPECT_EQ(a.repeat, b.repeat) << what;
    EXPECT_EQ(a.systemKey, b.systemKey) << what;
    EXPECT_EQ(a.button, b.button) << what;
    EXPECT_EQ(a.doubleClick, b.doubleClick) << what;
    EXPECT_EQ(a.x, b.x) << what;
    EXPECT_EQ(a.y, b.y) << what;
    EXPECT_EQ(a.wheelDelta, b.wheelDelta) << what;
}

TEST(WindowEventsTest, TranslationTable) {
    for (const Case& c : kCases) {
        WindowEvent out;
        out.virtualKey = 99; // stale contents never survive
        EXPECT_EQ(plat::TranslateSdlEvent(c.in, out), c.used) << c.what;
        ExpectSame(out, c.out, c.what);
    }
}

class WindowEventQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override { SDL_Quit(); }
};

TEST_F(WindowEventQueueTest, PushedEventsArriveInOrderAndUnusedOnesAreSkipped) {
    SDL_Event events[] = {
        Key(SDL_KEYDOWN, SDLK_b, SDL_SCANCODE_B, KMOD_NONE, 0),
        Other(SDL_TEXTINPUT),
        Window(SDL_WINDOWEVENT_ENTER),
        Wheel(-2, 0, SDL_MOUSEWHEEL_NORMAL),
        Key(SDL_KEYUP, SDLK_b, SDL_SCANCODE_B, KMOD_NONE, 0),
        Quit(),
    };
    for (SDL_Event& e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();

    WindowEvent out;
    ASSERT_TRUE(plat::PollWindowEvent(out));
    ExpectSame(out, KeyOut(D, 66, false, false), "first");
    ASSERT_TRUE(plat::PollWindowEvent(out));
    ExpectSame(out, WheelOut(-240), "second");
    ASSERT_TRUE(plat::PollWindowEvent(out));
    ExpectSame(out, KeyOut(U, 66, false, false), "third");
    ASSERT_TRUE(plat::PollWindowEvent(out));
    EXPECT_EQ(out.kind, WindowEventKind::kClose);
    EXPECT_FALSE(plat::PollWindowEvent(out));
    EXPECT_EQ(out.kind, WindowEventKind::kNone);
}

TEST_F(WindowEventQueueTest, EventsNamingAnotherWindowAreDropped) {
    struct Pushed { SDL_Event event; uint32_t windowId; };
    Pushed pushed[] = {
        {Window(SDL_WINDOWEVENT_SIZE_CHANGED), 7},          // a closed window's late event
        {Key(SDL_KEYDOWN, SDLK_b, SDL_SCANCODE_B, KMOD_NONE, 0), 7},
        {Key(SDL_KEYDOWN, SDLK_c, SDL_SCANCODE_C, KMOD_NONE, 0), 5},
        {Key(SDL_KEYUP, SDLK_c, SDL_SCANCODE_C, KMOD_NONE, 0), 0}, // no window named
        {Quit(), 0},
    };
    for (Pushed& p : pushed) {
        if (p.event.type == SDL_WINDOWEVENT) p.event.window.windowID = p.windowId;
        else if (p.event.type == SDL_KEYDOWN || p.event.type == SDL_KEYUP) p.event.key.windowID = p.windowId;
        ASSERT_EQ(SDL_PushEvent(&p.event), 1) << SDL_GetError();
    }
    WindowEvent out;
    ASSERT_TRUE(plat::PollWindowEvent(out, 5));
    ExpectSame(out, KeyOut(D, 67, false, false), "own window");
    ASSERT_TRUE(plat::PollWindowEvent(out, 5));
    ExpectSame(out, KeyOut(U, 67, false, false), "no window");
    ASSERT_TRUE(plat::PollWindowEvent(out, 5));
    EXPECT_EQ(out.kind, WindowEventKind::kClose);
    EXPECT_FALSE(plat::PollWindowEvent(out, 5));
}

} // namespace
