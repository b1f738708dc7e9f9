// Timed physics moves: arcs, their ends, bouncing, the moving-agent list, the done-moving
// callbacks and what those callbacks may do to the moves and agents around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/EngineHeap.h"
#include "movement/Physics.h"
#include "movement/support/PhysicsWorld.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

using movetest::PhysicsWorld;

constexpr float kPhysicsTestNear = 1e-3f;

void PhysicsExpectNear(const Vector3& got, const Vector3& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, kPhysicsTestNear) << what;
    EXPECT_NEAR(got.y, want.y, kPhysicsTestNear) << what;
    EXPECT_NEAR(got.z, want.z, kPhysicsTestNear) << what;
}

class PhysicsManagerTest : public PhysicsWorld {};

TEST_F(PhysicsManagerTest, ToByTimeAimsAtTheTargetWithAndWithoutGravity) {
    Agent* flat = Make("flat");
    Agent* thrown = Make("thrown");
    Physics::MoveAgentToByTime(flat, Vector3(4, 0, 0), 2.0f, true, false);
    Physics::MoveAgentToByTime(thrown, Vector3(4, 0, 0), 2.0f, true, true);
    PhysicsExpectNear(Physics::GetState(flat)->mVelocity, Vector3(2, 0, 0), "no gravity");
    PhysicsExpectNear(Physics::GetState(thrown)->mVelocity, Vector3(2, 9.8f, 0), "gravity");
    float peak = 0.0f;
    for (int i = 0; i < 7; ++i) {
        Frame(0.25);
        peak = std::max(peak, Pos(thrown).y);
    }
    EXPECT_NEAR(peak, 4.9f, kPhysicsTestNear);
    PhysicsExpectNear(Pos(flat), Vector3(3.5f, 0, 0), "flat after 1.75 s");
}

// Moves that end: where the node is left, and how often the callbacks ran.
TEST_F(PhysicsManagerTest, MovesEndOnceWhereTheirModeSays) {
    struct Row {
        const char* what;
        float sceneScale;
        std::function<void(Agent*)> start;
        double step;
        int frames;       // the frame in which the move ends, or the frames run
        Vector3 nodeAfter;
        size_t callbacks; // after `frames`; none before the last of them
    } rows[] = {
        {"to in 1 s: the ending update writes nothing", 1.0f,
         [](Agent* a) { Physics::MoveAgentToByTime(a, Vector3(4, 0, 0), 1.0f, true, false); }, 0.25, 4,
         Vector3(3, 0, 0), 1},
        {"stopped from rest under gravity", 1.0f,
         [](Agent* a) {
             Physics::MoveAgent(a, Vector3(), Vector3(0, -9.8f, 0), true, Physics::eMode_Stopped, 0.0f, false, 0.5f);
         },
         1.0 / 30.0, 1, Vector3(0, -0.00544f, 0), 1},
        {"time scale 0, stopped", 0.0f,
         [](Agent* a) {
             Physics::MoveAgentThroughByTime(a, Vector3(4, 0, 0), 2.0f, true, false, Physics::eMode_Stopped, false,
                                             0.5f);
         },
         0.25, 1, Vector3(), 1},
        {"time scale 0, time", 0.0f,
         [](Agent* a) { Physics::MoveAgentToByTime(a, Vector3(4, 0, 0), 2.0f, true, false); }, 0.25, 40, Vector3(),
         0},
        {"time 0", 1.0f, [](Agent* a) { Physics::MoveAgentToByTime(a, Vector3(4, 0, 0), 0.0f, true, true); }, 0.25,
         1, Vector3(), 1},
        {"time -1", 1.0f,
         [](Agent* a) {
             Physics::MoveAgentThroughByTime(a, Vector3(4, 0, 0), -1.0f, true, true, Physics::eMode_Stopped, true,
                                             0.5f);
         },
         0.25, 1, Vector3(), 1},
        {"speed 0", 1.0f, [](Agent* a) { Physics::MoveAgentToBySpeed(a, Vector3(4, 0, 0), 0.0f, true, false); },
         0.25, 1, Vector3(), 1},
        {"duration 0", 1.0f,
         [](Agent* a) {
             Physics::MoveAgent(a, Vector3(1, 0, 0), Vector3(), true, Physics::eMode_Time, 0.0f, false, 0.5f);
         },
         0.25, 1, Vector3(), 1},
    };
    RecordDone();
    for (const Row& r : rows) {
        mDone.clear();
        mScene->mTimeScale = r.sceneScale;
        Agent* a = Make("mover");
        r.start(a);
        if (Physics::State* s = Physics::GetState(a)) {
            EXPECT_TRUE(std::isfinite(s->mVelocity.x) && std::isfinite(s->mVelocity.y)) << r.what;
        }
        for (int i = 0; i < r.frames; ++i) {
            EXPECT_TRUE(mDone.empty()) << r.what << ", frame " << i;
            Frame(r.step);
        }
        PhysicsExpectNear(Pos(a), r.nodeAfter, r.what);
        EXPECT_EQ(mDone.size(), r.callbacks) << r.what;
        EXPECT_EQ(Moving(), r.callbacks ? 0u : 1u) << r.what;
        Frame(r.step);
        EXPECT_EQ(mDone.size(), r.callbacks) << r.what << ": fired again";
        Physics::StopMovingAgent(a, false);
        mScene->DeleteAgentInfo(Symbol("mover"));
    }
}

