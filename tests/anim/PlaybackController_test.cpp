#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "anim/PlaybackController.h"
#include "core/String.h"
#include "meta/FunctionImpl.h"
#include "meta/Meta.h"
#include "meta/MethodOptimizedImpl.h"
#include "resource/HandleObjectInfo.h"
#include "scene/Scene.h"
#include "script/ScriptObject.h"
#include "stream/ResourceAddress.h"

namespace {

using PC = PlaybackController;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Records which callback lists fired, in order, as "name:kind".
struct CallRecorder {
    std::vector<std::string> calls;
    std::string name;
    void OnKill(PC*) { calls.push_back(name + ":kill"); }
    void OnComplete(PC*) { calls.push_back(name + ":complete"); }
    void OnPlayState(PC*) { calls.push_back(name + ":playstate"); }
    void OnFadeEnd(PC*) { calls.push_back(name + ":fadeend"); }

    void Watch(PC* c, const std::string& n) {
        name = n;
        c->GetKillCallbacks().Add(MakeMethodCallback(this, &CallRecorder::OnKill));
        c->GetCompletionCallbacks().Add(MakeMethodCallback(this, &CallRecorder::OnComplete));
        c->GetPlayStateCallbacks().Add(MakeMethodCallback(this, &CallRecorder::OnPlayState));
        c->GetFadeEndCallbacks().Add(MakeMethodCallback(this, &CallRecorder::OnFadeEnd));
    }
};

struct RecordingListener : PlaybackValueListener {
    std::string name;
    std::vector<std::string>* log = nullptr;
    std::vector<std::pair<float, float>> contributions;
    void OnContributionChanged(float o, float n) override { contributions.emplace_back(o, n); }
    void OnPriorityChanged(int32_t o, int32_t n) override {
        log->push_back(name + " priority " + std::to_string(o) + "->" + std::to_string(n));
    }
    void OnAdditiveMixChanged(float o, float n) override {
        log->push_back(name + " mix " + std::to_string(o) + "->" + std::to_string(n));
    }
};

class PlaybackControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        PC::CollectReleased();
        mBaseline = PC::GetCount();
    }
    void TearDown() override {
        PC::CollectReleased();
        EXPECT_EQ(PC::GetCount(), mBaseline) << "a test left controllers behind";
    }
    // A playing controller whose start frame has passed, so the next UpdateAll advances it.
    static Ptr<PC> Started(float length, uint32_t flags = 0) {
        Ptr<PC> c(new PC);
        c->SetLength(length);
        c->SetFlags(flags);
        c->Play();
        PC::UpdateAll(0.001f, 0.001f); // clears eJustStarted only
        return c;
    }
    int32_t mBaseline = 0;
};

// ---- life

TEST_F(PlaybackControllerTest, AControllerNobodyHoldsIsGoneAfterTheNextUpdateWhateverTheSteps) {
    const float steps[][2] = {{0, 0}, {0.1f, 0.1f}, {-1, -1}, {kNaN, kNaN}, {kInf, kInf}, {0, 0.5f}};
    for (const auto& s : steps) {
        PC* played = new PC;
        played->SetLength(1);
        played->Play();
        new PC;
        EXPECT_EQ(PC::GetCount(), mBaseline + 2);
        PC::UpdateAll(s[0], s[1]);
        EXPECT_EQ(PC::GetCount(), mBaseline) << "steps " << s[0] << ", " << s[1];
    }
}

TEST_F(PlaybackControllerTest, OneHeldOnlyByACallbackOfALaterUnheldControllerGoesInTheSameCall) {
    PC* earlier = new PC;
    PC* later = new PC;
    later->GetCompletionCallbacks().Add(MakeMethodCallback(earlier, &PC::Play));
    EXPECT_EQ(earlier->GetRefCount(), 1) << "the callback record holds its target";
    PC::UpdateAll(0, 0);
    EXPECT_EQ(PC::GetCount(), mBaseline);
}

