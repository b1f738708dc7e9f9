// The walk animator: binding to the agent, the animation slots, the walk cycle's fades and
// rate, the forward velocity and its sampling.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "anim/AnimationManager.h"
#include "core/SharedRandom.h"
#include "meta/FunctionImpl.h"
#include "meta/MethodOptimizedImpl.h"
#include "movement/support/WalkWorld.h"
#include "support/MathExpect.h"

namespace {

using PC = PlaybackController;

constexpr float kWalkFrame = 1.0f / 30.0f;

std::vector<Animation*> gForwardSeen;
WalkAnimator* gSkipSetter = nullptr;
void WalkSetSkip(PC*) {
    if (gSkipSetter) gSkipSetter->mbSkipUpdate = true;
}
void WalkSawForward(Animation* animation) { gForwardSeen.push_back(animation); }

// What the fake chore player was asked.
struct WalkChoreCall {
    Chore* chore;
    int32_t priority;
    std::string agent;
};
std::vector<WalkChoreCall> gChoreCalls;
Animation* gChoreInstance = nullptr;
Animation* WalkPlayChore(Chore* chore, PC*, int32_t priority, Agent* agent) {
    gChoreCalls.push_back({chore, priority, agent ? agent->mName.c_str() : ""});
    return gChoreInstance;
}

class WalkAnimatorTest : public movetest::WalkWorld {
protected:
    void SetUp() override {
        WalkWorld::SetUp();
        gForwardSeen.clear();
        gChoreCalls.clear();
        const Vector3 ahead(0, 0, 1);
        mWalk = KeptAnimation("walk.anm", 1.0f, &ahead);
        mStep = KeptAnimation("step.anm", 1.0f, &ahead);
        mPlain = KeptAnimation("plain.anm", 3.0f, nullptr);
    }
    void TearDown() override {
        gSkipSetter = nullptr;
        WalkWorld::TearDown();
    }
    static void ExpectPrev(WalkAnimator* w, Agent* a) { EXPECT_EQ(w->mPrevPos, a->mpNode->GetWorldTransform().mTrans); }
    // Idle, face idle and eyes assigned afresh ("plain.anm") with those idle keys.
    void SeedAndSet(Agent* a, float forceStart, const TRange<float>& range) {
        SharedRandom::Seed(7);
        SetKey(a, "Idle Force Start", forceStart);
        SetKey(a, "Idle Scale Range", range);
        for (const char* key : {"Walk Animation - Idle", "Walk Animation - Idle Face", "Walk Animation - Eyes"}) {
            SetKey(a, key, AnimOrChore());
            SetKey(a, key, AnimValue(mPlain));
        }
    }
    // A walker with fades of 0.1 s and "walk.anm" as its forward animation.
    Agent* ForwardWalker(const char* name) {
        Agent* a = Walker(name);
        SetKey(a, "Walk Animation - Fade In Time", 0.1f);
        SetKey(a, "Walk Animation - Fade Out Time", 0.1f);
        SetKey(a, "Walk Animation - Forward", AnimValue(mWalk));
        return a;
    }
    static PC* Forward(Agent* a) { return WalkOf(a)->mpForwardController.get(); }

