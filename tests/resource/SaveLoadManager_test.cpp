// The save/load manager: requests and their event frames, the per-frame step (new game,
// load, tear-down), saving (agents, runtime sets, patch sets), the runtime property sets,
// and saves that fail or meet a damaged file without losing the old one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/Map.h"
#include "meta/MethodOptimizedImpl.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePatchSet.h"
#include "resource/SaveLoadManager.h"
#include "resource/support/BundleFixture.h"
#include "resource/support/RecordingSaveLoadWorld.h"

namespace {

using HOI = HandleObjectInfo;
using Frame = test::RecordingSaveLoadWorld::Frame;

struct Listener {
    std::vector<int> ints;
    void OnInt(int v) { ints.push_back(v); }
};

const std::vector<std::string> kTearDown = {"StopDialogs", "ForgetLanguageDatabaseNames", "CloseAllScenes",
                                            "ResetInputMappers", "KillControllers"};

class SaveLoadManagerTest : public test::BundleFixture {
protected:
    void SetUp() override {
        BundleFixture::SetUp();
        GetMetaClassDescription<SaveGame>();
        GetMetaClassDescription<PropertySet>();
        SaveLoadManager::SetWorld(&mWorld);
        SaveLoadManager::Initialize();
    }
    void TearDown() override {
        mParents.clear();
        SaveLoadManager::Shutdown();
        SaveLoadManager::SetWorld(nullptr);
        ResourcePatchSet::DeleteAll();
        BundleFixture::TearDown();
    }

    static ResourcePatchSet* MakeSet(const char* name, uint32_t flags) {
        auto* set = new ResourcePatchSet();
        set->SetName(Symbol(name));
        set->GetFlags() = flags;
        return set;
    }
    static uint32_t FlagsOf(const char* name) { return ResourcePatchSet::Find(Symbol(name))->GetFlags(); }

    static PropertySet* Runtime(const char* name) {
        return SaveLoadManager::CreateRuntimePropertySet(Symbol(name)).GetObject();
    }
    // A stored-looking parent set in the cache, kept for the test.
    Handle<PropertySet> MakeParent(const char* name) {
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->NewObject());
        Ptr<HOI> record = mCache->CreateHandleObjectInfo(ResourceAddress(Symbol(name), kAddressCache), set,
                                                         GetMetaClassDescription<PropertySet>());
        mParents.emplace_back(record.get());
        return mParents.back();
    }
    static int32_t IntKey(PropertySet* set, const char* key) {
        int32_t v = -1;
        set->GetKeyValue(Symbol(key), v, false);
        return v;
    }

    ResourceAddressString UserAddress(const char* name) { return mUser->GetAddress().MakeChildAddress(String(name)); }
    Handle<ResourceBundle> UserBundle(const char* name) {
        return Handle<ResourceBundle>(mUser->GetAddress().MakeChildAddress(Symbol(name)));
    }
    bool Save(const char* name) {
        const bool ok = SaveLoadManager::SaveGame(UserAddress(name));
        Settle();
        return ok;
    }
    // The record stored in a user bundle, read through a fresh handle.
    SaveGame* StoredRecord(Handle<ResourceBundle>& holder, const char* name) {
        holder = UserBundle(name);
        ResourceBundle* bundle = holder.GetObject();
        return bundle ? static_cast<SaveGame*>(bundle->GetResourceHandle(Symbol("default.save")).GetObject()) : nullptr;
    }
    SaveGame& SaveInto(ResourceBundle& bundle) {
        EXPECT_TRUE(SaveLoadManager::SaveGameToBundle(bundle));
        return *static_cast<SaveGame*>(bundle.GetResourceHandle(Symbol("default.save")).GetObject());
    }

    test::RecordingSaveLoadWorld mWorld;
    std::vector<Handle<PropertySet>> mParents;
};

// ---- requests