TEST_F(PhysicsManagerTest, MovesNeverStoreValuesBeyondTheFloats) {
    RecordDone();
    Agent* blink = Make("blink");
    Agent* rocket = Make("rocket");
    Physics::MoveAgentToByTime(blink, Vector3(4, 0, 0), 1e-45f, true, true);
    Physics::MoveAgent(rocket, Vector3(2e38f, 0, 0), Vector3(2e38f, 0, 0), true, Physics::eMode_Time, 5.0f, false,
                       0.5f);
    EXPECT_EQ(Physics::GetState(blink)->mVelocity, Vector3());
    for (int i = 0; i < 6; ++i) {
        Frame(0.25);
        EXPECT_TRUE(std::isfinite(Pos(rocket).x)) << i;
        EXPECT_TRUE(std::isfinite(Physics::GetMovingAgentPos(rocket).x)) << i;
    }
    EXPECT_EQ(mDone, std::vector<std::string>({"blink", "rocket"}));
    EXPECT_EQ(Pos(blink), Vector3());
    EXPECT_GT(Pos(rocket).x, 1e38f);
}

TEST_F(PhysicsManagerTest, BouncesFindTheGroundAndKeepShortBouncesUp) {
    struct Row {
        const char* what;
        float startY;
        Vector3 velocity, acceleration;
        bool bouncing;
        float timeToContact, restitution;
    } rows[] = {
        {"drop from 1", 1.0f, Vector3(), Vector3(0, -9.8f, 0), true, 0.4518f, 0.5f},
        {"contact within 0.1 s", 0.01f, Vector3(), Vector3(0, -9.8f, 0), true, 0.04518f, 1.0f},
        {"no gravity", 1.0f, Vector3(0, -1, 0), Vector3(), false, -1.0f, 0.5f},
    };
    for (const Row& r : rows) {
        Agent* a = Make("ball", Vector3(0, r.startY, 0));
        Physics::MoveAgent(a, r.velocity, r.acceleration, true, Physics::eMode_Time, 5.0f, true, 0.5f);
        const Physics::State* s = Physics::GetState(a);
        ASSERT_NE(s, nullptr) << r.what;
        EXPECT_EQ(s->mbBounce, r.bouncing) << r.what;
        EXPECT_NEAR(s->mTimeToContact, r.timeToContact, 1e-4f) << r.what;
        EXPECT_FLOAT_EQ(s->mRestitution, r.restitution) << r.what;
        Physics::StopMovingAgent(a, false);
        mScene->DeleteAgentInfo(Symbol("ball"));
    }
    // Without gravity the agent passes the plane.
    Agent* sinker = Make("sinker", Vector3(0, 1, 0));
    Physics::MoveAgent(sinker, Vector3(0, -1, 0), Vector3(), true, Physics::eMode_Time, 5.0f, true, 0.5f);
    for (int i = 0; i < 8; ++i) Frame(0.25);
    PhysicsExpectNear(Pos(sinker), Vector3(0, -1, 0), "sinker");
}

TEST_F(PhysicsManagerTest, ADropReboundsAtHalfSpeedAndLandsAgain) {
    Agent* ball = Make("ball", Vector3(0, 1, 0));
    Physics::MoveAgent(ball, Vector3(), Vector3(0, -9.8f, 0), true, Physics::eMode_Time, 5.0f, true, 0.5f);
    Frame(0.4);
    const Physics::State* s = Physics::GetState(ball);
    EXPECT_NEAR(s->mVelocity.y + s->mAcceleration.y * s->mArcTime, -3.92f, kPhysicsTestNear);
    Frame(0.1); // the contact at 0.4518 s, met at 4.427
    EXPECT_NEAR(s->mStartPos.y, 0.0f, kPhysicsTestNear);
    EXPECT_NEAR(s->mVelocity.y, 2.2136f, kPhysicsTestNear);
    EXPECT_NEAR(s->mArcTime, 0.5f - 0.4518f, kPhysicsTestNear);
    const float t = s->mArcTime;
    EXPECT_NEAR(Pos(ball).y, 2.2136f * t - 4.9f * t * t, kPhysicsTestNear);
    // The second landing, 0.4518 s after the first.
    EXPECT_NEAR(s->mElapsed + s->mTimeToContact, 2 * 0.4518f, kPhysicsTestNear);
    EXPECT_FLOAT_EQ(s->mRestitution, 0.5f);
}