TEST_F(PlaybackControllerTest, ReflectionListsItsMembersInOrderAndNamesItController) {
    MetaClassDescription* d = GetMetaClassDescription<PC>();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"mName", "Symbol"}, {"mRefCount", "int"},      {"mLength", "float"},       {"mTime", "float"},
        {"mTimeScale", "float"}, {"mContribution", "float"}, {"mSoundVolume", "float"},
        {"mAdditiveMix", "float"}, {"mFlags", "Flags"},   {"mLoops", "int"},          {"mPriority", "int"}};
    std::vector<std::pair<std::string, std::string>> members;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember)
        members.emplace_back(m->mpName, m->GetMemberClassDescription()->GetTypeName().c_str());
    EXPECT_EQ(members, expected);

    Ptr<PC> c(static_cast<PC*>(d->NewObject()));
    ASSERT_TRUE(c);
    String name;
    EXPECT_EQ(Meta::PerformOperation(c.get(), d, nullptr, MetaOperation_GetObjectName, &name), 1);
    EXPECT_STREQ(name.c_str(), "Controller");
    EXPECT_EQ(d->mLifecycle.mpCopyConstruct, nullptr) << "controllers are not copyable";
}

TEST_F(PlaybackControllerTest, ScriptUnlockEndsOnlyAPlayingLoopingOrPausedControllerThatDoesNotDrift) {
    struct Case {
        const char* what;
        uint32_t flags;
        bool pause;
        bool ended;
    } cases[] = {
        {"playing, looping", PC::eLooping, false, true},
        {"playing, paused", 0, true, true},
        {"playing, once", 0, false, false},
        {"drifting", PC::eLooping | PC::eDrift, false, false},
        {"fading out", PC::eLooping | PC::eFadingOut, false, false},
        {"completed", PC::eLooping | PC::eCompleted, false, false},
    };
    MetaClassDescription* d = GetMetaClassDescription<PC>();
    for (const Case& k : cases) {
        Ptr<PC> c(new PC);
        c->SetLength(2);
        if (k.pause) c->Pause();
        else c->Play();
        c->SetFlags(k.flags);
        CallRecorder rec;
        rec.Watch(c.get(), "c");
        EXPECT_EQ(Meta::PerformOperation(c.get(), d, nullptr, MetaOperation_ScriptLock, nullptr), 1);
        EXPECT_TRUE(c->HasFlags(PC::eScriptLocked));
        EXPECT_EQ(Meta::PerformOperation(c.get(), d, nullptr, MetaOperation_ScriptUnlock, nullptr), 1);
        EXPECT_FALSE(c->HasFlags(PC::eScriptLocked)) << k.what;
        EXPECT_EQ(!c->HasFlags(PC::eActive), k.ended) << k.what;
        const std::vector<std::string> endCalls = {"c:playstate", "c:complete"};
        EXPECT_EQ(rec.calls, k.ended ? endCalls : std::vector<std::string>{}) << k.what;
    }
}

TEST_F(PlaybackControllerTest, DeletingAScriptLockedControllerEmptiesItsProxy) {
    PC* c = new PC;
    Ptr<ScriptObject> proxy = ScriptObject::Create(c, GetMetaClassDescription<PC>());
    EXPECT_TRUE(c->HasFlags(PC::eScriptLocked));
    EXPECT_EQ(proxy->GetObject(), c);
    PC::UpdateAll(0, 0);
    EXPECT_EQ(proxy->GetObject(), nullptr);
    EXPECT_FALSE(ScriptObject::Find(c)) << "the proxy map forgot the dead controller";
    ScriptObject* raw = proxy.get();
    proxy = nullptr;
    delete raw;
}

TEST_F(PlaybackControllerTest, HandleLocksAreGivenBackWhenTheControllerIsDeleted) {
    HandleObjectInfo* record = HandleObjectInfo::Create(ResourceAddress(), nullptr, nullptr);
    ASSERT_NE(record, nullptr);
    record->ModifyRefCount(1);
    {
        Ptr<PC> c(new PC);
        for (int i = 0; i < 12; ++i) c->AddHandleLock(record); // past the first growth
        EXPECT_EQ(record->GetLockCount(), 12);
        EXPECT_EQ(c->GetHandleLockCount(), 12);
    }
    EXPECT_EQ(record->GetLockCount(), 12) << "held until the controller is deleted";
    PC::UpdateAll(0, 0);
    EXPECT_EQ(record->GetLockCount(), 0);
    record->ModifyRefCount(-1);
    HandleObjectInfo::DestroyUnreferenced();
}

// ---- time

