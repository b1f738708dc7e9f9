// Palette idles on agents: fade times and curves of requests, the overlap of a new idle
// over the old one, repeats, stops and failures, the agent keys that follow the group, the
// monitor's purge, dying classes, stopping a dialog's statuses and deletion while the frame
// walk runs.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "chore/ActorAgentMapper.h"
#include "meta/MethodOptimizedImpl.h"
#include "chore/support/PaletteWorld.h"

namespace {

using palettetest::PalettePC;
using palettetest::PaletteStatus;

constexpr float kPaletteAbsent = -2.0f; // a preference row value: the key is missing

struct PaletteEndRecorder {
    std::vector<PaletteStatus*> ended;
    bool wipeOnEnd = false;
    void OnEnd(PaletteStatus* status) {
        ended.push_back(status);
        if (wipeOnEnd) {
            wipeOnEnd = false;
            PaletteStatus::DeleteAllStatuses();
        }
    }
};

class PalettePlaybackTest : public palettetest::PaletteWorld {
protected:
    void SetUp() override {
        PaletteWorld::SetUp();
        NewAnimation("calm.anm", 2.0f);
        NewAnimation("happy.anm", 4.0f);
        NewAnimation("talk.anm", 1.0f);
        NewAnimation("mumble.anm", 1.0f);
        mClass = std::make_unique<ActingPaletteClass>();
        mClass->mName = "mood";
        mCalm = mClass->GetDefaultGroup();
        mCalm->mIdle = Anim("calm.anm");
        mCalm->mTalkingIdle = Anim("talk.anm");
        mHappy = mClass->CreatePaletteGroup("happy");
        mHappy->mIdle = Anim("happy.anm");
        mHappy->mMumbleMouth = Anim("mumble.anm");
        mEmpty = mClass->CreatePaletteGroup("empty"); // no idle at all
        mBob = Actor("Bob");
    }
    void TearDown() override {
        PaletteStatus::DeleteAllStatuses();
        mClass.reset();
        PaletteWorld::TearDown();
    }
    bool Request(ActingPaletteGroup* group, int32_t owner = -1, int slot = 1) {
        return PaletteStatus::RequestPaletteClass(slot, "Bob", HandleBase(), mClass.get(), false,
                                                  group ? group->GetUniqueID() : -1, owner);
    }
    static PaletteStatus* Current(int slot = 1) { return PaletteStatus::GetCurrentStatus(slot, "Bob"); }
    static int32_t Count(int slot = 1) { return PaletteStatus::GetStatusCount(slot, "Bob"); }
    // Frames until the current status's fade-in is complete.
    static void Settle() {
        for (int i = 0; i < 40 && Current() && Current()->mState == PaletteStatus::eStatusFadingIn; ++i) Frame(0.1f);
    }
    void SetPref(const char* key, float value) {
        if (value == kPaletteAbsent) mPrefs.RemoveKey(Symbol(key));
        else mPrefs.SetKeyValue(Symbol(key), value, true);
    }

    std::unique_ptr<ActingPaletteClass> mClass;
    ActingPaletteGroup* mCalm = nullptr;
    ActingPaletteGroup* mHappy = nullptr;
    ActingPaletteGroup* mEmpty = nullptr;
    Agent* mBob = nullptr;
};

// s(g) = g (0.5 + g (1.5 - g)): the eased fade.
float PaletteEased(float g) { return g * (0.5f + g * (1.5f - g)); }

} // namespace

