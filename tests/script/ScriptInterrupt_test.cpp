#include <gtest/gtest.h>

#include <string>

#include "Platform/QuitRequest.h"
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

} // namespace