TEST_F(PlaybackControllerTest, SetTimeWrapsOrClampsIntoTheLength) {
    {
        Ptr<PC> fresh(new PC);
        fresh->SetTime(5);
        EXPECT_EQ(fresh->GetLength(), 5);
        EXPECT_EQ(fresh->GetTime(), 5);
    }
    struct Case {
        bool looping;
        float in, out;
    } cases[] = {
        {false, -1, 9}, {false, 12, 10}, {false, kInf, 10}, {false, kNaN, 0}, {false, 3.5f, 3.5f},
        {true, 12, 2},  {true, kInf, 0}, {true, -kInf, 0},  {true, -1, 9},    {true, kNaN, 0},
    };
    for (const Case& k : cases) {
        Ptr<PC> c(new PC);
        c->SetLength(10);
        if (k.looping) c->SetFlags(PC::eLooping);
        c->SetTime(k.in);
        EXPECT_EQ(c->GetTime(), k.out) << (k.looping ? "looping " : "") << k.in;
        EXPECT_FALSE(std::signbit(c->GetTime())) << k.in;
        EXPECT_EQ(c->GetEffectiveTime(), c->GetTime());
    }
}

TEST_F(PlaybackControllerTest, LoopingUpdateWrapsCountsLoopsAndMovesTheFadeStart) {
    Ptr<PC> c = Started(2, PC::eLooping);
    c->SetTime(1.5f);
    PC::UpdateAll(5, 5);
    EXPECT_FLOAT_EQ(c->GetTime(), 0.5f);
    EXPECT_EQ(c->GetLoops(), 3);
    EXPECT_FLOAT_EQ(c->GetFadeStart(), -6);
}

TEST_F(PlaybackControllerTest, HugeOrInfiniteStepsOnALoopingControllerEnd) {
    struct Case {
        float step;
        int32_t minLoops, maxLoops;
        float time; // -1: anywhere in the length
    } cases[] = {
        {100, 50, 50, 1.5f},                         // past the wraps counted one by one
        {2e9f, 999999990, 1000000010, -1},           // counted by division
        {3e38f, INT32_MAX, INT32_MAX, -1},           // saturates
        {kInf, 0, 0, 0},                             // not finite: SetTime makes it 0
    };
    for (const Case& k : cases) {
        Ptr<PC> c = Started(2, PC::eLooping);
        c->SetTime(1.5f);
        PC::UpdateAll(k.step, k.step);
        EXPECT_GE(c->GetLoops(), k.minLoops) << k.step;
        EXPECT_LE(c->GetLoops(), k.maxLoops) << k.step;
        if (k.time >= 0) {
            EXPECT_FLOAT_EQ(c->GetTime(), k.time) << k.step;
        }
        EXPECT_GE(c->GetTime(), 0.0f);
        EXPECT_LE(c->GetTime(), 2.0f);
    }
}

TEST_F(PlaybackControllerTest, TheFirstUpdateAfterPlayOnlyClearsJustStarted) {
    Ptr<PC> c(new PC);
    c->SetLength(10);
    c->Play();
    EXPECT_TRUE(c->HasFlags(PC::eJustStarted | PC::ePlaying | PC::eActive));
    PC::UpdateAll(0, 0);
    EXPECT_TRUE(c->HasFlags(PC::eJustStarted)) << "a frame without time starts nothing";
    PC::UpdateAll(1, 1);
    EXPECT_FALSE(c->HasFlags(PC::eJustStarted));
    EXPECT_EQ(c->GetTime(), 0);
    PC::UpdateAll(1, 1);
    EXPECT_EQ(c->GetTime(), 1);
}

TEST_F(PlaybackControllerTest, APlayingControllerOfLengthZeroIsKilledAtItsFirstAdvancingUpdate) {
    Ptr<PC> c(new PC);
    CallRecorder rec;
    rec.Watch(c.get(), "c");
    c->Play();
    rec.calls.clear();
    PC::UpdateAll(0.1f, 0.1f);
    EXPECT_TRUE(rec.calls.empty());
    PC::UpdateAll(0.1f, 0.1f);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"c:kill", "c:playstate", "c:complete"}));
    EXPECT_TRUE(c->HasFlags(PC::eCompleted));
    EXPECT_FALSE(c->HasFlags(PC::ePlaying | PC::eActive));
}

