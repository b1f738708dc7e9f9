// The sample game as a player sees it: the program boots it on an Xvfb display of the test's
// own (Mesa's llvmpipe) in a 160 x 90 window, with fixed 1/60 s frames, and writes the back
// buffer of its 30th drawn frame; that frame must match the reference picture kept with the
// tests (tests/app/pictures/) within 3 per channel. A failure leaves the actual, expected and
// difference images in picture-failures/ of the build folder. docs/engine-lifecycle.md says
// when and how the reference is made again (GE_REGENERATE_PICTURES).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/support/DisplayProgramRun.h"
#include "support/PictureRig.h"
#include "support/PngImage.h"

namespace {

// The window the test stores in the preferences ("Windowed", "Window Size"); the third
// frame leaves full screen for it.
constexpr uint32_t kFrameW = 160, kFrameH = 90;
constexpr int kFrame = 30;

// A binary PPM (P6, 255) as RGBA; empty when it does not read.
std::vector<test::Rgba> ReadPpm(const std::string& text, uint32_t& width, uint32_t& height) {
    std::vector<test::Rgba> out;
    unsigned w = 0, h = 0, max = 0;
    int used = 0;
    if (std::sscanf(text.c_str(), "P6 %u %u %u%n", &w, &h, &max, &used) != 3 || max != 255) return out;
    const size_t start = size_t(used) + 1; // one blank after the maximum
    if (text.size() < start + size_t(w) * h * 3) return out;
    width = w, height = h;
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        const auto* p = reinterpret_cast<const uint8_t*>(text.data() + start + i * 3);
        out.push_back({p[0], p[1], p[2], 255});
    }
    return out;
}

class SampleRoomFrame : public test::DisplayProgramRun {};

TEST_F(SampleRoomFrame, TheThirtiethFrameMatchesTheReferencePicture) {
    ASSERT_NO_FATAL_FAILURE(CopySampleGame());
    PropertySet prefs;
    prefs.SetKeyValue(Symbol("Windowed"), true, true);
    prefs.SetKeyValue(Symbol("Window Size"), Vector2(float(kFrameW), float(kFrameH)), true);
    ASSERT_NO_FATAL_FAILURE(StorePreferences(plat::ExecutableFolder(), prefs));
    const std::string errors = mFolder + "/errors.txt", frame = mFolder + "/frame.ppm";
    std::vector<std::string> env = DisplayEnvironment();
    env.push_back("GAMEENGINE_CAPTURE=" + std::to_string(kFrame) + ":" + frame);
    const int code = Wait(StartProgram(mProgram, std::to_string(kFrame + 5).c_str(), env, errors));
    ASSERT_EQ(code, 0) << ReadText(errors);

    uint32_t width = 0, height = 0;
    const std::vector<test::Rgba> actual = ReadPpm(ReadText(frame), width, height);
    ASSERT_FALSE(actual.empty()) << "no frame written: " << ReadText(errors);
    ASSERT_EQ(width, kFrameW);
    ASSERT_EQ(height, kFrameH);

    const std::string reference = std::string(GE_SOURCE_DIR) + "/tests/app/pictures/sample_room_frame30.png";
    if (const char* again = std::getenv("GE_REGENERATE_PICTURES"); again && std::string(again) == "1") {
        std::vector<uint8_t> bytes;
        for (const test::Rgba& c : actual) bytes.insert(bytes.end(), {c.r, c.g, c.b, 255});
        ASSERT_TRUE(test::WritePng(reference, width, height, bytes));
        GTEST_SKIP() << "wrote " << reference << ": look at it before committing it";
    }
    uint32_t refW = 0, refH = 0;
    std::vector<uint8_t> bytes;
    std::string why;
    ASSERT_TRUE(test::ReadPng(reference, refW, refH, bytes, &why)) << reference << ": " << why;
    ASSERT_EQ(refW, kFrameW);
    ASSERT_EQ(refH, kFrameH);
    std::vector<test::Rgba> expected;
    for (size_t i = 0; i < bytes.size(); i += 4) expected.push_back({bytes[i], bytes[i + 1], bytes[i + 2], 255});
    EXPECT_TRUE(test::SamePicture("sample_room_frame30", actual, expected, width, height, 3));
}

} // namespace

namespace {

// A full-screen run (no window preferences) resets the device as the window takes the
// display; the room's title, which nothing changes after its first drawing, still shows in
// every frame: its white glyphs fill the upper part of frame 30.
TEST_F(SampleRoomFrame, TheTitleShowsInAFullScreenRunAfterTheDeviceReset) {
    ASSERT_NO_FATAL_FAILURE(CopySampleGame());
    const std::string errors = mFolder + "/errors.txt", frame = mFolder + "/frame.ppm";
    std::vector<std::string> env = DisplayEnvironment();
    env.push_back("GAMEENGINE_CAPTURE=" + std::to_string(kFrame) + ":" + frame);
    const int code = Wait(StartProgram(mProgram, std::to_string(kFrame + 1).c_str(), env, errors));
    ASSERT_EQ(code, 0) << ReadText(errors);
    uint32_t width = 0, height = 0;
    const std::vector<test::Rgba> actual = ReadPpm(ReadText(frame), width, height);
    ASSERT_FALSE(actual.empty()) << "no frame written: " << ReadText(errors);
    size_t white = 0;
    for (uint32_t y = 0; y < height * 2 / 5; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const test::Rgba& p = actual[size_t(y) * width + x];
            white += p.r > 200 && p.g > 200 && p.b > 200;
        }
    EXPECT_GT(white, size_t(width) * height / 400) << width << " x " << height;
}

} // namespace
