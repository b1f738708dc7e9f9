#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "app/support/ScriptedProgram.h"

namespace {

using test::ScriptedProgram;

struct SignalCase {
    int signal;
    const char* name;
};

constexpr SignalCase kQuitSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

// A signal ends a running game like a closed window: shutdown in full, preferences saved,
// exit code 0.
TEST_F(ScriptedProgram, QuitSignalsEndTheRunThroughTheNormalShutdown) {
    WriteGameFile("_boot.lua", "print('booted')\n");
    for (const SignalCase& c : kQuitSignals) {
        SCOPED_TRACE(c.name);
        const pid_t pid = StartGame("0"); // no frame limit
        ASSERT_TRUE(WaitForError(pid, "ScriptOutput: booted")) << ErrorText();
        kill(pid, c.signal);
        EXPECT_EQ(Finish(pid), 0) << ErrorText();
    }
    EXPECT_EQ(SavedUsageCounts(), std::make_pair(3, 3));
}

} // namespace