// A length that is not at least 0.0001 (or no number at all) never plays: the first
// advancing update kills and completes it, so a wait on it returns.
TEST_F(PlaybackControllerTest, ImpossibleLengthsEndAtTheFirstAdvancingUpdate) {
    for (float length : {kNaN, -1.0f, -kInf, 0.00005f}) {
        for (bool looping : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (looping ? " looping" : ""));
            Ptr<PC> c(new PC);
            c->SetLength(length);
            if (looping) c->SetFlags(PC::eLooping);
            c->Play();
            PC::UpdateAll(0.1f, 0.1f);
            PC::UpdateAll(0.1f, 0.1f);
            EXPECT_TRUE(c->HasFlags(PC::eCompleted));
            EXPECT_FALSE(c->HasFlags(PC::ePlaying | PC::eActive));
        }
    }
    // A time that is no number gives a fresh controller no length.
    Ptr<PC> fresh(new PC);
    fresh->SetTime(kNaN);
    EXPECT_EQ(fresh->GetLength(), 0);
    EXPECT_EQ(fresh->GetTime(), 0);
    fresh->Play();
    PC::UpdateAll(0.1f, 0.1f);
    PC::UpdateAll(0.1f, 0.1f);
    EXPECT_TRUE(fresh->HasFlags(PC::eCompleted));
}

