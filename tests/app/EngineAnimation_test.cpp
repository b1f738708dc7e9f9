// The lifecycle's controller steps with the program's animation service installed: the
// frame's pass, the resume after a pause and the tear-down of a saved-game load.
#include <gtest/gtest.h>

#include "anim/PlaybackController.h"
#include "app/EngineAnimation.h"
#include "app/EngineSaveLoad.h"
#include "chore/ActingPalettePlayback.h"
#include "meta/MethodOptimizedImpl.h"
#include "resource/SaveLoadManager.h"
#include "support/EngineTestKit.h"

namespace {

using PC = PlaybackController;

struct KillCounter {
    int kills = 0;
    void OnKill(PC*) { ++kills; }
};

class EngineAnimationTest : public enginetest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EngineSubsystems::Get().animation = &animation;
        window.CreateWindowAndDevice();
        FrameTimer::Start();
        PC::CollectReleased();
        mBaseline = PC::GetCount();
    }
    void TearDown() override {
        PC::KillAll();
        EXPECT_EQ(PC::GetCount(), mBaseline);
        EngineFixture::TearDown();
    }
    EngineAnimation animation;
    int32_t mBaseline = 0;
    // Outlives the test body: the tear-down's KillAll still calls the kill callbacks of
    // controllers the body dropped but nobody collected yet.
    KillCounter mCounter;
};

// h(g) = g (0.5 + g (1.5 - g)): the smooth fade's curve.
float Smooth(float g) { return g * (0.5f + g * (1.5f - g)); }

TEST_F(EngineAnimationTest, AFrameAdvancesByTheGameStepOrWithoutTimeSyncByTheRealStep) {
    FrameTimer::SetTimeScale(0.5f);
    Ptr<PC> game(new PC);
    game->SetLength(100);
    game->Play();
    Ptr<PC> real(new PC);
    real->SetLength(100);
    real->SetFlags(PC::eTimeSyncDisabled);
    real->Play();
    real->FadeTo(1, 0, 1, false, PC::eFadeSmooth);
    ASSERT_TRUE(GameEngine::Loop()); // the start frame
    EXPECT_EQ(game->GetTime(), 0);
    ASSERT_TRUE(GameEngine::Loop());
    const float gameStep = FrameTimer::GetFrameTime();
    const float realStep = FrameTimer::GetRawFrameTime();
    ASSERT_GT(realStep, gameStep) << "the time scale tells the two steps apart";
    EXPECT_FLOAT_EQ(game->GetTime(), gameStep);
    EXPECT_EQ(real->GetTime(), 0);
    EXPECT_FLOAT_EQ(real->GetContribution(), Smooth(realStep));

    // Without game time the frame still runs the pass: only real-time controllers move.
    FrameTimer::SetTimeScale(0);
    real->FadeTo(1, 0, 1, false, PC::eFadeSmooth);
    const float before = game->GetTime();
    ASSERT_TRUE(GameEngine::Loop());
    EXPECT_EQ(FrameTimer::GetFrameTime(), 0);
    EXPECT_EQ(game->GetTime(), before);
    EXPECT_FLOAT_EQ(real->GetContribution(), Smooth(FrameTimer::GetRawFrameTime()));
    FrameTimer::SetTimeScale(1);
}

TEST_F(EngineAnimationTest, ResumingTheEngineMarksEveryRootAsTimeJumped) {
    Ptr<PC> root(new PC);
    Ptr<PC> child(new PC);
    child->SetParent(root.get());
    Ptr<PC> alone(new PC);
    GameEngine::SetPaused(true);
    EXPECT_FALSE(root->HasFlags(PC::eTimeJumped)) << "pausing alone marks nothing";
    GameEngine::SetPaused(false);
    EXPECT_TRUE(root->HasFlags(PC::eTimeJumped));
    EXPECT_TRUE(alone->HasFlags(PC::eTimeJumped));
    EXPECT_FALSE(child->HasFlags(PC::eTimeJumped));
    root->Complete();
}

TEST_F(EngineAnimationTest, ASavedGameLoadKillsAndCollectsEveryController) {
    EngineSaveLoad world;
    SaveLoadManager::Initialize();
    Ptr<PC> held(new PC);
    held->SetLength(2);
    held->SetFlags(PC::eLooping);
    held->Play();
    held->GetKillCallbacks().Add(MakeMethodCallback(&mCounter, &KillCounter::OnKill));
    PC* loose = new PC;
    loose->SetLength(2);
    loose->Play();
    EXPECT_EQ(PC::GetCount(), mBaseline + 2);

    SaveLoadManager::RequestNewGame("next.lua", List<Symbol>());
    EXPECT_TRUE(SaveLoadManager::Update());
    EXPECT_EQ(mCounter.kills, 1);
    EXPECT_TRUE(held->HasFlags(PC::eCompleted));
    EXPECT_FALSE(held->HasFlags(PC::eActive));
    EXPECT_EQ(PC::GetCount(), mBaseline + 1) << "the unreferenced one was collected";
    SaveLoadManager::Shutdown();
}

TEST_F(EngineAnimationTest, ResettingActingPalettesDeletesEveryStatusAndRunsItsEndCallbacks) {
    using Status = ActingPaletteClass::PaletteClassStatus;
    struct Ended {
        int count = 0;
        void OnEnd(Status*) { ++count; }
    } ended;
    ActingPaletteClass cls;
    for (int slot : {1, 4}) ASSERT_TRUE(Status::RequestPaletteClass(slot, "Nobody", HandleBase(), &cls, false, -1, -1));
    Status::GetCurrentStatus(4, "Nobody")->mEndCallbacks.Add(MakeMethodCallback(&ended, &decltype(ended)::OnEnd));
    EngineSubsystems::Get().animation->ResetActingPalettes();
    EXPECT_EQ(Status::GetStatusCount(1, "Nobody"), 0);
    EXPECT_EQ(Status::GetStatusCount(4, "Nobody"), 0);
    EXPECT_EQ(ended.count, 1);
}

} // namespace
