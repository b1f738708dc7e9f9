// Scene agent records: start keys, records made and updated, agents made from records,
// inheritance through referenced scenes, capture and restore, order and runtime sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ObjCacheMgr.h"
#include "scene/Agent.h"
#include "scene/support/AgentWorld.h"

namespace {

using scenetest::AgentWorld;

const Symbol kPos("Scene: Start Position");
const Symbol kRot("Scene: Start Quaterion");
const Symbol kVis("Scene: Start Visibility");
const Symbol kTransient("Scene: Transient");
const Symbol kAttached("Scene: Attached");
const Symbol kAttachAgent("Scene: Attach Agent");
const Symbol kAttachNode("Scene: Attach Node");

class SceneAgentsTest : public AgentWorld {
protected:
    template <class T> static T Get(PropertySet& set, Symbol key, T fallback, bool parents = false) {
        set.GetKeyValue(key, fallback, parents);
        return fallback;
    }
    static std::string Order(Scene* scene) {
        std::string out;
        for (Scene::AgentInfo* i = scene->mAgentList.GetHead(); i; i = Scene::AgentList::Next(i))
            out += (out.empty() ? "" : " ") + std::string(i->mAgentName.c_str());
        return out;
    }
};

TEST_F(SceneAgentsTest, RecordsHoldTheStartKeysAndUpdateOnlyWhenTransient) {
    Scene* room = MakeScene("room.scene", false);
    Handle<PropertySet> cls = StoredSet("cls.prop");
    Handle<PropertySet> other = StoredSet("other.prop");
    Scene::AgentInfo* info = room->AddAgentInfo("box", cls, Vector3(1, 0, 0), Quaternion(), false);
    PropertySet& p = info->mAgentSceneProps;
    EXPECT_EQ(p.GetNumKeys(false), 7);
    EXPECT_EQ(Get(p, kPos, Vector3()), Vector3(1, 0, 0));
    EXPECT_EQ(Get(p, kRot, Quaternion(1, 1, 1, 1)), Quaternion());
    EXPECT_TRUE(Get(p, kVis, false));
    EXPECT_FALSE(Get(p, kTransient, true));
    EXPECT_FALSE(Get(p, kAttached, true));
    EXPECT_EQ(Get(p, kAttachAgent, String("x")), "");
    EXPECT_EQ(Get(p, kAttachNode, Symbol("x")), Symbol());
    ASSERT_EQ(p.GetParentList().size(), 1u);

    // An existing name: untouched unless transient.
    EXPECT_EQ(room->AddAgentInfo("BOX", other, Vector3(2, 0, 0), Quaternion(), false), info);
    EXPECT_EQ(Get(p, kPos, Vector3()), Vector3(1, 0, 0));
    EXPECT_EQ(p.GetParentList()[0].GetObject(), cls.GetObject());
    EXPECT_EQ(room->AddAgentInfo("box", other, Vector3(2, 0, 0), Quaternion(), true), info);
    EXPECT_EQ(Get(p, kPos, Vector3()), Vector3(2, 0, 0));
    EXPECT_TRUE(Get(p, kTransient, false));
    ASSERT_EQ(p.GetParentList().size(), 1u);
    EXPECT_EQ(p.GetParentList()[0].GetObject(), other.GetObject());

    // A set flagged 0x2 hands over its parents instead of itself.
    Handle<PropertySet> group = StoredSet("group.prop");
    group->mPropertyFlags |= PropertySet::eHandOverParents;
    group->AddParent(cls, false);
    group->AddParent(other, false);
    Scene::AgentInfo* crate = room->AddAgent("crate", group);
    EXPECT_EQ(crate->mAgentSceneProps.GetParentList().size(), 2u);
    EXPECT_FALSE(crate->mAgentSceneProps.IsParentOrSelf(group, false));

    // The set's own unnamed record, which lets go of the set when the record dies.
    Handle<PropertySet> h = room->GetAgentSceneProps("crate");
    EXPECT_EQ(h.GetObject(), &crate->mAgentSceneProps);
    EXPECT_EQ(h.GetHandleObjectInfo(), crate->mAgentSceneProps.GetOwnerHandle().GetHandleObjectInfo());
    EXPECT_TRUE(h.GetObjectName().IsEmpty());
    EXPECT_TRUE(room->GetAgentSceneProps("nobody").IsEmpty());
}

TEST_F(SceneAgentsTest, AgentsStartAtTheirKeysAndTransientOnesStayOutOfSavedGames) {
    struct Case {
        const char* what;
        bool excludedScene;
        bool transient;
        bool notSaved;
    } cases[] = {
        {"saved scene, kept record", false, false, false},
        {"transient record", false, true, true},
        {"scene left out of saved games", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene* room = MakeScene("room.scene");
        if (c.excludedScene) room->mRuntimeFlags |= Scene::eTransient;
        const Quaternion turn(0, 0.6f, 0, 0.8f);
        Agent* a = room->CreateAgent("box", Handle<PropertySet>(), Vector3(4, 5, 6), turn, c.transient);
        ASSERT_TRUE(a);
        EXPECT_EQ(room->CreateAgent("box", Handle<PropertySet>(), Vector3(), Quaternion(), false), a);
        EXPECT_EQ(a->mpNode->mLocalXform.mTrans, Vector3(4, 5, 6));
        EXPECT_EQ(a->mpNode->mLocalXform.mRot, turn);
        EXPECT_EQ(a->GetWorldPos(), Vector3(4, 5, 6));
        const String runtimeName = "\"box:room.scene\" Runtime Properties";
        EXPECT_EQ(a->mhRuntimeProps.GetObjectName(), Symbol(runtimeName));
        EXPECT_EQ((Runtime(a)->mPropertyFlags & PropertySet::eNotInSavedGames) != 0, c.notSaved);
        room->DestroyAgents();
        room->LeaveSceneList();
        room->ClearAgentInfos();
    }
}

// Removing a transient agent lets go of its emptied runtime set: a set another handle
// still names stays loaded, no longer kept and the oldest record for the cache's budget.
TEST_F(SceneAgentsTest, ARemovedTransientAgentsRuntimeSetIsNoLongerKeptAndCountsAsOldest) {
    Scene* room = MakeScene("room.scene");
    Agent* a = room->CreateAgent("box", Handle<PropertySet>(), Vector3(), Quaternion(), true);
    ASSERT_TRUE(a);
    const Handle<PropertySet> other = a->mhRuntimeProps;
    HandleObjectInfo* record = other.GetHandleObjectInfo();
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->HasFlags(HandleObjectInfo::KeepLoaded));
    // Used in a later frame than any other record.
    for (int frame = 0; frame < 3; ++frame) HandleObjectInfo::AdvanceCacheFrame();
    record->StampLastUse();
    room->DestroyAgents();
    EXPECT_TRUE(record->HasFlags(HandleObjectInfo::Loaded));
    EXPECT_FALSE(record->HasFlags(HandleObjectInfo::KeepLoaded));
    EXPECT_EQ(record->GetLastUseFrame(), 0);
    room->LeaveSceneList();
    room->ClearAgentInfos();
}

TEST_F(SceneAgentsTest, InheritedAgentsReadTheDeepestKeys) {
    Scene* deep = MakeScene("deep.scene", false);
    Scene* mid = MakeScene("mid.scene", false);
    Scene* top = MakeScene("top.scene");
    deep->AddAgent("door", Handle<PropertySet>())->mAgentSceneProps.SetKeyValue(Symbol("Deep Only"), 7, true);
    mid->AddAgent("door", Handle<PropertySet>());
    Handle<Scene> hd, hm;
    mid->AddReferencedScene(deep->GetHandle(hd));
    top->AddReferencedScene(mid->GetHandle(hm));
    Agent::ProcessPendingSetups();
    Agent* door = Agent::FindByName(Symbol("door"));
    ASSERT_TRUE(door);
    EXPECT_EQ(door->mpScene, top);
    EXPECT_TRUE(door->mbReferenced);
    EXPECT_EQ(Get(*Props(door), Symbol("Deep Only"), 0, true), 7);
    mid->mReferencedScenes.ClearElements();
}

TEST_F(SceneAgentsTest, CaptureAndRestore) {
    Scene* room = MakeScene("room.scene");
    Agent* table = room->CreateAgent("table", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    Agent* cup = room->CreateAgent("cup", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    Scene::AgentInfo* info = room->FindAgentEntry(Symbol("cup"));
    PropertySet& sceneSet = info->mAgentSceneProps;
    sceneSet.SetKeyValue(kAttachAgent, String("shelf"), true);
    sceneSet.SetKeyValue(kAttachNode, Symbol("top"), true);

    // Unattached: Attached false, the attach keys kept.
    cup->mpNode->mLocalXform.mTrans = Vector3(1, 2, 3);
    room->CaptureAgentInfo(cup, 0x1);
    EXPECT_EQ(Get(sceneSet, kPos, Vector3()), Vector3(1, 2, 3));
    EXPECT_FALSE(Get(sceneSet, kAttached, true));
    EXPECT_EQ(Get(sceneSet, kAttachAgent, String()), "shelf");

    // Attached and hidden.
    cup->mpNode->AttachToParent(*table->mpNode, false);
    cup->SetHidden(true);
    room->CaptureAgentInfo(cup, 0x1 | 0x2);
    EXPECT_TRUE(Get(sceneSet, kAttached, false));
    EXPECT_EQ(Get(sceneSet, kAttachAgent, String()), "table");
    EXPECT_EQ(Get(sceneSet, kAttachNode, Symbol()), Symbol("table"));
    EXPECT_FALSE(Get(sceneSet, kVis, true));

    // One layer down: the first parent of the scene set takes the keys.
    Handle<PropertySet> below = StoredSet("below.prop");
    sceneSet.AddParent(below, false);
    room->CaptureAgentInfo(cup, 0x10000000 | 0x1);
    EXPECT_TRUE(Get(*below.GetObject(), kAttached, false));
    EXPECT_TRUE(below->HasKey(kPos, false));
    sceneSet.RemoveParent(below, 0);

    // Restoring from the runtime set (through the scene set): back at the captured place.
    cup->mpNode->Detach(false);
    cup->mpNode->mLocalXform.mTrans = Vector3();
    cup->SetHidden(false);
    room->RestoreAgent(cup, 0x1 | 0x2);
    EXPECT_EQ(cup->mpNode->GetParent(), table->mpNode);
    EXPECT_EQ(cup->mpNode->mLocalXform.mTrans, Vector3(1, 2, 3));
    EXPECT_TRUE(cup->mbHidden);

    // An attach agent that does not exist leaves the node where it is.
    sceneSet.SetKeyValue(kAttachAgent, String("shelf"), true);
    room->RestoreAgent(cup, 0x1);
    EXPECT_EQ(cup->mpNode->GetParent(), table->mpNode);
    sceneSet.SetKeyValue(kAttached, false, true);
    room->RestoreAllAgents(0x1);
    EXPECT_EQ(cup->mpNode->GetParent(), nullptr);
}

TEST_F(SceneAgentsTest, MoveBeforeMatchesTheExactName) {
    Scene* room = MakeScene("room.scene", false);
    for (const char* n : {"a", "b", "c"}) room->AddAgent(n, Handle<PropertySet>());
    room->MoveAgentInfoBefore("c", "A"); // differs in case: nothing
    EXPECT_EQ(Order(room), "a b c");
    room->MoveAgentInfoBefore("c", "a");
    EXPECT_EQ(Order(room), "c a b");
    room->MoveAgentInfoBefore("nobody", "a");
    EXPECT_EQ(Order(room), "c a b");
}

TEST_F(SceneAgentsTest, RuntimeSetsAreReleasedOnlyWhenNotSaved) {
    struct Case {
        const char* what;
        bool excludedScene;
        bool transient;
        bool locked;
        bool released;
    } cases[] = {
        {"saved scene keeps even an empty set", false, false, false, false},
        {"transient record", false, true, false, true},
        {"scene left out of saved games", true, false, false, true},
        {"locked record stays", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene* room = MakeScene("room.scene");
        if (c.excludedScene) room->mRuntimeFlags |= Scene::eTransient;
        Agent* a = room->CreateAgent("box", Handle<PropertySet>(), Vector3(), Quaternion(), c.transient);
        ASSERT_TRUE(a);
        Scene::AgentInfo* info = room->FindAgentEntry(Symbol("box"));
        Handle<PropertySet> runtime = info->mhRuntimeProps;
        if (c.locked) runtime.GetHandleObjectInfo()->ModifyLockCount(1);
        room->DestroyAgents();
        EXPECT_EQ(info->mhRuntimeProps.IsEmpty(), c.released);
        EXPECT_TRUE(runtime->GetParentList().empty());
        if (c.released) EXPECT_EQ(runtime->GetNumKeys(false), 0);
        else EXPECT_TRUE(runtime->HasKey(Symbol("Runtime: Visible"), false) || !c.locked);
        if (c.locked) runtime.GetHandleObjectInfo()->ModifyLockCount(-1);
        runtime.Clear();
        room->LeaveSceneList();
        room->ClearAgentInfos();
    }
}

} // namespace

// Agents whose names another scene's live agents hold are not made; a scene opening with
// many of them says so once, with the count.
TEST_F(SceneAgentsTest, NamesInUseAreReportedOnceWithACount) {
    ASSERT_TRUE(CreateEngineConsole(false));
    Scene* first = MakeScene("first.scene");
    for (const char* n : {"a", "b", "c"}) first->CreateAgent(n, Handle<PropertySet>(), Vector3(), Quaternion(), false);
    const struct {
        const char* scene;
        std::vector<const char*> agents;
        const char* line; // null: none
    } rows[] = {
        {"one.scene", {"a", "own1"}, "Agent \"a\" of scene \"one.scene\" not made: the name is in use\n"},
        {"many.scene", {"b", "own2", "c", "a"},
         "Agent \"b\" of scene \"many.scene\" not made: the name is in use (3 agents in all)\n"},
        {"none.scene", {"own3"}, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.scene);
        Scene* scene = MakeScene(row.scene, false);
        for (const char* n : row.agents) scene->AddAgent(n, Handle<PropertySet>());
        GetEngineConsole()->ClearLines();
        scene->Activate();
        if (!row.line) {
            EXPECT_EQ(GetEngineConsole()->GetLineCount(), 0u);
        } else {
            ASSERT_EQ(GetEngineConsole()->GetLineCount(), 1u);
            std::string text(GetEngineConsole()->GetLine(0).mText);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            EXPECT_EQ(text + "\n", row.line);
        }
        Scene::AgentInfo* own = scene->FindAgentEntry(Symbol(row.agents.size() == 1 ? row.agents[0] : row.agents[1]));
        ASSERT_NE(own, nullptr);
        EXPECT_TRUE(own->mpAgent) << "an agent of its own name is made";
        scene->Deactivate(); // lets go of its record
    }
    DestroyEngineConsole();
}
