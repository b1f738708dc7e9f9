#include <gtest/gtest.h>

#include <string>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "script/ScriptFunctionList.h"
#include "support/ScriptFixture.h"

namespace {

class EngineQueriesTest : public test::ScriptFixture {};

struct QueryCase {
    const char* call;
    const char* result; // "none" when the call gives no value
};

TEST_F(EngineQueriesTest, FixedAnswersAndInertFunctions) {
    Start();
    const QueryCase cases[] = {
        {"IsEnginePC()", "true"},
        {"IsShipping()", "true"},
        {"IsRunningSteam()", "true"},
        {"IsToolBuild()", "false"},
        {"IsEditorMode()", "false"},
        {"IsEngineWii()", "false"},
        {"IsEngineXbox360()", "false"},
        {"IsEnginePS3()", "false"},
        {"IsEngineMac()", "false"},
        {"IsEngineIPhone()", "false"},
        {"IsEngineAndroid()", "false"},
        {"IsEngineVita()", "false"},
        {"IsRunningFromMaya()", "false"},
        {"GetDateTimeWii()", ""},
        {"Print('Starting Resource Assembly')", "none"},
        {"CanActivateSystemHUD()", "none"},
        {"PointerEnable(true, 2)", "none"},
        {"SuspendSystemExits(true)", "none"},
    };
    const size_t linesBefore = GetEngineConsole()->GetLineCount();
    for (const QueryCase& c : cases) {
        std::string message;
        ASSERT_TRUE(Run(std::string("local function keep(...) _n = select('#', ...); _v = tostring((...)) end keep(") +
                            c.call + ")",
                        &message))
            << c.call << ": " << message;
        EXPECT_EQ(Global("_n") == "0" ? "none" : Global("_v"), c.result) << c.call;
    }
    EXPECT_EQ(GetEngineConsole()->GetLineCount(), linesBefore) << "no report, no stub, no Print output";
    EXPECT_FALSE(ScriptStubHasReported("Print"));
    EXPECT_FALSE(ScriptStubHasReported("IsToolBuild"));
}

} // namespace