TEST_F(SaveLoadManagerTest, RequestsLogAFrameAndReplaceEachOther) {
    mWorld.mGameTime = 12.9;
    List<Symbol> sets;
    sets.push_back(Symbol("Chapter 1"));
    SaveLoadManager::RequestNewGame("x.lua", sets);
    SaveLoadManager* m = SaveLoadManager::Get();
    EXPECT_EQ(m->GetPendingNewGame(), "x.lua");
    EXPECT_EQ(m->GetPendingPatchSets().size(), 1u);

    Handle<ResourceBundle> bundle = UserBundle("slot1.bundle");
    SaveLoadManager::RequestLoadGame(bundle);
    EXPECT_TRUE(m->GetPendingNewGame().empty());
    EXPECT_TRUE(m->GetPendingPatchSets().empty());
    EXPECT_TRUE(m->GetPendingLoad().IsSameObject(bundle));

    SaveLoadManager::RequestNewGame("y.lua", List<Symbol>());
    EXPECT_TRUE(m->GetPendingLoad().IsEmpty());

    ASSERT_EQ(mWorld.mFrames.size(), 3u);
    EXPECT_EQ(mWorld.mFramesClosed, 3);
    for (const Frame& f : mWorld.mFrames) EXPECT_EQ(f.source, "SaveLoadManager");
    EXPECT_EQ(mWorld.mFrames[0].items, (std::vector<std::string>{"Time=12", "New Game=x.lua"}));
    EXPECT_EQ(mWorld.mFrames[1].items, (std::vector<std::string>{"Time=12", "Loading=slot1.bundle"}));
    EXPECT_EQ(mWorld.mFrames[2].items, (std::vector<std::string>{"Time=12", "New Game=y.lua"}));
}

TEST_F(SaveLoadManagerTest, IdleUpdateAnswersFalseAndTearsNothingDown) {
    EXPECT_FALSE(SaveLoadManager::Update());
    EXPECT_TRUE(mWorld.mSteps.empty());
    EXPECT_EQ(mWorld.mScriptsSet, 0);
}

TEST_F(SaveLoadManagerTest, ALoadOfABundleThatCannotBeHadEmptiesTheRequestsWithoutTearDown) {
    std::ofstream(mFolder + "broken.bundle") << "not a bundle at all";
    for (const char* name : {"missing.bundle", "broken.bundle"}) {
        SaveLoadManager::RequestLoadGame(UserBundle(name));
        EXPECT_FALSE(SaveLoadManager::Update()) << name;
        EXPECT_TRUE(SaveLoadManager::Get()->GetPendingLoad().IsEmpty()) << name;
        EXPECT_TRUE(SaveLoadManager::Get()->GetPendingNewGame().empty()) << name;
    }
    EXPECT_TRUE(mWorld.mSteps.empty());
    EXPECT_EQ(mWorld.mScriptsSet, 0);
    // The damaged file is reported by the load and never written over.
    EXPECT_EQ(FileBytes("broken.bundle").size(), std::string("not a bundle at all").size());
}

// ---- new game

// Set names are Symbols, whose text is the first spelling the process met; names no other
// test uses keep the frame items exact when every test runs in one process.
TEST_F(SaveLoadManagerTest, NewGameTearsDownSwapsTheSetsAndStartsTheScriptUnloaded) {
    using PS = ResourcePatchSet;
    MakeSet("Boot", PS::eSet_Bootable | PS::eSet_Enabled);
    MakeSet("Plain", PS::eSet_Enabled);
    MakeSet("Chapter 2", PS::eSet_Bootable);
    MakeSet("Extra Chapter", 0);
    PropertySet* runtime = Runtime("held.prop");
    runtime->SetKeyValue(Symbol("Score"), int32_t(4), true);
    Handle<PropertySet> holder = SaveLoadManager::CreateRuntimePropertySet(Symbol("held.prop"));

    List<Symbol> sets;
    for (const char* n : {"Chapter 2", "Nowhere", "Extra Chapter"}) sets.push_back(Symbol(n));
    SaveLoadManager::RequestNewGame("x.lua", sets);
    mWorld.mFrames.clear();
    EXPECT_TRUE(SaveLoadManager::Update());

    EXPECT_EQ(mWorld.mSteps, kTearDown);
    EXPECT_EQ(runtime->GetNumKeys(false), 0) << "the runtime sets are cleared in the tear-down";
    EXPECT_FALSE(FlagsOf("Boot") & PS::eSet_Enabled);
    EXPECT_TRUE(FlagsOf("Plain") & PS::eSet_Enabled) << "not bootable: left alone";
    EXPECT_TRUE(FlagsOf("Chapter 2") & PS::eSet_Enabled);
    EXPECT_TRUE(FlagsOf("Extra Chapter") & PS::eSet_Enabled);
    ASSERT_EQ(mWorld.mFrames.size(), 1u);
    EXPECT_EQ(mWorld.mFrames[0].items,
              (std::vector<std::string>{"New Game PatchSet=Chapter 2", "New Game PatchSet=Nowhere",
                                        "New Game PatchSet=Extra Chapter"}));
    EXPECT_EQ(mWorld.mNextScript, "x.lua");
    EXPECT_FALSE(mWorld.mNextLoaded);
    EXPECT_TRUE(SaveLoadManager::Get()->GetPendingNewGame().empty());
    EXPECT_FALSE(SaveLoadManager::Update()) << "idle again";
}

