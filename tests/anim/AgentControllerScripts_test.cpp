// The Agents family's controller, skeleton and mover functions over anim's real records:
// the controllers an agent plays, its skeleton instance refreshed from a skeleton, and the
// mover's switch handed to the movers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/AnimSceneHooks.h"
#include "anim/Animation.h"
#include "anim/LuaAnimations.h"
#include "anim/PlaybackController.h"
#include "anim/SkeletonInstanceAnim.h"
#include "anim/support/AnimScriptFamilies.h"
#include "anim/support/KnightRoom.h"
#include "anim/support/RecordingAgentMovers.h"
#include "core/EngineLastError.h"
#include "scene/Agent.h"
#include "scene/AgentAnimationHooks.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "scene/RenderObject_Mesh.h"
#include "scene/Scene.h"
#include "scene/Skeleton.h"
#include "scene/support/SceneStreams.h"
#include "script/ScriptValues.h"
#include "script/support/ScriptCacheFixture.h"

namespace {

using PC = PlaybackController;
namespace SIA = SkeletonInstanceAnim;

class AgentControllerScriptsTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(animtest::kScriptFamiliesInstalled);
        ScriptCacheFixture::SetUp();
        PC::CollectReleased();
        mBaseline = PC::GetCount();
        InstallAgentAnimationHooks();
        SetAgentMovers(&mMovers);

        Put("module_skeleton.prop", PropertySet());
        Put("two.skl", animtest::TwoBones(2.0f));
        Put("tall.skl", animtest::TwoBones(5.0f));
        InitModulePropertyHandles(nullptr);
        SIA::InstallHooks();
        PropertySet knight = animtest::SkeletonClassSet("two.skl");
        Put("knight.prop", knight);

        mRoom = animtest::KeptRoom(mCache);
        mWave.mLength = 2.0f;
    }
    void TearDown() override {
        ScriptManager::Shutdown();
        mRoom->DestroyAgents();
        mRoom->LeaveSceneList();
        mRoom.Clear();
        PC::CollectReleased();
        EXPECT_EQ(PC::GetCount(), mBaseline) << "a controller outlived its holders";
        SetAgentAnimationHooks(nullptr);
        SetAgentMovers(nullptr);
        SetSceneRenderRecorder(nullptr);
        animtest::RemoveSkeletonHooks();
        ShutdownModulePropertyHandles();
        ClearEngineLastError();
        ScriptCacheFixture::TearDown();
    }
    template <class T> void Put(const char* name, const T& object) {
        const std::vector<uint8_t> bytes =
            scenetest::StreamBytesOf(const_cast<T*>(&object), GetMetaClassDescription<T>());
        WriteScript(name, std::string(bytes.begin(), bytes.end()));
    }
    Agent* Make(const char* name, const char* classSet = nullptr) {
        Handle<PropertySet> set = classSet ? Handle<PropertySet>(ResourceAddress(classSet)) : Handle<PropertySet>();
        Agent* agent = mRoom->CreateAgent(name, set, Vector3(), Quaternion(), false);
        Agent::ProcessPendingSetups();
        return agent;
    }
    // Plays the animation on agent at priority and publishes the controller as global.
    void Play(Agent* agent, int priority, const char* global) {
        PC* c = PlayAnimationOnAgent(agent, &mWave, priority, false);
        ASSERT_TRUE(c);
        ScriptPushValue(L, c, GetMetaClassDescription<PC>());
        lua_setglobal(L, global);
    }

    Handle<Scene> mRoom;
    Animation mWave;
    int32_t mBaseline = 0;
    animtest::RecordingAgentMovers mMovers;
};