TEST_F(PhysicsManagerTest, StartsAndStopsKeepTheListAndCallbacksStraight) {
    RecordDone();
    Agent* a = Make("a");
    Agent* b = Make("b");
    Agent* c = Make("c");
    Agent* idle = Make("idle", Vector3(5, 5, 5));
    EXPECT_EQ(Physics::GetMovingAgentPos(idle), Vector3());

    // A new move replaces the old one silently.
    Physics::MoveAgentToByTime(a, Vector3(4, 0, 0), 2.0f, true, false);
    Frame(0.25);
    Physics::MoveAgentToByTime(a, Vector3(0, 4, 0), 2.0f, true, false);
    EXPECT_TRUE(mDone.empty());
    EXPECT_EQ(Physics::GetMovingAgents(), std::vector<Agent*>({a}));
    // By speed to where the agent stands: the move goes on; by time: it stops.
    Physics::MoveAgentToBySpeed(a, Pos(a), 1.0f, true, false);
    EXPECT_NE(Physics::GetState(a), nullptr);
    Physics::MoveAgentToByTime(a, Pos(a), 1.0f, true, false);
    EXPECT_EQ(Physics::GetState(a), nullptr);
    EXPECT_EQ(Moving(), 0u);
    EXPECT_TRUE(mDone.empty());

    for (Agent* x : {a, b, c}) Physics::MoveAgentToByTime(x, Vector3(9, 0, 0), 2.0f, true, false);
    Physics::StopMovingAgent(b, false);
    EXPECT_EQ(Physics::GetMovingAgents(), std::vector<Agent*>({a, c}));
    Physics::StopMovingAgent(idle, true); // not moving: nothing
    EXPECT_TRUE(mDone.empty());
    Physics::MoveAgentToByTime(b, Vector3(9, 0, 0), 2.0f, true, false);
    Physics::StopAllMovingAgents(true);
    EXPECT_EQ(mDone, std::vector<std::string>({"b", "c", "a"}));
    EXPECT_EQ(Moving(), 0u);
    for (Agent* x : {a, b, c}) EXPECT_EQ(Physics::GetState(x), nullptr);

    // Deleting a moving agent takes it off the list.
    Physics::MoveAgentToByTime(a, Vector3(9, 0, 0), 2.0f, true, false);
    Physics::MoveAgentToByTime(c, Vector3(9, 0, 0), 2.0f, true, false);
    mScene->DeleteAgentInfo(Symbol("a"));
    EXPECT_EQ(Physics::GetMovingAgents(), std::vector<Agent*>({c}));
    // Removing every scene stops the moves first, without callbacks.
    mDone.clear();
    Scene::RemoveAll();
    EXPECT_EQ(Moving(), 0u);
    EXPECT_TRUE(mDone.empty());
}

TEST_F(PhysicsManagerTest, CallbacksRunInOrderOncePerMoveAndSeeTheFinalPosition) {
    Agent* a = Make("a");
    std::vector<std::string> calls;
    Vector3 seen(-1, -1, -1);
    OnDone([&](const std::string& n) {
        calls.push_back("first " + n);
        seen = Physics::GetMovingAgentPos(Agent::FindByName(Symbol(n.c_str())));
    });
    OnDone([&](const std::string& n) { calls.push_back("second " + n); });
    Physics::MoveAgentToByTime(a, Vector3(4, 0, 0), 1.0f, true, false);
    for (int i = 0; i < 8; ++i) Frame(0.25);
    EXPECT_EQ(calls, std::vector<std::string>({"first a", "second a"}));
    PhysicsExpectNear(seen, Vector3(3, 0, 0), "position in the callback");
    EXPECT_EQ(Physics::GetMovingAgentPos(a), Vector3());
}

