// The game window on SDL's dummy video driver, driven by injected SDL events.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "Platform/NativeWindow.h"
#include "app/Cursor.h"
#include "app/GamePad.h"
#include "app/GameWinMessageMap.h"
#include "app/GameWindow.h"
#include "app/InputMapper.h"
#include "app/WindowPreferences.h"
#include "meta/ValueTypes.h"
#include "resource/PropertySet.h"

namespace {

struct Queued {
    int32_t code;
    int32_t event;
    float x;
    float y;
    Agent* agent;
    friend bool operator==(const Queued&, const Queued&) = default;
};

void PrintTo(const Queued& q, std::ostream* os) {
    *os << q.code << "/" << q.event << " (" << q.x << ", " << q.y << ")" << (q.agent ? " agent" : "");
}

std::vector<Queued> TakeQueue() {
    std::vector<Queued> out;
    for (const auto& e : InputMapper::GetEventQueue())
        out.push_back({e.mInputCode, e.mEvent, e.mX, e.mY, e.mAgent.Get()});
    InputMapper::ClearEventQueue();
    return out;
}

std::vector<bool> gPauses;
void RecordPause(bool paused) { gPauses.push_back(paused); }

Agent gTable("Table");
Agent* PickTable(IntPoint p) { return p.x >= 320 ? &gTable : nullptr; }

class GameWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
    void SetUp() override {
        prefs.mWindowSize = Vector2(640.0f, 360.0f);
        WindowPreferences::Set(&prefs);
        GameWindow::ResetForTest();
        GameWindow::Host host;
        host.setPaused = RecordPause;
        GameWindow::SetHost(host);
        GameWindow::SetAgentPicker(PickTable);
        Cursor::Initialise();
        gPauses.clear();
    }
    void TearDown() override {
        window.reset();
        InputMapper::ClearEventQueue();
        InputMapper::SetInputEnabled(false);
        WindowPreferences::Set(nullptr);
        GameWindow::ResetForTest();
        Cursor::DestroyAll();
        GamePad::ResetForTest();
        int32_t code;
        GameWindow::TakeQuitRequest(code);
    }

    // Opens the window (windowed: full screen takes the display's size), drains what SDL
    // sent on its own and gives it the focus.
    void Open() {
        if (!GameWindow::IsWindowed()) GameWindow::ToggleWindowed(false);
        window = std::make_unique<GameWindow>();
        ASSERT_TRUE(window->Open()) << SDL_GetError();
        Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
        window->PumpMessages();
        InputMapper::ClearEventQueue();
        gPauses.clear();
    }

    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

    static SDL_Event Key(bool down, SDL_Keycode sym, SDL_Scancode sc, Uint16 mod = KMOD_NONE, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = sc;
        e.key.keysym.mod = mod;
        return e;
    }
    static SDL_Event Motion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        return e;
    }
    static SDL_Event Button(bool down, Uint8 button, Uint8 clicks, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    static SDL_Event Wheel(int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        return e;
    }
    static SDL_Event WindowEvent(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    }

    MemoryWindowPreferences prefs;
    std::unique_ptr<GameWindow> window;
};

