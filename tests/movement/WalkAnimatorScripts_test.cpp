#include <gtest/gtest.h>

#include <string>

#include "anim/PlaybackController.h"
#include "anim/SingleValue.h"
#include "anim/SkeletonInstanceAnim.h"
#include "movement/LuaWalkAnimator.h"
#include "movement/WalkAnimator.h"
#include "movement/WalkAnimatorPriorities.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/SkeletonInstance.h"
#include "scene/SceneScriptServices.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/support/ScriptCacheFixture.h"

namespace {

void AddFamilies() {
    AddScriptManagerFamilies();
    AddWalkAnimatorScriptFunctions();
}
const ScriptFamilyAdder kAdders[] = {&AddFamilies};
const bool kAddersInstalled = (SetScriptFamilyAdders(kAdders, 1), true);

// Two agents: "walker", whose root node carries a walk animator and a skeleton instance
// once Equip runs, and "statue" without either.
struct World {
    Agent walker{String("walker")};
    Agent statue{String("statue")};
    // Dies before the agents: its walk animator reads its agent on the way out.
    Ptr<Node> walkerNode = Node::Create();
    static inline World* current = nullptr;

    static Agent* Find(Symbol name) {
        if (name == Symbol("walker")) return &current->walker;
        if (name == Symbol("statue")) return &current->statue;
        return nullptr;
    }
};

class WalkAnimatorScriptsTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(kAddersInstalled);
        ScriptCacheFixture::SetUp();
        World::current = &mWorld;
        mWorld.walker.mpNode = mWorld.walkerNode.get();
        SceneScriptServices services;
        services.findAgentByName = &World::Find;
        SetSceneScriptServices(&services);
        WalkAnimatorPriorities::Reset();
    }
    void TearDown() override {
        SetSceneScriptServices(nullptr);
        WalkAnimatorPriorities::Reset();
        mWorld.walker.mhAgentProps.Clear();
        ScriptCacheFixture::TearDown();
    }
    // A walk animator whose forward animation moves (3, 0, 4) a second, and a skeleton
    // instance, on the walker's node.
    void Equip() {
        Node& node = *mWorld.walkerNode;
        mWalk = node.GetObjData<WalkAnimator>(Symbol(), true);
        mSkeleton = node.GetObjData<SkeletonInstance>(Symbol(), true);
        ASSERT_TRUE(mWalk && mSkeleton);
        mWalk->mpAgent = &mWorld.walker;
        mSkeleton->mpAgent = &mWorld.walker;
        mVelocity.SetName(Symbol("relativeNode"));
        mVelocity.SetValue(Transform(Quaternion(), Vector3(3.0f, 0.0f, 4.0f)));
        mWalk->mpForwardController = new PlaybackController();
        mWalk->mpRelativeNodeValue = &mVelocity;
        mWalk->mPrevPos = Vector3(9.0f, 9.0f, 9.0f);
    }
    std::string Count(const std::string& call) { return Eval("select('#', " + call + ")"); }

    World mWorld;
    WalkAnimator* mWalk = nullptr;
    SkeletonInstance* mSkeleton = nullptr;
    SingleValue<Transform> mVelocity;
};

TEST_F(WalkAnimatorScriptsTest, WithoutAgentOrWalkAnimatorTheAnswersAreEmpty) {
    for (const char* who : {"'nobody'", "'walker'", "'statue'"}) {
        const std::string a = who;
        EXPECT_EQ(Count("AgentGetWalkAnimatorIdleController(" + a + ")"), a == "'nobody'" ? "0" : "1") << who;
        EXPECT_EQ(Eval("({AgentGetWalkAnimatorForwardController(" + a + ")})[1]"), "nil") << who;
        EXPECT_EQ(Eval("AgentGetForwardAnimVelocity(" + a + ")"), "0") << who;
        EXPECT_EQ(Eval("AgentGetLookAtPosition(" + a + ")"), "nil") << who;
        ASSERT_TRUE(Run("AgentSetWalkAnimatorPrevPos(" + a + ", {x = 1, y = 1, z = 1})"));
    }
    EXPECT_EQ(Count("AgentGetWalkAnimatorForwardController('nobody')"), "0");
    EXPECT_EQ(Errors(), 6u) << "a name that finds no agent is reported by each call";
}