// A request that cannot be carried out is reported once and dropped before anything is
// torn down, so the game goes on as it was instead of being torn down every frame.
TEST_F(SaveLoadManagerTest, ARequestThatCannotBeCarriedOutIsReportedOnceAndDroppedWithoutTearDown) {
    ASSERT_TRUE(CreateEngineConsole(false));
    Handle<ResourceBundle> norecord = NewBundle("norecord.bundle");
    AddNote(*norecord.GetObject(), "a.note", 1);
    Runtime("live.prop")->SetKeyValue(Symbol("Score"), int32_t(4), true);
    const struct {
        const char* newGame; // null: the load of norecord.bundle
        const char* report;
    } rows[] = {
        {"x.LUA", "New game x.LUA: not started: its script name does not end in \".lua\""},
        {"x.lua2", "New game x.lua2: not started: its script name does not end in \".lua\""},
        {"x", "New game x: not started: its script name does not end in \".lua\""},
        {nullptr, "LoadGame norecord.bundle: not loaded: it holds no saved game (no default.save record)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.report);
        GetEngineConsole()->ClearLines();
        if (row.newGame) SaveLoadManager::RequestNewGame(row.newGame, List<Symbol>());
        else SaveLoadManager::RequestLoadGame(norecord);
        EXPECT_FALSE(SaveLoadManager::Update());
        EXPECT_FALSE(SaveLoadManager::Update()) << "dropped: nothing left to do";
        EXPECT_TRUE(SaveLoadManager::Get()->GetPendingNewGame().empty());
        EXPECT_TRUE(SaveLoadManager::Get()->GetPendingLoad().IsEmpty());
        ASSERT_EQ(GetEngineConsole()->GetLineCount(), 1u);
        EXPECT_EQ(GetEngineConsole()->GetLine(0).mText, row.report);
    }
    EXPECT_TRUE(mWorld.mSteps.empty()) << "the game was never torn down";
    EXPECT_EQ(IntKey(Runtime("live.prop"), "Score"), 4);
    EXPECT_EQ(mWorld.mScriptsSet, 0);
    DestroyEngineConsole();
}

// ---- save and load

TEST_F(SaveLoadManagerTest, ASavedGameLoadsBackItsRuntimeSetsSetsAndScript) {
    using PS = ResourcePatchSet;
    MakeSet("Boot", PS::eSet_Bootable | PS::eSet_Enabled);
    MakeSet("Writeback Cache", PS::eSet_Bootable | PS::eSet_Enabled);
    MakeSet("Other", PS::eSet_Bootable);
    Runtime("score.prop")->SetKeyValue(Symbol("Score"), int32_t(5), true);
    Runtime("flags.prop")->SetKeyValue(Symbol("Door Open"), true, true);
    Runtime("empty.prop");
    mWorld.mLastScript = "chapter2.lua";

    ASSERT_TRUE(Save("slot1.bundle"));
    EXPECT_EQ(mWorld.mPrefsSaves, 1);
    EXPECT_TRUE(FileExists("slot1.bundle"));
    EXPECT_FALSE(FileExists("slot1.bundle.new"));
    {
        Handle<ResourceBundle> holder;
        SaveGame* stored = StoredRecord(holder, "slot1.bundle");
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->mLuaDoFile, "chapter2.lua");
        EXPECT_EQ(stored->mRuntimePropNames, (Set<Symbol>{Symbol("score.prop"), Symbol("flags.prop")}));
        EXPECT_EQ(stored->mEnabledDynamicSets, Set<Symbol>{Symbol("Boot")});
    }

    // The game goes on: the set changes and gets a key callback.
    PropertySet* score = Runtime("score.prop");
    score->SetKeyValue(Symbol("Score"), int32_t(9), true);
    score->SetKeyValue(Symbol("Later"), int32_t(1), true);
    Listener listener;
    ASSERT_TRUE(score->AddKeyCallback(Symbol("Score"), MakeMethodCallback(&listener, &Listener::OnInt)));
    score->mPropertyFlags |= PS::eSet_Enabled; // an unrelated flag bit (0x2) stays
    Handle<PropertySet> keep = SaveLoadManager::CreateRuntimePropertySet(Symbol("score.prop"));
    ResourcePatchSet::Find(Symbol("Other"))->Enable(false);

    SaveLoadManager::RequestLoadGame(UserBundle("slot1.bundle"));
    mWorld.mFrames.clear();
    ASSERT_TRUE(SaveLoadManager::Update());
    EXPECT_EQ(mWorld.mSteps, kTearDown);
    EXPECT_TRUE(FlagsOf("Boot") & PS::eSet_Enabled);
    EXPECT_FALSE(FlagsOf("Other") & PS::eSet_Enabled) << "bootable and enabled: disabled by the load";
    ASSERT_EQ(mWorld.mFrames.size(), 2u);
    EXPECT_EQ(mWorld.mFrames[1].items, std::vector<std::string>{"Load Game PatchSet=Boot"});
    EXPECT_EQ(mWorld.mNextScript, "chapter2.lua");
    EXPECT_TRUE(mWorld.mNextLoaded);
    EXPECT_FALSE(SaveLoadManager::Get()->GetLoadedSave().IsEmpty());

    PropertySet* restored = keep.GetObject();
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(IntKey(restored, "Score"), 5);
    EXPECT_FALSE(restored->HasKey(Symbol("Later"), false));
    EXPECT_EQ(restored->GetNumKeys(false), 1);
    EXPECT_FALSE(restored->HasKeyCallback(Symbol("Score"))) << "the old key callbacks go with the old keys";
    bool open = false;
    EXPECT_TRUE(Runtime("flags.prop")->GetKeyValueBool(Symbol("Door Open"), open, false) && open);
}

