#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Platform/QuitRequest.h"
#include "core/EngineConsole.h"
#include "script/ScriptInterrupt.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"
#include "script/ScriptReport.h"
#include "support/ScriptFixture.h"

namespace {

// Each loop would run for seconds of processor time unless interrupted: a missing interrupt
// fails the test instead of hanging it.
constexpr const char* kBusy = "local t0 = os.clock() while os.clock() - t0 < 4 do end ";

class ScriptInterruptTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        Start();
    }
    void TearDown() override {
        plat::TakeQuitRequest();
        SetScriptCallTimeLimit(0.0);
        ScriptFixture::TearDown();
    }
    bool ReportsMention(const char* channel, const std::string& text) {
        for (const std::string& line : Lines(channel))
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

struct InterruptCase {
    const char* name;
    const char* script; // sets done = true only when nothing stopped it
};

// Each place a busy script can hide: plain code, errors caught by pcall or by a coroutine's
// resume in a loop, a script thread.
constexpr InterruptCase kHidingPlaces[] = {
    {"plain loop", "BUSY done = true"},
    {"pcall in a loop", "for j = 1, 3 do pcall(function() BUSY end) end done = true"},
    {"coroutine resumed in a loop",
     "for j = 1, 3 do coroutine.resume(coroutine.create(function() BUSY end)) end BUSY done = true"},
    {"script thread", "ThreadStart(function() BUSY done = true end)"},
    {"nested dofile", "dofile('inner.lua') done = true"},
    {"xpcall whose handler swallows it",
     "for j = 1, 3 do xpcall(function() BUSY end, function() return 'fine' end) end done = true"},
};

std::string WithBusy(std::string text) {
    for (size_t at = text.find("BUSY"); at != std::string::npos; at = text.find("BUSY"))
        text.replace(at, 4, kBusy);
    return text;
}

TEST_F(ScriptInterruptTest, PendingQuitRequestStopsABusyScriptWhereverItRuns) {
    WriteScript("inner.lua", WithBusy("BUSY"));
    for (const InterruptCase& c : kHidingPlaces) {
        SCOPED_TRACE(c.name);
        WriteScript("busy.lua", WithBusy(c.script));
        ASSERT_TRUE(Run("done = false"));
        plat::RaiseQuitRequest();
        ScriptManager::RunScript("busy.lua");
        EXPECT_EQ(Global("done"), "false");
        ASSERT_TRUE(plat::TakeQuitRequest());
    }
    // Taken, the request no longer stops anything.
    WriteScript("busy.lua", "for i = 1, 100000 do end done = true");
    EXPECT_TRUE(ScriptManager::RunScript("busy.lua"));
    EXPECT_EQ(Global("done"), "true");
}

// Other errors still reach the script's handler, where they were raised.
TEST_F(ScriptInterruptTest, XpcallHandlersSeeOrdinaryErrors) {
    ASSERT_TRUE(Run("ok, m = xpcall(function() local t = nil; t.x = 1 end, function(e) return 'handled: ' .. e end) "
                    "ok2, tb = xpcall(function() local t = nil; t.x = 1 end, debug.traceback) "
                    "ok3, a, b = xpcall(function() return 1, 2 end, print)"));
    EXPECT_EQ(Global("ok"), "false");
    EXPECT_EQ(Global("m").rfind("handled: ", 0), 0u) << Global("m");
    EXPECT_NE(Global("m").find("attempt to index"), std::string::npos) << Global("m");
    EXPECT_NE(Global("tb").find("stack traceback"), std::string::npos) << Global("tb");
    EXPECT_EQ(Global("ok3") + Global("a") + Global("b"), "true12");
}

TEST_F(ScriptInterruptTest, InterruptedWholeScriptFailsWithTheErrorInterrupted) {
    WriteScript("busy.lua", WithBusy("BUSY"));
    plat::RaiseQuitRequest();
    EXPECT_FALSE(ScriptManager::RunScript("busy.lua"));
    EXPECT_TRUE(ReportsMention("", "interrupted"));
}

TEST_F(ScriptInterruptTest, CallRunningPastTheLimitIsStoppedAndNamed) {
    SetScriptCallTimeLimit(0.05);
    WriteScript("slow.lua", WithBusy("x = 1\nBUSY done = true"));
    ASSERT_TRUE(Run("done = false"));
    EXPECT_FALSE(ScriptManager::RunScript("slow.lua"));
    EXPECT_EQ(Global("done"), "false");
    EXPECT_TRUE(ReportsMention(kScriptErrorChannel, "slow.lua\"]:2")) << "names the script and line";
    // A thread started by the engine gets its own clock: a quick one is untouched.
    WriteScript("quick.lua", "done = true");
    EXPECT_TRUE(ScriptManager::RunScript("quick.lua"));
    EXPECT_EQ(Global("done"), "true");
}

// A loop inside one C function never reaches the count hook: past the interrupt by the grace
// time, the watchdog reports and ends the program with code 1 instead of letting it hang.
// The match below runs for minutes; the death test style re-runs the test in a new process,
// where the watchdog thread exists.
TEST_F(ScriptInterruptTest, ALoopInsideACFunctionEndsTheProgramPastTheGraceTime) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WriteScript("stuck.lua", "string.find(string.rep('a', 400), '.-.-.-.-.-.-b')");
    for (bool signal : {false, true}) {
        SCOPED_TRACE(signal ? "quit request" : "call-time limit");
        EXPECT_EXIT(
            {
                DestroyEngineConsole();
                CreateEngineConsole(true);
                if (signal) plat::RaiseQuitRequest();
                else SetScriptCallTimeLimit(0.05);
                ScriptManager::RunScript("stuck.lua");
                std::_Exit(3);
            },
            testing::ExitedWithCode(1), "did not return");
    }
}

// An error no protected call catches (Lua's memory error from a push, say) is reported and
// ends the program with code 1 at once: returning would let Lua call exit(), which runs the
// static destructors of engine state in the middle of a frame.
void* FailingAlloc(void* fail, void* block, size_t, size_t size) {
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    return *static_cast<bool*>(fail) ? nullptr : std::realloc(block, size);
}

TEST(ScriptPanicDeathTest, AnUnprotectedErrorIsReportedAndEndsTheProgramWithoutExitHandlers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit([] { std::_Exit(7); }); // exit() would end with 7
            CreateEngineConsole(true);
            static bool fail = false;
            lua_State* L = lua_newstate(&FailingAlloc, &fail);
            lua_atpanic(L, &ScriptPanic);
            fail = true;
            lua_pushstring(L, std::string(200, 'x').c_str());
            std::_Exit(3);
        },
        testing::ExitedWithCode(1), "unprotected script error: not enough memory");
}

} // namespace