TEST_F(PalettePlaybackTest, FadeTimesAndCurvesFollowPreferencesGroupsAndTheClass) {
    struct Row {
        const char* what;
        float prefIn, prefTime;
        float fromOverride; // NAN: no idle plays before
        float toOverride;
        bool instant;
        int32_t kind;
        float afterTenth; // the new idle's contribution 0.1 s into its fade
    } rows[] = {
        {"the preference's default", kPaletteAbsent, kPaletteAbsent, NAN, -1.0f, false, 1, 0.1f / 0.5f},
        {"the transition time", kPaletteAbsent, 0.25f, NAN, -1.0f, false, 1, 0.1f / 0.25f},
        {"the in-time override wins", 0.2f, 0.25f, NAN, 0.7f, false, 1, 0.1f / 0.2f},
        {"the group's own time", kPaletteAbsent, kPaletteAbsent, NAN, 0.7f, false, 1, 0.1f / 0.7f},
        {"a group time of 0 cuts", kPaletteAbsent, kPaletteAbsent, NAN, 0.0f, false, 1, 1.0f},
        {"an instant class cuts", kPaletteAbsent, kPaletteAbsent, NAN, 0.7f, true, 1, 1.0f},
        {"the in-time override only starts", 0.2f, kPaletteAbsent, -1.0f, -1.0f, false, 1, 0.1f / 0.5f},
        {"from 0.2 to no override", kPaletteAbsent, kPaletteAbsent, 0.2f, -1.0f, false, 1, 0.1f / 0.2f},
        {"from 0.2 to 0.7", kPaletteAbsent, kPaletteAbsent, 0.2f, 0.7f, false, 1, 0.1f / 0.7f},
        {"ease in and out", kPaletteAbsent, kPaletteAbsent, NAN, -1.0f, false, 2, PaletteEased(0.2f)},
        {"ease in and out over an idle", kPaletteAbsent, kPaletteAbsent, -1.0f, -1.0f, false, 2, PaletteEased(0.2f)},
        {"the unused kind is linear", kPaletteAbsent, kPaletteAbsent, NAN, -1.0f, false, 3, 0.1f / 0.5f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        PaletteStatus::DeleteAllStatuses();
        SetPref("Style Idle Transition In Time Override", r.prefIn);
        SetPref("Style Idle Transition Time", r.prefTime);
        mClass->mInstantChange = false;
        if (!std::isnan(r.fromOverride)) {
            mCalm->mIdleTransitionTimeOverride = r.fromOverride;
            mCalm->mIdleTransitionKind = 1;
            ASSERT_TRUE(Request(mCalm));
            Frame(0.05f);
            Frame(0.7f);
            Settle();
            Frame(0.3f); // the calm idle at 1.05 s of 2
            ASSERT_EQ(Current()->mState, PaletteStatus::eStatusActive);
        }
        mClass->mInstantChange = r.instant;
        mHappy->mIdleTransitionTimeOverride = r.toOverride;
        mHappy->mIdleTransitionKind = r.kind;
        ASSERT_TRUE(Request(mHappy));
        PaletteStatus* s = Current();
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(s->mpController);
        EXPECT_EQ(s->mpController->GetPriority(), std::isnan(r.fromOverride) ? -600 : -599);
        Frame(0.1f); // a controller's first frame only starts it
        Frame(0.1f);
        EXPECT_NEAR(Contribution(s), r.afterTenth, 1e-4f);
    }
}

TEST_F(PalettePlaybackTest, ANewIdleOverlapsInPhaseOneLevelUpThenTheOldFadesOutAndItTakesTheBase) {
    ASSERT_TRUE(Request(nullptr)); // the default group: calm
    PaletteStatus* first = Current();
    EXPECT_EQ(first->mGroupID, mCalm->GetUniqueID());
    EXPECT_EQ(first->mPriority, -600);
    EXPECT_EQ(first->mpController->GetName(), Symbol("calm.anm"));
    EXPECT_TRUE(first->mpController->HasFlags(PalettePC::eLooping | PalettePC::ePlaying));
    Frame(0.1f);
    Settle();
    EXPECT_EQ(first->mState, PaletteStatus::eStatusActive);
    Frame(0.5f);
    const float phase = first->mpController->GetEffectiveTime() / 2.0f;
    ASSERT_GT(phase, 0.0f);

    ASSERT_TRUE(Request(mHappy));
    PaletteStatus* second = Current();
    ASSERT_NE(second, first);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(second->mpPrevious.get(), first);
    EXPECT_EQ(second->mPriority, -599);
    EXPECT_EQ(second->mState, PaletteStatus::eStatusFadingIn);
    EXPECT_NEAR(second->mpController->GetEffectiveTime(), phase * 4.0f, 1e-4f) << "in phase with the first";

    Frame(0.25f); // starts the controller
    Frame(0.25f);
    EXPECT_EQ(first->mState, PaletteStatus::eStatusActive) << "the first plays on under the fade";
    Frame(0.25f);
    EXPECT_EQ(second->mState, PaletteStatus::eStatusActive);
    EXPECT_EQ(first->mState, PaletteStatus::eStatusFadingOut);
    EXPECT_EQ(second->mPriority, -599) << "until the first has ended";
    Frame(0.02f); // past the 0.01 s fade-out
    Frame(0.02f);
    EXPECT_EQ(second->mPriority, -600);
    EXPECT_EQ(second->mpController->GetPriority(), -600);
    EXPECT_EQ(second->mpPrevious.get(), nullptr);
    EXPECT_EQ(Count(), 1) << "the released first went at the monitor's update";
    EXPECT_EQ(Current(), second);
}

TEST_F(PalettePlaybackTest, RepeatsStopsAndRequestsThatCannotPlay) {
    ASSERT_TRUE(Request(mCalm));
    EXPECT_FALSE(Request(mCalm)) << "already playing";
    EXPECT_FALSE(Request(nullptr)) << "the default group is the same idle";
    EXPECT_EQ(Count(), 1);
    Settle();

    // No class: the current idle fades out over the out-time override.
    mPrefs.SetKeyValue(Symbol("Style Idle Transition Out Time Override"), 0.4f, true);
    EXPECT_TRUE(PaletteStatus::RequestPaletteClass(1, "Bob", HandleBase(), nullptr, false, -1, -1));
    PaletteStatus* first = Current();
    EXPECT_EQ(first->mState, PaletteStatus::eStatusFadingOut);
    Frame(0.1f);
    EXPECT_NEAR(Contribution(first), 0.75f, 1e-4f) << "a fade-out runs from the next frame";

    // The same request while it fades out restarts it and stacks a new status above it.
    EXPECT_TRUE(Request(mCalm));
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(first->mState, PaletteStatus::eStatusFadingIn);
    EXPECT_EQ(Current()->mpPrevious.get(), first);

    // A group with nothing to play: at once active, the idle before it stopped in 0.01 s.
    ASSERT_TRUE(Request(mEmpty));
    PaletteStatus* silent = Current();
    EXPECT_EQ(silent->mState, PaletteStatus::eStatusActive);
    EXPECT_FALSE(silent->mpController);
    EXPECT_EQ(Count(), 3);
    // A group id the class lacks plays nothing either.
    ASSERT_TRUE(PaletteStatus::RequestPaletteClass(1, "Bob", HandleBase(), mClass.get(), false, 999, -1));
    EXPECT_EQ(Current()->mState, PaletteStatus::eStatusActive);
    EXPECT_FALSE(Current()->mpController);

    // Slots outside 1 to 4 have no table.
    for (int slot : {0, 5}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(PaletteStatus::GetCurrentStatus(slot, "Bob"), nullptr);
        EXPECT_FALSE(Request(mHappy, -1, slot));
        EXPECT_FALSE(PaletteStatus::RequestAnimOrChore(slot, "Bob", Anim("happy.anm"), false, -1));
        EXPECT_TRUE(PaletteStatus::RequestAnimOrChore(slot, "Bob", AnimOrChore(), false, -1));
        EXPECT_EQ(PaletteStatus::GetStatusCount(slot, "Bob"), 0);
    }
    EXPECT_EQ(PaletteStatus::GetStatusCount(1, "bob"), 0) << "names are case-sensitive";
}

TEST_F(PalettePlaybackTest, AnAnimOrChoreIdleRefusesASwitchBetweenResolvingAndNot) {
    ASSERT_TRUE(PaletteStatus::RequestAnimOrChore(2, "Bob", Anim("happy.anm"), true, 4));
    PaletteStatus* s = PaletteStatus::GetCurrentStatus(2, "Bob");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->mSource, PaletteStatus::eSourceAnimOrChore);
    EXPECT_EQ(s->mGroupID, -1);
    EXPECT_EQ(s->mOwnerID, 4);
    EXPECT_TRUE(s->mbRequestFlag);
    EXPECT_EQ(s->mState, PaletteStatus::eStatusFadingIn);
    EXPECT_FALSE(PaletteStatus::RequestAnimOrChore(2, "Bob", Anim("missing.anm"), false, -1))
        << "one resolves, the other does not";
    EXPECT_TRUE(PaletteStatus::RequestAnimOrChore(2, "Bob", Anim("calm.anm"), false, -1));
    EXPECT_EQ(PaletteStatus::GetStatusCount(2, "Bob"), 2);
    Frame(0.1f);
    Frame(0.6f);
    // An empty one resolves to nothing: refused while an idle that resolves plays.
    PaletteStatus* current = PaletteStatus::GetCurrentStatus(2, "Bob");
    EXPECT_FALSE(PaletteStatus::RequestAnimOrChore(2, "Bob", AnimOrChore(), false, -1));
    EXPECT_EQ(current->mState, PaletteStatus::eStatusActive);
    // Over a class's idle it stops that idle.
    ASSERT_TRUE(Request(mCalm));
    Frame(0.1f);
    Settle();
    EXPECT_TRUE(PaletteStatus::RequestAnimOrChore(1, "Bob", AnimOrChore(), false, -1));
    EXPECT_EQ(Current()->mState, PaletteStatus::eStatusFadingOut);

    // An idle for an agent that does not exist plays nothing.
    ASSERT_TRUE(PaletteStatus::RequestAnimOrChore(3, "Nobody", Anim("calm.anm"), false, -1));
    EXPECT_EQ(PaletteStatus::GetCurrentStatus(3, "Nobody")->mState, PaletteStatus::eStatusActive);
}