TEST_F(SaveLoadManagerTest, ALoadInAFreshCacheRestoresTheSetsAsAnotherRunWould) {
    Runtime("score.prop")->SetKeyValue(Symbol("Score"), int32_t(7), true);
    mWorld.mLastScript = "chapter3.lua";
    ASSERT_TRUE(Save("slot1.bundle"));
    SaveLoadManager::Shutdown();
    RestartCache();
    SaveLoadManager::Initialize();

    SaveLoadManager::RequestLoadGame(UserBundle("slot1.bundle"));
    ASSERT_TRUE(SaveLoadManager::Update());
    EXPECT_EQ(mWorld.mNextScript, "chapter3.lua");
    PropertySet* score = Runtime("score.prop");
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(IntKey(score, "Score"), 7);
    EXPECT_TRUE(score->mPropertyFlags & PropertySet::eRuntimeSet);
}

TEST_F(SaveLoadManagerTest, ALoadRestoresStoredSetsAndSkipsNamesTheBundleDoesNotHold) {
    Runtime("a.prop")->SetKeyValue(Symbol("A"), int32_t(1), true);
    Handle<ResourceBundle> bundle = NewBundle("mem.bundle");
    SaveGame& record = SaveInto(*bundle.GetObject());
    record.mRuntimePropNames.insert(Symbol("gone.prop"));
    ASSERT_TRUE(bundle.Save());
    Settle();
    Runtime("a.prop")->SetKeyValue(Symbol("A"), int32_t(2), true);
    RestartCache();
    Handle<PropertySet> a = SaveLoadManager::CreateRuntimePropertySet(Symbol("a.prop"));
    a->SetKeyValue(Symbol("Kept"), int32_t(3), true);
    Handle<ResourceBundle> reopened = OpenBundle("mem.bundle");
    ASSERT_NE(reopened.GetObject(), nullptr);
    SaveLoadManager::RequestLoadGame(reopened);
    ASSERT_TRUE(SaveLoadManager::Update());
    EXPECT_EQ(IntKey(a.GetObject(), "A"), 1);
    EXPECT_FALSE(a->HasKey(Symbol("Kept"), false));
    EXPECT_EQ(mCache->FindHandleObjectInfo(ResourceAddress(Symbol("gone.prop"), kAddressCache)).get(),
              mCache->GetEmptyRecord())
        << "no set is made for an entry the bundle does not hold";
}

// A bundle filled in memory holds copies of the runtime sets: the load's tear-down empties
// the live sets, and the load must still find the values they had when saved.
TEST_F(SaveLoadManagerTest, ABundleFilledInMemoryLoadsBackTheValuesItWasSavedWith) {
    Handle<PropertySet> score = SaveLoadManager::CreateRuntimePropertySet(Symbol("memscore.prop"));
    score->SetKeyValue(Symbol("Score"), int32_t(42), true);
    Handle<ResourceBundle> bundle = NewBundle("inmemory.bundle");
    EXPECT_EQ(SaveInto(*bundle.GetObject()).mRuntimePropNames, Set<Symbol>{Symbol("memscore.prop")});
    score->SetKeyValue(Symbol("Score"), int32_t(7), true);
    score->SetKeyValue(Symbol("Later"), int32_t(1), true);

    SaveLoadManager::RequestLoadGame(bundle);
    ASSERT_TRUE(SaveLoadManager::Update());
    EXPECT_EQ(IntKey(score.GetObject(), "Score"), 42);
    EXPECT_FALSE(score->HasKey(Symbol("Later"), false));
    EXPECT_TRUE(score->mPropertyFlags & PropertySet::eRuntimeSet);
}

// ---- agents

