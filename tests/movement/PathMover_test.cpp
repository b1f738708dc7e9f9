// The path mover: its description, one move along the floor, starts, speed and the forward
// animation it samples.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "movement/Path.h"
#include "movement/support/PathWorld.h"
#include "support/MathExpect.h"

namespace {

using walkfloor::At;
using PC = PlaybackController;

// The rotation turning +z toward +x.
const Quaternion kPathFacingPlusX(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));

class PathMoverTest : public movetest::PathWorld {};

TEST_F(PathMoverTest, DescriptionValueAndNoCopy) {
    MetaClassDescription* d = GetMetaClassDescription<PathMover>();
    std::vector<std::string> names;
    for (MetaMemberDescription* m = d->mpFirstMember; m; m = m->mpNextMember) names.push_back(m->mpName);
    EXPECT_EQ(names, (std::vector<std::string>{"Baseclass_Animation", "mpAgent", "mpPath", "mpController", "mbRun",
                                               "mScale", "mSpeed", "mDistanceAlongPath", "mMaxDistanceToTravel"}));
    EXPECT_EQ(d->mLifecycle.mpCopyConstruct, nullptr);

    auto* mover = static_cast<PathMover*>(d->NewObject());
    ASSERT_NE(mover, nullptr);
    ASSERT_EQ(mover->GetNumValues(), 1);
    AnimationValueInterfaceBase* value = mover->GetValue(0);
    EXPECT_EQ(value, mover->mpTransformValue);
    EXPECT_EQ(value->GetName(), Symbol("absoluteNode"));
    EXPECT_EQ(value->GetMetaClassDescription(), GetMetaClassDescription<SingleValue<Transform>>());
    EXPECT_EQ(value->GetFlags() >> 24, 4u);
    EXPECT_TRUE(value->HasFlags(0x80000));
    ExpectNear(mover->mpTransformValue->mValue.mTrans, Vector3());
    ExpectRotation(mover->mpTransformValue->mValue.mRot, Quaternion());
    EXPECT_EQ(mover->mScale, 1.0f);
    EXPECT_EQ(mover->mSpeed, 5.0f);
    EXPECT_EQ(mover->mMaxDistanceToTravel, 100000.0f);
    EXPECT_FALSE(mover->mbRun);
    d->DeleteObject(mover);

    // A path mover is an animation in memory only: claiming "anm" would make a stored
    // animation's untyped reference load as a path mover once the mover is described.
    EXPECT_EQ(d->GetExtension(), nullptr);
    for (int i = 0; i < 2; ++i) // the look-up moves what it finds to the front
        EXPECT_EQ(MetaClassDescription::FindByExtension("anm"), GetMetaClassDescription<Animation>());
}

TEST_F(PathMoverTest, OneMoveAlongTheFloor) {
    for (bool ver2 : {false, true}) {
        SCOPED_TRACE(ver2 ? "priorities ver2" : "default priorities");
        WalkAnimatorPriorities::Reset();
        if (ver2) WalkAnimatorPriorities::UsePrioritiesVer2();
        Agent* hero = Pather(ver2 ? "hero2" : "hero", At(0.5f, 0.5f));
        PathMover* mover = BoundMover(hero);
        ASSERT_NE(mover, nullptr);
        PathTo* module = PathTo::Get(hero);
        ASSERT_NE(module, nullptr);
        const float traveled = module->mDistanceTraveled;

        Ptr<PC> c = mover->PathTo(At(1.0f, 0.5f));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->GetName(), Symbol((hero->mName + " - Path mover controller").c_str()));
        EXPECT_EQ(c->GetScene(), mScene);
        EXPECT_TRUE(c->HasFlags(PC::eDrift | PC::eLooping | PC::ePlaying));
        EXPECT_EQ(c->GetLength(), 1.0f);
        EXPECT_EQ(c->GetPriority(), ver2 ? -549 : -599);
        EXPECT_TRUE(mover->IsPathing());
        EXPECT_FLOAT_EQ(mover->GetDistanceRemaining(), 0.5f);

        for (int i = 1; i <= 4; ++i) {
            PathFrame(0.125f);
            EXPECT_FLOAT_EQ(mover->mDistanceAlongPath, 0.125f * i) << "update " << i;
            EXPECT_TRUE(mover->IsPathing());
            // The mover step of the frame wrote the value of the one before.
            ExpectNear(WorldPos(hero), At(0.5f + 0.125f * (i - 1), 0.5f));
        }
        PathFrame(0.125f);
        EXPECT_FALSE(mover->IsPathing());
        EXPECT_EQ(mover->GetPath(), nullptr);
        EXPECT_FALSE(c->HasFlags(PC::eActive));
        EXPECT_TRUE(c->HasFlags(PC::eCompleted));
        ExpectNear(WorldPos(hero), At(1.0f, 0.5f));
        ExpectRotation(hero->mpNode->GetWorldTransform().mRot, kPathFacingPlusX, 1e-4f);
        PropertySet::ProcessPendingChanges();
        EXPECT_FLOAT_EQ(module->mDistanceTraveled, traveled + 0.5f);
        // Nothing moves afterwards.
        PathFrame(0.125f);
        ExpectNear(WorldPos(hero), At(1.0f, 0.5f));
    }
}

