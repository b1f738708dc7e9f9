#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/FrameCapture.h"
#include "app/ProgramEntry.h"

namespace {

TEST(ProgramEntry, DevelopmentSwitchTable) {
    struct Case { const char* headless; const char* frames; bool on; int64_t limit; } cases[] = {
        {nullptr, nullptr, false, 0},
        {"1", "100", true, 100},
        {"0", "0", false, 0},
        {"", "", false, 0},
        {"yes", "-5", true, 0},
        {"1", "12abc", true, 0},
        {"1", " 7", true, 0},
        {"1", "99999999999999999999999", true, 0}, // out of range: no limit
    };
    for (const Case& c : cases) {
        const DevelopmentSwitches s = ParseDevelopmentSwitches(c.headless, c.frames);
        EXPECT_EQ(s.headless, c.on) << (c.headless ? c.headless : "(unset)");
        EXPECT_EQ(s.frameLimit, c.limit) << (c.frames ? c.frames : "(unset)");
    }
}

TEST(ProgramEntry, FrameCaptureSwitchTable) {
    struct Case { const char* text; int64_t frame; const char* path; } cases[] = {
        {nullptr, 0, ""},
        {"30:/tmp/f.ppm", 30, "/tmp/f.ppm"},
        {"1:a:b", 1, "a:b"}, // the path is everything after the first colon
        {"30", 0, ""},       // no path
        {"30:", 0, ""},
        {"0:x", 0, ""},
        {"-3:x", 0, ""},
        {" 3:x", 0, ""},
        {"3x:y", 0, ""},
        {"99999999999999999999999:x", 0, ""},
    };
    for (const Case& c : cases) {
        const FrameCaptureSwitch s = ParseFrameCaptureSwitch(c.text);
        EXPECT_EQ(s.frame, c.frame) << (c.text ? c.text : "(unset)");
        EXPECT_EQ(s.path, s.frame ? c.path : "") << (c.text ? c.text : "(unset)");
    }
}

// Rows of pitch bytes, pixels B, G, R, X: the PPM keeps R, G, B of each pixel and drops the
// padding after a row.
TEST(ProgramEntry, ACapturedFrameIsAnRgbPpm) {
    const uint8_t pixels[] = {1, 2, 3, 99, 4, 5, 6, 99, 0xEE, 0xEE, //
                              7, 8, 9, 99, 10, 11, 12, 99, 0xEE, 0xEE};
    EXPECT_EQ(MakeFramePpm(pixels, 10, 2, 2), std::string("P6\n2 2\n255\n\x03\x02\x01\x06\x05\x04\x09\x08\x07\x0c\x0b\x0a", 23));
}

TEST(ProgramEntry, CommandLineJoinsTheArgumentsAfterTheProgram) {
    char prog[] = "GameEngine", a[] = "-run", b[] = "x y";
    char* argv[] = {prog, a, b, nullptr};
    EXPECT_EQ(JoinCommandLine(3, argv), "-run x y");
    EXPECT_EQ(JoinCommandLine(1, argv), "");
    EXPECT_EQ(JoinCommandLine(0, nullptr), "");
}

} // namespace
