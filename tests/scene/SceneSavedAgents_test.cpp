// Saved games with agents: a save records where moved agents stand, a load closes every
// scene, and the agents stand there again once their scene is opened and set up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    // Cleared to load placements over scenes a test built before the load.
    bool mbCloseScenes = true;
    void CloseAllScenes() override {
        if (mbCloseScenes) Scene::RemoveAll();
    }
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

    // Loads a saved game whose agent list is entries (as written, first to last).
    void LoadPlacements(const std::vector<SaveGame::AgentInfo>& entries) {
        const std::string name = "placements" + std::to_string(mLoads++) + ".bundle";
        Handle<ResourceBundle> bundle = NewBundle(name.c_str());
        ASSERT_TRUE(SaveLoadManager::SaveGameToBundle(*bundle.GetObject()));
        auto* record = static_cast<SaveGame*>(bundle->GetResourceHandle(Symbol("default.save")).GetObject());
        ASSERT_NE(record, nullptr);
        record->mAgentInfo.ClearElements();
        for (const SaveGame::AgentInfo& entry : entries) *record->mAgentInfo.EmplaceBack() = entry;
        SaveLoadManager::RequestLoadGame(bundle);
        ASSERT_TRUE(SaveLoadManager::Update());
        ASSERT_EQ(Pending(), int32_t(entries.size()));
    }
    static int32_t Pending() { return SaveLoadManager::Get()->GetLoadedAgentInfo().GetSize(); }
    static Agent* Make(Scene* scene, const char* name) {
        return scene->CreateAgent(name, Handle<PropertySet>(), Vector3(), Quaternion(), false);
    }
    static SaveGame::AgentInfo Placement(const char* agent, const Vector3& position) {
        SaveGame::AgentInfo entry;
        entry.mAgentName = Symbol(agent);
        entry.mPosition = position;
        entry.mQuaternion = Quaternion(0.0f, 0.0f, 0.6f, 0.8f);
        return entry;
    }

    SceneSaveLoadWorld mWorld;
    int mLoads = 0;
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

TEST_F(SceneSavedAgentsTest, APlacementWaitsForItsAgentAndGoesOnceApplied) {
    // No pending list: a set-up pass leaves a new agent where it was made.
    Scene* first = MakeScene("first.scene");
    Agent* early = first->CreateAgent("early", Handle<PropertySet>(), Vector3(5, 0, 0), Quaternion(), false);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->mpNode->mLocalXform.mTrans, Vector3(5, 0, 0));
    Scene::RemoveAll();

    LoadPlacements({Placement("late", Vector3(1, 2, 3)), Placement("other", Vector3(7, 0, 0))});
    Scene* room = MakeScene("room.scene");
    ASSERT_TRUE(Make(room, "frame1"));
    ASSERT_TRUE(Make(room, "frame2"));
    EXPECT_EQ(Pending(), 2) << "no entry's agent exists yet";
    Agent* late = Make(room, "late");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->mpNode->mLocalXform.mTrans, Vector3(1, 2, 3));
    EXPECT_EQ(late->mpNode->mLocalXform.mRot, Quaternion(0.0f, 0.0f, 0.6f, 0.8f));
    EXPECT_EQ(late->mpNode->GetWorldTransform().mTrans, Vector3(1, 2, 3)) << "the world transform follows";
    ASSERT_EQ(Pending(), 1);
    EXPECT_EQ(SaveLoadManager::Get()->GetLoadedAgentInfo()[0].mAgentName, Symbol("other"));

    // Moved afterwards, the agent is not put back by a later pass.
    late->mpNode->mLocalXform.mTrans = Vector3(4, 4, 4);
    ASSERT_TRUE(Make(room, "frame3"));
    EXPECT_EQ(late->mpNode->mLocalXform.mTrans, Vector3(4, 4, 4));
}

TEST_F(SceneSavedAgentsTest, TwoPlacementsInOnePassTheLaterListEntryFirst) {
    // Both entries name one agent: the one applied last (the first in the list) wins.
    LoadPlacements({Placement("box", Vector3(1, 0, 0)), Placement("box", Vector3(2, 0, 0))});
    Scene* room = MakeScene("room.scene");
    Agent* box = Make(room, "box");
    ASSERT_TRUE(box);
    EXPECT_EQ(Pending(), 0);
    EXPECT_EQ(box->mpNode->mLocalXform.mTrans, Vector3(1, 0, 0));
}

TEST_F(SceneSavedAgentsTest, AttachedPlacementsHangUnderTheirParentOrOnlyMove) {
    // The agents stand in a scene the load leaves open; a new agent runs the set-up pass.
    mWorld.mbCloseScenes = false;
    struct Case {
        const char* label;
        const char* parentAgent;
        const char* parentNode; // "" for the agent's own root
        const char* expected;   // "root" (the shelf's), "hook", or "none" (left as it was)
    };
    const Case cases[] = {
        {"under the parent's root", "shelf", "", "root"},
        {"under a node of the parent", "shelf", "hook", "hook"},
        {"a node the parent lacks", "shelf", "nowhere", "none"},
        {"a parent that does not exist", "nobody", "", "none"},
        {"under itself", "box", "", "none"},
        {"under its own child agent", "cup", "", "none"},
        {"under a node of its own child", "cup", "rim", "none"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene* room = MakeScene((std::string("room") + std::to_string(n++) + ".scene").c_str());
        mScenes.back().GetHandleObjectInfo()->SetKeepLoaded(true); // the load's purge spares it
        Agent* shelf = Make(room, "shelf");
        Agent* box = Make(room, "box");
        Agent* cup = Make(room, "cup");
        ASSERT_TRUE(shelf && box && cup);
        Ptr<Node> hook = Node::Create();
        hook->mName = Symbol("hook");
        hook->SetAgent(shelf);
        ASSERT_TRUE(hook->AttachToParent(*shelf->mpNode, false));
        Ptr<Node> rim = Node::Create();
        rim->mName = Symbol("rim");
        rim->SetAgent(cup);
        ASSERT_TRUE(rim->AttachToParent(*cup->mpNode, false));
        ASSERT_TRUE(cup->mpNode->AttachToParent(*box->mpNode, false));

        SaveGame::AgentInfo entry = Placement("box", Vector3(0, 3, 0));
        entry.mbAttached = true;
        entry.mAttachedToAgent = Symbol(c.parentAgent);
        entry.mAttachedToNode = *c.parentNode ? Symbol(c.parentNode) : Symbol();
        LoadPlacements({entry});
        ASSERT_TRUE(Make(room, "trigger"));

        EXPECT_EQ(Pending(), 0) << "the entry goes whether or not it attached";
        EXPECT_EQ(box->mpNode->mLocalXform.mTrans, Vector3(0, 3, 0));
        EXPECT_EQ(box->mpNode->mLocalXform.mRot, Quaternion(0.0f, 0.0f, 0.6f, 0.8f));
        const std::string expected = c.expected;
        Node* parent = box->mpNode->GetParent();
        if (expected == "root") EXPECT_EQ(parent, shelf->mpNode);
        else if (expected == "hook") EXPECT_EQ(parent, hook.get());
        else EXPECT_EQ(parent, nullptr);
        EXPECT_EQ(cup->mpNode->GetParent(), box->mpNode) << "the hierarchy below the agent stays";
        EXPECT_EQ(rim->GetParent(), cup->mpNode);

        box->mpNode->Detach(false);
        hook->Detach(false);
        rim->Detach(false);
        Scene::RemoveAll();
    }
}

} // namespace