TEST_F(PlaybackControllerTest, BackwardTimeScalesAndExactEnds) {
    struct Case {
        const char* what;
        bool looping;
        float scale, from, step;
        float time;
        int32_t loops;
        bool killPending;
    } cases[] = {
        {"backward past the start", false, -1, 0.5f, 1, 0, 0, true},
        {"backward onto the start", false, -1, 0.5f, 0.5f, 0, 0, false},
        {"backward past the start, looping", true, -1, 0.5f, 1.25f, 1.25f, 1, false},
        {"backward three times round, looping", true, -2, 0.5f, 2.5f, 1.5f, 3, false},
        {"onto the end", false, 1, 1.5f, 0.5f, 2, 0, false},
        {"onto the end, looping", true, 1, 1.5f, 0.5f, 2, 0, false},
        {"just past the end", false, 1, 1.5f, 0.75f, 2, 0, true},
        {"just past the end, looping", true, 1, 1.5f, 0.75f, 0.25f, 1, false},
        {"a time scale that is no number", false, kNaN, 1, 0.5f, 1, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Ptr<PC> c = Started(2, k.looping ? uint32_t(PC::eLooping) : 0u);
        c->SetTimeScale(k.scale);
        c->SetTime(k.from);
        PC::UpdateAll(k.step, k.step);
        EXPECT_FLOAT_EQ(c->GetTime(), k.time);
        EXPECT_EQ(c->GetLoops(), k.loops);
        EXPECT_EQ(c->HasFlags(PC::eKillPending), k.killPending);
        PC::UpdateAll(0.001f, 0.001f);
        EXPECT_EQ(c->HasFlags(PC::eCompleted), k.killPending) << "a pending kill completes next frame";
    }
}

// Played and killed before any update: over, not starting, so nothing waits on it.
TEST_F(PlaybackControllerTest, ACompletionInTheStartFrameEndsTheStart) {
    Ptr<PC> c(new PC);
    c->SetLength(2);
    c->Play();
    c->Kill();
    EXPECT_FALSE(c->HasFlags(PC::eActive | PC::eJustStarted));
    EXPECT_TRUE(c->HasFlags(PC::eCompleted));
    c->Play(); // played again: a new start
    EXPECT_TRUE(c->HasFlags(PC::eActive | PC::eJustStarted));
}

// A fade whose ends or contribution are no number ends at its next step (a fade-out of
// such a contribution ends the controller at once, as one of nothing does).
TEST_F(PlaybackControllerTest, FadesOverNoNumberEnd) {
    struct Case {
        const char* what;
        void (*start)(PC*);
        bool completed;
    } cases[] = {
        {"toward no number", [](PC* c) { c->FadeTo(1, 0, kNaN, false, PC::eFadeLinear); }, false},
        {"from no number", [](PC* c) { c->FadeTo(1, kNaN, 1, false, PC::eFadeSmooth); }, false},
        {"in to a contribution that is no number",
         [](PC* c) {
             c->SetContribution(kNaN);
             c->FadeIn(1, PC::eFadeLinear);
         },
         false},
        {"out from a contribution that is no number",
         [](PC* c) {
             c->SetContribution(kNaN);
             c->FadeOut(1, PC::eFadeLinear);
         },
         true},
        {"out over a duration that is no number", [](PC* c) { c->FadeOut(kNaN, PC::eFadeLinear); }, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Ptr<PC> c = Started(10);
        k.start(c.get());
        PC::UpdateAll(0.25f, 0.25f); // a fade-in plays anew: this frame only starts it
        PC::UpdateAll(0.25f, 0.25f);
        EXPECT_FALSE(c->HasFlags(PC::eFadeActive));
        EXPECT_EQ(c->HasFlags(PC::eCompleted), k.completed);
        if (!k.completed) {
            EXPECT_TRUE(std::isfinite(c->GetContribution()));
        }
    }
}

TEST_F(PlaybackControllerTest, AnOvershootEndsTheNextFrameOrPausesWithEndPause) {
    for (bool endPause : {false, true}) {
        Ptr<PC> c = Started(1, endPause ? uint32_t(PC::eEndPause) : 0u);
        CallRecorder rec;
        rec.Watch(c.get(), "c");
        PC::UpdateAll(1.5f, 1.5f);
        EXPECT_EQ(c->GetTime(), 1);
        EXPECT_TRUE(c->HasFlags(PC::eKillPending));
        EXPECT_TRUE(rec.calls.empty());
        PC::UpdateAll(0.1f, 0.1f);
        EXPECT_FALSE(c->HasFlags(PC::eKillPending));
        EXPECT_TRUE(c->HasFlags(PC::eCompleted));
        if (!endPause) {
            EXPECT_EQ(rec.calls, (std::vector<std::string>{"c:kill", "c:playstate", "c:complete"}));
            EXPECT_FALSE(c->HasFlags(PC::ePlaying | PC::eActive));
        } else {
            EXPECT_EQ(rec.calls, std::vector<std::string>{"c:kill"});
            EXPECT_TRUE(c->HasFlags(PC::eActive | PC::ePaused));
            EXPECT_TRUE(c->IsPaused());
            EXPECT_EQ(c->GetTime(), 1);
        }
    }
}

TEST_F(PlaybackControllerTest, TimeSyncDisabledHoldsTheTimeAtZeroWhileAFadeAdvances) {
    Ptr<PC> c = Started(10, PC::eTimeSyncDisabled);
    c->FadeTo(1, 0, 1, false, PC::eFadeLinear);
    PC::UpdateAll(0.25f, 0.5f);
    EXPECT_EQ(c->GetTime(), 0);
    EXPECT_FLOAT_EQ(c->GetContribution(), 0.25f) << "a linear fade steps by the game step";
    PC::UpdateAll(0, 0.5f);
    EXPECT_EQ(c->GetTime(), 0);
    EXPECT_FLOAT_EQ(c->GetContribution(), 0.25f) << "advanced by the real step, faded by the game step";
}

TEST_F(PlaybackControllerTest, TheTimeStepFollowsTheRootsScene) {
    struct Case {
        const char* what;
        float sceneScale;
        bool child, deleteScene;
        float expectedTime;
        float effectiveScale;
    } cases[] = {
        {"root at 0.5", 0.5f, false, false, 0.5f, 1.0f},
        {"child of a root at 0.5", 0.5f, true, false, 0.5f, 1.0f},
        {"deleted scene", 0.5f, false, true, 1.0f, 2.0f},
        {"scene at 0", 0.0f, false, false, 0.0f, 0.0f},
    };
    for (const Case& k : cases) {
        Scene* scene = new Scene;
        scene->mTimeScale = k.sceneScale;
        Ptr<PC> root(new PC);
        root->SetTimeScale(2);
        root->SetScene(scene);
        Ptr<PC> child;
        Ptr<PC> timed = root;
        if (k.child) {
            child = new PC;
            child->SetLength(10);
            child->Play(); // plays itself before it joins: an inactive root leaves it playing
            child->SetParent(root.get());
            child->SetScene(nullptr);
            child->SetScene(scene); // held on the root, not the child
            timed = child;
            EXPECT_EQ(child->GetScene(), scene);
        } else {
            root->SetLength(10);
            root->Play();
        }
        if (k.deleteScene) delete scene;
        PC::UpdateAll(1, 1);
        PC::UpdateAll(1, 1);
        EXPECT_FLOAT_EQ(timed->GetTime(), k.expectedTime * (k.child ? 1.0f : 2.0f)) << k.what;
        EXPECT_FLOAT_EQ(timed->GetEffectiveTimeScale(), k.effectiveScale) << k.what;
        if (!k.deleteScene) delete scene;
        EXPECT_EQ(root->GetScene(), nullptr);
        root->Complete(); // a tree stays until its root completes
    }
}

// ---- fades

TEST_F(PlaybackControllerTest, ALinearFadeOutOnARootStepsDownThenEndsAndKills) {
    Ptr<PC> c = Started(100);
    CallRecorder rec;
    rec.Watch(c.get(), "c");
    c->FadeOut(1, PC::eFadeLinear);
    EXPECT_TRUE(c->HasFlags(PC::eFadingOut | PC::eFadeActive));
    const float expected[] = {0.75f, 0.5f, 0.25f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        PC::UpdateAll(0.25f, 0.25f);
        EXPECT_FLOAT_EQ(c->GetEffectiveContribution(), expected[i]) << "step " << i;
        EXPECT_EQ(rec.calls.empty(), i < 3) << "step " << i;
    }
    EXPECT_EQ(rec.calls, std::vector<std::string>{"c:fadeend"});
    EXPECT_TRUE(c->HasFlags(PC::eKillPending));
    EXPECT_FALSE(c->HasFlags(PC::eFadeActive | PC::eFadingOut));
    PC::UpdateAll(0.25f, 0.25f);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"c:fadeend", "c:kill", "c:playstate", "c:complete"}));
    EXPECT_TRUE(c->HasFlags(PC::eCompleted));
}