TEST_F(SaveLoadManagerTest, OnlyMovedAgentsAreStored) {
    PropertySet startProps;
    startProps.SetKeyValue(Symbol("Scene: Start Position"), Vector3{1.0f, 2.0f, 3.0f}, true);
    startProps.SetKeyValue(Symbol("Scene: Start Quaterion"), Quaternion(0.0f, 0.0f, 0.0f, 1.0f), true);
    struct Case {
        const char* name;
        Vector3 position;
        Quaternion rotation;
        bool stored;
    } cases[] = {
        {"at start", {1.0f, 2.0f, 3.0f}, {0, 0, 0, 1}, false},
        {"moved x", {1.01f, 2.0f, 3.0f}, {0, 0, 0, 1}, true},
        {"moved z", {1.0f, 2.0f, 2.99f}, {0, 0, 0, 1}, true},
        {"turned", {1.0f, 2.0f, 3.0f}, {0.002f, 0, 0, 1}, true},
        {"turned w", {1.0f, 2.0f, 3.0f}, {0, 0, 0, 0.998f}, true},
        {"nudged", {1.0f, 2.0f, 3.0f}, {0, 0.0005f, 0, 1}, false},
    };
    for (const Case& c : cases) {
        SaveLoadAgent agent;
        agent.mName = Symbol(c.name);
        agent.mpAgentProps = &startProps;
        agent.mPosition = c.position;
        agent.mQuaternion = c.rotation;
        mWorld.mAgents.push_back(agent);
    }
    SaveLoadAgent noProps; // no properties: starts at the origin, unturned
    noProps.mName = Symbol("bare");
    mWorld.mAgents.push_back(noProps);

    Handle<ResourceBundle> bundle = NewBundle("agents.bundle");
    SaveGame& record = SaveInto(*bundle.GetObject());
    std::vector<Symbol> stored;
    for (const SaveGame::AgentInfo& info : record.mAgentInfo) stored.push_back(info.mAgentName);
    std::vector<Symbol> expected;
    for (const Case& c : cases)
        if (c.stored) expected.push_back(Symbol(c.name));
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(record.mAgentInfo[0].mPosition.x, 1.01f);
    EXPECT_FALSE(record.mAgentInfo[0].mbAttached);
}

TEST_F(SaveLoadManagerTest, AgentsInScenesAndAttachedAgents) {
    PropertySet transientProps;
    transientProps.SetKeyValue(Symbol("Scene: Transient"), true, true);
    PropertySet runtimeA, runtimeB, runtimeC, runtimeD;
    runtimeD.mPropertyFlags |= PropertySet::eNotInSavedGames;
    auto agent = [](const char* name, bool inScene, bool listed, bool transientScene, PropertySet* props,
                    PropertySet* runtime) {
        SaveLoadAgent a;
        a.mName = Symbol(name);
        a.mbInScene = inScene;
        a.mbListedInScene = listed;
        a.mbSceneTransient = transientScene;
        a.mpAgentProps = props;
        a.mpRuntimeProps = runtime;
        a.mPosition = Vector3{5.0f, 0.0f, 0.0f}; // moved from the origin
        return a;
    };
    mWorld.mAgents.push_back(agent("in transient scene", true, true, true, nullptr, &runtimeA));
    mWorld.mAgents.push_back(agent("transient agent", true, true, false, &transientProps, &runtimeB));
    mWorld.mAgents.push_back(agent("unlisted", true, false, false, nullptr, &runtimeC));
    SaveLoadAgent onRoot = agent("on root", true, true, false, nullptr, &runtimeD);
    onRoot.mbHasParent = true;
    onRoot.mParentAgent = Symbol("Table");
    onRoot.mParentNode = Symbol("Table");
    onRoot.mbParentIsRoot = true;
    mWorld.mAgents.push_back(onRoot);
    SaveLoadAgent onNode = agent("on node", false, false, false, nullptr, nullptr);
    onNode.mbHasParent = true;
    onNode.mParentAgent = Symbol("Hero");
    onNode.mParentNode = Symbol("hand_R");
    mWorld.mAgents.push_back(onNode);

    Handle<ResourceBundle> bundle = NewBundle("scenes.bundle");
    SaveGame& record = SaveInto(*bundle.GetObject());
    EXPECT_TRUE(runtimeA.mPropertyFlags & PropertySet::eNotInSavedGames);
    EXPECT_TRUE(runtimeB.mPropertyFlags & PropertySet::eNotInSavedGames);
    EXPECT_FALSE(runtimeC.mPropertyFlags & PropertySet::eNotInSavedGames) << "skipped unflagged";
    EXPECT_FALSE(runtimeD.mPropertyFlags & PropertySet::eNotInSavedGames) << "a moved agent's set is saved again";
    ASSERT_EQ(record.mAgentInfo.GetSize(), 2);
    const SaveGame::AgentInfo& root = record.mAgentInfo[0];
    EXPECT_EQ(root.mAgentName, Symbol("on root"));
    EXPECT_TRUE(root.mbAttached);
    EXPECT_EQ(root.mAttachedToAgent, Symbol("Table"));
    EXPECT_TRUE(root.mAttachedToNode.IsEmpty()) << "the parent is that agent's root";
    const SaveGame::AgentInfo& node = record.mAgentInfo[1];
    EXPECT_EQ(node.mAttachedToAgent, Symbol("Hero"));
    EXPECT_EQ(node.mAttachedToNode, Symbol("hand_R"));
}

