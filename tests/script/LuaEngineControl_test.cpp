#include <gtest/gtest.h>

#include "support/ScriptFixture.h"

namespace {

using EngineControlTest = test::ScriptFixture;

TEST_F(EngineControlTest, ResetCodeAndUserBitsSurviveARestart) {
    Start();
    ASSERT_TRUE(Run("cold = GetResetCode(); bit3 = GetResetUserBit(3); SetResetUserBit(3, true); "
                    "SetResetUserBit(8, true); SetResetUserBit(-1, true); bit8 = GetResetUserBit(8); "
                    "need = GetNeedResetEngine(); ResetEngine()"));
    EXPECT_EQ(Global("cold"), "1");
    EXPECT_EQ(Global("bit3"), "false");
    EXPECT_EQ(Global("bit8"), "false");
    EXPECT_EQ(Global("need"), "false");
    EXPECT_EQ(mHost.mRestartRequests, 1);

    // The engine restarts: a new state over the same flags.
    ScriptManager::Shutdown();
    Start();
    ASSERT_TRUE(Run("code = GetResetCode(); bit3 = GetResetUserBit(3); SetResetUserBit(3, false); "
                    "cleared = GetResetUserBit(3); again = GetResetCode()"));
    EXPECT_EQ(Global("code"), "2");
    EXPECT_EQ(Global("bit3"), "true");
    EXPECT_EQ(Global("cleared"), "false");
    EXPECT_EQ(Global("again"), "2");
}

TEST_F(EngineControlTest, QuitFullScreenAndSwitches) {
    Start();
    ASSERT_TRUE(Run("EngineQuit(); returned = true"));
    EXPECT_EQ(Global("returned"), "true");
    EXPECT_TRUE(mHost.mQuitRequested);
    EXPECT_EQ(mHost.mExitCode, 0);

    struct Step {
        const char* call;
        bool windowed;
        const char* isFullScreen;
    };
    const Step steps[] = {
        {"FullScreen(false)", true, "false"}, // already windowed: nothing
        {"FullScreen()", false, "true"},
        {"FullScreen(true)", false, "true"},
        {"FullScreen(false)", true, "false"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.call);
        ASSERT_TRUE(Run(std::string(s.call) + "; fs = IsFullScreen()"));
        EXPECT_EQ(mHost.mWindowed, s.windowed);
        EXPECT_EQ(Global("fs"), s.isFullScreen);
    }
    EXPECT_EQ(mHost.mWindowRestores, 1);

    ASSERT_TRUE(Run("SetDoPostUpdateScriptCall(1); ProjectSetID(-3.7); GameSetPermitsManualSaves(false); "
                    "SystemInterruptionEnable(nil); EngineFlushCache(); GarbageCollect()"));
    EXPECT_TRUE(mHost.mPostUpdateCall);
    EXPECT_EQ(mHost.mProjectID, -3);
    EXPECT_FALSE(mHost.mPermitsManualSaves);
    EXPECT_FALSE(mHost.mSystemInterruption);
    EXPECT_EQ(mHost.mCacheFlushes, 1);
}

TEST_F(EngineControlTest, MathRandomDrawsFromTheSharedSource) {
    Start();
    ASSERT_TRUE(Run("math.randomseed(7); a = math.random(1, 1000); b = math.random(); "
                    "math.randomseed(7); c = math.random(1, 1000); d = math.random()"));
    EXPECT_EQ(Global("a"), Global("c"));
    EXPECT_EQ(Global("b"), Global("d"));
    // State 7: the first draw is (7 * 214013 + 2531011) >> 16 & 0x7FFF.
    const int draw = int(((7u * 214013u + 2531011u) >> 16) & 0x7FFF);
    EXPECT_EQ(Global("a"), std::to_string(int(double(draw % 0x7FFF) / 0x7FFF * 1000) + 1));
}

TEST_F(EngineControlTest, MathRandomTakesTheWholeIntRangeAndRefusesBoundsOutsideIt) {
    Start();
    ASSERT_TRUE(Run("x = math.random(-2147483648, 2147483647); ok = x >= -2147483648 and x <= 2147483647"));
    EXPECT_EQ(Global("ok"), "true");
    for (const char* bounds : {"0/0", "1e308", "1, math.huge", "-math.huge, 1"}) {
        ASSERT_TRUE(Run(std::string("ok = pcall(math.random, ") + bounds + ")")) << bounds;
        EXPECT_EQ(Global("ok"), "false") << bounds;
    }
}

} // namespace
