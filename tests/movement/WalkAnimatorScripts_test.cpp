#include <gtest/gtest.h>

#include <string>

#include "movement/LuaWalkAnimator.h"
#include "movement/WalkAnimatorPriorities.h"
#include "scene/Agent.h"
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

// Two agents: "walker" with a walk animator, "statue" without; the walker has a skeleton
// whose nodes the test lists.
struct World {
    Agent walker{String("walker")};
    Agent statue{String("statue")};
    Vector3 prevPos{9.0f, 9.0f, 9.0f};
    Vector3 velocity{3.0f, 0.0f, 4.0f};
    int idleController = 0;
    int heldDelta = 0;
    Symbol askedNode;
    static inline World* current = nullptr;

    static Agent* Find(Symbol name) {
        if (name == Symbol("walker")) return &current->walker;
        if (name == Symbol("statue")) return &current->statue;
        return nullptr;
    }
    static bool Walk(Agent* agent, WalkAnimatorView& out) {
        if (agent != &current->walker) return false;
        out.mpPrevPos = &current->prevPos;
        out.mpIdleController = &current->idleController;
        out.mpControllerDescription = GetMetaClassDescription<int32_t>();
        out.modifyControllerRefCount = [](void*, int delta) { current->heldDelta += delta; };
        out.mForwardAnimVelocity = current->velocity;
        return true;
    }
    static bool HasSkeleton(Agent* agent) { return agent == &current->walker; }
    static bool NodePosition(Agent*, Symbol node, Vector3& out) {
        current->askedNode = node;
        out = Vector3(1.0f, 2.0f, 3.0f);
        return true;
    }
};

class WalkAnimatorScriptsTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(kAddersInstalled);
        ScriptCacheFixture::SetUp();
        World::current = &mWorld;
        SceneScriptServices services;
        services.findAgentByName = &World::Find;
        SetSceneScriptServices(&services);
        WalkAnimatorPriorities::Reset();
    }
    void TearDown() override {
        SetAgentAnimationAccess(nullptr);
        SetSceneScriptServices(nullptr);
        WalkAnimatorPriorities::Reset();
        mWorld.walker.mhAgentProps.Clear();
        ScriptCacheFixture::TearDown();
    }
    void InstallAccess() {
        AgentAnimationAccess access;
        access.findWalkAnimator = &World::Walk;
        access.hasSkeleton = &World::HasSkeleton;
        access.lookAtNodeWorldPosition = &World::NodePosition;
        SetAgentAnimationAccess(&access);
    }
    std::string Count(const std::string& call) { return Eval("select('#', " + call + ")"); }

    World mWorld;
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
    EXPECT_EQ(mWorld.prevPos, Vector3(9.0f, 9.0f, 9.0f));
    EXPECT_EQ(Errors(), 0u) << "a name that finds no agent is not reported";
}

TEST_F(WalkAnimatorScriptsTest, TheWalkAnimatorsValues) {
    InstallAccess();
    EXPECT_EQ(Eval("AgentGetForwardAnimVelocity('walker')"), "5");
    EXPECT_EQ(Eval("AgentGetForwardAnimVelocity('statue')"), "0");
    ASSERT_TRUE(Run("AgentSetWalkAnimatorPrevPos('walker', {x = 1, y = 2, z = 3})"));
    EXPECT_EQ(mWorld.prevPos, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(Eval("AgentGetWalkAnimatorForwardController('walker')"), "nil") << "no forward controller";
    EXPECT_EQ(Count("AgentGetWalkAnimatorIdleController('walker')"), "1");
    EXPECT_EQ(mWorld.heldDelta, 0) << "held while its script object is made, then released";
}

TEST_F(WalkAnimatorScriptsTest, LookAtFollowsTheAgentsTargetNodeName) {
    InstallAccess();
    PropertySet* props = nullptr;
    HandleObjectInfo* record = MakeRecord("walker.prop", GetMetaClassDescription<PropertySet>());
    props = static_cast<PropertySet*>(record->GetObject());
    mWorld.walker.mhAgentProps.SetObjectInfo(record);
    EXPECT_EQ(Eval("AgentGetLookAtPosition('walker')"), "nil") << "no key: nil";

    props->SetKeyValue(Symbol(kLookAtTargetNodeNameKey), String("Eyes"), true);
    EXPECT_EQ(Eval("(function(v) return v.x .. ',' .. v.y .. ',' .. v.z end)(AgentGetLookAtPosition('walker'))"),
              "1,2,3");
    EXPECT_EQ(mWorld.askedNode, Symbol("Eyes"));
    props->SetKeyValue(Symbol(kLookAtTargetNodeNameKey), 7.0f, true);
    EXPECT_EQ(Eval("AgentGetLookAtPosition('walker').z"), "3");
    EXPECT_EQ(mWorld.askedNode, Symbol(kDefaultLookAtNodeName)) << "a key without a String names LookHere";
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