TEST_F(GameWindowTest, OpensAtTheStoredWindowSizeAndNeverWithoutArea) {
    struct Case {
        const char* what;
        std::optional<Vector2> stored;
        IntSize client;
    };
    const Case cases[] = {
        {"stored size", Vector2(640.0f, 360.0f), {640, 360}},
        {"missing key", std::nullopt, {800, 450}},
        {"zero size", Vector2(0.0f, 0.0f), {800, 450}},
        {"one side zero", Vector2(1024.0f, 0.0f), {800, 450}},
        {"negative", Vector2(-5.0f, 300.0f), {800, 450}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prefs.mWindowSize = c.stored;
        Open();
        EXPECT_EQ(GameWindow::GetClientSize(), c.client);
        EXPECT_EQ(GameWindow::Get(), window.get());
        window.reset();
        EXPECT_EQ(GameWindow::Get(), nullptr);
    }
}

TEST_F(GameWindowTest, InjectedEventsBecomeRawEvents) {
    Open();
    using Q = std::vector<Queued>;
    Push(Key(true, SDLK_a, SDL_SCANCODE_A));
    Push(Key(true, SDLK_a, SDL_SCANCODE_A, KMOD_NONE, true)); // repeats queue nothing
    Push(Key(true, SDLK_a, SDL_SCANCODE_A, KMOD_NONE, true));
    Push(Key(false, SDLK_a, SDL_SCANCODE_A));
    Push(Key(true, SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY)); // keypad operators give 0
    window->PumpMessages();
    EXPECT_EQ(TakeQueue(), (Q{{65, 0, 0, 0, nullptr}, {65, 1, 0, 0, nullptr}, {0, 0, 0, 0, nullptr}}));

    Push(Motion(160, 90));
    Push(Wheel(1));
    Push(Wheel(-1));
    Push(Motion(480, 270));
    Push(Button(true, SDL_BUTTON_RIGHT, 1, 480, 270));
    window->PumpMessages();
    EXPECT_EQ(TakeQueue(), (Q{{784, 0, 0.25f, 0.25f, nullptr},
                              {801, 1, 0.25f, 0.25f, nullptr},
                              {802, 1, 0.25f, 0.25f, nullptr},
                              {784, 0, 0.75f, 0.75f, nullptr},
                              {769, 0, 0.75f, 0.75f, &gTable}}));

    EXPECT_FALSE(window->WantsSystemCursor()); // the pointer's moves hid it
    Push(WindowEvent(SDL_WINDOWEVENT_LEAVE));
    window->PumpMessages();
    EXPECT_EQ(TakeQueue(), (Q{{784, 1, 0, 0, nullptr}}));
    EXPECT_TRUE(window->mbSystemCursorVisible);
    EXPECT_TRUE(window->WantsSystemCursor());
}

TEST_F(GameWindowTest, DoubleClickReplacesTheSecondPress) {
    Open();
    Push(Motion(320, 180));
    window->PumpMessages();
    InputMapper::Update(); // cursor 0 follows the pointer
    TakeQueue();
    for (Uint8 clicks : {1, 2}) {
        Push(Button(true, SDL_BUTTON_LEFT, clicks, 320, 180));
        Push(Button(false, SDL_BUTTON_LEFT, clicks, 320, 180));
    }
    window->PumpMessages();
    const std::vector<Queued> expected = {{768, 0, 0.5f, 0.5f, &gTable},
                                          {768, 1, 0.5f, 0.5f, &gTable},
                                          {772, 1, 0.5f, 0.5f, &gTable},
                                          {768, 1, 0.5f, 0.5f, &gTable}};
    EXPECT_EQ(TakeQueue(), expected);
}

TEST_F(GameWindowTest, NothingIsQueuedWhileInputIsOff) {
    Open();
    window->GetModes()->SetMode(GameWindow_GameMode::kSystemMessageMode);
    EXPECT_FALSE(InputMapper::IsInputEnabled());
    Push(Key(true, SDLK_a, SDL_SCANCODE_A));
    Push(Key(false, SDLK_a, SDL_SCANCODE_A));
    Push(Motion(10, 10));
    window->PumpMessages();
    EXPECT_TRUE(TakeQueue().empty());
    int64_t result = 0;
    EXPECT_TRUE(window->ProcessMessage({WindowMessageId::kKeyUp, 65}, result)); // swallowed
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(window->ProcessMessage({WindowMessageId::kKeyDown, 65}, result));

    window->GetModes()->SetMode(GameWindow_GameMode::kPlayMode);
    EXPECT_TRUE(InputMapper::IsInputEnabled());
    window->GetModes()->SetMode(0); // no mode: input stays as the play mode left it
    EXPECT_FALSE(InputMapper::IsInputEnabled());
    EXPECT_FALSE(window->ProcessMessage({WindowMessageId::kKeyDown, 65}, result));
}

TEST_F(GameWindowTest, InputStaysOffUntilThePlayModeIsEntered) {
    InputMapper::SetInputEnabled(false);
    EXPECT_FALSE(InputMapper::QueueEvent(65, 0, 0, 0, nullptr, -1, nullptr));
    GameWindow w;
    EXPECT_TRUE(InputMapper::IsInputEnabled());
    EXPECT_FALSE(w.mbSystemCursorVisible);
}

TEST_F(GameWindowTest, SystemKeysToggleFullScreenAndQuit) {
    prefs.mWindowed.reset();
    Open();
    GameWindow::ClearDeviceResetRequest();
    EXPECT_TRUE(GameWindow::IsWindowed());

    Push(Key(true, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT));
    Push(Key(true, SDLK_x, SDL_SCANCODE_X, KMOD_LALT)); // other system keys are swallowed
    window->PumpMessages();
    EXPECT_FALSE(GameWindow::IsWindowed());
    ASSERT_TRUE(prefs.mWindowed.has_value());
    EXPECT_FALSE(*prefs.mWindowed);
    EXPECT_TRUE(GameWindow::IsDeviceResetRequested());
    EXPECT_TRUE(TakeQueue().empty());
    int32_t code = -1;
    EXPECT_FALSE(GameWindow::TakeQuitRequest(code));

    Push(Key(true, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT));
    window->PumpMessages();
    EXPECT_TRUE(GameWindow::IsWindowed());
    EXPECT_TRUE(*prefs.mWindowed);

    Push(Key(true, SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT));
    window->PumpMessages();
    ASSERT_TRUE(GameWindow::TakeQuitRequest(code));
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(GameWindow::TakeQuitRequest(code));
    EXPECT_EQ(GameWindow::Get(), window.get()); // the loop ends on the quit, not here
}

TEST_F(GameWindowTest, UnloadedPreferencesAreNotWritten) {
    prefs.mLoaded = false;
    prefs.mWindowed.reset();
    GameWindow::ToggleWindowed(true);
    GameWindow::SetWindowSize({1024.0f, 576.0f});
    EXPECT_TRUE(GameWindow::IsWindowed());
    EXPECT_FALSE(prefs.mWindowed.has_value());
    EXPECT_EQ(prefs.mWindowSize->x, 640.0f);
    EXPECT_TRUE(GameWindow::IsDeviceResetRequested());

    prefs.mLoaded = true;
    GameWindow::SetWindowed(true); // already windowed: nothing
    EXPECT_FALSE(prefs.mWindowed.has_value());
    GameWindow::SetWindowSize({1280.0f, 720.0f});
    EXPECT_EQ(prefs.mWindowSize->x, 1280.0f);
}

TEST_F(GameWindowTest, PreferencesSetIsWhatTheWindowReadsAndWhereItWrites) {
    const Symbol kSize("Window Size"), kWindowed("Windowed"), kPosition("Game Window Position");
    struct Case {
        const char* what;
        bool typed; // a Vector2, else an int of the same name
        IntSize client;
    };
    const Case cases[] = {{"stored size", true, {1024, 576}}, {"wrong type", false, {800, 450}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PropertySet set;
        if (c.typed)
            set.SetKeyValue(kSize, Vector2(1024.0f, 576.0f), true);
        else
            set.SetKeyValue(kSize, int32_t(1024), true);
        PropertySetWindowPreferences setPrefs(&set);
        Vector2 read;
        EXPECT_EQ(setPrefs.GetWindowSize(read), c.typed);
        WindowPreferences::Set(&setPrefs);
        Open();
        EXPECT_EQ(GameWindow::GetClientSize(), c.client);

        window.reset();
        WindowPreferences::Set(&prefs);
    }

    // Writes go to the set's own keys.
    PropertySet set;
    PropertySetWindowPreferences setPrefs(&set);
    WindowPreferences::Set(&setPrefs);
    Open();
    GameWindow::ToggleWindowed(true);
    bool windowed = true;
    ASSERT_TRUE(set.GetKeyValue(kWindowed, windowed, false));
    EXPECT_FALSE(windowed);
    GameWindow::ToggleWindowed(true);
    ASSERT_TRUE(set.GetKeyValue(kWindowed, windowed, false));
    EXPECT_TRUE(windowed);

    GameWindow::SetWindowSize({1280.0f, 720.0f});
    Vector2 size;
    ASSERT_TRUE(set.GetKeyValue(kSize, size, false));
    EXPECT_EQ(size.x, 1280.0f);
    EXPECT_EQ(size.y, 720.0f);

    setPrefs.SetWindowPosition(20, 124);
    Rect position;
    ASSERT_TRUE(set.GetKeyValue(kPosition, position, false));
    EXPECT_EQ(position, Rect(20, 124, 0, 0));
    int32_t left = 0, top = 0;
    ASSERT_TRUE(setPrefs.GetWindowPosition(left, top));
    EXPECT_EQ(left, 20);
    EXPECT_EQ(top, 124);
    window.reset();
    WindowPreferences::Set(&prefs);

    PropertySetWindowPreferences none;
    Vector2 unread;
    EXPECT_FALSE(none.IsLoaded());
    EXPECT_FALSE(none.GetWindowSize(unread));
}

TEST_F(GameWindowTest, FocusPausesAndResumesAndCloseEndsTheWindow) {
    Open();
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    Push(Motion(10, 10)); // not the active window: no move
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    window->PumpMessages();
    EXPECT_EQ(gPauses, (std::vector<bool>{true, false}));
    EXPECT_TRUE(GameWindow::IsApplicationActive());
    EXPECT_TRUE(TakeQueue().empty());

    Push(WindowEvent(SDL_WINDOWEVENT_CLOSE));
    Push(Key(true, SDLK_a, SDL_SCANCODE_A));
    window->PumpMessages();
    EXPECT_EQ(GameWindow::Get(), nullptr);
    EXPECT_FALSE(window->HasPlatformWindow());
    EXPECT_EQ(window->GetModes(), nullptr);
    int32_t code = -1;
    ASSERT_TRUE(GameWindow::TakeQuitRequest(code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(window->PumpMessages(), 0);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST_F(GameWindowTest, EventsOfAClosedWindowDoNotReachTheNextOne) {
    Open();
    // Full screen, then closed before the size events SDL sent for it were pumped.
    GameWindow::ToggleWindowed(false);
    int64_t result = 0;
    window->ProcessMessage({WindowMessageId::kClose}, result);
    window.reset();

    Open();
    EXPECT_EQ(GameWindow::GetClientSize(), (IntSize{640, 360}));
    EXPECT_EQ(window->GetClientRect().Width(), 640);
    Push(WindowEvent(SDL_WINDOWEVENT_CLOSE)); // no window id: still this window's
    window->PumpMessages();
    EXPECT_EQ(GameWindow::Get(), nullptr);
}

// A closed or destroyed window stays on the system, hidden, until the game window object is
// deleted: the render device's context and objects are freed on it first.
TEST_F(GameWindowTest, TheSystemWindowOutlivesCloseAndDestroyUntilDeleted) {
    for (bool close : {true, false}) {
        SCOPED_TRACE(close ? "closed" : "destroyed");
        Open();
        const uint32_t id = window->GetPlatformWindow()->GetId();
        if (close) {
            int64_t result = 0;
            window->ProcessMessage({WindowMessageId::kClose}, result);
        } else {
            window->Destroy();
        }
        EXPECT_FALSE(window->HasPlatformWindow());
        SDL_Window* system = SDL_GetWindowFromID(id);
        ASSERT_NE(system, nullptr);
        EXPECT_TRUE(SDL_GetWindowFlags(system) & SDL_WINDOW_HIDDEN);
        window.reset();
        EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
        int32_t code;
        GameWindow::TakeQuitRequest(code);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

TEST_F(GameWindowTest, ResizeSetsTheClientAndRenderArea) {
    Open();
    GameWindow::SetFixedAspect(true);
    SDL_Event e = WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
    e.window.data1 = 1000;
    e.window.data2 = 500;
    Push(e);
    window->PumpMessages();
    EXPECT_EQ(GameWindow::GetClientSize(), (IntSize{1000, 500}));
    EXPECT_EQ(GameWindow::GetRenderSize(), (IntSize{888, 500}));
    EXPECT_EQ(GameWindow::GetRenderOffset(), (IntPoint{56, 0}));
}

TEST_F(GameWindowTest, PointerZeroIsTheMouseOrThePadsVirtualCursor) {
    Open();
    Push(Motion(100, 50));
    window->PumpMessages();
    EXPECT_EQ(window->GetPointerPosition(0), (IntPoint{100, 50}));
    EXPECT_EQ(window->GetPointerPosition(1), (IntPoint{0, 0}));
    window->SetPointerPosition(0, 30, 40);
    EXPECT_EQ(window->GetPointerPosition(0), (IntPoint{30, 40}));
    EXPECT_EQ(GamePad::GetVirtualCursor(), Vector2(30.0f, 40.0f));
    window->SetPointerPosition(3, 1, 1); // no such pointer
    EXPECT_EQ(window->GetPointerPosition(0), (IntPoint{30, 40}));

    GamePad::SetSticksEnabled(false);
    GamePad::SetVirtualCursor(12.75f, 7.5f);
    EXPECT_EQ(window->GetPointerPosition(0), (IntPoint{12, 7}));
}

Agent gLamp("Lamp");
Agent* LampAtLogical(Vector2 p, bool gameOnly) { return gameOnly && p.x < 0.5f ? &gLamp : nullptr; }
void LampAndTable(Vector2, bool, std::vector<Agent*>& out) { out = {&gLamp, &gTable}; }
IntPoint gAskedAt{-1, -1};
bool LampAt(Agent* agent, IntPoint p) {
    gAskedAt = p;
    return agent == &gLamp;
}
bool LampAtLogical(Agent* agent, Vector2) { return agent == &gLamp; }

TEST_F(GameWindowTest, LogicalAndPerAgentPickingNeedAWindowButNotTheFocus) {
    GameWindow::LogicalPicking picking;
    picking.atLogical = LampAtLogical;
    picking.collectAtLogical = LampAndTable;
    picking.isAgentAt = LampAt;
    picking.isAgentAtLogical = LampAtLogical;
    GameWindow::SetLogicalPicking(picking);
    std::vector<Agent*> hits{&gTable};

    // No window: no hit anywhere.
    EXPECT_EQ(GameWindow::PickAgentAtLogical({0.25f, 0.5f}, true), nullptr);
    GameWindow::PickAgentsAtLogical({0.25f, 0.5f}, true, hits);
    EXPECT_TRUE(hits.empty());
    EXPECT_FALSE(GameWindow::IsAgentAt(&gLamp, {1, 1}));
    EXPECT_FALSE(GameWindow::IsAgentAtLogical(&gLamp, {0.1f, 0.1f}));

    Open();
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    window->PumpMessages();
    EXPECT_EQ(GameWindow::PickAgentAt({400, 10}), nullptr); // screen picking wants the focus
    EXPECT_EQ(GameWindow::PickAgentAtLogical({0.25f, 0.5f}, true), &gLamp);
    EXPECT_EQ(GameWindow::PickAgentAtLogical({0.25f, 0.5f}, false), nullptr);
    GameWindow::PickAgentsAtLogical({0.25f, 0.5f}, true, hits);
    EXPECT_EQ(hits, (std::vector<Agent*>{&gLamp, &gTable}));
    EXPECT_TRUE(GameWindow::IsAgentAtLogical(&gLamp, {0.1f, 0.1f}));
    EXPECT_FALSE(GameWindow::IsAgentAtLogical(nullptr, {0.1f, 0.1f}));

    Cursor::GetFirst()->SetPosition(30, 40);
    EXPECT_TRUE(GameWindow::IsAgentUnderCursor(&gLamp, 0));
    EXPECT_EQ(gAskedAt, (IntPoint{30, 40}));
    EXPECT_FALSE(GameWindow::IsAgentUnderCursor(&gTable, 0));
    gAskedAt = {-1, -1};
    EXPECT_FALSE(GameWindow::IsAgentUnderCursor(&gLamp, 1)); // no cursor 1
    EXPECT_EQ(gAskedAt, (IntPoint{-1, -1}));
}

TEST_F(GameWindowTest, CursorClipFollowsTheRenderArea) {
    Open();
    plat::NativeWindow* native = window->GetPlatformWindow();
    int32_t l = 0, t = 0, r = 0, b = 0;
    EXPECT_FALSE(native->GetPointerClip(l, t, r, b));
    GameWindow::SetFixedAspect(true);
    GameWindow::SetClientSize(1000, 500); // render 888 x 500 at (56, 0)
    window->ClipCursorToRenderArea(true);
    ASSERT_TRUE(native->GetPointerClip(l, t, r, b));
    EXPECT_EQ((IntRect{l, t, r, b}.Width()), 888);
    EXPECT_EQ(l, 56);
    EXPECT_EQ(b, 500);
    window->ClipCursorToRenderArea(false);
    EXPECT_FALSE(native->GetPointerClip(l, t, r, b));

    window->ClipCursorToRect(10, 20, 110, 70);
    ASSERT_TRUE(native->GetPointerClip(l, t, r, b));
    EXPECT_EQ(r, 110);
    window->ClipCursorToRect(10, 20, 10, 70); // empty: freed
    EXPECT_FALSE(native->GetPointerClip(l, t, r, b));
}

// Full screen shows a smaller screen size centred on the display: the pointer's pixels are the
// picture's, whichever way they go (pointer moves in, warps and clips out).
TEST_F(GameWindowTest, FullScreenPointerPixelsAreThoseOfTheCentredPicture) {
    GameWindow::SetFullscreenSize({640.0f, 360.0f});
    Open();
    GameWindow::ToggleWindowed(false);
    window->PumpMessages();
    ASSERT_FALSE(GameWindow::IsWindowed());
    plat::NativeWindow* native = window->GetPlatformWindow();
    int32_t width = 0, height = 0;
    native->GetClientSize(width, height);
    ASSERT_GT(width, 640);
    const int32_t left = (width - 640) / 2, top = (height - 360) / 2;

    struct Row {
        int32_t displayX, displayY, x, y;
    };
    for (const Row& r : {Row{left, top, 0, 0}, Row{left + 320, top + 180, 320, 180},
                         Row{left + 639, top + 359, 639, 359}, Row{0, 0, -left, -top}}) {
        Push(Motion(r.displayX, r.displayY));
        window->PumpMessages();
        EXPECT_EQ(window->GetPointerPosition(0), (IntPoint{r.x, r.y})) << r.displayX << ", " << r.displayY;
    }
    InputMapper::ClearEventQueue();

    window->ClipCursorToRect(0, 0, 640, 360);
    int32_t l = 0, t = 0, r = 0, b = 0;
    ASSERT_TRUE(native->GetPointerClip(l, t, r, b));
    EXPECT_EQ(l, left);
    EXPECT_EQ(t, top);
    EXPECT_EQ(r, left + 640);
    EXPECT_EQ(b, top + 360);
}

} // namespace