// Callbacks that start, stop or delete while a state is being updated: no walk reaches a
// freed state or agent (run under the address sanitiser).
TEST_F(PhysicsManagerTest, CallbacksMayRestartDeleteAndRemoveEverything) {
    Agent* a = Make("a");
    int restarts = 0;
    OnDone([&](const std::string& n) {
        if (n == "a" && restarts++ == 0) Physics::MoveAgentToByTime(a, Vector3(8, 0, 0), 1.0f, true, false);
    });
    RecordDone();
    Physics::MoveAgentToByTime(a, Vector3(4, 0, 0), 1.0f, true, false);
    for (int i = 0; i < 4; ++i) Frame(0.25);
    EXPECT_EQ(mDone, std::vector<std::string>({"a"}));
    ASSERT_NE(Physics::GetState(a), nullptr);
    for (int i = 0; i < 6; ++i) Frame(0.25);
    EXPECT_EQ(mDone, std::vector<std::string>({"a", "a"}));
    PhysicsExpectNear(Pos(a), Vector3(6.75f, 0, 0), "second move's last write");
    EXPECT_EQ(Moving(), 0u);
    // A move of time 0 started by a callback still fires once, in the next frame.
    mDone.clear();
    Agent* z = Make("z");
    int zeroStarts = 0;
    OnDone([&](const std::string& n) {
        if (n == "z" && zeroStarts++ == 0) Physics::MoveAgentToByTime(z, Vector3(8, 0, 0), 0.0f, true, false);
    });
    Physics::MoveAgentToByTime(z, Vector3(1, 0, 0), 0.25f, true, false);
    for (int i = 0; i < 3; ++i) Frame(0.25);
    EXPECT_EQ(mDone, std::vector<std::string>({"z", "z"}));
    EXPECT_EQ(Moving(), 0u);

    // "late" is older, so the walk reaches it after "early" has fired: its deletion waits.
    mDone.clear();
    Agent* late = Make("late");
    Agent* early = Make("early");
    Physics::MoveAgentToByTime(late, Vector3(4, 0, 0), 2.0f, true, false);
    Physics::MoveAgentToByTime(early, Vector3(4, 0, 0), 0.5f, true, false);
    bool lateStillThere = false;
    OnDone([&](const std::string& n) {
        if (n != "early") return;
        mScene->DeleteAgentInfo(Symbol("late"));
        lateStillThere = Agent::FindByName(Symbol("late")) != nullptr;
    });
    for (int i = 0; i < 3; ++i) Frame(0.25);
    EXPECT_TRUE(lateStillThere);
    EXPECT_EQ(Agent::FindByName(Symbol("late")), nullptr);
    EXPECT_EQ(mDone, std::vector<std::string>({"early"}));
    EXPECT_EQ(Moving(), 0u);

    // A callback that removes every scene.
    Agent* last = Make("last");
    Agent* other = Make("other");
    Physics::MoveAgentToByTime(other, Vector3(4, 0, 0), 2.0f, true, false);
    Physics::MoveAgentToByTime(last, Vector3(4, 0, 0), 0.25f, true, false);
    OnDone([](const std::string& n) {
        if (n == "last") Scene::RemoveAll();
    });
    mDone.clear();
    for (int i = 0; i < 3; ++i) Frame(0.25);
    EXPECT_EQ(mDone, std::vector<std::string>({"last"}));
    EXPECT_EQ(Moving(), 0u);
    EXPECT_EQ(Agent::FindByName(Symbol("other")), nullptr);
}

TEST_F(PhysicsManagerTest, ACopyOfAStateIsInert) {
    RecordDone();
    Agent* a = Make("a");
    Physics::MoveAgentToByTime(a, Vector3(4, 0, 0), 1.0f, true, false);
    MetaClassDescription* desc = GetMetaClassDescription<Physics::State>();
    auto copyOf = [&]() {
        void* block = EngineHeap::Alloc(desc->mClassSize, desc->mClassAlign);
        desc->CopyConstructObject(block, Physics::GetState(a));
        return static_cast<Physics::State*>(block);
    };
    auto destroy = [&](Physics::State* copy) {
        desc->DestroyObject(copy);
        EngineHeap::Free(copy);
    };
    Physics::State* early = copyOf();
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->mpAgent.get(), a);
    Frame(0.25);
    destroy(early);
    EXPECT_EQ(Physics::GetMovingAgents(), std::vector<Agent*>({a}));
    // A copy that outlives the move neither moves the agent nor fires.
    Physics::State* late = copyOf();
    late->mLastUpdateTime -= 0.25; // it would step further than the source
    for (int i = 0; i < 5; ++i) Frame(0.25);
    PhysicsExpectNear(Pos(a), Vector3(3, 0, 0), "the source's last write");
    EXPECT_EQ(mDone, std::vector<std::string>({"a"}));
    destroy(late);
}

} // namespace
