#include <gtest/gtest.h>

#include <algorithm>

#include "app/GalaxyStoreLayer.h"
#include "app/SteamStoreLayer.h"
#include "app/SystemMessages.h"
#include "meta/FunctionImpl.h"
#include "resource/PropertySet.h"
#include "support/EngineTestKit.h"
#include "support/FakeStoreApis.h"

namespace {

using enginetest::EngineFixture;
using Steps = std::vector<std::string>;

const char* const kDrain = "PropertySet::ProcessPendingChanges";

// A frame with game time; "D" marks a drain of the deferred property-set callbacks.
const Steps kTimedFrame = {
    "FrameTimer::Tick",
    "PlaybackController::UpdateAll",
    "SoundSystem::Update", kDrain,
    "InputMapper::Update", kDrain,
    "Scene::Open",
    "Agent::ProcessPendingSetup",
    "SaveLoadManager::Update",
    "ScriptManager::Update", kDrain,
    "DialogManager::Update", kDrain,
    "ChoreAgent::UpdateAll",
    "AnimationManager::Update", kDrain,
    "NavCam::UpdateAll",
    "Mover::UpdateAll",
    "Selectable::UpdateAll",
    "Periodic::UpdateAll",
    "WalkAnimator::UpdateAll",
    "AsyncStreamManager::Poll",
    "SyncFs::Update",
    "Steam::Update",
    "Gog::Update",
    "GameEngine::RenderFrame",
    "ObjCacheMgr::PromoteLoadingCall",
    "SceneRenderer::RenderFrame",
    "RenderDevice::Present",
    "PendingSystemMessages::ServePending",
    "ObjCacheMgr::UpdateFrame",
    "BlockPool::TrimAll",
};

// A frame without game time.
const Steps kUntimedFrame = {
    "FrameTimer::Tick",
    "PlaybackController::UpdateAll",
    "PendingSystemMessages::ServePending",
    "ObjCacheMgr::UpdateFrame",
    "BlockPool::TrimAll",
};

class FrameLoopTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        window.CreateWindowAndDevice();
        FrameTimer::Start();
    }
    // Frames counted by presents.
    int RenderedOf(int frames) {
        const int before = window.presents;
        for (int i = 0; i < frames; ++i)
            GameEngine::Loop();
        return window.presents - before;
    }
};

TEST_F(FrameLoopTest, TimedAndUntimedFramesRunTheirStepsInOrder) {
    GameEngine::SetStepTrace(&trace);
    EXPECT_TRUE(GameEngine::Loop());
    EXPECT_EQ(trace, kTimedFrame);

    trace.clear();
    enginetest::gStepMs = 0;
    EXPECT_TRUE(GameEngine::Loop());
    EXPECT_EQ(trace, kUntimedFrame);
    EXPECT_EQ(GameEngine::GetCacheFrameNumber(), 2u);
    EXPECT_EQ(GameEngine::GetRenderPassNumber(), 1u);
}

TEST_F(FrameLoopTest, OnlyAFrameWithGameTimeTriesTheStoreLibrariesAndOnlyOnce) {
    test::CallLog log;
    test::FakeSteamApi steamApi(&log);
    test::FakeGalaxyApi galaxyApi(&log);
    steamApi.mbLibrary = false;
    galaxyApi.mbLibrary = false;
    SteamStoreLayer steam(steamApi);
    GalaxyStoreLayer galaxy(galaxyApi);
    InstallSteamLayer(&steam);
    InstallGalaxyLayer(&galaxy);
    steam.Prepare();
    galaxy.Prepare();
    enginetest::gStepMs = 0;
    EXPECT_TRUE(GameEngine::Loop());
    EXPECT_EQ(log, test::CallLog{});
    enginetest::gStepMs = 16;
    EXPECT_TRUE(GameEngine::Loop());
    EXPECT_TRUE(GameEngine::Loop());
    EXPECT_EQ(log, (test::CallLog{"steam LoadLibrary", "galaxy LoadLibrary"}));
    EXPECT_FALSE(steam.IsActive());
    EXPECT_FALSE(galaxy.IsActive());
    InstallSteamLayer(nullptr);
    InstallGalaxyLayer(nullptr);
}

std::vector<std::string>* gCallbackTrace = nullptr;
void NoteVolume(float) { gCallbackTrace->push_back("key callback"); }

TEST_F(FrameLoopTest, ChangeMadeByAScriptReachesItsCallbackAtTheNextDrain) {
    PropertySet set;
    set.AddKeyCallback(Symbol("Volume Music"), MakeFunctionCallback(&NoteVolume));
    gCallbackTrace = &trace;
    script.onUpdate = [&] { set.SetKeyValue(Symbol("Volume Music"), 0.5f, true); };
    GameEngine::SetStepTrace(&trace);
    GameEngine::Loop();
    GameEngine::SetStepTrace(nullptr);
    gCallbackTrace = nullptr;
    auto at = std::find(trace.begin(), trace.end(), "key callback");
    ASSERT_NE(at, trace.end());
    EXPECT_EQ(*(at - 1), kDrain);
    EXPECT_EQ(*(at - 2), "ScriptManager::Update");
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "key callback"), 1);
}