TEST_F(PalettePlaybackTest, TalkingIdleAndMumbleMouthFollowTheGroup) {
    PropertySet* props = Props(mBob);
    ASSERT_TRUE(Request(mCalm));
    AnimOrChore value;
    ASSERT_TRUE(props->GetKeyValue(Symbol("Talking Idle"), value, true));
    EXPECT_EQ(value.GetName(), Symbol("talk.anm"));
    EXPECT_FALSE(props->HasKey(Symbol("Mumble Mouth Animation"), true)) << "calm has none that loads";
    Settle();
    ASSERT_TRUE(Request(mHappy));
    ASSERT_TRUE(props->GetKeyValue(Symbol("Talking Idle"), value, true));
    EXPECT_TRUE(value.GetName().IsEmpty());
    ASSERT_TRUE(props->GetKeyValue(Symbol("Mumble Mouth Animation"), value, true));
    EXPECT_EQ(value.GetName(), Symbol("mumble.anm"));
}

TEST_F(PalettePlaybackTest, ADyingClassDeletesItsStatusesAndTheirEndCallbacksRun) {
    ASSERT_TRUE(Request(mCalm));
    ASSERT_TRUE(PaletteStatus::RequestAnimOrChore(2, "Bob", Anim("happy.anm"), false, -1));
    PaletteEndRecorder recorder;
    PaletteStatus* s = Current();
    s->mEndCallbacks.Add(MakeMethodCallback(&recorder, &PaletteEndRecorder::OnEnd));
    mClass.reset();
    EXPECT_EQ(Count(), 0);
    ASSERT_EQ(recorder.ended.size(), 1u);
    EXPECT_EQ(recorder.ended[0], s);
    EXPECT_EQ(PaletteStatus::GetStatusCount(2, "Bob"), 1) << "a status of no class stays";
    Frame(0.1f);
    PaletteStatus::DeleteAllStatuses();
    EXPECT_EQ(PaletteStatus::GetStatusCount(2, "Bob"), 0);
}

