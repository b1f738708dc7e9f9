#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Platform/MessageBox.h"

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