TEST_F(FrameLoopTest, PostUpdateScriptCallNeedsTheSwitchAndTheFunction) {
    struct Case { bool enabled, defined, called; } cases[] = {
        {false, false, false}, {false, true, false}, {true, false, false}, {true, true, true},
    };
    for (const Case& c : cases) {
        script.calls.clear();
        trace.clear();
        GameEngine::SetPostUpdateCallEnabled(c.enabled);
        script.definesPostUpdate = c.defined;
        GameEngine::SetStepTrace(&trace);
        GameEngine::Loop();
        EXPECT_EQ(script.calls.size(), c.called ? 1u : 0u) << c.enabled << c.defined;
        if (c.called) {
            // Called after the walk animators, drained, then the stream poll.
            auto at = std::find(trace.begin(), trace.end(), "EnginePostUpdate");
            ASSERT_NE(at, trace.end());
            EXPECT_EQ(*(at - 1), "WalkAnimator::UpdateAll");
            EXPECT_EQ(*(at + 1), kDrain);
            EXPECT_EQ(*(at + 2), "AsyncStreamManager::Poll");
        }
    }
}

TEST_F(FrameLoopTest, RenderDelaySkipsExactlyThatManyRenders) {
    for (int n : {0, 1, 3, 7}) {
        GameEngine::RaiseRenderDelay(n);
        EXPECT_EQ(RenderedOf(n), 0) << n;
        EXPECT_EQ(RenderedOf(1), 1) << n;
    }
    // Raising to less than what is left changes nothing.
    GameEngine::RaiseRenderDelay(3);
    GameEngine::RaiseRenderDelay(1);
    EXPECT_EQ(GameEngine::GetRenderDelay(), 3);
}

TEST_F(FrameLoopTest, ResumeSkipsFourRendersAndPausingTwiceIsOnePause) {
    GameEngine::SetPaused(true);
    GameEngine::SetPaused(true);
    EXPECT_TRUE(GameEngine::IsPaused());
    GameEngine::SetPaused(false);
    GameEngine::SetPaused(false);
    EXPECT_EQ(RenderedOf(4), 0);
    EXPECT_EQ(RenderedOf(1), 1);
}

TEST_F(FrameLoopTest, DisabledRenderingDrawsNothingWhileUpdatesGoOn) {
    GameEngine::SetRenderEnabled(false);
    EXPECT_EQ(RenderedOf(3), 0);
    EXPECT_EQ(script.updates, 3);
    GameEngine::SetRenderEnabled(true);
    EXPECT_EQ(RenderedOf(1), 1);
}

TEST_F(FrameLoopTest, LostDeviceIsServedInsteadOfDrawn) {
    window.deviceResetRequested = true;
    EXPECT_EQ(RenderedOf(2), 0);
    EXPECT_EQ(window.lostFrames, 2);
    EXPECT_EQ(GameEngine::GetRenderPassNumber(), 2u);
    EXPECT_EQ(script.updates, 2);
}

TEST_F(FrameLoopTest, WindowedIsAppliedOnTheThirdFrameOncePerProcess) {
    prefs.windowed = false;
    RenderedOf(5);
    ASSERT_EQ(window.windowedCalls, std::vector<bool>{false});

    // Not again after a restart: the frame count goes on.
    GameEngine::Initialize("");
    GameEngine::RequestRestart();
    GameEngine::Shutdown();
    GameEngine::Initialize("");
    RenderedOf(5);
    EXPECT_EQ(window.windowedCalls.size(), 1u);
}

TEST_F(FrameLoopTest, WindowedWaitsForLoadedPreferences) {
    prefs.loaded = false;
    RenderedOf(4);
    EXPECT_TRUE(window.windowedCalls.empty());
}

TEST_F(FrameLoopTest, LoopEndsWhenTheWindowIsHiddenOrGone) {
    EXPECT_TRUE(GameEngine::Loop());
    window.RequestClose();
    EXPECT_FALSE(GameEngine::Loop());
    window.DeleteWindow();
    EXPECT_FALSE(GameEngine::Loop());
}

TEST_F(FrameLoopTest, SystemMessagesAreServedAlsoWithoutGameTime) {
    enginetest::gStepMs = 0;
    int served = 0;
    PendingSystemMessages::Add([&] { ++served; });
    GameEngine::Loop();
    EXPECT_EQ(served, 1);
    EXPECT_EQ(PendingSystemMessages::GetPendingCount(), 0);
}

// Application::Run: a restart request made inside a frame ends the loop after that frame.
TEST_F(FrameLoopTest, RestartRequestEndsTheRunAfterItsFrame) {
    script.onUpdate = [] { GameEngine::RequestRestart(); };
    GameEngine::SetStepTrace(&trace);
    Application::Run();
    EXPECT_EQ(script.updates, 1);
    EXPECT_EQ(trace.back(), "BlockPool::TrimAll");
}

// An inactive application waits for messages, but never without a bound, so stream
// completions are still taken at the poll of every pass.
TEST_F(FrameLoopTest, InactiveApplicationWaitsBoundedAndActiveOneNever) {
    for (bool active : {true, false}) {
        window.active = active;
        window.waits.clear();
        int passes = 2;
        Application::AddIdleHandler(
            [](void* p) {
                if (--*static_cast<int*>(p) == 0)
                    Application::RequestQuit();
            },
            &passes);
        GameEngine::SetPaused(!active);
        Application::Run();
        Application::ResetForTest();
        if (active) {
            EXPECT_TRUE(window.waits.empty());
        } else {
            ASSERT_EQ(window.waits.size(), 2u);
            EXPECT_GT(window.waits[0], 0);
            EXPECT_EQ(window.waits[0], Application::kInactiveWaitMs);
        }
    }
}

TEST_F(FrameLoopTest, PausedPassesRunNoFrames) {
    struct Passes { int left; } passes{3};
    Application::AddIdleHandler(
        [](void* p) {
            auto* left = &static_cast<Passes*>(p)->left;
            if (--*left == 0)
                Application::RequestQuit();
        },
        &passes);
    GameEngine::SetPaused(true);
    Application::Run();
    EXPECT_EQ(passes.left, 0);
    EXPECT_EQ(FrameTimer::GetFrameCount(), 0);
}

} // namespace
