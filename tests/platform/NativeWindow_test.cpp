// The SDL window: on the dummy driver, and on a real X display (an Xvfb server the test
// starts itself) for what the dummy driver cannot show: pointer warps arriving as mouse
// motion, window positions and a real switch to full screen.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Platform/NativeWindow.h"
#include "Platform/WindowEvents.h"
#include "support/XvfbServer.h"

namespace {

using plat::NativeWindow;

void UseVideoDriver(const char* driver) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    setenv("SDL_VIDEODRIVER", driver, 1);
}

TEST(NativeWindowTest, DummyWindowKeepsItsClientSize) {
    UseVideoDriver("dummy");
    auto window = NativeWindow::Create("Greyhaven", 640, 360, false);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    int32_t w = 0, h = 0;
    window->GetClientSize(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    window->SetClientSize(0, -4); // never without area
    window->GetClientSize(w, h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_TRUE(window->SetFullscreen(true));
    EXPECT_TRUE(window->SetFullscreen(false));
    window.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

class XvfbTest : public test::XvfbTest {
protected:
    // Polls window events for up to 5 s until one of the kind with x, y arrives (the
    // server may report where the pointer was first).
    static bool WaitFor(plat::WindowEventKind kind, int32_t x, int32_t y) {
        plat::WindowEvent out;
        for (int i = 0; i < 500; ++i) {
            SDL_PumpEvents();
            while (plat::PollWindowEvent(out))
                if (out.kind == kind && out.x == x && out.y == y) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(XvfbTest, WarpsArriveAsMotionAndFullScreenTakesTheDisplay) {
    auto window = NativeWindow::Create("Greyhaven", 320, 200, false);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    int32_t w = 0, h = 0;
    window->GetClientSize(w, h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);

    window->WarpPointer(40, 30);
    EXPECT_TRUE(WaitFor(plat::WindowEventKind::kMouseMove, 40, 30));

    ASSERT_TRUE(window->SetFullscreen(true));
    EXPECT_TRUE(WaitFor(plat::WindowEventKind::kResized, 1024, 768));
    window->GetClientSize(w, h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
}

// Where SetPosition puts the window is where GetWindowRect finds it (the position the
// preferences keep), frame or none.
TEST_F(XvfbTest, TheWindowRectStartsWhereTheWindowWasPut) {
    auto window = NativeWindow::Create("Greyhaven", 320, 200, false);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    window->SetPosition(130, 90);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    for (int i = 0; i < 500 && (left != 130 || top != 90); ++i) {
        SDL_PumpEvents();
        window->GetWindowRect(left, top, right, bottom);
        if (left != 130 || top != 90) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(left, 130);
    EXPECT_EQ(top, 90);
    EXPECT_GE(right - left, 320);
    EXPECT_GE(bottom - top, 200);
}

} // namespace
