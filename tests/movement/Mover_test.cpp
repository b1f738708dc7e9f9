// The mover: root motion, outside moves, absolute and additive values, controllers, and
// the agents' movers through which anim makes, feeds, steps and switches them.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <string>

#include "anim/Animation.h"
#include "anim/AnimationManager.h"
#include "anim/AnimationMixerBase.h"
#include "movement/support/WalkWorld.h"
#include "support/MathExpect.h"

namespace {

using PC = PlaybackController;

// A Transform value named name with translation t, class 4, extra flags.
SingleValue<Transform>* MoverValue(const char* name, const Vector3& t, uint32_t flags = 0) {
    auto* value = new SingleValue<Transform>();
    value->SetName(Symbol(name));
    value->SetFlagsHighByte(4);
    value->SetFlags(flags);
    value->SetValue(Transform(Quaternion(), t));
    return value;
}

Quaternion MoverAboutY(float degrees) {
    const float h = degrees * 3.14159265f / 360.0f;
    return {0.0f, std::sin(h), 0.0f, std::cos(h)};
}

// An agent with a mover and a playing controller; the values given are the test's.
struct MoverRig {
    Agent* agent = nullptr;
    Mover* mover = nullptr;
    Ptr<PC> controller;
    std::vector<SingleValue<Transform>*> values;

    SingleValue<Transform>* Give(SingleValue<Transform>* value) {
        values.push_back(value);
        EXPECT_TRUE(mover->AddValue(controller.get(), value));
        return value;
    }
    Vector3 Position() const { return agent->mpNode->mLocalXform.mTrans; }
    void Release() {
        if (agent) agent->mpNode->RemoveObjData<Mover>(Symbol());
        if (controller) controller->Kill();
        controller = nullptr;
        for (SingleValue<Transform>* v : values) delete v;
        values.clear();
    }
};

class MoverMotionTest : public movetest::WalkWorld {
protected:
    void SetUp() override {
        WalkWorld::SetUp();
        mHero = &MakeRig("hero", mScene);
    }
    void TearDown() override {
        for (MoverRig& r : mRigs) r.Release();
        WalkWorld::TearDown();
    }
    MoverRig& MakeRig(const char* name, Scene* scene) {
        MoverRig r;
        r.agent = scene->CreateAgent(name, StoredSet("hero.prop"), Vector3(), Quaternion(), false);
        EXPECT_TRUE(r.agent);
        r.mover = r.agent->mpNode->GetObjData<Mover>(Symbol(), true);
        r.mover->SetAgent(r.agent);
        r.controller = new PC();
        r.controller->SetLength(1.0f);
        r.controller->SetFlags(PC::eLooping);
        r.controller->Play();
        mRigs.push_back(r);
        return mRigs.back();
    }