TEST_F(PalettePlaybackTest, StatusesDeletedByAnEndCallbackInsideTheFrameWalkStayValid) {
    ASSERT_TRUE(Request(mCalm));
    Settle();
    PaletteEndRecorder recorder;
    recorder.wipeOnEnd = true;
    Current()->mEndCallbacks.Add(MakeMethodCallback(&recorder, &PaletteEndRecorder::OnEnd));
    ASSERT_TRUE(Request(mEmpty)); // stops calm over 0.01 s
    ASSERT_TRUE(Request(mHappy));
    // Calm ends inside its own update; its end callback deletes every status, itself and
    // the two above it included.
    Frame(0.05f);
    Frame(0.05f);
    EXPECT_FALSE(recorder.ended.empty());
    EXPECT_EQ(Count(), 0);
    Frame(0.05f);
}

// ---- stopping a dialog's statuses

namespace {

struct PaletteDialogStandIn {
    int32_t id;
    ~PaletteDialogStandIn() { PaletteStatus::StopAllForOwner(id); }
};
// Ends its dialog in the frame walk.
struct PaletteDialogEnder final : Periodic {
    std::unique_ptr<PaletteDialogStandIn> dialog;
    void Update() override { dialog.reset(); }
};

} // namespace

class PaletteOwnerTest : public PalettePlaybackTest {
protected:
    // Actor Hero plays agent "hero_agent".
    void UseMapper() {
        ActorAgentMapper mapper;
        mapper.mActorAgentMap.SetKeyValue(Symbol("Hero"), String("hero_agent"), true);
        mGame->Put("project.aam", scenetest::StreamBytesOf(&mapper, GetMetaClassDescription<ActorAgentMapper>()));
        mPrefs.SetKeyValue(Symbol("Actor to Agent Map"), String("project.aam"), true);
    }
    static void FillStyleKeys(PropertySet& set) {
        set.SetKeyValue(Symbol("Style Idles On"), true, true);
        for (const char* key : {"Style Idle", "Style Guide", "Style Idle3", "Style Guide5"})
            set.SetKeyValue(Symbol(key), String("x"), true);
    }
    static bool On(Agent* a) {
        bool on = false;
        a->mhAgentProps.GetObject()->GetKeyValue(Symbol("Style Idles On"), on, true);
        return on;
    }
    static String Key(Agent* a, const char* key) {
        String value = "(missing)";
        a->mhAgentProps.GetObject()->GetKeyValue(Symbol(key), value, true);
        return value;
    }
};

