// Saved games with agents: a save records where moved agents stand, a load closes every
// scene, and the agents stand there again once their scene is opened and set up.
#include <gtest/gtest.h>

#include "resource/ResourceBundle.h"
#include "resource/ResourcePatchSet.h"
#include "resource/SaveLoadManager.h"
#include "scene/Node.h"
#include "scene/SceneSavedAgents.h"
#include "scene/support/AgentWorld.h"

namespace {

// The program's world as far as scenes and agents go.
class SceneSaveLoadWorld : public SaveLoadWorld {
public:
    void CloseAllScenes() override { Scene::RemoveAll(); }
    void CollectAgents(std::vector<SaveLoadAgent>& out) override { CollectSavedGameAgents(out); }
    bool ApplyAgentInfo(const SaveGame::AgentInfo& info) override { return ApplySavedGameAgentInfo(info); }
};

class SceneSavedAgentsTest : public scenetest::AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        GetMetaClassDescription<SaveGame>();
        SaveLoadManager::SetWorld(&mWorld);
        SaveLoadManager::Initialize();
    }
    void TearDown() override {
        Scene::RemoveAll();
        SaveLoadManager::Shutdown();
        SaveLoadManager::SetWorld(nullptr);
        ResourcePatchSet::DeleteAll();
        AgentWorld::TearDown();
    }
    Handle<ResourceBundle> NewBundle(const char* name) {
        mGame->Put(name, {});
        MetaClassDescription* desc = GetMetaClassDescription<ResourceBundle>();
        Ptr<HandleObjectInfo> record =
            mCache->CreateHandleObjectInfo(mGame->GetAddress().MakeChildAddress(Symbol(name)), desc->NewObject(), desc);
        return Handle<ResourceBundle>(record.get());
    }

    SceneSaveLoadWorld mWorld;
};

TEST_F(SceneSavedAgentsTest, AMovedAgentStandsAtItsSavedPlaceOnceItsSceneIsSetUp) {
    {
        Scene stored;
        stored.mName = "room.scene";
        stored.AddAgent("box", Handle<PropertySet>());
        stored.AddAgent("shelf", Handle<PropertySet>());
        mGame->Put("room.scene", scenetest::StreamBytesOf(&stored, GetMetaClassDescription<Scene>()));
    }
    Handle<Scene> handle{ResourceAddress("room.scene")};
    Scene* room = handle.GetObject();
    ASSERT_TRUE(room);
    room->Activate();
    Agent* box = Agent::FindByName(Symbol("box"));
    ASSERT_TRUE(box);
    box->mpNode->mLocalXform.mTrans = Vector3(3, 0, 4);
    ASSERT_TRUE(box->mpNode->AttachToParent(*Agent::FindByName(Symbol("shelf"))->mpNode, false));

    Handle<ResourceBundle> bundle = NewBundle("slot.bundle");
    ASSERT_TRUE(SaveLoadManager::SaveGameToBundle(*bundle.GetObject()));
    box->mpNode->mLocalXform.mTrans = Vector3(9, 9, 9);

    SaveLoadManager::RequestLoadGame(bundle);
    ASSERT_TRUE(SaveLoadManager::Update());
    EXPECT_TRUE(Scene::GetSceneList().IsEmpty()) << "a load closes every scene";
    EXPECT_EQ(Agent::FindByName(Symbol("box")), nullptr);
    ASSERT_EQ(SaveLoadManager::Get()->GetLoadedAgentInfo().GetSize(), 1);

    // The scene comes back from its file, as the load's next script would open it.
    room = handle.GetObject();
    ASSERT_TRUE(room);
    room->Activate();
    Agent* loaded = Agent::FindByName(Symbol("box"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->mpNode->mLocalXform.mTrans, Vector3(3, 0, 4));
    ASSERT_NE(loaded->mpNode->GetParent(), nullptr);
    EXPECT_EQ(loaded->mpNode->GetParent()->mpAgent, Agent::FindByName(Symbol("shelf")));
    EXPECT_EQ(SaveLoadManager::Get()->GetLoadedAgentInfo().GetSize(), 0);
}

} // namespace