    std::deque<MoverRig> mRigs;
    MoverRig* mHero = nullptr;
};

TEST_F(MoverMotionTest, OneSecondOfFramesMovesAsTheValuesAndScalesSay) {
    Scene* still = MakeScene("still.scene");
    still->mTimeScale = 0.0f;
    struct Row {
        const char* name;
        bool stillScene;
        std::function<void(MoverRig&)> setup;
        Vector3 expected; // where the node is after one second of frames
    };
    const Row rows[] = {
        {"relative (0, 0, 2) along an agent turned 90 degrees", false,
         [](MoverRig& r) {
             r.agent->mpNode->mLocalXform.mRot = MoverAboutY(90);
             r.agent->mpNode->InvalidateWorldTransform();
             r.mover->Update(0.0f); // takes the turned node over
             r.mover->AddController(r.controller.get());
             r.Give(MoverValue("relativeNode", Vector3(0, 0, 2)));
         },
         Vector3(2, 0, 0)},
        {"scene time scale 0", true, [](MoverRig& r) { r.Give(MoverValue("relativeNode", Vector3(0, 0, 1))); },
         Vector3(0, 0, 0)},
        {"disabled", false,
         [](MoverRig& r) {
             r.mover->mFlags |= Mover::eDisabled;
             r.Give(MoverValue("relativeNode", Vector3(0, 0, 1)));
         },
         Vector3(0, 0, 0)},
        {"no mixer leaves a placed node alone", false, [](MoverRig& r) { Nudge(r.agent, Vector3(3, 0, 0)); },
         Vector3(3, 0, 0)},
        {"absolute value is taken", false, [](MoverRig& r) { r.Give(MoverValue("absoluteNode", Vector3(5, 0, 0))); },
         Vector3(5, 0, 0)},
        {"additive value on the absolute one, not stored back (no growth)", false,
         [](MoverRig& r) {
             r.Give(MoverValue("absoluteNode", Vector3(5, 0, 0)));
             r.Give(MoverValue("absoluteNode", Vector3(0, 1, 0),
                               Mover::kAdditiveValueFlag | AnimationValueInterfaceBase::eValueAdditive));
         },
         Vector3(5, 1, 0)},
        {"other names and types are ignored", false,
         [](MoverRig& r) {
             r.Give(MoverValue("rootNode", Vector3(0, 0, 9)));
             auto* f = new SingleValue<float>();
             f->SetName(Symbol("relativeNode"));
             EXPECT_TRUE(r.mover->AddValue(r.controller.get(), f));
             delete f;
             EXPECT_EQ(r.mover->mpAbsoluteMixer, nullptr) << "no mixer made";
             EXPECT_EQ(r.mover->mpRelativeMixer, nullptr);
         },
         Vector3(0, 0, 0)},
    };
    std::vector<MoverRig*> rigs;
    for (size_t i = 0; i < std::size(rows); ++i) {
        MoverRig& r = MakeRig(("agent" + std::to_string(i)).c_str(), rows[i].stillScene ? still : mScene);
        rows[i].setup(r);
        rigs.push_back(&r);
    }
    for (int i = 0; i < 10; ++i) Frame(0.1f);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        ExpectNear(rigs[i]->Position(), rows[i].expected, 1e-4f);
    }
}

TEST_F(MoverMotionTest, GlobalTimeScaleTwoMovesFourTimesAsFarPerRealSecond) {
    mHero->Give(MoverValue("relativeNode", Vector3(0, 0, 1)));
    mHost.mTimeScale = 2.0f;
    for (int i = 0; i < 10; ++i) Frame(0.2f); // a real tenth carries 0.2 s of game time
    ExpectNear(mHero->Position(), Vector3(0, 0, 4), 1e-4f);
}

TEST_F(MoverMotionTest, AScriptsMoveIsTakenOverAndTheNavCamStepAddsNoMotion) {
    mHero->Give(MoverValue("relativeNode", Vector3(0, 0, 1)));
    Frame(0.5f);
    ExpectNear(mHero->Position(), Vector3(0, 0, 0.5f), 1e-5f);
    Nudge(mHero->agent, Vector3(10, 0, 0)); // a script places the agent
    Frame(0.5f);
    {
        SCOPED_TRACE("no jump back");
        ExpectNear(mHero->Position(), Vector3(10, 0, 0.5f), 1e-5f);
    }
    // The navigation camera brings the node up to date within the frame.
    mHero->mover->Update(0.0f);
    mHero->mover->Update(0.0f);
    {
        SCOPED_TRACE("root motion is added once a frame");
        ExpectNear(mHero->Position(), Vector3(10, 0, 0.5f), 1e-5f);
    }
    Frame(0.5f);
    ExpectNear(mHero->Position(), Vector3(10, 0, 1.0f), 1e-5f);
}

TEST_F(MoverMotionTest, AKilledControllerTakesItsValuesAndTheNodeStays) {
    mHero->mover->AddController(mHero->controller.get());
    mHero->mover->AddController(mHero->controller.get());
    EXPECT_EQ(mHero->controller->GetKillCallbacks().Count(), 1) << "one kill callback";
    EXPECT_EQ(mHero->mover->mControllers.size(), 1u);
    mHero->Give(MoverValue("absoluteNode", Vector3(5, 0, 0)));
    Frame(0.1f);
    ExpectNear(mHero->Position(), Vector3(5, 0, 0), 1e-5f);

    mHero->controller->Kill();
    EXPECT_TRUE(mHero->mover->mControllers.empty());
    EXPECT_EQ(mHero->mover->mpAbsoluteMixer->GetActiveValues().GetCount() +
                  mHero->mover->mpAbsoluteMixer->GetInactiveValues().GetCount(),
              0);
    EXPECT_EQ(mHero->controller->GetKillCallbacks().Count(), 0);
    Frame(0.1f);
    {
        SCOPED_TRACE("the last transform is kept");
        ExpectNear(mHero->Position(), Vector3(5, 0, 0), 1e-5f);
    }
}