TEST_F(PathMoverTest, MovesThatDoNotStartEndTheEarlierOne) {
    StoreBoxes("empty.wbox", WalkBoxes());
    struct Row {
        const char* name;
        std::function<void(Agent*)> setup;
        Vector3 goal;
    };
    const Row rows[] = {
        {"goal at the agent's own position", [](Agent*) {}, At(0.5f, 0.5f)},
        {"pathing off", [](Agent* a) { SetKey(a, "Enable Pathing", false); }, At(1.5f, 0.5f)},
        {"no walk boxes", [this](Agent*) { mScene->OnWalkBoxes(Handle<WalkBoxes>()); }, At(1.5f, 0.5f)},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mScene->OnWalkBoxes(Handle<WalkBoxes>(ResourceAddress("floor.wbox")));
        Agent* a = Pather(("still" + std::to_string(n++)).c_str(), At(0.5f, 0.5f));
        PathMover* mover = BoundMover(a);
        Ptr<PC> earlier = mover->PathTo(At(1.5f, 1.5f));
        ASSERT_TRUE(earlier);
        PathFrame(0.125f);
        row.setup(a);
        const Vector3 before = WorldPos(a);
        EXPECT_FALSE(mover->PathTo(row.goal));
        EXPECT_TRUE(earlier->HasFlags(PC::eCompleted));
        EXPECT_FALSE(mover->IsPathing());
        PathFrame(0.125f);
        PathFrame(0.125f);
        ExpectNear(WorldPos(a), before);
    }
}

TEST_F(PathMoverTest, AgentWalkBoxesWinOverTheScenes) {
    // The agent's own boxes: the floor moved 10 along x.
    WalkBoxes shifted = walkfloor::StoredFloor();
    for (WalkBoxes::Vert& v : shifted.mVerts) v.mPos.x += 10.0f;
    StoreBoxes("shifted.wbox", shifted);
    Agent* a = Pather("hero", At(10.5f, 0.5f));
    SetKey(a, "Walk Animator - Walk Boxes", Handle<WalkBoxes>(ResourceAddress("shifted.wbox")));
    PathMover* mover = BoundMover(a);
    ASSERT_TRUE(mover->PathTo(At(11.5f, 0.5f)));
    EXPECT_EQ(mover->GetPath()->mhWalkBoxes.GetObjectName(), Symbol("shifted.wbox"));
    EXPECT_FLOAT_EQ(mover->GetDistanceRemaining(), 1.0f);
    // A handle that does not load leaves the scene's.
    SetKey(a, "Walk Animator - Walk Boxes", Handle<WalkBoxes>(ResourceAddress("missing.wbox")));
    EXPECT_EQ(PathAgentWalkBoxes(a).GetObjectName(), Symbol("floor.wbox"));
}

TEST_F(PathMoverTest, NewMoveWhileMovingRestartsAndStepsAtOnce) {
    Agent* a = Pather("hero", At(0.5f, 0.5f));
    PathMover* mover = BoundMover(a);
    Ptr<PC> first = mover->PathTo(At(3.5f, 0.5f));
    ASSERT_TRUE(first);
    mHost.mFrameTime = 0.125f;
    PathFrame(0.125f);
    PathFrame(0.125f);
    Ptr<PC> second = mover->PathTo(At(0.5f, 1.5f));
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->HasFlags(PC::eCompleted));
    EXPECT_TRUE(mover->IsPathing());
    EXPECT_FLOAT_EQ(mover->mDistanceAlongPath, 0.125f); // the first step already ran
    PropertySet::ProcessPendingChanges();
    EXPECT_FLOAT_EQ(PathTo::Get(a)->mDistanceTraveled, 0.25f);
}

class PathMoverSpeedTest : public movetest::PathWorld {
public:
    void SetUp() override {
        PathWorld::SetUp();
        const Vector3 forward(0, 0, 1);
        mWalk = KeptAnimation("walk.anm", 1.0f, &forward);
        mStill = KeptAnimation("still.anm", 1.0f, nullptr);
    }
    HandleObjectInfo* mWalk = nullptr;
    HandleObjectInfo* mStill = nullptr;
};

