#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(ProgramEntry, CommandLineJoinsTheArgumentsAfterTheProgram) {
    char prog[] = "GameEngine", a[] = "-run", b[] = "x y";
    char* argv[] = {prog, a, b, nullptr};
    EXPECT_EQ(JoinCommandLine(3, argv), "-run x y");
    EXPECT_EQ(JoinCommandLine(1, argv), "");
    EXPECT_EQ(JoinCommandLine(0, nullptr), "");
}

} // namespace
