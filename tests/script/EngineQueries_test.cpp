#include <gtest/gtest.h>

#include <string>

#include "core/ConsoleBase.h"
#include "core/EngineHeap.h"
#include "core/GameName.h"
#include "core/EngineConsole.h"
#include "script/ScriptFunctionList.h"
#include "support/ScriptFixture.h"
#include "support/ScriptResults.h"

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
        {"LuaSetTrace()", "none"},
        {"LuaNotTrace()", "none"},
        {"ResetSourceSafe()", "none"},
        {"SetSourceSafeNoToAll()", "none"},
        {"GameMode()", "none"},
        {"EditorMode()", "none"},
        {"ActivateSystemHUD()", "none"},
        {"SystemHUDSetBGTexture('hud.d3dtx')", "none"},
        {"SetSubProject('E2')", "none"},
        {"ScreenBurnInProtectionEnable(false)", "none"},
        {"SetSystemInterruptionDelayTime(3)", "none"},
        {"SetSystemInterruptionDelayTimeToDefault()", "none"},
        {"PointerEnable(false)", "none"},
        {"OutlinerAddAgentScriptCommand('x')", "none"},
        {"OutlinerAddSceneScriptCommand('x')", "none"},
        {"SendQueuedTaskNotifications()", "none"},
        {"PimFunc()", "none"},
        {"PimFunc3()", "none"},
    };
    const size_t linesBefore = GetEngineConsole()->GetLineCount();
    for (const QueryCase& c : cases) EXPECT_EQ(Call(c.call), c.result) << c.call;
    EXPECT_EQ(GetEngineConsole()->GetLineCount(), linesBefore) << "no report, no stub, no Print output";
    EXPECT_FALSE(ScriptStubHasReported("Print"));
    EXPECT_FALSE(ScriptStubHasReported("IsToolBuild"));
}

} // namespace

namespace {

TEST_F(EngineQueriesTest, GameNameIsSetAndCutToItsBuffer) {
    Start();
    SetGameName(nullptr);
    EXPECT_EQ(test::ResultTexts("GameGetName()"), std::vector<std::string>{""});
    ASSERT_TRUE(Run("GameSetName('Episode')"));
    EXPECT_EQ(test::ResultTexts("GameGetName()"), std::vector<std::string>{"Episode"});
    EXPECT_STREQ(GetGameName(), "Episode") << "the engine reads the same name";
    ASSERT_TRUE(Run("GameSetName()"));
    EXPECT_EQ(test::ResultTexts("GameGetName()"), std::vector<std::string>{""});
    ASSERT_TRUE(Run("GameSetName(string.rep('n', 600))"));
    EXPECT_EQ(test::ResultTexts("#GameGetName()"), std::vector<std::string>{"511"});
    ASSERT_TRUE(Run("GameSetName(string.rep('m', 511))"));
    EXPECT_EQ(test::ResultTexts("GameGetName() == string.rep('m', 511)"), std::vector<std::string>{"true"});
    SetGameName(nullptr);
}

TEST_F(EngineQueriesTest, HeapSizeIsTheBudgetInMebibytes) {
    Start();
    const uint32_t budget = EngineHeap::GetBudget();
    for (uint32_t bytes : {1024u * 1024u * 1024u, 3u * 512u * 1024u, 0xFFFFFFFFu}) {
        EngineHeap::SetBudget(bytes);
        const std::vector<double> mb = test::ResultNumbers("GetHeapSizeMB()");
        ASSERT_EQ(mb.size(), 1u);
        EXPECT_EQ(float(mb[0]), float(bytes) / 1048576.0f) << bytes;
    }
    EngineHeap::SetBudget(1024u * 1024u * 1024u);
    EXPECT_EQ(test::ResultNumbers("GetHeapSizeMB()"), std::vector<double>{1024.0});
    EngineHeap::SetBudget(budget);
}

} // namespace