TEST_F(AgentControllerScriptsTest, ControllersAndTheirHighestPriority) {
    Make("idle");
    Agent* hero = Make("hero");
    Play(hero, 3, "low");
    Play(hero, 7, "high");
    EXPECT_EQ(Eval("AgentGetPriorityOfHighestPriorityContoller('hero')"), "7");
    EXPECT_EQ(Eval("#AgentGetControllers('hero')"), "2");
    ASSERT_TRUE(Run("t = AgentGetControllers('hero')"));
    EXPECT_EQ(Eval("(t[1] == low and t[2] == high) or (t[1] == high and t[2] == low)"), "true");
    EXPECT_EQ(Eval("ControllerGetPriority(t[1]) + ControllerGetPriority(t[2])"), "10");

    // Never animated: the lowest integer and an empty table.
    EXPECT_EQ(Eval("AgentGetPriorityOfHighestPriorityContoller('idle')"), "-2147483648");
    EXPECT_EQ(Eval("#AgentGetControllers('idle')"), "0");

    // Priorities below zero are compared from the lowest integer, not from 0.
    Agent* shy = Make("shy");
    Play(shy, -9, "s1");
    Play(shy, -5, "s2");
    EXPECT_EQ(Eval("AgentGetPriorityOfHighestPriorityContoller('shy')"), "-5");

    // A stopped controller leaves the manager, and the answers with it.
    ASSERT_TRUE(Run("ControllerKill(high)"));
    EXPECT_EQ(Eval("AgentGetPriorityOfHighestPriorityContoller('hero')"), "3");
    EXPECT_EQ(Eval("AgentGetControllers('hero')[1] == low"), "true");
    ASSERT_TRUE(Run("t, low, high, s1, s2 = nil"));
}

TEST_F(AgentControllerScriptsTest, EnableMoverHandsTheSwitchToTheMovers) {
    Make("hero");
    ASSERT_TRUE(Run("AgentEnableMover('hero', false)"));
    ASSERT_TRUE(Run("AgentEnableMover('hero', true)"));
    EXPECT_EQ(mMovers.lines, (std::vector<std::string>{"Enable hero off", "Enable hero on"}));
}

TEST_F(AgentControllerScriptsTest, ResetSkeletonRefreshesTheRestDataFromTheGivenSkeleton) {
    Agent* knight = Make("knight", "knight.prop");
    SkeletonInstance* instance = knight->mpNode->GetObjData<SkeletonInstance>(Symbol(), false);
    ASSERT_TRUE(instance);
    ASSERT_EQ(instance->mNodes.GetSize(), 2);
    Handle<Skeleton> tall(ResourceAddress("tall.skl"));
    ASSERT_TRUE(tall.GetObject());
    SIA::ComputeDerivedData(*tall.GetObject());
    const Skeleton::Entry* want = tall->mEntries.GetData();
    ASSERT_NE(want[1].mRestXform.mTrans, instance->mNodes[1].mRestXform.mTrans) << "the skeletons differ";

    RenderObject_Mesh* object = RenderObject_Mesh::Create(mRoom.GetObject());
    ASSERT_TRUE(object);
    const Handle<D3DMesh> mesh(ResourceAddress("knight.d3dmesh"));
    object->mBaseMeshInstance.mhD3DMesh = mesh;
    knight->mpNode->AddObjData(object, Symbol());
    std::vector<std::string> renderCalls;
    SetSceneRenderRecorder(&renderCalls);

    const Transform scribble{Quaternion(), Vector3(9, 9, 9)};
    auto scribbleAll = [&] {
        for (SklNodeData& node : instance->mNodes) node.mRestXform = scribble;
    };
    // A skeleton that cannot be loaded, or another resource's record, changes nothing.
    scribbleAll();
    ASSERT_TRUE(Run("AgentResetSkeletonHomogenousInfo('knight', 'missing.skl')"));
    ASSERT_TRUE(Run("AgentResetSkeletonHomogenousInfo('knight', 'knight.prop')"));
    for (const SklNodeData& node : instance->mNodes) EXPECT_EQ(node.mRestXform.mTrans, scribble.mTrans);
    EXPECT_TRUE(renderCalls.empty());

    ASSERT_TRUE(Run("AgentResetSkeletonHomogenousInfo('knight', 'tall.skl')"));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(instance->mNodes[i].mRestXform.mTrans, want[i].mRestXform.mTrans);
        EXPECT_EQ(instance->mNodes[i].mRestXform.mRot, want[i].mRestXform.mRot);
    }
    EXPECT_EQ(instance->mhSkeleton.GetObject(), Handle<Skeleton>(ResourceAddress("two.skl")).GetObject())
        << "the instance keeps its own skeleton";
    // The mesh went off and on again: the renderer rebuilds what it made from it.
    SetSceneRenderRecorder(nullptr);
    EXPECT_EQ(renderCalls, (std::vector<std::string>{"MeshSetMesh 0", "MeshSetMesh 1"}));
    EXPECT_TRUE(object->GetResourceHandle() == mesh);
}

} // namespace
