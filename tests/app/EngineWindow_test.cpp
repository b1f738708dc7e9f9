// The engine's frame loop with the real window and input on SDL's dummy video driver,
// driven by SDL events injected between passes.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "Platform/NativeWindow.h"
#include "app/Cursor.h"
#include "app/EngineWindow.h"
#include "app/GamePad.h"
#include "app/GameWindow.h"
#include "app/InputMapper.h"
#include "app/PlatformInputMapper.h"
#include "app/WindowPreferences.h"
#include "app/WindowRenderPrefs.h"
#include "Platform/FakeDirect3D9.h"
#include "app/Platform.h"
#include "renderdevice/RenderDevice.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "support/EngineTestKit.h"

namespace {

IntSize NativeClientSize() {
    IntSize size;
    GameWindow* window = GameWindow::Get();
    if (window && window->GetPlatformWindow())
        window->GetPlatformWindow()->GetClientSize(size.width, size.height);
    return size;
}

class EngineWindowTest : public enginetest::EngineFixture {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        EngineFixture::SetUp();
        GameWindow::ResetForTest();
        WindowRenderPrefs::ResetForTest();
        windowPrefs.mWindowSize = Vector2(640.0f, 360.0f);
        WindowPreferences::Set(&windowPrefs);
        EngineSubsystems& sys = EngineSubsystems::Get();
        sys.window = &engineWindow;
        sys.input = &engineInput;
        prefs.windowed = true; // the third frame leaves full screen
        // A run that misses its ending event still ends.
        GameEngine::SetFrameLimit(200);
        Application::AddIdleHandler(&EngineWindowTest::OnPass, this);
    }
    void TearDown() override {
        EngineFixture::TearDown();
        engineWindow.DeleteWindow();
        WindowPreferences::Set(nullptr);
        GameWindow::ResetForTest();
        InputMapper::SetInputEnabled(false);
        InputMapper::ClearEventQueue();
        GamePad::ResetForTest();
        Cursor::DestroyAll();
        int32_t code;
        GameWindow::TakeQuitRequest(code);
    }

    static void OnPass(void* context) {
        auto* self = static_cast<EngineWindowTest*>(context);
        ++self->passes;
        auto it = self->atPass.find(self->passes);
        if (it != self->atPass.end()) it->second();
    }

    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static SDL_Event AltKey(SDL_Keycode sym, SDL_Scancode sc) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = sc;
        e.key.keysym.mod = KMOD_LALT;
        return e;
    }
    static SDL_Event Focus(bool gained) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        return e;
    }
    static SDL_Event Close() {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        return e;
    }

    int Run() { return GameEngine::Main(""); }

    EngineWindow engineWindow;
    EngineInput engineInput;
    MemoryWindowPreferences windowPrefs;
    int passes = 0;
    std::map<int, std::function<void()>> atPass;
};