TEST_F(WalkAnimatorScriptsTest, TheWalkAnimatorsValues) {
    Equip();
    EXPECT_EQ(Eval("AgentGetForwardAnimVelocity('walker')"), "5");
    EXPECT_EQ(Eval("AgentGetForwardAnimVelocity('statue')"), "0");
    ASSERT_TRUE(Run("AgentSetWalkAnimatorPrevPos('walker', {x = 1, y = 2, z = 3})"));
    EXPECT_EQ(mWalk->mPrevPos, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(Eval("AgentGetWalkAnimatorIdleController('walker')"), "nil") << "no idle controller";
    ASSERT_TRUE(Run("forward = AgentGetWalkAnimatorForwardController('walker')"));
    EXPECT_EQ(Eval("forward ~= nil"), "true");
    mWalk->mpIdleController = new PlaybackController();
    EXPECT_EQ(Eval("AgentGetWalkAnimatorIdleController('walker') ~= forward"), "true");
    ASSERT_TRUE(Run("forward = nil"));
}

TEST_F(WalkAnimatorScriptsTest, LookAtFollowsTheAgentsTargetNodeName) {
    Equip();
    mWorld.walkerNode->mLocalXform.mTrans = Vector3(1.0f, 2.0f, 3.0f);
    mWorld.walkerNode->InvalidateWorldTransform();
    PropertySet* props = nullptr;
    HandleObjectInfo* record = MakeRecord("walker.prop", GetMetaClassDescription<PropertySet>());
    props = static_cast<PropertySet*>(record->GetObject());
    mWorld.walker.mhAgentProps.SetObjectInfo(record);
    EXPECT_EQ(Eval("AgentGetLookAtPosition('walker')"), "nil") << "no key: nil";

    props->SetKeyValue(Symbol(kLookAtTargetNodeNameKey), String("Eyes"), true);
    EXPECT_EQ(Eval("(function(v) return v.x .. ',' .. v.y .. ',' .. v.z end)(AgentGetLookAtPosition('walker'))"),
              "1,2,3");
    ExtraNodeData* eyes = SkeletonInstanceAnim::FindOrCreateNode(*mSkeleton, Symbol("Eyes"), false);
    ASSERT_NE(eyes, nullptr) << "made on demand";
    EXPECT_EQ(eyes->mNode.GetParent(), mWorld.walkerNode.get()) << "hung under the agent";
    props->SetKeyValue(Symbol(kLookAtTargetNodeNameKey), 7.0f, true);
    EXPECT_EQ(Eval("AgentGetLookAtPosition('walker').z"), "3");
    EXPECT_NE(SkeletonInstanceAnim::FindOrCreateNode(*mSkeleton, Symbol(kDefaultLookAtNodeName), false), nullptr)
        << "a key without a String names LookHere";
}

TEST_F(WalkAnimatorScriptsTest, LookAtAnswersTheTargetNodePositionKey) {
    Equip();
    mWorld.walkerNode->mLocalXform.mTrans = Vector3(1.0f, 2.0f, 3.0f);
    mWorld.walkerNode->InvalidateWorldTransform();
    HandleObjectInfo* record = MakeRecord("walker.prop", GetMetaClassDescription<PropertySet>());
    mWorld.walker.mhAgentProps.SetObjectInfo(record);
    static_cast<PropertySet*>(record->GetObject())->SetKeyValue(Symbol(kLookAtTargetNodeNameKey), String("Chin"), true);
    mWalk->SetLookAtTargetPosition(Vector3(0.5f, 1.0f, 0.0f));
    EXPECT_EQ(Eval("(function(v) return v.x .. ',' .. v.y .. ',' .. v.z end)(AgentGetLookAtPosition('walker'))"),
              "1.5,3,3");
}

TEST_F(WalkAnimatorScriptsTest, PrioritySchemes) {
    EXPECT_EQ(WalkAnimatorPriorities::GetForwardPriority(), -599);
    EXPECT_EQ(WalkAnimatorPriorities::GetEyesPriority(), -598);
    ASSERT_TRUE(Run("WalkAnimatorUseCurrentPriorities()"));
    EXPECT_EQ(WalkAnimatorPriorities::GetOptionFlags(), 3u);
    EXPECT_EQ(WalkAnimatorPriorities::GetForwardPriority(), -599);
    ASSERT_TRUE(Run("WalkAnimatorUsePrioritiesVer2()"));
    EXPECT_EQ(WalkAnimatorPriorities::GetOptionFlags(), 3u);
    EXPECT_EQ(WalkAnimatorPriorities::GetForwardPriority(), -549);
    EXPECT_EQ(WalkAnimatorPriorities::GetEyesPriority(), -548);
}

} // namespace