TEST_F(SaveLoadManagerTest, LoadedAgentInfoIsAppliedFromTheLastAndWaitsForMissingAgents) {
    Handle<ResourceBundle> bundle = NewBundle("apply.bundle");
    SaveGame& record = SaveInto(*bundle.GetObject());
    for (const char* n : {"A", "B", "C"}) record.mAgentInfo.EmplaceBack()->mAgentName = Symbol(n);
    SaveLoadManager::RequestLoadGame(bundle);
    ASSERT_TRUE(SaveLoadManager::Update());
    ASSERT_EQ(SaveLoadManager::Get()->GetLoadedAgentInfo().GetSize(), 3);

    mWorld.mExisting[Symbol("A").GetCRC()] = true;
    mWorld.mExisting[Symbol("C").GetCRC()] = true;
    SaveLoadManager::ApplyLoadedAgentInfo();
    ASSERT_EQ(mWorld.mApplied.size(), 2u);
    EXPECT_EQ(mWorld.mApplied[0].mAgentName, Symbol("C"));
    EXPECT_EQ(mWorld.mApplied[1].mAgentName, Symbol("A"));
    ASSERT_EQ(SaveLoadManager::Get()->GetLoadedAgentInfo().GetSize(), 1);
    EXPECT_EQ(SaveLoadManager::Get()->GetLoadedAgentInfo()[0].mAgentName, Symbol("B"));
    mWorld.mExisting[Symbol("B").GetCRC()] = true;
    SaveLoadManager::ApplyLoadedAgentInfo();
    EXPECT_EQ(SaveLoadManager::Get()->GetLoadedAgentInfo().GetSize(), 0);
}

// ---- runtime sets at save time

TEST_F(SaveLoadManagerTest, WhichRuntimeSetsAreSaved) {
    Handle<PropertySet> parent = MakeParent("scene_agent.prop");
    parent->SetKeyValue(Symbol("Scene: Start Visibility"), true, true);
    parent->SetKeyValue(Symbol("Mood"), int32_t(2), true);
    struct Case {
        const char* name;
        void (*fill)(PropertySet&);
        bool saved;
        int ownKeysAfter;
    } cases[] = {
        {"empty.prop", [](PropertySet&) {}, false, 0},
        {"same_as_parent.prop", [](PropertySet& s) { s.SetKeyValue(Symbol("Mood"), int32_t(2), true); }, false, 0},
        {"visible_as_start.prop", [](PropertySet& s) { s.SetKeyValue(Symbol("Runtime: Visible"), true, true); }, false, 1},
        {"hidden.prop", [](PropertySet& s) { s.SetKeyValue(Symbol("Runtime: Visible"), false, true); }, true, 1},
        {"score.prop", [](PropertySet& s) { s.SetKeyValue(Symbol("Score"), int32_t(40), true); }, true, 1},
        {"not_saved.prop",
         [](PropertySet& s) {
             s.SetKeyValue(Symbol("Score"), int32_t(1), true);
             s.mPropertyFlags |= PropertySet::eNotInSavedGames;
         },
         false, 1},
    };
    for (const Case& c : cases) {
        PropertySet* set = Runtime(c.name);
        ASSERT_TRUE(set->AddParent(parent, false));
        c.fill(*set);
    }
    PropertySet plain; // not a runtime set: never saved
    plain.SetKeyValue(Symbol("Score"), int32_t(3), true);

    Handle<ResourceBundle> bundle = NewBundle("sets.bundle");
    SaveGame& record = SaveInto(*bundle.GetObject());
    for (const Case& c : cases) {
        EXPECT_EQ(record.mRuntimePropNames.count(Symbol(c.name)) != 0, c.saved) << c.name;
        EXPECT_EQ(bundle->FindResourceInfo(Symbol(c.name)) != nullptr, c.saved) << c.name;
        EXPECT_EQ(Runtime(c.name)->GetNumKeys(false), c.ownKeysAfter) << c.name;
    }
}

