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

TEST(ProgramEntry, ScriptCallLimitOnlyInHeadlessRuns) {
    struct Case { const char* headless; const char* seconds; double limit; } cases[] = {
        {nullptr, "5", 0.0},   // a window: no limit
        {"1", nullptr, kDefaultHeadlessScriptSeconds},
        {"1", "5", 5.0},
        {"1", "0.5", 0.5},
        {"1", "0", 0.0},       // switched off
        {"1", "-3", kDefaultHeadlessScriptSeconds},
        {"1", "abc", kDefaultHeadlessScriptSeconds},
        {"1", "nan", kDefaultHeadlessScriptSeconds},
    };
    for (const Case& c : cases) {
        const DevelopmentSwitches s = ParseDevelopmentSwitches(c.headless, "0", c.seconds);
        EXPECT_EQ(s.scriptSeconds, c.limit) << (c.seconds ? c.seconds : "(unset)");
    }
}

TEST(ProgramEntry, ScriptMemoryCapInMegabytes) {
    struct Case { const char* megabytes; int64_t bytes; } cases[] = {
        {nullptr, 0}, {"64", int64_t(64) << 20}, {"1", int64_t(1) << 20}, {"0", 0},
        {"-5", 0},    {"12abc", 0},              {"65537", 0},            {"99999999999999999999999", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseDevelopmentSwitches(nullptr, nullptr, nullptr, c.megabytes).scriptMemoryBytes, c.bytes)
            << (c.megabytes ? c.megabytes : "(unset)");
        EXPECT_EQ(ParseDevelopmentSwitches("1", nullptr, nullptr, c.megabytes).scriptMemoryBytes, c.bytes);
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
