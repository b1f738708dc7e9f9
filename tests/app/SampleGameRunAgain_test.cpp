// The sample game run twice by the program in this process, with another script host set
// and cleared between the runs (as a test that drives scripts without the program does):
// the second run still has the engine's host, so its frames have a length and the hero
// walks to the door. A finished run leaves no resource record behind.
#include <gtest/gtest.h>

#include "resource/HandleObjectInfo.h"
#include "script/ScriptEngineHost.h"
#include "support/SampleGameRun.h"

namespace {

class SampleGameRunAgain : public test::SampleGameInProcess {};

TEST_F(SampleGameRunAgain, ASecondRunAfterAnotherHostCameAndWentStillWalksTheHeroToTheDoor) {
    const int32_t recordsBefore = HandleObjectInfo::GetLiveRecordCount();
    ASSERT_EQ(RunSampleGame(), 0);
    const int firstPasses = mPasses;
    ASSERT_LT(firstPasses, kSampleRunFrameLimit) << "the game quits by itself once its dialog ended";
    EXPECT_EQ(HandleObjectInfo::GetLiveRecordCount(), recordsBefore) << "a record outlived the run";

    ScriptEngineHostStandIn other;
    SetScriptEngineHost(&other);
    SetScriptEngineHost(nullptr);

    mToneCompleted = false;
    EXPECT_EQ(RunSampleGame(), 0);
    EXPECT_TRUE(mToneCompleted);
    EXPECT_LT(mPasses - firstPasses, kSampleRunFrameLimit) << "the hero never reached the door";
}

} // namespace