TEST_F(SaveLoadManagerTest, ASecondSaveIntoOneBundleDropsTheFirstSavesSetEntries) {
    Runtime("first.prop")->SetKeyValue(Symbol("A"), int32_t(1), true);
    Handle<ResourceBundle> bundle = NewBundle("twice.bundle");
    AddNote(*bundle.GetObject(), "keep.note", 1);
    SaveInto(*bundle.GetObject());
    ASSERT_NE(bundle->FindResourceInfo(Symbol("first.prop")), nullptr);

    Runtime("first.prop")->ClearKeys(true);
    Runtime("second.prop")->SetKeyValue(Symbol("B"), int32_t(2), true);
    SaveGame& record = SaveInto(*bundle.GetObject());
    EXPECT_EQ(record.mRuntimePropNames, Set<Symbol>{Symbol("second.prop")});
    EXPECT_EQ(bundle->FindResourceInfo(Symbol("first.prop")), nullptr);
    EXPECT_NE(bundle->FindResourceInfo(Symbol("second.prop")), nullptr);
    EXPECT_NE(bundle->FindResourceInfo(Symbol("keep.note")), nullptr) << "other entries stay";
    EXPECT_EQ(mWorld.mFrames.size(), 2u);
    EXPECT_EQ(mWorld.mFrames[1].items[1], "Saving=" + std::string(bundle->mName.c_str()));
}

// ---- runtime sets

TEST_F(SaveLoadManagerTest, CreateRuntimePropertySetMakesAKeptCacheOnlySetAndReusesIt) {
    Handle<PropertySet> made = SaveLoadManager::CreateRuntimePropertySet(Symbol("rt.prop"));
    ASSERT_NE(made.GetObject(), nullptr);
    HOI* record = made.GetHandleObjectInfo();
    EXPECT_TRUE(made->mPropertyFlags & PropertySet::eRuntimeSet);
    EXPECT_TRUE(record->HasFlags(HOI::KeepLoaded));
    EXPECT_TRUE(record->HasFlags(HOI::CacheOnly));
    EXPECT_TRUE(record->HasFlags(HOI::Loaded));
    EXPECT_EQ(made.GetAddress(), ResourceAddress(Symbol("rt.prop"), kAddressCache));
    made->SetKeyValue(Symbol("K"), int32_t(1), true);
    Handle<PropertySet> again = SaveLoadManager::CreateRuntimePropertySet(Symbol("rt.prop"));
    EXPECT_EQ(again.GetObject(), made.GetObject());
    EXPECT_TRUE(SaveLoadManager::CreateRuntimePropertySet(Symbol()).IsEmpty());
}

TEST_F(SaveLoadManagerTest, ClearingEmptiesHeldSetsAndReleasesTheOthers) {
    Handle<PropertySet> held = SaveLoadManager::CreateRuntimePropertySet(Symbol("held.prop"));
    held->SetKeyValue(Symbol("K"), int32_t(1), true);
    held->mPropertyFlags |= PropertySet::eNotInSavedGames;
    Runtime("alone.prop")->SetKeyValue(Symbol("K"), int32_t(1), true);
    const ResourceAddress alone(Symbol("alone.prop"), kAddressCache);

    SaveLoadManager::ClearRuntimeProperties(false);
    EXPECT_EQ(held->GetNumKeys(false), 0);
    EXPECT_FALSE(held->mPropertyFlags & PropertySet::eNotInSavedGames);
    EXPECT_TRUE(held.GetHandleObjectInfo()->HasFlags(HOI::KeepLoaded));
    EXPECT_EQ(mCache->FindHandleObjectInfo(alone).get(), mCache->GetEmptyRecord());

    SaveLoadManager::Shutdown(); // clears with release-all
    EXPECT_FALSE(held.GetHandleObjectInfo()->HasFlags(HOI::KeepLoaded));
    EXPECT_EQ(SaveLoadManager::Get(), nullptr);
    SaveLoadManager::Initialize();
}

// ---- failures and the old save

TEST_F(SaveLoadManagerTest, ASaveWithoutLocationOrCacheFailsAndWritesNoPreferences) {
    EXPECT_FALSE(SaveLoadManager::SaveGame(ResourceAddressString("qmcache:x.bundle")));
    Handle<ResourceBundle> bundle = NewBundle("plain.bundle");
    EXPECT_FALSE(SaveLoadManager::SaveGame(ResourceAddressString("<User>/")))
        << "an address without a resource name";
    EXPECT_EQ(mWorld.mPrefsSaves, 0);
}

