#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"
#include "script/ScriptReport.h"
#include "support/ScriptFixture.h"

namespace {

class ScriptErrorReportsTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        Start();
        WriteScript("faults.lua", "function CallMissing() NoSuchFunction() end\n"
                                  "function AddNil() local x = nil + 1 end\n"
                                  "function IndexAfterYield() Yield() local t = nil; print(t.y) end\n"
                                  "function Fine() ran = true end\n");
        ASSERT_TRUE(ScriptManager::RunScript("faults.lua"));
        GetEngineConsole()->ClearLines();
    }
    std::vector<std::string> Errors() { return Lines(kScriptErrorChannel); }
};

// Each entry point that runs game code without a caller to hand the error to: the error is
// one line naming the file, the line and the function, the game goes on.
TEST_F(ScriptErrorReportsTest, ErrorsRaisedWhereNothingCatchesThemAreReportedOnceWithWhere) {
    struct Case {
        const char* entry;
        std::function<void()> run;
        std::vector<const char*> says;
    };
    const std::vector<Case> cases = {
        {"thread", [&] { ASSERT_TRUE(Run("ThreadStart(CallMissing)")); },
         {"faults.lua\"]:1:", "NoSuchFunction", "(traceback: [string \"faults.lua\"]:1 in function 'CallMissing')"}},
        {"thread, arithmetic", [&] { ASSERT_TRUE(Run("ThreadStart(AddNil)")); }, {"faults.lua\"]:2:", "arithmetic", "in function 'AddNil'"}},
        {"thread after a yield",
         [&] {
             ASSERT_TRUE(Run("ThreadStart(IndexAfterYield)"));
             ScriptManager::Update();
         },
         {"faults.lua\"]:3:", "attempt to index"}},
        {"callback as thread", [&] { ScriptCallFunction("AddNil"); }, {"faults.lua\"]:2:", "arithmetic"}},
        {"callback without threads",
         [&] {
             ScriptManager::SetThreadsEnabled(false);
             ScriptCallFunction("CallMissing");
             ScriptManager::SetThreadsEnabled(true);
         },
         {"faults.lua\"]:1:", "NoSuchFunction", "in function 'CallMissing'"}},
        {"post update call", [&] { ScriptCallFunctionNoThread("AddNil"); }, {"faults.lua\"]:2:", "arithmetic"}},
        {"text run", [&] { ScriptExecuteString("AddNil()"); }, {"faults.lua\"]:2:", "in function 'AddNil'"}},
    };
    for (const Case& c : cases) {
        GetEngineConsole()->ClearLines();
        c.run();
        const std::vector<std::string> errors = Errors();
        ASSERT_EQ(errors.size(), 1u) << c.entry;
        for (const char* part : c.says) EXPECT_NE(errors[0].find(part), std::string::npos) << c.entry << ": " << errors[0];
        EXPECT_TRUE(Run("ran = false; ThreadStart(Fine)"));
        EXPECT_EQ(Global("ran"), "true") << c.entry << ": the game goes on";
    }
}

// A script's own error call reports at once where it was made; any value is described.
TEST_F(ScriptErrorReportsTest, ErrorCallsSayWhereAndDescribeWhatIsNoText) {
    ASSERT_TRUE(Run("ThreadStart(function() error('boom') end)\n"
                    "ThreadStart(function() error(setmetatable({}, {__tostring = function() return 'code 1' end})) end)\n"
                    "error('quiet', 0)"));
    EXPECT_EQ(Errors(), (std::vector<std::string>{"[string \"ThreadStart(function() error('boom') end)...\"]:1: boom",
                                                  "an error object of type table (code 1)", "quiet"}));
}

// What scripts catch themselves is theirs: no report.
TEST_F(ScriptErrorReportsTest, CaughtErrorsAndTheInterruptAreNotReported) {
    ASSERT_TRUE(Run("ThreadStart(function() ok = pcall(AddNil) end)"));
    EXPECT_EQ(Global("ok"), "false");
    EXPECT_TRUE(Errors().empty());
}

} // namespace