TEST_F(PathMoverSpeedTest, DistancePerUpdate) {
    struct Row {
        const char* name;
        bool walks;
        HandleObjectInfo* PathMoverSpeedTest::*animation;
        float controllerScale, sceneScale, moverScale;
        float perUpdate;
    };
    const Row rows[] = {
        {"no walk animator", false, nullptr, 1, 1, 1, 0.125f},
        {"forward (0, 0, 1)", true, &PathMoverSpeedTest::mWalk, 1, 1, 1, 0.125f},
        {"controller time scale 2", true, &PathMoverSpeedTest::mWalk, 2, 1, 1, 0.25f},
        // dt halves and the speed halves with the scene's time scale.
        {"scene time scale 0.5", true, &PathMoverSpeedTest::mWalk, 1, 0.5f, 1, 0.03125f},
        {"forward without relativeNode", true, &PathMoverSpeedTest::mStill, 2, 1, 1, 0.125f},
        {"mScale 2", false, nullptr, 1, 1, 2, 0.25f},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mScene->mTimeScale = row.sceneScale;
        Agent* a = Pather(("walker" + std::to_string(n++)).c_str(), At(0.5f, 0.5f), row.walks);
        if (row.animation) SetKey(a, "Walk Animation - Forward", AnimValue(this->*row.animation));
        PathMover* mover = BoundMover(a);
        mover->mScale = row.moverScale;
        Ptr<PC> c = mover->PathTo(At(3.5f, 0.5f));
        ASSERT_TRUE(c);
        c->SetTimeScale(row.controllerScale);
        PathFrame(0.125f);
        EXPECT_NEAR(mover->mDistanceAlongPath, row.perUpdate, 1e-5f);
        PathFrame(0.125f);
        EXPECT_NEAR(mover->mDistanceAlongPath, 2 * row.perUpdate, 1e-5f);
        mover->SetPath(nullptr);
    }
}

TEST_F(PathMoverSpeedTest, NegativeScaleStopsAtTheStartAndMaxLengthAtItsEnd) {
    Agent* a = Pather("hero", At(0.5f, 0.5f));
    PathMover* mover = BoundMover(a);
    ASSERT_TRUE(mover->PathTo(At(3.5f, 0.5f)));
    PathFrame(0.125f);
    PathFrame(0.125f);
    mover->mScale = -1.0f;
    for (int i = 0; i < 5; ++i) PathFrame(0.125f);
    EXPECT_EQ(mover->mDistanceAlongPath, 0.0f);
    EXPECT_TRUE(mover->IsPathing());
    mover->SetPath(nullptr);

    SetKey(a, "Max Path Length", 1.0f);
    mover->mScale = 1.0f;
    ASSERT_TRUE(mover->PathTo(At(3.5f, 0.5f)));
    for (int i = 0; i < 12 && mover->IsPathing(); ++i) PathFrame(0.125f);
    EXPECT_FALSE(mover->IsPathing());
    ExpectNear(WorldPos(a), At(1.5f, 0.5f));
}

TEST_F(PathMoverSpeedTest, ForwardAnimationReachesTheMoverUntilItDies) {
    Agent* a = Pather("hero", At(0.5f, 0.5f), true);
    WalkAnimator* walk = WalkOf(a);
    ASSERT_NE(walk, nullptr);
    const int callbacks = walk->mForwardAnimCallbacks.Count();
    PathMover* mover = BoundMover(a);
    EXPECT_EQ(walk->mForwardAnimCallbacks.Count(), callbacks + 1);
    EXPECT_EQ(mover->mpForwardAnimation.get(), nullptr);

    SetKey(a, "Walk Animation - Forward", AnimValue(mWalk));
    EXPECT_EQ(mover->mpForwardAnimation.get(), mWalk->GetObject());
    Ptr<PC> forward = mover->mpForwardController;
    ASSERT_TRUE(forward);
    EXPECT_EQ(forward->GetName(), Symbol("hero - Path mover forward velocity controller"));
    EXPECT_TRUE(forward->HasFlags(PC::eLooping | PC::ePlaying));
    EXPECT_TRUE(mover->mpForwardValue);

    SetKey(a, "Walk Animation - Forward", AnimValue(mStill));
    EXPECT_EQ(mover->mpForwardAnimation.get(), mStill->GetObject());
    EXPECT_TRUE(forward->HasFlags(PC::eCompleted));
    EXPECT_FALSE(mover->mpForwardValue);

    ASSERT_TRUE(mover->PathTo(At(3.5f, 0.5f)));
    a->mpNode->RemoveObjData<PathMover>(Symbol());
    EXPECT_EQ(walk->mForwardAnimCallbacks.Count(), callbacks);
    // A later change finds no dead mover to call.
    SetKey(a, "Walk Animation - Forward", AnimValue(mWalk));
    PathFrame(0.125f);
}

} // namespace