// Every save that does not happen says which and why, on one line.
TEST_F(SaveLoadManagerTest, AFailedSaveReportsWhy) {
    ASSERT_TRUE(CreateEngineConsole(false));
    mCache->CreateHandleObjectInfo(mUser->GetAddress().MakeChildAddress(Symbol("taken.bundle")),
                                   GetMetaClassDescription<PropertySet>()->NewObject(),
                                   GetMetaClassDescription<PropertySet>());
    const struct {
        ResourceAddressString address;
        const char* why;
    } rows[] = {
        {ResourceAddressString("qmcache:x.bundle"), "SaveGame x.bundle: not saved: "},
        {ResourceAddressString("<User>/"), "SaveGame <User>/: not saved: its address has no location"},
        {UserAddress("taken.bundle"), "SaveGame taken.bundle: not saved: the name is in use by a PropertySet"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        GetEngineConsole()->ClearLines();
        EXPECT_FALSE(SaveLoadManager::SaveGame(row.address));
        ASSERT_EQ(GetEngineConsole()->GetLineCount(), 1u);
        EXPECT_EQ(GetEngineConsole()->GetLine(0).mText.rfind(row.why, 0), 0u) << GetEngineConsole()->GetLine(0).mText;
    }
    EXPECT_EQ(mWorld.mPrefsSaves, 0);
    DestroyEngineConsole();
}

TEST_F(SaveLoadManagerTest, ADamagedSaveIsOnlyReplacedByASaveAskedIntoItsSlot) {
    const std::string junk = "MSV5 but nothing after it";
    auto text = [this](const char* name) {
        const std::vector<uint8_t> bytes = FileBytes(name);
        return std::string(bytes.begin(), bytes.end());
    };
    // Asked to load, the damaged file fails to load and stays as it is; so does a save
    // into the bundle that failed to load.
    std::ofstream(mFolder + "slot2.bundle") << junk;
    SaveLoadManager::RequestLoadGame(UserBundle("slot2.bundle"));
    EXPECT_FALSE(SaveLoadManager::Update());
    EXPECT_FALSE(Save("slot2.bundle"));
    EXPECT_EQ(mWorld.mPrefsSaves, 0);
    EXPECT_EQ(text("slot2.bundle"), junk);

    // A save asked into a slot whose file nothing has read yet starts a new bundle there.
    std::ofstream(mFolder + "slot3.bundle") << junk;
    Runtime("score.prop")->SetKeyValue(Symbol("Score"), int32_t(3), true);
    EXPECT_TRUE(Save("slot3.bundle"));
    EXPECT_EQ(mWorld.mPrefsSaves, 1);
    Handle<ResourceBundle> holder;
    SaveGame* stored = StoredRecord(holder, "slot3.bundle");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->mRuntimePropNames, Set<Symbol>{Symbol("score.prop")});
}

TEST_F(SaveLoadManagerTest, ASaveWhoseCopyFailsLeavesThePreviousSaveByteForByte) {
    Runtime("score.prop")->SetKeyValue(Symbol("Score"), int32_t(1), true);
    ASSERT_TRUE(Save("slot1.bundle"));
    const std::vector<uint8_t> before = FileBytes("slot1.bundle");
    ASSERT_FALSE(before.empty());
    // The sibling the new image goes to cannot be made: the copy fails part-way.
    std::filesystem::create_directory(mFolder + "slot1.bundle.new");
    std::filesystem::create_directory(mFolder + "slot1.bundle.new/x");
    Runtime("score.prop")->SetKeyValue(Symbol("Score"), int32_t(2), true);
    SaveLoadManager::SaveGame(UserAddress("slot1.bundle"));
    Settle();
    EXPECT_EQ(FileBytes("slot1.bundle"), before);
    std::filesystem::remove_all(mFolder + "slot1.bundle.new");
}

TEST_F(SaveLoadManagerTest, ASaveThroughALinkPlantedAtTheSiblingWritesOnlyTheSave) {
    char pattern[] = "/tmp/ge-outside-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string outside = std::string(pattern) + "/victim";
    std::ofstream(outside) << "precious";
    std::filesystem::create_symlink(outside, mFolder + "slot9.bundle.new");
    Runtime("score.prop")->SetKeyValue(Symbol("Score"), int32_t(4), true);
    EXPECT_TRUE(Save("slot9.bundle"));
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(mFolder + "slot9.bundle")));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(mFolder + "slot9.bundle.new")));
    Handle<ResourceBundle> holder;
    SaveGame* stored = StoredRecord(holder, "slot9.bundle");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->mRuntimePropNames, Set<Symbol>{Symbol("score.prop")});
    std::filesystem::remove_all(pattern);
}

} // namespace