TEST_F(PlaybackControllerTest, AFadeOutOverNoTimeStopsAndCompletesAtOnce) {
    Ptr<PC> c = Started(100);
    CallRecorder rec;
    rec.Watch(c.get(), "c");
    c->FadeOut(0, PC::eFadeLinear);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"c:playstate", "c:complete"}));
    EXPECT_FALSE(c->HasFlags(PC::eActive | PC::ePlaying));
    EXPECT_TRUE(c->HasFlags(PC::eCompleted));
}

TEST_F(PlaybackControllerTest, ASmoothFadeIsHalfwayAtHalfItsDuration) {
    Ptr<PC> c = Started(100);
    c->FadeTo(1, 0.2f, 0.8f, false, PC::eFadeSmooth);
    PC::UpdateAll(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(c->GetContribution(), 0.5f);
    PC::UpdateAll(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(c->GetContribution(), 0.8f);
    EXPECT_FALSE(c->HasFlags(PC::eFadeActive));
}

TEST_F(PlaybackControllerTest, FadeToTheSameValueStartsNoFadeAndCrossFadeCanTakeTheOutgoingContribution) {
    Ptr<PC> c = Started(100);
    c->FadeTo(1, 0.4f, 0.4f, false, PC::eFadeLinear);
    EXPECT_FALSE(c->HasFlags(PC::kFadeFlags));
    EXPECT_FLOAT_EQ(c->GetContribution(), 0.4f);

    Ptr<PC> out = Started(100);
    out->SetContribution(0.5f);
    Ptr<PC> in = Started(100);
    in->SetContribution(0);
    PC::CrossFade(out.get(), in.get(), 1, -1, 0);
    EXPECT_TRUE(out->HasFlags(PC::eFadingOut | PC::eFadeActive));
    EXPECT_TRUE(in->HasFlags(PC::eFadeActive));
    for (int i = 0; i < 4; ++i) PC::UpdateAll(0.25f, 0.25f);
    EXPECT_FLOAT_EQ(in->GetContribution(), 0.5f);
    EXPECT_FALSE(in->HasFlags(PC::eFadeActive));
    EXPECT_FLOAT_EQ(out->GetContribution(), 0);
    EXPECT_TRUE(out->HasFlags(PC::eKillPending));
}

// Fades work on the own contribution, so a child under a parent below 1 ends on time.
TEST_F(PlaybackControllerTest, ALinearFadeInOnAChildUnderAHalfParentEndsAtItsFourthStep) {
    Ptr<PC> parent(new PC);
    parent->SetContribution(0.5f);
    Ptr<PC> child(new PC);
    child->SetLength(100);
    child->SetParent(parent.get());
    CallRecorder rec;
    rec.Watch(child.get(), "child");
    child->FadeIn(1, PC::eFadeLinear);
    rec.calls.clear();
    PC::UpdateAll(0.25f, 0.25f); // start frame
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        PC::UpdateAll(0.25f, 0.25f);
        EXPECT_FLOAT_EQ(child->GetContribution(), expected[i]) << "step " << i;
        EXPECT_FLOAT_EQ(child->GetEffectiveContribution(), expected[i] / 2) << "step " << i;
        EXPECT_EQ(rec.calls.empty(), i < 3) << "step " << i;
    }
    EXPECT_EQ(rec.calls, std::vector<std::string>{"child:fadeend"});
    EXPECT_FALSE(child->HasFlags(PC::kFadeFlags));

    child->FadeTo(1, 1, 0.5f, true, PC::eFadeLinear);
    for (int i = 0; i < 4; ++i) PC::UpdateAll(0.25f, 0.25f);
    EXPECT_FLOAT_EQ(child->GetContribution(), 0.5f);
    EXPECT_TRUE(child->HasFlags(PC::ePaused)) << "pause at the end of the fade";
    EXPECT_FALSE(child->HasFlags(PC::kFadeFlags));

    child->FadeTo(1, 0.5f, 1, true, PC::eFadeLinear);
    child->Play();
    for (int i = 0; i < 5; ++i) PC::UpdateAll(0.25f, 0.25f); // the start frame, then four steps
    EXPECT_FLOAT_EQ(child->GetContribution(), 1);
    EXPECT_TRUE(child->HasFlags(PC::ePaused)) << "a rising fade pauses at its end too";
    child->SetParent(nullptr);
}

// ---- tree and listeners

TEST_F(PlaybackControllerTest, AChildTakesItsParentsContributionVolumeAndTime) {
    Ptr<PC> parent(new PC);
    parent->SetLength(10);
    parent->SetContribution(0.5f);
    parent->SetSoundVolume(0.25f);
    parent->SetTime(3);
    Ptr<PC> child(new PC);
    child->SetContribution(0.5f);
    child->SetSoundVolume(2);
    child->SetParent(parent.get());
    EXPECT_EQ(parent->GetFirstChild(), child.get());
    EXPECT_FLOAT_EQ(child->GetEffectiveContribution(), 0.25f);
    EXPECT_FLOAT_EQ(child->GetEffectiveSoundVolume(), 0.5f);
    EXPECT_EQ(child->GetEffectiveTime(), 0) << "time follows only with eTimeFromParent";
    child->SetTimeFromParent();
    EXPECT_EQ(child->GetEffectiveTime(), 3);
    parent->SetTime(4);
    parent->SetContribution(1);
    parent->SetSoundVolume(1);
    EXPECT_EQ(child->GetEffectiveTime(), 4);
    EXPECT_FLOAT_EQ(child->GetEffectiveContribution(), 0.5f);
    EXPECT_FLOAT_EQ(child->GetEffectiveSoundVolume(), 2);
    EXPECT_EQ(child->GetRoot().get(), parent.get());

    child->SetParent(child.get());
    EXPECT_EQ(child->GetParent().get(), parent.get()) << "a cycle is refused";
    parent->SetParent(child.get());
    EXPECT_FALSE(parent->GetParent()) << "a cycle is refused";

    child->SetParent(nullptr);
    EXPECT_EQ(parent->GetFirstChild(), nullptr);
    EXPECT_FLOAT_EQ(child->GetEffectiveContribution(), 0.5f);
    EXPECT_EQ(child->GetEffectiveTime(), child->GetTime());
    EXPECT_EQ(parent->GetCompletionCallbacks().Count(), 0) << "the detach callback left too";
}

TEST_F(PlaybackControllerTest, WhenARootCompletesOnlyChildrenThatPlayedThemselvesStayActive) {
    Ptr<PC> root(new PC);
    root->SetLength(10);
    Ptr<PC> ownPlayer(new PC);
    ownPlayer->SetLength(10);
    ownPlayer->Play();
    ownPlayer->SetParent(root.get());
    root->Play();
    Ptr<PC> follower(new PC);
    follower->SetParent(root.get());
    EXPECT_TRUE(follower->HasFlags(PC::eActive));
    follower->Play();
    EXPECT_FALSE(follower->HasFlags(PC::ePlaying)) << "Play on the child of an active root";
    EXPECT_TRUE(ownPlayer->HasFlags(PC::eActive));

    root->Complete();
    EXPECT_FALSE(follower->GetParent());
    EXPECT_FALSE(ownPlayer->GetParent());
    EXPECT_FALSE(follower->HasFlags(PC::eActive));
    EXPECT_TRUE(ownPlayer->HasFlags(PC::eActive));
    EXPECT_EQ(root->GetFirstChild(), nullptr);
}

TEST_F(PlaybackControllerTest, ListenersSeeTheContributionWhileActiveAndHearOnlyOfChanges) {
    std::vector<std::string> log;
    RecordingListener first, second;
    first.name = "first";
    second.name = "second";
    first.log = second.log = &log;
    Ptr<PC> c(new PC);
    c->SetLength(10);
    c->AddValueListener(&first);
    c->AddValueListener(&second);
    c->SetContribution(0.5f);
    EXPECT_TRUE(first.contributions.empty()) << "inactive: listeners see 0 already";
    c->Play();
    c->SetContribution(0.25f);
    c->Stop();
    const std::vector<std::pair<float, float>> seen = {{0, 0.5f}, {0.5f, 0.25f}, {0.25f, 0}};
    EXPECT_EQ(first.contributions, seen);
    EXPECT_EQ(second.contributions, seen);
    EXPECT_EQ(c->GetListenerContribution(), 0);

    c->SetPriority(0);
    c->SetAdditiveMix(1);
    EXPECT_TRUE(log.empty()) << "an unchanged value tells nobody";
    c->SetPriority(3);
    c->SetAdditiveMix(0.5f);
    EXPECT_EQ(log, (std::vector<std::string>{"first priority 0->3", "second priority 0->3",
                                              "first mix 1.000000->0.500000", "second mix 1.000000->0.500000"}));
    c->RemoveValueListener(&first);
    c->RemoveValueListener(&second);
}

// ---- walks that meet deletions

Ptr<PC>* gHolder = nullptr;
int gCollects = 0;

// A completion callback that lets go of another controller and collects, as a chore
// instance's destructor does.
void DropAndCollect(PC*) {
    if (gHolder) *gHolder = nullptr;
    ++gCollects;
    PC::CollectReleased();
}

TEST_F(PlaybackControllerTest, ACollectionInsideAWalkIsLeftToTheOutermostWalk) {
    for (bool viaKillAll : {false, true}) {
        Ptr<PC> first = Started(1);
        Ptr<PC> second(new PC); // the walk's next controller while the first completes
        gHolder = &second;
        gCollects = 0;
        first->GetCompletionCallbacks().Add(MakeFunctionCallback(&DropAndCollect));
        if (viaKillAll) {
            PC::KillAll();
        } else {
            PC::UpdateAll(2, 2); // overshoot: kill pending
            PC::UpdateAll(2, 2); // completes
        }
        EXPECT_EQ(gCollects, 1);
        EXPECT_TRUE(first->HasFlags(PC::eCompleted));
        EXPECT_EQ(PC::GetCount(), mBaseline + 1) << "the dropped one went in the same call";
        gHolder = nullptr;
    }
}

TEST_F(PlaybackControllerTest, AControllerOutlivesTheWalkOfItsOwnCallbacks) {
    Ptr<PC> c(new PC);
    PC* raw = c.get();
    gHolder = &c; // its completion drops the last reference and collects, outside any walk
    gCollects = 0;
    raw->GetCompletionCallbacks().Add(MakeFunctionCallback(&DropAndCollect));
    raw->Complete();
    EXPECT_EQ(gCollects, 1);
    EXPECT_TRUE(raw->HasFlags(PC::eCompleted));
    EXPECT_EQ(PC::GetCount(), mBaseline + 1) << "kept across its own walk";
    PC::CollectReleased();
    EXPECT_EQ(PC::GetCount(), mBaseline);
    gHolder = nullptr;
}

} // namespace
