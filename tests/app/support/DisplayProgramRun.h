#pragma once
// The program run on a display of the test's own: an Xvfb server per test (a missing Xvfb
// fails, never skips) with Mesa's llvmpipe forced.
#include <string>
#include <vector>

#include "app/support/ProgramRun.h"
#include "support/XvfbServer.h"

namespace test {

class DisplayProgramRun : public ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        if (IsSkipped()) return;
        std::string why;
        ASSERT_TRUE(mServer.Start(&why)) << why;
    }
    void TearDown() override {
        ProgramRun::TearDown();
        mServer.Stop();
    }
    // The environment of a headless-switch run drawing on the server through OpenGL.
    std::vector<std::string> DisplayEnvironment() const {
        return {"GAMEENGINE_HEADLESS", "DISPLAY=" + mServer.GetDisplay(), "SDL_VIDEODRIVER=x11",
                "LIBGL_ALWAYS_SOFTWARE=1", "GALLIUM_DRIVER=llvmpipe",
                // The X11 driver's D-Bus connection outlives the program (scripts/lsan.supp).
                std::string("LSAN_OPTIONS=suppressions=") + GE_SOURCE_DIR + "/scripts/lsan.supp"};
    }
    XvfbServer mServer;
};

} // namespace test