TEST_F(PaletteOwnerTest, StopsTheOwnersStatusesAndEmptiesTheStyleKeysOfMappedAgents) {
    UseMapper();
    Agent* hero = Actor("hero_agent", &FillStyleKeys);
    Agent* solo = Actor("Solo", &FillStyleKeys);
    for (const char* name : {"Hero", "Solo"})
        ASSERT_TRUE(PaletteStatus::RequestAnimOrChore(1, name, Anim("calm.anm"), false, 7));
    ASSERT_TRUE(PaletteStatus::RequestAnimOrChore(3, "Hero", Anim("calm.anm"), false, 8));
    PaletteEndRecorder recorder;
    PaletteStatus::GetCurrentStatus(1, "Hero")->mEndCallbacks.Add(MakeMethodCallback(&recorder, &PaletteEndRecorder::OnEnd));

    PaletteStatus* heroStatus = PaletteStatus::GetCurrentStatus(1, "Hero");
    PaletteStatus::StopAllForOwner(7);
    ASSERT_FALSE(recorder.ended.empty());
    for (PaletteStatus* ended : recorder.ended) EXPECT_EQ(ended, heroStatus);
    EXPECT_EQ(PaletteStatus::GetStatusCount(1, "Hero"), 0) << "released and purged at once";
    EXPECT_EQ(PaletteStatus::GetStatusCount(1, "Solo"), 0);
    EXPECT_EQ(PaletteStatus::GetStatusCount(3, "Hero"), 1) << "another owner's";
    EXPECT_FALSE(On(hero));
    for (const char* key : {"Style Idle", "Style Guide", "Style Idle2", "Style Guide3", "Style Idle5", "Style Guide5"})
        EXPECT_EQ(Key(hero, key), "") << key;
    EXPECT_TRUE(On(solo)) << "Solo is mapped to no agent";
    EXPECT_EQ(Key(solo, "Style Idle"), "x");

    // Under manual control the switch stays; the keys are still emptied.
    Style::SetManualControl(true);
    Props(hero)->SetKeyValue(Symbol("Style Idles On"), true, true);
    Props(hero)->SetKeyValue(Symbol("Style Idle"), String("y"), true);
    PaletteStatus::StopAllForOwner(8);
    EXPECT_TRUE(On(hero));
    EXPECT_EQ(Key(hero, "Style Idle"), "");
}

TEST_F(PaletteOwnerTest, AnOwnerWithoutStatusesOnlyPurges) {
    Agent* hero = Actor("Hero", &FillStyleKeys);
    ASSERT_TRUE(Request(mCalm, 3));
    ASSERT_TRUE(PaletteStatus::RequestAnimOrChore(2, "Hero", Anim("calm.anm"), false, 3));
    PaletteStatus::GetCurrentStatus(2, "Hero")->Release(); // released, not yet purged
    PaletteStatus::StopAllForOwner(99);
    EXPECT_EQ(PaletteStatus::GetStatusCount(2, "Hero"), 0);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Current()->mState, PaletteStatus::eStatusFadingIn);
    EXPECT_TRUE(On(hero));
    EXPECT_EQ(Key(hero, "Style Idle"), "x");
}

TEST_F(PaletteOwnerTest, ADialogEndingInsideTheFrameWalkLeavesTheWalkIntact) {
    auto* ender = new PaletteDialogEnder();
    ender->dialog.reset(new PaletteDialogStandIn{5});
    ASSERT_TRUE(Request(mCalm, 5));
    ASSERT_TRUE(PaletteStatus::RequestAnimOrChore(2, "Bob", Anim("happy.anm"), false, 5));
    // A later ender runs before the statuses (the walk goes newest first): ending the
    // dialog deletes statuses the walk has not reached yet.
    auto* late = new PaletteDialogEnder();
    late->dialog.reset(new PaletteDialogStandIn{5});
    Frame(0.1f);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(PaletteStatus::GetStatusCount(2, "Bob"), 0);
    Frame(0.1f);
    delete late;
    delete ender;
}
