// The mover: root motion, outside moves, absolute and additive values, controllers.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <string>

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

} // namespace
