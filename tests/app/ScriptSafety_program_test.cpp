#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "app/support/ScriptedProgram.h"

namespace {

using test::ScriptedProgram;

struct LoopCase {
    const char* where;
    const char* file;
    const char* script;
};

// A script that never returns, in each place the engine runs scripts. Each prints "looping"
// first, so the test knows the loop has begun.
constexpr LoopCase kLoops[] = {
    {"boot script", "_boot.lua", "print('looping') while true do end"},
    {"script thread", "_boot.lua", "ThreadStart(function() Yield() print('looping') while true do end end)"},
    {"description script", "_resourcedescriptions_loop.lua", "print('looping') while true do end"},
    {"shutdown callback", "_boot.lua",
     "function Bye() print('looping') while true do end end RegisterShutdownCallback('Bye') EngineQuit()"},
};

TEST_F(ScriptedProgram, SignalStopsAScriptThatNeverReturnsAndTheRunShutsDown) {
    int runs = 0;
    for (const LoopCase& c : kLoops) {
        SCOPED_TRACE(c.where);
        WriteGameFile("_boot.lua", "");
        std::remove((mFolder + "/game/_resourcedescriptions_loop.lua").c_str());
        WriteGameFile(c.file, c.script);
        // No call-time limit: only the signal can end the loop.
        if (runs == 0) StoreScriptLimits(0.0f);
        const pid_t pid = StartGame("0");
        ASSERT_TRUE(WaitForError(pid, "ScriptOutput: looping")) << ErrorText();
        kill(pid, SIGTERM);
        EXPECT_EQ(Finish(pid), 0) << ErrorText();
        ++runs;
        EXPECT_EQ(SavedUsageCounts(), std::make_pair(runs, runs)) << "preferences saved at shutdown";
    }
}

// The first signal stays a reason to stop until the program ends: a shutdown callback that
// loops after the frame took the request, and an xpcall handler that loops or swallows the
// interrupt, are stopped as well.
TEST_F(ScriptedProgram, TheFirstQuitSignalStopsEveryLaterScriptToo) {
    struct AfterSignalCase {
        const char* where;
        int signal;
        const char* script;
    };
    constexpr AfterSignalCase kAfterSignal[] = {
        {"shutdown callback", SIGTERM,
         "function Bye() while true do end end RegisterShutdownCallback('Bye') print('looping')"},
        {"shutdown callback", SIGINT,
         "function Bye() while true do end end RegisterShutdownCallback('Bye') print('looping')"},
        {"xpcall handler that loops", SIGTERM,
         "print('looping') xpcall(function() while true do end end, function() while true do end end)"},
        {"xpcall handler that swallows", SIGINT,
         "print('looping') while true do xpcall(function() while true do end end, function() return 'fine' end) end"},
    };
    int runs = 0;
    StoreScriptLimits(0.0f);
    for (const AfterSignalCase& c : kAfterSignal) {
        SCOPED_TRACE(c.where);
        WriteGameFile("_boot.lua", c.script);
        const pid_t pid = StartGame("0");
        ASSERT_TRUE(WaitForError(pid, "ScriptOutput: looping")) << ErrorText();
        kill(pid, c.signal);
        EXPECT_EQ(Finish(pid), 0) << ErrorText();
        ++runs;
        EXPECT_EQ(SavedUsageCounts(), std::make_pair(runs, runs)) << "preferences saved at shutdown";
    }
}

TEST_F(ScriptedProgram, HeadlessScriptCallPastTheLimitIsStoppedAndNamed) {
    WriteGameFile("_boot.lua", "x = 1\nwhile true do end\n");
    StoreScriptLimits(0.5f);
    const pid_t pid = StartGame("10");
    EXPECT_EQ(Finish(pid), 0) << ErrorText();
    const std::string errors = ErrorText();
    EXPECT_NE(errors.find("ScriptError: script [string \"_boot.lua\"]:2 ran longer than 0.5 seconds"),
              std::string::npos)
        << errors;
    EXPECT_EQ(SavedUsageCounts(), std::make_pair(1, 1));
}

// A loop inside one C function never reaches the interrupt: three seconds after the signal,
// or after the call-time limit, the program says so and ends with code 1 instead of hanging.
TEST_F(ScriptedProgram, AScriptStuckInsideACFunctionEndsTheProgramWithOne) {
    WriteGameFile("_boot.lua", "print('looping') string.find(string.rep('a', 400), '.-.-.-.-.-.-b')");
    for (bool signal : {true, false}) {
        SCOPED_TRACE(signal ? "signal" : "call-time limit");
        StoreScriptLimits(signal ? 0.0f : 0.5f);
        const pid_t pid = StartGame("0");
        ASSERT_TRUE(WaitForError(pid, "ScriptOutput: looping")) << ErrorText();
        if (signal) kill(pid, SIGTERM);
        EXPECT_EQ(Finish(pid), 1) << ErrorText();
        EXPECT_NE(ErrorText().find("A script call did not return 3 seconds after it was stopped"), std::string::npos)
            << ErrorText();
    }
}

// Headless frames advance a fixed game time without reading the clock: each is a script update.
TEST_F(ScriptedProgram, HeadlessFramesAreGameFramesEachAScriptUpdate) {
    WriteGameFile("_boot.lua",
                  "SetDoPostUpdateScriptCall(true)\n"
                  "updates = 0\n"
                  "function EnginePostUpdate() updates = updates + 1 end\n"
                  "function Bye() print('updates ' .. updates) end\n"
                  "RegisterShutdownCallback('Bye')\n");
    for (const char* frames : {"1", "37", "120"}) {
        const pid_t pid = StartGame(frames);
        EXPECT_EQ(Finish(pid), 0) << ErrorText();
        EXPECT_NE(ErrorText().find(std::string("ScriptOutput: updates ") + frames + "\n"), std::string::npos)
            << ErrorText();
    }
}

// Under a small memory cap, a script that grows a table far past it ends with Lua's memory
// error, where it asked; the engine reports it and goes on to a normal end.
TEST_F(ScriptedProgram, AScriptPastTheMemoryCapGetsTheMemoryError) {
    const char* kGrow = "local t = {} for i = 1, 30000 do t[i] = string.rep('x', 5000) .. i end"; // 150 MB
    WriteGameFile("_boot.lua", std::string("local ok, e = pcall(function() ") + kGrow +
                                   " end) print('grown: ' .. tostring(e)) EngineQuit()");
    StoreScriptLimits(30.0f, 16);
    pid_t pid = StartGame("0");
    EXPECT_EQ(Finish(pid), 0) << ErrorText();
    EXPECT_NE(ErrorText().find("ScriptOutput: grown: not enough memory"), std::string::npos) << ErrorText();
    EXPECT_EQ(SavedUsageCounts(), std::make_pair(1, 1));

    WriteGameFile("_boot.lua", kGrow); // unprotected: the whole boot script fails
    pid = StartGame("10");
    EXPECT_EQ(Finish(pid), 0) << ErrorText();
    EXPECT_NE(ErrorText().find("not enough memory"), std::string::npos) << ErrorText();
    EXPECT_EQ(ErrorText().find("bad_alloc"), std::string::npos) << ErrorText();
    EXPECT_EQ(SavedUsageCounts(), std::make_pair(2, 2));
}

// A game that makes every undeclared global an error: the engine's own look-ups of optional
// globals are reported, and the run goes on and ends normally.
TEST_F(ScriptedProgram, StrictGlobalsTableIsReportedNotFatal) {
    WriteGameFile("_boot.lua",
                  "setmetatable(_G, {__index = function(t, k) assert(false, 'undeclared ' .. k) end})\n");
    const pid_t pid = StartGame("10");
    EXPECT_EQ(Finish(pid), 0) << ErrorText();
    const std::string errors = ErrorText();
    const size_t first = errors.find("undeclared OnSetupAgent");
    EXPECT_NE(first, std::string::npos) << errors;
    EXPECT_EQ(errors.find("undeclared OnSetupAgent", first + 1), std::string::npos) << "reported once";
    EXPECT_EQ(SavedUsageCounts(), std::make_pair(1, 1));
}

} // namespace