TEST_F(MoverMotionTest, ADyingMoverLeavesNoCallbackBehind) {
    mHero->mover->AddController(mHero->controller.get());
    mHero->Give(MoverValue("relativeNode", Vector3(0, 0, 1)));
    mHero->agent->mpNode->RemoveObjData<Mover>(Symbol());
    EXPECT_EQ(mHero->controller->GetKillCallbacks().Count(), 0);
    mHero->controller->Kill(); // would reach the dead mover
    Frame(0.1f);
}

TEST_F(MoverMotionTest, TheAgentsMoversWorkOnTheRootNodesMover) {
    AgentMovers& movers = GetAgentMovers();
    auto moverOf = [](Agent* agent) { return agent->mpNode->GetObjData<Mover>(Symbol(), false); };
    Agent* lone = mScene->CreateAgent("lone", StoredSet("hero.prop"), Vector3(), Quaternion(), false);
    ASSERT_TRUE(lone);
    {
        SCOPED_TRACE("a step and a value make no mover");
        SingleValue<Transform>* value = MoverValue("relativeNode", Vector3(0, 0, 1));
        movers.Update(*lone, 0.0f);
        movers.AddValue(*lone, *mHero->controller, *value);
        delete value;
        EXPECT_EQ(moverOf(lone), nullptr);
    }

    // The switch makes the mover on demand and touches only its own bit.
    movers.Enable(*lone, false);
    Mover* mover = moverOf(lone);
    ASSERT_NE(mover, nullptr) << "made on demand";
    EXPECT_EQ(mover->mFlags, uint32_t(Mover::eDisabled));
    EXPECT_EQ(mover->mpAgent.get(), lone);
    mover->mFlags |= 0x1;
    movers.Enable(*lone, true);
    EXPECT_EQ(moverOf(lone), mover) << "the same mover";
    EXPECT_EQ(mover->mFlags, 0x1u);
    movers.Enable(*lone, false);
    EXPECT_EQ(mover->mFlags, 0x1u | Mover::eDisabled);
    // A mover bound to another agent keeps it when switched, and an animation's binding
    // takes it back.
    mover->mpAgent = mHero->agent;
    movers.Enable(*lone, true);
    EXPECT_EQ(mover->mpAgent.get(), mHero->agent);
    ASSERT_TRUE(movers.Bind(*lone, *mHero->controller));
    EXPECT_EQ(mover->mpAgent.get(), lone);
    EXPECT_EQ(mover->mControllers.size(), 1u);

    // The animation manager binds and feeds the mover of the agent it animates; the node
    // moves by the root motion, and a step of 0 within the frame adds none.
    Agent* walker = mScene->CreateAgent("walker", StoredSet("hero.prop"), Vector3(), Quaternion(), false);
    ASSERT_TRUE(walker);
    EXPECT_TRUE(movers.Make(*walker));
    Animation drift; // owns the value, made through its description
    MetaClassDescription* valueType = GetMetaClassDescription<SingleValue<Transform>>();
    auto* velocity = static_cast<SingleValue<Transform>*>(valueType->NewObject());
    velocity->SetName(Symbol("relativeNode"));
    velocity->SetFlagsHighByte(4);
    velocity->SetValue(Transform(Quaternion(), Vector3(0, 0, 2)));
    ASSERT_TRUE(drift.AddValue(velocity));
    AnimationManager* manager = walker->mpNode->GetObjData<AnimationManager>(Symbol(), true);
    manager->mpAgent = walker;
    Ptr<PC> controller(new PC());
    controller->SetLength(1.0f);
    controller->SetFlags(PC::eLooping);
    controller->Play();
    manager->ApplyAnimation(controller.get(), &drift, AnimationManager::eTargetMover);
    Mover* walking = moverOf(walker);
    ASSERT_NE(walking, nullptr);
    EXPECT_EQ(walking->mpAgent.get(), walker);
    EXPECT_TRUE(walking->mControllers.Contains(controller));
    Frame(0.5f);
    movers.Update(*walker, 0.0f);
    ExpectNear(walker->mpNode->mLocalXform.mTrans, Vector3(0, 0, 1), 1e-5f);
    controller->Kill();
}

} // namespace
