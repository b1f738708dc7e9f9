// Agents: the global lists and name set, the agent property set, the property chain, the
// set-up pass, hiding attached agents, renaming and destruction.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "meta/Meta.h"
#include "meta/MethodOptimizedImpl.h"
#include "resource/ObjCacheMgr.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "core/EngineHeap.h"
#include "scene/SkeletonInstance.h"
#include "scene/SceneScriptServices.h"
#include "script/ScriptEngineHost.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "scene/support/AgentWorld.h"

namespace {

using scenetest::AgentWorld;

const Symbol kRuntimeVisible("Runtime: Visible");
const Symbol kStartVisibility("Scene: Start Visibility");
const Symbol kAttached("Scene: Attached");
const Symbol kAttachAgent("Scene: Attach Agent");
const Symbol kAttachNode("Scene: Attach Node");

class AgentTest : public AgentWorld {
protected:
    Agent* Make(Scene* scene, const char* name) {
        return scene->CreateAgent(name, Handle<PropertySet>(), Vector3(), Quaternion(), false);
    }
};

TEST_F(AgentTest, ListsAndTheNameSetKeepOneAgentPerFullSymbol) {
    Scene* room = MakeScene("room.scene", false); // nothing is set up: both wait
    Agent* a = Make(room, "a");
    Agent* b = Make(room, "b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Agent::GetAllAgents().GetHead(), b); // a new agent goes to the front...
    EXPECT_EQ(Agent::GetWaitingAgents().GetTail(), b); // ...and to the end of the set-up list
    EXPECT_EQ(Agent::FindByName(Symbol("A")), a);
    EXPECT_EQ(a->mpNode->mName, Symbol("a"));
    EXPECT_EQ(a->mpNode->mpAgent, a);

    // Equal only in the low 32 bits: a different name.
    Symbol near(Symbol("a").GetCRC() ^ (uint64_t(1) << 40));
    EXPECT_EQ(Agent::FindByName(near), nullptr);
    // A held name is refused, also from another scene.
    EXPECT_EQ(Agent::Create("a", room), nullptr);
    Scene* hall = MakeScene("hall.scene");
    EXPECT_EQ(Make(hall, "a"), nullptr);
    EXPECT_EQ(hall->FindAgentEntry(Symbol("a"))->mpAgent.get(), nullptr);
    EXPECT_EQ(Props(a), a->mhAgentProps.GetObject()); // a's set untouched
}

TEST_F(AgentTest, AgentPropertySetIsNamedFlaggedAndKeptLoaded) {
    Handle<PropertySet> box = Agent::CreateAgentPropertySet("Box");
    HandleObjectInfo* record = box.GetHandleObjectInfo();
    ASSERT_TRUE(record);
    const String expected = "\"Box:Box\" Agent Properties";
    EXPECT_EQ(expected.size(), 26u);
    EXPECT_EQ(record->GetObjectName(), Symbol(expected));
    EXPECT_EQ(record->GetAddress(false).GetKind(), kAddressCache);
    EXPECT_EQ(box->mPropertyFlags & 0x28280u, 0x28280u);
    EXPECT_TRUE(record->HasFlags(HandleObjectInfo::KeepLoaded));

    // Made again: the same loaded record, emptied.
    box->SetKeyValue(Symbol("k"), 1, true);
    Handle<PropertySet> again = Agent::CreateAgentPropertySet("Box");
    EXPECT_EQ(again.GetHandleObjectInfo(), record);
    EXPECT_EQ(again->GetNumKeys(false), 0);
    record->SetKeepLoaded(false);
}

TEST_F(AgentTest, ObjectNameAndScriptLocks) {
    Scene* room = MakeScene("room.scene");
    Agent* box = Make(room, "Box");
    MetaClassDescription* d = GetMetaClassDescription<Agent>();
    String name;
    EXPECT_EQ(Meta::PerformOperation(box, d, nullptr, MetaOperation_GetObjectName, &name), eMetaOp_Succeed);
    EXPECT_EQ(name, "Agent: Box");
    EXPECT_EQ(Meta::PerformOperation(box, d, nullptr, MetaOperation_ScriptLock, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(Meta::PerformOperation(box, d, nullptr, MetaOperation_ScriptLock, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(Meta::PerformOperation(box, d, nullptr, MetaOperation_ScriptUnlock, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(box->mScriptLockCount, 1);
    EXPECT_EQ(d->NewObject(), nullptr); // made by Agent::Create only
}

TEST_F(AgentTest, ChainRunsFromAgentSetToClassSets) {
    Handle<PropertySet> cls = StoredSet("monster.prop", [](PropertySet& s) { s.SetKeyValue(Symbol("Hp"), 3, true); });
    Scene* room = MakeScene("room.scene");
    Agent* m = room->CreateAgent("m", cls, Vector3(), Quaternion(), false);
    ASSERT_TRUE(m);
    Handle<PropertySet> transient;
    m->GetTransientProperties(transient);
    ASSERT_EQ(Props(m)->GetParentList().size(), 1u);
    EXPECT_EQ(Props(m)->GetParentList()[0].GetObject(), &m->mTransientProps);
    ASSERT_EQ(m->mTransientProps.GetParentList().size(), 1u);
    EXPECT_EQ(m->mTransientProps.GetParentList()[0].GetObject(), Runtime(m));
    PropertySet* sceneSet = SceneSet(m);
    ASSERT_TRUE(sceneSet);
    EXPECT_EQ(sceneSet, &room->FindAgentEntry(Symbol("m"))->mAgentSceneProps);
    EXPECT_TRUE(sceneSet->mPropertyFlags & PropertySet::eSceneAgentProps);
    int hp = 0;
    EXPECT_TRUE(Props(m)->GetKeyValue(Symbol("Hp"), hp, true));
    EXPECT_EQ(hp, 3);

    // A key made through the agent set lands in the runtime set.
    Props(m)->AddKey(Symbol("Mood"), GetMetaClassDescription<int32_t>());
    EXPECT_FALSE(Props(m)->HasKey(Symbol("Mood"), false));
    EXPECT_TRUE(Runtime(m)->HasKey(Symbol("Mood"), false));

    // Class sets: the scene set's parents without the in-memory ones.
    PropertySet memory;
    sceneSet->AddParent(memory.GetOwnerHandle(), false);
    Set<Handle<PropertySet>> classes = m->GetClassProperties();
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes.begin()->GetObject(), cls.GetObject());
    sceneSet->RemoveParent(memory.GetOwnerHandle(), 0);

    // The flagged set: the last 0x1 set met breadth first (a deeper one wins).
    EXPECT_EQ(m->FindFlaggedPropertySet().GetObject(), sceneSet);
    cls->mPropertyFlags |= PropertySet::eSceneAgentProps;
    EXPECT_EQ(m->FindFlaggedPropertySet().GetObject(), cls.GetObject());
    cls->mPropertyFlags &= ~uint32_t(PropertySet::eSceneAgentProps);
}

// One set-up pass over agents whose scene keys differ.
struct SetupCase {
    const char* what;
    const char* attachAgent; // null: not attached
    const char* attachNode;
    bool attachedAfter;
    bool keysCleared;
};

TEST_F(AgentTest, SetupPassAttachesByTheSceneKeys) {
    const SetupCase cases[] = {
        {"attached to a node of another agent", "base", "base", true, false},
        {"naming its own root", "rider", "rider", false, true},
        {"a missing agent", "nobody", "base", false, false},
        {"a missing node", "base", "no node", false, false},
    };
    for (const SetupCase& c : cases) {
        SCOPED_TRACE(c.what);
        Scene* room = MakeScene("room.scene", false);
        room->AddAgent("base", Handle<PropertySet>());
        Scene::AgentInfo* rider = room->AddAgent("rider", Handle<PropertySet>());
        rider->mAgentSceneProps.SetKeyValue(Symbol("Scene: Start Position"), Vector3(1, 2, 3), true);
        rider->mAgentSceneProps.SetKeyValue(kAttached, true, true);
        rider->mAgentSceneProps.SetKeyValue(kAttachAgent, String(c.attachAgent), true);
        rider->mAgentSceneProps.SetKeyValue(kAttachNode, Symbol(c.attachNode), true);
        for (const char* n : {"base", "rider"}) room->CreateAgentFromInfo(room->FindAgentEntry(Symbol(n)));
        Agent* r = rider->mpAgent.get();

        // Inactive: the pass leaves both waiting.
        Agent::ProcessPendingSetups();
        EXPECT_TRUE(Agent::GetWaitingAgents().IsLinked(r));
        room->EnterSceneList();
        Agent::ProcessPendingSetups();
        EXPECT_FALSE(Agent::GetWaitingAgents().IsLinked(r));

        Node* base = Agent::FindByName(Symbol("base"))->mpNode;
        EXPECT_EQ(r->mpNode->GetParent() == base, c.attachedAfter);
        EXPECT_EQ(r->mpNode->mLocalXform.mTrans, Vector3(1, 2, 3)); // attached without keepWorld
        String agentKey;
        rider->mAgentSceneProps.GetKeyValue(kAttachAgent, agentKey, false);
        EXPECT_EQ(agentKey.empty(), c.keysCleared);
        Symbol nodeKey;
        rider->mAgentSceneProps.GetKeyValue(kAttachNode, nodeKey, false);
        EXPECT_EQ(nodeKey.IsEmpty(), c.keysCleared);

        room->DestroyAgents();
        room->LeaveSceneList();
    }
}

TEST_F(AgentTest, VisibilityFollowsTheRuntimeKey) {
    Scene* room = MakeScene("room.scene", false);
    room->AddAgent("plain", Handle<PropertySet>());
    room->AddAgent("unseen", Handle<PropertySet>())->mAgentSceneProps.SetKeyValue(kStartVisibility, false, true);
    for (const char* n : {"plain", "unseen"}) room->CreateAgentFromInfo(room->FindAgentEntry(Symbol(n)));
    room->EnterSceneList();
    Agent::ProcessPendingSetups();
    Agent* plain = Agent::FindByName(Symbol("plain"));
    Agent* unseen = Agent::FindByName(Symbol("unseen"));
    bool v = false;
    EXPECT_TRUE(Runtime(plain)->GetKeyValue(kRuntimeVisible, v, false) && v);
    EXPECT_FALSE(plain->mbHidden);
    EXPECT_TRUE(Runtime(unseen)->GetKeyValue(kRuntimeVisible, v, false));
    EXPECT_FALSE(v);
    EXPECT_TRUE(unseen->mbHidden);

    // Later changes hide and show through the key callback.
    Props(plain)->SetKeyValue(kRuntimeVisible, false, true);
    PropertySet::ProcessPendingChanges();
    EXPECT_TRUE(plain->mbHidden);
    Props(plain)->SetKeyValue(kRuntimeVisible, true, true);
    PropertySet::ProcessPendingChanges();
    EXPECT_FALSE(plain->mbHidden);

    // The scene's own agent carries the scene's hidden state.
    Agent* own = room->CreateAgent("room.scene", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    ASSERT_EQ(room->GetSceneAgent(), own);
    own->SetHidden(true);
    EXPECT_TRUE(room->mbHidden);
}

TEST_F(AgentTest, HidingAttachedAgentsReachesThoseUnderSubNodes) {
    Scene* room = MakeScene("room.scene");
    Agent* car = Make(room, "car");
    Agent* driver = Make(room, "driver");
    Agent* hat = Make(room, "hat");
    Ptr<Node> seat = Node::Create();
    seat->mName = Symbol("seat");
    seat->SetAgent(car);
    seat->AttachToParent(*car->mpNode, false);
    driver->mpNode->AttachToParent(*seat, false); // under the car's sub-node
    hat->mpNode->AttachToParent(*driver->mpNode, false);

    car->SetHiddenWithAttached(true, nullptr);
    EXPECT_FALSE(car->mbHidden); // the agent itself is left alone
    EXPECT_TRUE(driver->mbHidden);
    EXPECT_TRUE(hat->mbHidden);
    bool v = true;
    EXPECT_TRUE(Runtime(driver)->GetKeyValue(kRuntimeVisible, v, false));
    EXPECT_FALSE(v);

    // FindNode searches the root and below only: not the driver's node from the seat.
    EXPECT_EQ(car->FindNode(Symbol("seat")), seat.get());
    EXPECT_EQ(hat->FindNode(Symbol("seat")), nullptr);
    seat->Detach(true);
}

TEST_F(AgentTest, RenamingRewritesTheAttachKeysOfAttachedAgents) {
    Scene* room = MakeScene("room.scene");
    Agent* base = Make(room, "base");
    Agent* rider = Make(room, "rider");
    rider->mpNode->AttachToParent(*base->mpNode, false);
    ASSERT_TRUE(base->SetName("plinth"));
    EXPECT_EQ(Agent::FindByName(Symbol("plinth")), base);
    EXPECT_EQ(Agent::FindByName(Symbol("base")), nullptr);
    EXPECT_EQ(base->mpNode->mName, Symbol("plinth"));
    ASSERT_TRUE(room->FindAgentEntry(Symbol("plinth")));
    String agentKey;
    Symbol nodeKey;
    SceneSet(rider)->GetKeyValue(kAttachAgent, agentKey, false);
    SceneSet(rider)->GetKeyValue(kAttachNode, nodeKey, false);
    EXPECT_EQ(agentKey, "plinth");
    EXPECT_EQ(nodeKey, Symbol("plinth"));

    // A held name is refused; nothing changes.
    EXPECT_FALSE(base->SetName("rider"));
    EXPECT_EQ(base->mName, "plinth");
    EXPECT_EQ(Agent::FindByName(Symbol("rider")), rider);
}

TEST_F(AgentTest, DestructionRehangsAttachedAgentsAndReleasesTheAgentSet) {
    Scene* room = MakeScene("room.scene");
    Agent* stand = Make(room, "stand");
    Agent* lamp = Make(room, "lamp");
    Agent* bulb = Make(room, "bulb");
    stand->mpNode->mLocalXform.mTrans = Vector3(10, 0, 0);
    stand->mpNode->InvalidateWorldTransform();
    lamp->mpNode->AttachToParent(*stand->mpNode, false);
    lamp->mpNode->mLocalXform.mTrans = Vector3(0, 5, 0);
    lamp->mpNode->InvalidateWorldTransform();
    bulb->mpNode->mLocalXform.mTrans = Vector3(0, 0, 1);
    bulb->mpNode->AttachToParent(*lamp->mpNode, false);
    const Vector3 bulbWorld = bulb->GetWorldPos();

    int destroyCalls = 0;
    struct Counter {
        int* count;
        void Hit(Agent*) { ++*count; }
    } counter{&destroyCalls};
    lamp->mOnDestroyCallbacks.Add(MakeMethodCallback(&counter, &Counter::Hit));
    HandleObjectInfo* props = lamp->mhAgentProps.GetHandleObjectInfo();
    Ptr<HandleObjectInfo> keep(props);

    room->QueueAgentDelete(lamp);
    room->QueueAgentDelete(lamp); // queued twice, deleted once
    room->ProcessPendingAgentDeletes();
    EXPECT_EQ(destroyCalls, 1);
    EXPECT_EQ(Agent::FindByName(Symbol("lamp")), nullptr);
    EXPECT_EQ(room->FindAgentEntry(Symbol("lamp")), nullptr);
    EXPECT_EQ(bulb->mpNode->GetParent(), stand->mpNode); // one level up
    EXPECT_EQ(bulb->GetWorldPos(), bulbWorld);            // where it was
    EXPECT_FALSE(props->HasFlags(HandleObjectInfo::KeepLoaded));
    EXPECT_EQ(props->GetLockCount(), 0);
    if (auto* set = static_cast<PropertySet*>(props->GetObject())) {
        EXPECT_EQ(set->GetNumKeys(false), 0);
    }

    // A closing scene queues nothing.
    room->mbClosing = true;
    room->QueueAgentDelete(bulb);
    room->ProcessPendingAgentDeletes();
    EXPECT_EQ(Agent::FindByName(Symbol("bulb")), bulb);
    room->mbClosing = false;
}

Node* gBone = nullptr;
std::vector<std::pair<Agent*, bool>> gWalkerHidden;

Node* FindBone(SkeletonInstance*, Symbol name) { return name == Symbol("hand") ? gBone : nullptr; }
void TellWalker(Agent* agent, bool hidden) { gWalkerHidden.emplace_back(agent, hidden); }

TEST_F(AgentTest, HooksReachTheSkeletonAndTheWalkAnimator) {
    AgentHooks hooks;
    hooks.skeletonFindNode = &FindBone;
    hooks.walkAnimatorSetHidden = &TellWalker;
    SetAgentHooks(&hooks);
    Scene* room = MakeScene("room.scene");
    Agent* guard = Make(room, "guard");
    Ptr<Node> bone = Node::Create();
    gBone = bone.get();
    EXPECT_EQ(guard->FindNode(Symbol("hand")), nullptr); // no skeleton: the hook is not asked
    void* block = EngineHeap::Alloc(sizeof(SkeletonInstance), alignof(SkeletonInstance));
    guard->mpNode->AddObjData(new (block) SkeletonInstance, Symbol());
    EXPECT_EQ(guard->FindNode(Symbol("hand")), bone.get());
    EXPECT_EQ(guard->FindNode(Symbol("guard")), guard->mpNode); // the skeleton has none

    gWalkerHidden.clear();
    guard->SetHidden(true);
    guard->SetHidden(true); // no change: not told again
    guard->SetVisible(true);
    EXPECT_EQ(gWalkerHidden, (std::vector<std::pair<Agent*, bool>>{{guard, true}, {guard, false}}));
    SetAgentHooks(nullptr);
}

Scene* gLateScene = nullptr;

int MakeLateAgent(lua_State*) {
    gLateScene->CreateAgent("late", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    return 0;
}

TEST_F(AgentTest, SetupCallbacksRunOncePerAgentWithItsProxy) {
    ScriptEngineHostStandIn host;
    SetScriptEngineHost(&host);
    ScriptManager::Initialize(false, false);
    lua_State* L = ScriptManager::GetState();
    ASSERT_TRUE(L);
    Scene* room = MakeScene("room.scene");
    gLateScene = room;
    lua_register(L, "MakeLateAgent", &MakeLateAgent);
    ASSERT_EQ(luaL_dostring(L, "seen = {}\n"
                               "function Fail(a) error('broken') end\n"
                               "function Note(a) seen[#seen + 1] = a; if #seen == 1 then MakeLateAgent() end end"),
              0);
    auto ref = [&](const char* fn) {
        lua_getglobal(L, fn);
        return luaL_ref(L, LUA_GLOBALSINDEX);
    };
    AppendAgentSetupCallbackRef(ref("Fail")); // its error does not stop the others
    AppendAgentSetupCallbackRef(-1);          // skipped
    AppendAgentSetupCallbackRef(ref("Note"));

    Agent* first = room->CreateAgent("first", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    auto seenCount = [&] {
        lua_getglobal(L, "seen");
        const int n = int(lua_objlen(L, -1));
        lua_pop(L, 1);
        return n;
    };
    // The agent made from inside the pass waits for the next one.
    EXPECT_EQ(seenCount(), 1);
    Agent* late = Agent::FindByName(Symbol("late"));
    ASSERT_TRUE(late);
    EXPECT_TRUE(Agent::GetWaitingAgents().IsLinked(late));
    Agent::ProcessPendingSetups();
    EXPECT_EQ(seenCount(), 2);
    Agent::ProcessPendingSetups(); // nobody waits: no call
    EXPECT_EQ(seenCount(), 2);

    // The argument was the agent's proxy.
    lua_getglobal(L, "seen");
    lua_rawgeti(L, -1, 1);
    Ptr<ScriptObject> proxy = ScriptObject::Find(first);
    ASSERT_TRUE(proxy);
    proxy->Push(L, true);
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_settop(L, 0);

    // Destroying a script-locked agent detaches its proxy.
    Meta::PerformOperation(first, GetMetaClassDescription<Agent>(), nullptr, MetaOperation_ScriptLock, nullptr);
    room->QueueAgentDelete(first);
    room->ProcessPendingAgentDeletes();
    EXPECT_EQ(proxy->GetObject(), nullptr);
    proxy = nullptr;
    room->DestroyAgents();
    ScriptManager::Shutdown();
    SetScriptEngineHost(nullptr);
}

TEST_F(AgentTest, ScriptArgumentsReachAgentsAndTheirScenes) {
    ScriptEngineHostStandIn host;
    SetScriptEngineHost(&host);
    ScriptManager::Initialize(false, false);
    lua_State* L = ScriptManager::GetState();
    Scene* room = MakeScene("room.scene");
    Agent* box = Make(room, "box");
    box->GetScriptObject()->Push(L, true);
    lua_pushstring(L, "BOX");
    lua_pushnil(L);
    EXPECT_EQ(ScriptArgToScene(L, 1), room);        // an agent's proxy: its scene
    EXPECT_EQ(ScriptArgToAgent(L, 1).get(), box);
    EXPECT_EQ(ScriptArgToAgent(L, 2).get(), box);   // by name, any case
    EXPECT_EQ(ScriptArgToScene(L, 3), nullptr);
    lua_settop(L, 0);
    room->DestroyAgents();
    ScriptManager::Shutdown();
    SetScriptEngineHost(nullptr);
}

// An agent's proxy goes with the agent, whichever way the agent dies: a script still
// holding the table sees no agent, and neither the proxy lists nor the Lua heap keep
// anything of it. An engine holder keeps the detached proxy until it lets go.
TEST_F(AgentTest, AnAgentsProxyGoesWithTheAgent) {
    ScriptEngineHostStandIn host;
    SetScriptEngineHost(&host);
    ScriptManager::Initialize(false, false);
    lua_State* L = ScriptManager::GetState();
    ASSERT_TRUE(L);
    Scene* room = MakeScene("room.scene");
    auto proxies = [] { return GetHeldScriptObjects().GetCount() + GetReleasedScriptObjects().GetCount(); };
    auto heapBytes = [&] {
        lua_gc(L, LUA_GCCOLLECT, 0);
        return lua_gc(L, LUA_GCCOUNT, 0) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
    };
    // Whether the table in global "kept" still reaches a proxy or an agent.
    auto keptReaches = [&] {
        lua_getglobal(L, "kept");
        ScriptManager::PushKey(L, ScriptManager::kKeyScriptObject);
        lua_rawget(L, -2);
        const bool field = !lua_isnil(L, -1);
        lua_pop(L, 1);
        const bool agent = ScriptArgToAgent(L, lua_gettop(L)) != nullptr;
        lua_settop(L, 0);
        return field || agent;
    };
    struct Row {
        const char* how;
        void (*kill)(Scene*, Agent*);
    } rows[] = {
        {"queued and deleted", [](Scene* s, Agent* a) {
             s->QueueAgentDelete(a);
             s->ProcessPendingAgentDeletes();
         }},
        {"with its scene's agents", [](Scene* s, Agent*) { s->DestroyAgents(); }},
    };
    const size_t before = proxies();
    for (const Row& r : rows) {
        for (bool engineHolder : {false, true}) {
            Agent* box = Make(room, "box");
            ASSERT_TRUE(box) << r.how;
            Ptr<ScriptObject> proxy = box->GetScriptObject();
            proxy->Push(L, true);
            lua_setglobal(L, "kept");
            if (!engineHolder) proxy = nullptr;
            r.kill(room, box);
            EXPECT_FALSE(keptReaches()) << r.how << (engineHolder ? ", held" : "");
            if (engineHolder) {
                EXPECT_EQ(proxy->GetObject(), nullptr) << r.how;
                proxy = nullptr;
                DeleteCollectedScriptObjects();
            }
            EXPECT_EQ(proxies(), before) << r.how << (engineHolder ? ", held" : "");
        }
    }

    // A thousand agents whose proxies scripts saw leave the heap where it was.
    lua_pushnil(L);
    lua_setglobal(L, "kept");
    const int heapBefore = heapBytes();
    for (int i = 0; i < 1000; ++i) {
        Agent* a = Make(room, "churn");
        ASSERT_TRUE(a);
        a->GetScriptObject()->Push(L, true);
        lua_pop(L, 1);
        room->DestroyAgents();
    }
    EXPECT_EQ(proxies(), before);
    EXPECT_LT(heapBytes() - heapBefore, 4096);
    ScriptManager::Shutdown();
    SetScriptEngineHost(nullptr);
}

} // namespace