    HandleObjectInfo* mWalk = nullptr;
    HandleObjectInfo* mStep = nullptr;
    HandleObjectInfo* mPlain = nullptr;
};

TEST_F(WalkAnimatorTest, TheWalkCycleAdvancesWithTheMeasuredSpeed) {
    struct Row {
        const char* name;
        const char* forward;   // "walk.anm" (relativeNode (0, 0, 1)) or "plain.anm" (none)
        bool clamp;            // "Use Forward Scale Min Clamp" with clamp 3
        Vector3 perSecond;     // the node's movement
        float cycleRate;       // walk-cycle time per frame time
    };
    const Row rows[] = {
        {"2 a second ahead", "walk.anm", false, Vector3(0, 0, 2), 2.0f},
        {"clamped at 3", "walk.anm", true, Vector3(0, 0, 2), 3.0f},
        {"a rate of 0.0005 plays at the frame rate", "walk.anm", false, Vector3(1, 0, 0.0005f), 1.0f},
        {"no relativeNode plays at the frame rate", "plain.anm", false, Vector3(0, 0, 2), 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Agent* a = Walker(row.name);
        SetKey(a, "Use Forward Scale Min Clamp", row.clamp);
        SetKey(a, "Forward Scale Min Clamp", 3.0f);
        SetKey(a, "Walk Animation - Forward", AnimValue(std::string(row.forward) == "walk.anm" ? mWalk : mPlain));
        ASSERT_NE(Forward(a), nullptr);
        float before = Forward(a)->GetTime();
        for (int i = 0; i < 3; ++i) {
            Nudge(a, row.perSecond * kWalkFrame);
            Frame(kWalkFrame);
            EXPECT_NEAR(Forward(a)->GetTime() - before, row.cycleRate * kWalkFrame, 1e-4f) << "update " << i;
            before = Forward(a)->GetTime();
        }
    }
}

TEST_F(WalkAnimatorTest, TheForwardFadesInAndOutOverItsTimes) {
    for (bool blend : {true, false}) {
        SCOPED_TRACE(blend ? "blended" : "not blended");
        Agent* a = ForwardWalker(blend ? "blended" : "jumping");
        SetKey(a, "Walk Animation - Blend Animations", blend);
        PC* c = Forward(a);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetContribution(), 0.0f);
        const std::vector<float> in = blend ? std::vector<float>{1 / 3.0f, 2 / 3.0f, 1} : std::vector<float>{1, 1, 1};
        for (float want : in) {
            Nudge(a, Vector3(0, 0, 0.05f));
            Frame(kWalkFrame);
            EXPECT_NEAR(c->GetEffectiveContribution(), want, 1e-4f);
            EXPECT_TRUE(c->HasFlags(PC::eActive));
        }
        const std::vector<float> out = blend ? std::vector<float>{2 / 3.0f, 1 / 3.0f, 0} : std::vector<float>{0};
        for (float want : out) {
            Frame(kWalkFrame);
            EXPECT_NEAR(c->GetEffectiveContribution(), want, 1e-4f);
            EXPECT_TRUE(c->HasFlags(PC::eActive)) << "still fading";
        }
        Frame(kWalkFrame);
        EXPECT_FALSE(c->HasFlags(PC::eActive)) << "stopped one update after 0";
        EXPECT_EQ(c->GetTime(), 0.0f);
    }
}

TEST_F(WalkAnimatorTest, ASkippedUpdateStopsAtOnceAndAStoppedSceneChangesNothing) {
    Agent* a = ForwardWalker("hero");
    WalkAnimator* w = WalkOf(a);
    Nudge(a, Vector3(0, 0, 0.05f));
    Frame(kWalkFrame);
    ASSERT_GT(Forward(a)->GetEffectiveContribution(), 0.0f);

    w->SkipNextUpdate();
    Nudge(a, Vector3(0, 0, 40)); // a chore teleports the agent
    Frame(kWalkFrame);
    EXPECT_FALSE(Forward(a)->HasFlags(PC::eActive)) << "stopped at once";
    EXPECT_EQ(Forward(a)->GetTime(), 0.0f);
    ExpectPrev(w, a);
    Nudge(a, Vector3(0, 0, 0.05f));
    Frame(kWalkFrame);
    EXPECT_TRUE(Forward(a)->HasFlags(PC::eActive)) << "the next update measures from the new place";

    mScene->mTimeScale = 0.0f;
    const Vector3 prev = w->mPrevPos;
    const float time = Forward(a)->GetTime(), contribution = Forward(a)->GetEffectiveContribution();
    Nudge(a, Vector3(0, 0, 1));
    Frame(kWalkFrame);
    EXPECT_EQ(w->mPrevPos, prev);
    EXPECT_EQ(Forward(a)->GetTime(), time);
    EXPECT_EQ(Forward(a)->GetEffectiveContribution(), contribution);
}

TEST_F(WalkAnimatorTest, TheSlots) {
    Agent* a = Walker("hero");
    WalkAnimator* w = WalkOf(a);
    ASSERT_NE(w, nullptr);
    w->mForwardAnimCallbacks.Add(MakeFunctionCallback(&WalkSawForward));
    SetKey(a, "Walk Animation - Forward", AnimValue(mWalk));
    Ptr<PC> first = w->mpForwardController;
    ASSERT_TRUE(first);
    EXPECT_EQ(gForwardSeen, std::vector<Animation*>{static_cast<Animation*>(mWalk->GetObject())});
    EXPECT_EQ(w->mpRelativeNodeValue.get() != nullptr, true);
    // Priority, targets (all but the mover's), contribution 0, not played.
    EXPECT_EQ(first->GetPriority(), -599);
    EXPECT_EQ(first->GetContribution(), 0.0f);
    EXPECT_FALSE(first->HasFlags(PC::eActive));
    EXPECT_EQ(a->mpNode->GetObjData<Mover>(Symbol(), false), nullptr) << "no mover target";

    SetKey(a, "Walk Animation - Forward", AnimValue(mWalk));
    EXPECT_EQ(w->mpForwardController, first) << "the same value keeps its controller";
    EXPECT_EQ(gForwardSeen.size(), 1u) << "and calls no callback";
    SetKey(a, "Walk Animation - Forward", AnimValue(mStep));
    EXPECT_NE(w->mpForwardController, first);
    EXPECT_TRUE(first->HasFlags(PC::eCompleted)) << "a new one kills the old";
    EXPECT_EQ(gForwardSeen.size(), 2u);

    // Idle, face and eyes: priorities, rates and start times.
    SeedAndSet(a, 2.0f, TRange<float>(0.5f, 2.0f));
    EXPECT_EQ(w->mpIdleController->GetPriority(), -1000);
    EXPECT_EQ(w->mpIdleController->GetTime(), 2.0f) << "forced start";
    EXPECT_EQ(w->mpIdleController->GetTimeScale(), 1.0f);
    EXPECT_TRUE(w->mpIdleController->HasFlags(PC::eActive));
    EXPECT_TRUE(w->mpIdleController->HasFlags(PC::eLooping));
    EXPECT_EQ(w->mpFaceIdleController->GetPriority(), -1001);
    EXPECT_EQ(w->mpEyeController->GetPriority(), -1000);
    for (PC* c : {w->mpFaceIdleController.get(), w->mpEyeController.get()}) {
        EXPECT_GE(c->GetTimeScale(), 0.85f);
        EXPECT_LE(c->GetTimeScale(), 1.15f);
        EXPECT_GE(c->GetTime(), 0.0f);
        EXPECT_LE(c->GetTime(), c->GetLength());
        EXPECT_EQ(c->GetName(), Symbol("plain.anm"));
    }
    SeedAndSet(a, -1.0f, TRange<float>(1.0f, 1.0f));
    EXPECT_EQ(w->mpIdleController->GetTime(), 0.0f);
    EXPECT_EQ(w->mpIdleController->GetTimeScale(), 1.0f);

    // The priority schemes reach new controllers.
    WalkAnimatorPriorities::UseCurrentPriorities();
    SetKey(a, "Walk Animation - Eyes", AnimValue(mWalk));
    EXPECT_EQ(w->mpEyeController->GetPriority(), -598);
    WalkAnimatorPriorities::UsePrioritiesVer2();
    SetKey(a, "Walk Animation - Eyes", AnimValue(mStep));
    SetKey(a, "Walk Animation - Forward", AnimValue(mWalk));
    EXPECT_EQ(w->mpEyeController->GetPriority(), -548);
    EXPECT_EQ(w->mpForwardController->GetPriority(), -549);
}

TEST_F(WalkAnimatorTest, EmptyHiddenAndChoreValues) {
    Agent* a = Walker("hero");
    WalkAnimator* w = WalkOf(a);
    w->mForwardAnimCallbacks.Add(MakeFunctionCallback(&WalkSawForward));
    struct Row {
        const char* name;
        AnimOrChore value;
    };
    AnimOrChore missing;
    missing.SetFromString("missing.anm");
    HandleObjectInfo* chore = mCache
                                  ->CreateHandleObjectInfo(ResourceAddress("dance.chore"),
                                                           GetMetaClassDescription<Chore>()->NewObject(),
                                                           GetMetaClassDescription<Chore>())
                                  .get();
    chore->SetKeepLoaded(true);
    AnimOrChore dance;
    dance.SetChore(chore);
    // A chore plays only once the chore layer is there.
    for (const Row& row : {Row{"empty", AnimOrChore()}, Row{"unloadable", missing}, Row{"chore alone", dance}}) {
        SCOPED_TRACE(row.name);
        SetKey(a, "Walk Animation - Forward", AnimValue(mWalk));
        gForwardSeen.clear();
        SetKey(a, "Walk Animation - Forward", row.value);
        EXPECT_FALSE(w->mpForwardController);
        EXPECT_TRUE(w->mForwardAnim.IsEmpty());
        EXPECT_EQ(gForwardSeen, std::vector<Animation*>{nullptr});
    }
    SetKey(a, "Walk Animation - Idle", String("idle.anm")); // a wrong type is not taken
    EXPECT_FALSE(w->mpIdleController);

    a->mbHidden = true;
    gForwardSeen.clear();
    SetKey(a, "Walk Animation - Forward", AnimValue(mStep));
    SetKey(a, "Walk Animation - Idle", AnimValue(mPlain));
    EXPECT_FALSE(w->mpForwardController) << "a hidden agent creates nothing";
    EXPECT_FALSE(w->mpIdleController);
    EXPECT_EQ(gForwardSeen, std::vector<Animation*>{nullptr});
    a->mbHidden = false;

    gChoreInstance = static_cast<Animation*>(mStep->GetObject());
    SetWalkAnimatorChorePlayer(&WalkPlayChore);
    SetKey(a, "Walk Animation - Forward", dance);
    ASSERT_EQ(gChoreCalls.size(), 1u);
    EXPECT_EQ(gChoreCalls[0].chore, chore->GetObject());
    EXPECT_EQ(gChoreCalls[0].priority, -599);
    EXPECT_EQ(gChoreCalls[0].agent, "hero");
    EXPECT_EQ(w->mpForwardAnimation.get(), gChoreInstance) << "the agent instance's animation";
    EXPECT_NE(w->mpRelativeNodeValue.get(), nullptr);
}

TEST_F(WalkAnimatorTest, ForwardVelocityAndSamplingRestoreTheController) {
    Agent* a = ForwardWalker("hero");
    WalkAnimator* w = WalkOf(a);
    SetKey(a, "Walk Speed Scale", 2.0f);
    PC* c = Forward(a);
    ExpectNear(w->GetForwardAnimVelocity(), Vector3(0, 0, 2));
    EXPECT_FALSE(c->HasFlags(PC::eActive)) << "active state restored";
    EXPECT_EQ(c->GetContribution(), 0.0f) << "contribution restored";

    // Play-state callbacks that set mbSkipUpdate do not change it.
    w->mbSkipUpdate = false;
    gSkipSetter = w;
    c->GetPlayStateCallbacks().Add(MakeFunctionCallback(&WalkSetSkip));
    w->SetForwardSampling(true);
    EXPECT_TRUE(c->HasFlags(PC::eActive));
    EXPECT_EQ(c->GetContribution(), 1.0f);
    EXPECT_FALSE(w->mbSkipUpdate);
    w->SetForwardSampling(false);
    EXPECT_FALSE(c->HasFlags(PC::eActive));
    EXPECT_EQ(c->GetContribution(), 0.0f);
    EXPECT_FALSE(w->mbSkipUpdate);
}

TEST_F(WalkAnimatorTest, ItsLife) {
    static const char* const kKeys[] = {
        "Walk Animation - Forward", "Idle Scale Range", "Idle Force Start", "Eye Look-At Properties",
        "Shadow Properties", "Walk Animation - Animation Set", "Walk Animation - Idle", "Walk Animation - Idle Face",
        "Walk Animation - Eyes", "Talking Idle", "Talking", "Walk Animation - Blend Animations",
        "Walk Animation - Fade In Time", "Walk Animation - Fade Out Time", "Walk Animator - Walk Boxes",
        "Look-at Target Node Position", "Turn Dampen", "Use Forward Scale Min Clamp", "Forward Scale Min Clamp",
        "Walk Speed Scale", "Walk Animator - Enabled", "Walk Animator - Max Walk Speed"};
    // Attached only with the module file as the set or an ancestor.
    Agent* plain = mScene->CreateAgent("plain", StoredSet("plain.prop"), Vector3(), Quaternion(), false);
    EXPECT_EQ(WalkOf(plain), nullptr);
    Agent* a = Walker("hero", Vector3(1, 2, 3));
    WalkAnimator* w = WalkOf(a);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->mpAgent.get(), a);
    EXPECT_EQ(w->mPrevPos, Vector3(1, 2, 3));
    PropertySet* props = Props(a);
    for (const char* key : kKeys) EXPECT_TRUE(props->HasKeyCallback(Symbol(key))) << key;
    // The module's defaults reached the members (each handler ran).
    EXPECT_EQ(w->mTurnDampen, 12.5f);
    EXPECT_EQ(w->mIdleScaleRange, TRange<float>(0.9f, 1.1f));
    PropertySet defaults;
    MakeWalkAnimatorModuleDefaults(defaults);
    EXPECT_EQ(defaults.GetNumKeys(false), int(std::size(kKeys)));
    // "Idle Force Start" is registered before the idle, so binding starts the idle there.
    const AnimOrChore idleValue = AnimValue(mPlain);
    Handle<PropertySet> idler = ModuleClass("idler.prop", eModuleFile_WalkAnimator, [&](PropertySet& set) {
        set.SetKeyValue(Symbol("Idle Force Start"), 1.5f, true);
        set.SetKeyValue(Symbol("Walk Animation - Idle"), idleValue, true);
    });
    Agent* b = mScene->CreateAgent("idler", idler, Vector3(), Quaternion(), false);
    ASSERT_TRUE(WalkOf(b) && WalkOf(b)->mpIdleController);
    EXPECT_EQ(WalkOf(b)->mpIdleController->GetTime(), 1.5f);
    w->SetAgent(nullptr);
    for (const char* key : kKeys) EXPECT_FALSE(props->HasKeyCallback(Symbol(key))) << key;
    w->SetAgent(a);

    // Destruction kills and releases the controllers.
    SetKey(a, "Walk Animation - Forward", AnimValue(mWalk));
    SetKey(a, "Walk Animation - Idle", AnimValue(mPlain));
    Ptr<PC> idle = w->mpIdleController, forward = w->mpForwardController;
    a->mpNode->RemoveObjData<WalkAnimator>(Symbol());
    EXPECT_TRUE(idle->HasFlags(PC::eCompleted));
    EXPECT_TRUE(forward->HasFlags(PC::eCompleted));
    EXPECT_EQ(idle->GetRefCount(), 1) << "only the test's";
    for (const char* key : kKeys) EXPECT_FALSE(props->HasKeyCallback(Symbol(key))) << key;
}

} // namespace
