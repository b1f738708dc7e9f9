#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Platform/MessageBox.h"
#include "support/XvfbServer.h"

using namespace plat;

// Without a display the message must still reach someone: standard error.
TEST(MessageBox, GoesToStandardErrorWhenHeadless) {
    SetMessageBoxesToStandardError(true);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ShowMessageBox("Error", "Could not load game data!", MessageBoxKind::kError));
    EXPECT_FALSE(ShowMessageBox(nullptr, nullptr, MessageBoxKind::kInformation));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Could not load game data!\n: \n");
    SetMessageBoxesToStandardError(false);

    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ShowMessageBox("Quillmark Games", "Please install Direct3D.\n", MessageBoxKind::kWarning));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Quillmark Games: Please install Direct3D.\n\n");
    ::unsetenv("SDL_VIDEODRIVER");
}

// With no display to connect to, SDL cannot open a window: the text still comes out.
TEST(MessageBox, FallsBackWhenNoDisplayExists) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ShowMessageBox("Error", "Unknown error has occured: 7", MessageBoxKind::kError));
    // The text, then why no window showed it.
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written.rfind("Error: Unknown error has occured: 7\nMessage box: not shown: ", 0), 0u) << written;
}

// An X server without core fonts: SDL's X11 box cannot open there, and with no dialog
// program on the path nothing shows. The call returns instead of waiting for a click, the
// text comes out, and the reason names the X11 box, not only the dialog program SDL tried
// before it.
TEST(MessageBox, SaysTheX11BoxFailedOnADisplayWithoutFonts) {
    test::XvfbServer server;
    std::string why;
    ASSERT_TRUE(server.Start(&why, {"-fp", "built-ins"})) << why;
    const char* path = std::getenv("PATH");
    const std::string oldPath = path ? path : "";
    ::setenv("PATH", "/nonexistent", 1);
    testing::internal::CaptureStderr();
    const bool shown = ShowMessageBox("Error", "Could not initialize Direct3D.", MessageBoxKind::kError);
    const std::string written = testing::internal::GetCapturedStderr();
    ::setenv("PATH", oldPath.c_str(), 1);
    server.Stop();
    EXPECT_FALSE(shown);
    EXPECT_EQ(written.rfind("Error: Could not initialize Direct3D.\nMessage box: not shown: the X11 box did not open", 0),
              0u)
        << written;
}