TEST_F(EngineWindowTest, OpensAtTheWindowSizeAndClosingItEndsTheLoop) {
    IntSize seen;
    bool inputReady = false;
    atPass[5] = [&] {
        seen = NativeClientSize();
        inputReady = InputMapper::IsInputEnabled() && Cursor::GetByIndex(0) && PlatformInputMapper::Get();
        Push(Close());
    };
    IntSize backBuffer;
    atPass[4] = [&] {
        if (RenderDevice::GetBackBuffer())
            backBuffer = {int32_t(RenderDevice::GetBackBuffer()->GetWidth()), int32_t(RenderDevice::GetBackBuffer()->GetHeight())};
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(seen, (IntSize{640, 360}));
    // Before the preferences are read the device follows the window's mode and size.
    EXPECT_EQ(backBuffer, (IntSize{640, 360}));
    EXPECT_TRUE(inputReady);
    EXPECT_EQ(passes, 6); // the close is pumped in the sixth pass
    EXPECT_EQ(GameWindow::Get(), nullptr);
    // Shutdown deleted the window and took input down.
    EXPECT_FALSE(engineWindow.Exists());
    EXPECT_EQ(Cursor::GetCount(), 0);
    EXPECT_EQ(PlatformInputMapper::Get(), nullptr);
}

TEST_F(EngineWindowTest, CamerasSeeTheWindowsRenderAreaAndAResizeStalesTheirProjection) {
    bool sawWindow = false, stale = false;
    int32_t width = 0, height = 0;
    IntSize render;
    atPass[4] = [&] {
        Camera loose;
        loose.GetProjectionMatrix();
        loose.GetFrustumPlanes();
        WindowMessage resize;
        resize.id = WindowMessageId::kSize;
        resize.x = 800;
        resize.y = 450;
        int64_t result = 0;
        GameWindow::Get()->ProcessMessage(resize, result);
        stale = loose.mbProjectionDirty && loose.mbFrustumDirty;
        sawWindow = CameraHostHasWindow();
        CameraHostRenderSize(width, height);
        render = GameWindow::GetRenderSize();
        Push(Close());
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(stale);
    EXPECT_TRUE(sawWindow);
    EXPECT_EQ((IntSize{width, height}), render);
    EXPECT_GT(width, 0);
    EXPECT_FALSE(CameraHostHasWindow()) << "the window is gone";
}

TEST_F(EngineWindowTest, AltF4QuitsWithOne) {
    atPass[4] = [&] { Push(AltKey(SDLK_F4, SDL_SCANCODE_F4)); };
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(passes, 5);
}

TEST_F(EngineWindowTest, AltEnterTogglesStoresWindowedAndResetsTheDevice) {
    int64_t lostBefore = -1;
    bool resetAsked = false;
    atPass[5] = [&] {
        lostBefore = engineWindow.GetLostFrameCount();
        Push(AltKey(SDLK_RETURN, SDL_SCANCODE_RETURN));
    };
    atPass[6] = [&] { resetAsked = engineWindow.IsDeviceResetRequested(); };
    IntSize fullScreen;
    atPass[8] = [&] {
        fullScreen = NativeClientSize();
        Push(Close());
    };
    EXPECT_EQ(Run(), 0);
    ASSERT_TRUE(windowPrefs.mWindowed.has_value());
    EXPECT_FALSE(*windowPrefs.mWindowed);
    EXPECT_FALSE(GameWindow::IsWindowed());
    EXPECT_TRUE(resetAsked);
    // The next frame served the reset instead of drawing, and the back buffer took the
    // display's size.
    EXPECT_EQ(engineWindow.GetLostFrameCount(), lostBefore + 1);
    EXPECT_FALSE(GameWindow::IsDeviceResetRequested());
    EXPECT_NE(fullScreen, (IntSize{640, 360}));
    EXPECT_EQ(GameWindow::GetClientSize(), fullScreen);
}

// The third frame leaves full screen for a "Window Size" read after the window opened, and
// the system's size events on the way (the size the window was made with, a later drag)
// leave the render area on the back buffer: drawn outside it, the frame would be lost.
TEST_F(EngineWindowTest, AfterTheSwitchToWindowedTheRenderAreaIsTheBackBuffers) {
    atPass[1] = [&] { windowPrefs.mWindowSize = Vector2(320.0f, 180.0f); };
    IntSize backBuffer, client, render, native;
    atPass[8] = [&] {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        e.window.data1 = 1000;
        e.window.data2 = 500;
        Push(e);
    };
    atPass[10] = [&] {
        if (plat::d3d9::Surface* back = RenderDevice::GetBackBuffer())
            backBuffer = {int32_t(back->GetWidth()), int32_t(back->GetHeight())};
        client = GameWindow::GetClientSize();
        render = GameWindow::GetRenderSize();
        native = NativeClientSize();
        Push(Close());
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(GameWindow::IsWindowed());
    EXPECT_EQ(backBuffer, (IntSize{320, 180}));
    EXPECT_EQ(client, backBuffer);
    EXPECT_EQ(render, backBuffer);
    EXPECT_EQ(native, backBuffer);
}

// Holding Alt+Enter sends one press and then auto-repeats: only the press switches.
TEST_F(EngineWindowTest, HoldingAltEnterSwitchesOnce) {
    atPass[5] = [&] {
        Push(AltKey(SDLK_RETURN, SDL_SCANCODE_RETURN));
        for (int i = 0; i < 5; ++i) {
            SDL_Event repeat = AltKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
            repeat.key.repeat = 1;
            Push(repeat);
        }
    };
    atPass[8] = [&] { Push(Close()); };
    EXPECT_EQ(Run(), 0);
    ASSERT_TRUE(windowPrefs.mWindowed.has_value());
    EXPECT_FALSE(*windowPrefs.mWindowed);
    EXPECT_FALSE(GameWindow::IsWindowed());
}

TEST_F(EngineWindowTest, FocusLossPausesTheFramesAndRegainingResumesThem) {
    uint32_t framesAtLoss = 0, framesWhilePaused = 0;
    bool paused = false;
    atPass[3] = [&] { Push(Focus(false)); };
    atPass[4] = [&] {
        paused = GameEngine::IsPaused();
        framesAtLoss = FrameTimer::GetFrameCount();
    };
    atPass[7] = [&] {
        framesWhilePaused = FrameTimer::GetFrameCount();
        Push(Focus(true));
    };
    atPass[8] = [&] { Push(Close()); };
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(paused);
    EXPECT_EQ(framesWhilePaused, framesAtLoss);
    EXPECT_FALSE(GameEngine::IsPaused());
    EXPECT_GT(FrameTimer::GetFrameCount(), framesWhilePaused);
}

TEST_F(EngineWindowTest, RestartKeepsTheWindow) {
    // SDL numbers every window it makes, so a window made again would have another id.
    uint32_t first = 0, afterRestart = 0;
    atPass[3] = [&] {
        first = GameWindow::Get()->GetPlatformWindow()->GetId();
        GameEngine::RequestRestart();
    };
    atPass[6] = [&] {
        afterRestart = GameWindow::Get()->GetPlatformWindow()->GetId();
        Push(Close());
    };
    EXPECT_EQ(Run(), 0);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(afterRestart, first);
    EXPECT_EQ(passes, 7);
}

// The device is made for the window, kept across a restart (which only rebuilds the
// after-effect graph and screen targets), and released at the final shutdown.
TEST_F(EngineWindowTest, TheDeviceIsMadeOnceAndKeptAcrossARestart) {
    plat::d3d9::FakeBackend backend;
    plat::d3d9::SetBackend(&backend);
    plat::d3d9::Device* first = nullptr;
    plat::d3d9::Device* afterRestart = nullptr;
    atPass[3] = [&] {
        first = RenderDevice::GetDevice();
        GameEngine::RequestRestart();
    };
    atPass[6] = [&] {
        afterRestart = RenderDevice::GetDevice();
        Push(Close());
    };
    EXPECT_EQ(Run(), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(afterRestart, first);
    EXPECT_EQ(backend.State().CallsStartingWith("CreateDevice").size(), 1u);
    EXPECT_GT(backend.State().presents, 0);
    EXPECT_FALSE(RenderDevice::Exists());
    EXPECT_EQ(backend.State().devicesAlive, 0);
    plat::d3d9::SetBackend(nullptr);
}

// A lost device: frames are served by the reset until the device can be reset again.
TEST_F(EngineWindowTest, ALostDeviceIsResetBetweenFrames) {
    plat::d3d9::FakeBackend backend;
    plat::d3d9::SetBackend(&backend);
    backend.State().results["Present"] = {plat::d3d9::kDeviceLost};
    backend.State().results["TestCooperativeLevel"] = {plat::d3d9::kDeviceLost, plat::d3d9::kDeviceNotReset};
    atPass[8] = [&] { Push(Close()); };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(backend.State().CallsStartingWith("Reset").size(), 1u);
    EXPECT_GE(engineWindow.GetLostFrameCount(), 1);
    plat::d3d9::SetBackend(nullptr);
}

struct FatalRecorder final : Platform {
    std::vector<int32_t> codes;
    void FatalError(int32_t code) override { codes.push_back(code); }
};

TEST(EngineWindowDevice, ADeviceThatCannotBeMadeIsFatalErrorOne) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    plat::d3d9::FakeProfile profile = plat::d3d9::FakeProfile::Capable();
    profile.hardwareCreateResult = plat::d3d9::kNotAvailable;
    profile.softwareCreateResult = plat::d3d9::kNotAvailable;
    plat::d3d9::FakeBackend backend(profile);
    plat::d3d9::SetBackend(&backend);
    auto* platform = new FatalRecorder;
    Platform::CreateWith(platform);
    {
        EngineWindow window;
        window.CreateWindowAndDevice();
        EXPECT_EQ(platform->codes, std::vector<int32_t>{1});
        EXPECT_FALSE(window.Exists());
        EXPECT_FALSE(RenderDevice::IsReady());
    }
    Platform::Destroy();
    plat::d3d9::SetBackend(nullptr);
    RenderDevice::ResetForTest();
    GameWindow::ResetForTest();
}

TEST_F(EngineWindowTest, FrameLimitClosesTheWindowLikeTheUser) {
    GameEngine::SetFrameLimit(3);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(FrameTimer::GetFrameCount(), 3);
}

} // namespace
