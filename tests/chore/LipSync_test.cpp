// The phoneme-key lip-sync module: set-up on agents, table entries and their mixers, the
// envelopes of phoneme keys, switching tables and the enable switch, and tear-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "anim/Animation.h"
#include "anim/AnimationManager.h"
#include "anim/AnimationMixerBase.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/KeyframedValue.h"
#include "anim/PlaybackController.h"
#include "anim/SkeletonPoseCompoundValue.h"
#include "chore/Chore.h"
#include "chore/ChoreMetaClasses.h"
#include "chore/LipSync.h"
#include "chore/PhonemeTable.h"
#include "chore/support/KeptObjects.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/Periodic.h"
#include "meta/Meta.h"
#include "movement/MovementAgentMovers.h"
#include "movement/Mover.h"
#include "scene/support/AgentWorld.h"
#include "scene/support/SceneRecord.h"
#include "script/ScriptEngineHost.h"

namespace {

using PC = PlaybackController;
using LipSyncValueBase = AnimationValueInterfaceBase;

// A value of an animation (owned by it), named and of a class; bones are homogenous.
template <class T> KeyframedValue<T>* LipSyncValue(Animation& anim, const char* name, uint32_t kind) {
    auto* v = static_cast<KeyframedValue<T>*>(GetMetaClassDescription<KeyframedValue<T>>()->NewObject());
    v->mName = Symbol(name);
    v->SetFlagsHighByte(kind);
    if (kind == 3) v->SetFlags(LipSyncValueBase::eValueHomogenous);
    anim.AddValue(v);
    return v;
}

// Every record (controller, value) of a mixer, active ones first.
std::vector<AnimationMixerValueInfo*> LipSyncRecords(LipSyncValueBase* value) {
    std::vector<AnimationMixerValueInfo*> out;
    AnimationMixerBase* mixer = value ? value->GetMixer() : nullptr;
    if (!mixer) return out;
    for (auto* list : {&mixer->GetActiveValues(), &mixer->GetInactiveValues()})
        for (AnimationMixerValueInfo* r = list->GetHead(); r; r = AnimationMixerValueList::Next(r)) out.push_back(r);
    return out;
}

class LipSyncWorld : public scenetest::AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        RegisterChoreMetaClasses();
        StartAnimationSystem();
        InitModulePropertyHandles(nullptr);
        InstallLipSyncModule();
        ASSERT_TRUE(LipSync::RegisterModuleProperties(Ptr<ResourceConcreteLocation>(mGame)));
        SetScriptEngineHost(&mHost);
        SetAgentMovers(&mMovers); // so a mover target would show
        mHost.mFrameTime = 0.1f;
        PC::CollectReleased();
        mBaseline = PC::GetCount();
        mRoom = MakeScene("room.scene");
        // aa.anm: a mesh value and two bones; ee.anm: the same mesh value, one of another
        // class and a bone; i.chore plays for any agent; u.chore for none of ours.
        Animation* aa = NewAnimation("aa.anm", 0.5f);
        LipSyncValue<float>(*aa, "mouth", 16);
        LipSyncValue<Transform>(*aa, "jaw", 3);
        LipSyncValue<Transform>(*aa, "lip", 3);
        Animation* ee = NewAnimation("ee.anm", 0.75f);
        LipSyncValue<float>(*ee, "mouth", 16);
        LipSyncValue<float>(*ee, "mouth", 17);
        LipSyncValue<Transform>(*ee, "jaw", 3);
        NewChore("i.chore", {"default"});
        NewChore("u.chore", {"Ann"});
        mTable = NewTable("bob.ptable");
        mTable->SetPhonemeAnimation(Symbol("O"), Handle<Animation>(ResourceAddress("gone.anm")));
        mTable->SetPhonemeChore(Symbol("TH"), Handle<Chore>(ResourceAddress("gone.chore")));
        NewTable("ann.ptable");
    }
    void TearDown() override {
        mRoom->DestroyAgents();
        PC::CollectReleased();
        EXPECT_EQ(PC::GetCount(), mBaseline) << "a test left controllers behind";
        mRecords.clear();
        SetModuleAttachHook(eAttach_LipSync, nullptr);
        SetModuleDefaultsHook(LipSync::kModulePropsName, nullptr);
        ShutdownModulePropertyHandles();
        SetScriptEngineHost(nullptr);
        SetAgentMovers(nullptr);
        PropertySet::ProcessPendingChanges();
        HandleObjectInfo::DestroyUnreferenced();
        AgentWorld::TearDown();
    }

    HandleObjectInfo* Record(const char* name, MetaClassDescription* desc, void* object) {
        return scenetest::KeptRecord(mRecords, name, desc, object);
    }
    Animation* NewAnimation(const char* name, float length) { return choretest::KeptAnimation(mRecords, name, length); }
    void NewChore(const char* name, std::initializer_list<const char*> agents) {
        choretest::KeptChore(mRecords, name, 1.0f, agents);
    }
    // A table playing aa.anm, ee.anm, i.chore and u.chore for AA, EE, I and U.
    PhonemeTable* NewTable(const char* name) {
        PhonemeTable* t = choretest::KeptPhonemeTable(mRecords, name);
        t->SetPhonemeAnimation(Symbol("AA"), Handle<Animation>(ResourceAddress("aa.anm")));
        t->SetPhonemeAnimation(Symbol("EE"), Handle<Animation>(ResourceAddress("ee.anm")));
        t->SetPhonemeChore(Symbol("I"), Handle<Chore>(ResourceAddress("i.chore")));
        t->SetPhonemeChore(Symbol("U"), Handle<Chore>(ResourceAddress("u.chore")));
        return t;
    }
    // An agent whose class set inherits the module file, naming table (none when null).
    Agent* Talker(const char* name, const char* table = "bob.ptable", bool enabled = true) {
        const std::string props = std::string(name) + ".prop";
        return mRoom->CreateAgent(name, ModuleClass(props.c_str(), eModuleFile_LipSync, [&](PropertySet& set) {
            if (table) set.SetKeyValue(Symbol("Phoneme Table"), Handle<PhonemeTable>(ResourceAddress(table)), true);
            if (!enabled) set.SetKeyValue(Symbol("Phoneme Enable"), false, true);
        }), Vector3(), Quaternion(), false);
    }
    template <class T> static void SetKey(Agent* agent, const char* key, const T& value) {
        Props(agent)->SetKeyValue(Symbol(key), value, true);
        PropertySet::ProcessPendingChanges();
    }
    static PhonemeKey Key(const char* phoneme, float fadeIn, float hold, float fadeOut, float target) {
        PhonemeKey k;
        k.mPhoneme = Symbol(phoneme);
        k.mFadeInTime = fadeIn;
        k.mHoldTime = hold;
        k.mFadeOutTime = fadeOut;
        k.mTargetContribution = target;
        return k;
    }
    static void SetTable(Agent* agent, const char* table) {
        SetKey(agent, "Phoneme Table", table ? Handle<PhonemeTable>(ResourceAddress(table)) : Handle<PhonemeTable>());
    }

    ScriptEngineHostStandIn mHost;
    MovementAgentMovers mMovers;
    int32_t mBaseline = 0;
    Scene* mRoom = nullptr;
    PhonemeTable* mTable = nullptr;
    std::vector<HandleBase> mRecords;
};

class LipSyncSetUp : public LipSyncWorld {};
class LipSyncEnvelope : public LipSyncWorld {};
class LipSyncSwitching : public LipSyncWorld {};
class LipSyncTearDown : public LipSyncWorld {};

} // namespace

TEST_F(LipSyncSetUp, TheModuleFileGetsItsSixDefaults) {
    Handle<PropertySet> file(ResourceAddress("module_lipsync.prop"));
    PropertySet* set = file.GetObject();
    ASSERT_NE(set, nullptr);
    PhonemeKey key, over;
    Handle<PhonemeTable> table(ResourceAddress("x.ptable"));
    bool enabled = false;
    AnimOrChore mumble, base;
    mumble.SetFromString("x.anm");
    base.SetFromString("x.anm");
    EXPECT_TRUE(set->GetKeyValue(Symbol("Phoneme"), key, false));
    EXPECT_TRUE(set->GetKeyValue(Symbol("Phoneme Override"), over, false));
    EXPECT_TRUE(set->GetKeyValue(Symbol("Phoneme Table"), table, false));
    EXPECT_TRUE(set->GetKeyValue(Symbol("Phoneme Enable"), enabled, false));
    EXPECT_TRUE(set->GetKeyValue(Symbol("Mumble Mouth Animation"), mumble, false));
    EXPECT_TRUE(set->GetKeyValue(Symbol("Phoneme Base Animation"), base, false));
    EXPECT_EQ(key, PhonemeKey::Default());
    EXPECT_EQ(over, PhonemeKey::Default());
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(mumble.GetName().IsEmpty());
    EXPECT_TRUE(base.GetName().IsEmpty());
    Set<Symbol> keys;
    set->GetKeys(keys, false);
    EXPECT_EQ(keys.size(), 6u);
}

TEST_F(LipSyncSetUp, OnlyAgentsOfTheModuleGetOneAndANamedTableIsBuiltAtOnce) {
    Agent* plain = mRoom->CreateAgent("plain", StoredSet("plain.prop"), Vector3(), Quaternion(), false);
    EXPECT_EQ(LipSync::Get(plain), nullptr);
    HandleObjectInfo* tableRecord = Handle<PhonemeTable>(ResourceAddress("bob.ptable")).GetHandleObjectInfo();
    const int32_t locks = tableRecord->GetLockCount();

    Agent* bob = Talker("Bob");
    LipSync* lips = LipSync::Get(bob);
    ASSERT_NE(lips, nullptr);
    LipSync::TableEntry* entry = lips->GetCurrentTable();
    ASSERT_NE(entry, nullptr) << "the callbacks ran once at set-up";
    EXPECT_EQ(lips->GetTables().size(), 1u);
    EXPECT_EQ(tableRecord->GetLockCount(), locks + 1);

    PC* master = entry->mpController.get();
    EXPECT_EQ(master->GetName(), Symbol("bob.ptable"));
    EXPECT_EQ(master->GetLength(), 1.0f);
    EXPECT_TRUE(master->HasFlags(PC::eLooping | PC::ePlaying));
    EXPECT_TRUE(master->HasFlags(PC::eActive));
    EXPECT_EQ(master->GetPriority(), 11000);
    EXPECT_EQ(master->GetContribution(), 1.0f);
    AnimationManager* manager = bob->mpNode->GetObjData<AnimationManager>(Symbol(), false);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->FindController(Symbol("bob.ptable")), master);
    EXPECT_EQ(bob->mpNode->GetObjData<Mover>(Symbol(), false), nullptr) << "applied to skeleton and mesh only";

    // One idle record per playable phoneme, in order; the chore for nobody keeps its place.
    std::vector<std::string> idle;
    for (const auto& [phoneme, record] : entry->GetIdlePhonemes()) {
        idle.push_back(phoneme.DisplayText() + (record ? "" : " (none)"));
        if (!record) continue;
        SCOPED_TRACE(phoneme.DisplayText());
        PC* c = record->mpController.get();
        EXPECT_EQ(c->GetParent().get(), master);
        EXPECT_TRUE(c->HasFlags(PC::eLooping));
        EXPECT_FALSE(c->HasFlags(PC::ePlaying));
        EXPECT_EQ(c->GetContribution(), 0.0f);
        EXPECT_EQ(c->GetPriority(), 11000);
        EXPECT_EQ(c->GetName(), mTable->GetPhonemeName(phoneme));
        EXPECT_EQ(c->GetLength(), mTable->GetPhonemeLength(phoneme));
    }
    std::vector<std::string> expected;
    Set<Symbol> playable;
    mTable->CollectPlayablePhonemes(playable);
    for (Symbol p : playable) expected.push_back(p.DisplayText() + (p == Symbol("U") ? " (none)" : ""));
    EXPECT_EQ(idle, expected);
    EXPECT_EQ(idle.size(), 4u) << "AA, EE, I and U; not the unloadable O and TH";
    EXPECT_EQ(entry->GetActiveCount(), 0);
}

TEST_F(LipSyncSetUp, BonesGatherIntoOnePoseAndOtherValuesIntoOneMixerEach) {
    Agent* bob = Talker("Bob");
    LipSync::TableEntry* entry = LipSync::Get(bob)->GetCurrentTable();
    ASSERT_NE(entry, nullptr);
    auto recordOf = [&](const char* phoneme) {
        return entry->GetIdlePhonemes().find(Symbol(phoneme))->second->mpController.get();
    };
    PC* aa = recordOf("AA");
    PC* ee = recordOf("EE");

    std::vector<std::string> mixers;
    for (int32_t i = 0; i < entry->mMixerAnimation.GetNumValues(); ++i) {
        LipSyncValueBase* v = entry->mMixerAnimation.GetValue(i);
        ASSERT_NE(v->GetMixer(), nullptr);
        // A Symbol shows the first spelling the process met (another suite may say "Mouth").
        std::string name = v->GetName().DisplayText();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        mixers.push_back(name + "/" + std::to_string(v->GetFlagsHighByte()));
    }
    std::sort(mixers.begin(), mixers.end());
    EXPECT_EQ(mixers, (std::vector<std::string>{"mouth/16", "mouth/17", "skeletonpose/8"}));

    LipSyncValueBase* mouth = entry->mMixerAnimation.FindValue(Symbol("mouth"), nullptr, 16).get();
    std::vector<PC*> controllers;
    for (AnimationMixerValueInfo* r : LipSyncRecords(mouth)) controllers.push_back(r->mpController.get());
    EXPECT_EQ(controllers.size(), 2u);
    EXPECT_NE(std::find(controllers.begin(), controllers.end(), aa), controllers.end());
    EXPECT_NE(std::find(controllers.begin(), controllers.end(), ee), controllers.end());

    // One compound per phoneme that has bones, each holding that phoneme's bones.
    LipSyncValueBase* pose = entry->mMixerAnimation.FindValue(Symbol("SkeletonPose"), nullptr, 8).get();
    const std::vector<AnimationMixerValueInfo*> poses = LipSyncRecords(pose);
    ASSERT_EQ(poses.size(), 2u);
    for (AnimationMixerValueInfo* r : poses) {
        auto* compound = dynamic_cast<SkeletonPoseCompoundValue*>(r->mpValue);
        ASSERT_NE(compound, nullptr);
        EXPECT_EQ(compound->GetFlagsHighByte(), 8u);
        EXPECT_TRUE(compound->HasFlags(LipSyncValueBase::eValueOwnedByMixer));
        EXPECT_TRUE(compound->Contains(Symbol("jaw")));
        EXPECT_EQ(compound->Contains(Symbol("lip")), r->mpController.get() == aa);
    }
    EXPECT_FALSE(pose->HasFlags(LipSyncValueBase::eValueOwnedByMixer)) << "the mixer is the entry's";
}

TEST_F(LipSyncEnvelope, AKeyRisesHoldsFallsAndRetiresInThePeriodicStep) {
    Agent* bob = Talker("Bob");
    LipSync* lips = LipSync::Get(bob);
    LipSync::TableEntry* entry = lips->GetCurrentTable();
    SetKey(bob, "Phoneme", Key("AA", 0.1f, 0.2f, 0.1f, 0.8f));
    ASSERT_EQ(entry->GetActiveCount(), 1);
    LipSync::PhonemePlayback* record = entry->GetActivePhonemes().GetHead();
    PC* c = record->mpController.get();
    EXPECT_EQ(c->GetPriority(), 11100);
    EXPECT_EQ(entry->GetIdlePhonemes().count(Symbol("AA")), 0u);

    // The update at elapsed 0, 0.1 (hold starts at m), 0.2 (mid-hold, 1.125 m), 0.3 (fade-out
    // starts at m), after which elapsed reaches 0.4 and the record retires.
    const float expected[] = {0.0f, 0.8f, 0.9f};
    for (float e : expected) {
        Periodic::UpdateAll();
        EXPECT_NEAR(c->GetContribution(), e, 1e-5f);
        EXPECT_EQ(entry->GetActiveCount(), 1);
    }
    Periodic::UpdateAll();
    EXPECT_EQ(entry->GetActiveCount(), 0);
    EXPECT_EQ(c->GetContribution(), 0.0f);
    EXPECT_EQ(c->GetPriority(), 11000);
    EXPECT_EQ(entry->GetIdlePhonemes().count(Symbol("AA")), 1u);
    EXPECT_EQ(lips->GetNextPriority(), 11100);

    // The next key reuses the record; the step is the frame's game time.
    mHost.mFrameTime = 0.25f;
    SetKey(bob, "Phoneme Override", Key("AA", 0.1f, 0.2f, 0.1f, 1.0f));
    EXPECT_EQ(entry->GetActivePhonemes().GetHead(), record);
    EXPECT_EQ(c->GetPriority(), 11100);
    Periodic::UpdateAll();
    EXPECT_EQ(entry->GetActiveCount(), 1);
    Periodic::UpdateAll();
    EXPECT_EQ(entry->GetActiveCount(), 0) << "0.5 s passed";
}

TEST_F(LipSyncEnvelope, KeysOutrankEarlierOnesAndTwoOfOnePhonemeOverlap) {
    Agent* bob = Talker("Bob");
    LipSync* lips = LipSync::Get(bob);
    LipSync::TableEntry* entry = lips->GetCurrentTable();
    SetKey(bob, "Phoneme", Key("AA", 0.1f, 0.4f, 0.1f, 1.0f));
    Periodic::UpdateAll();
    SetKey(bob, "Phoneme", Key("AA", 0.1f, 0.1f, 0.1f, 1.0f));
    SetKey(bob, "Phoneme", Key("EE", 0.1f, 0.1f, 0.1f, 1.0f));
    ASSERT_EQ(entry->GetActiveCount(), 3);
    std::vector<int32_t> priorities;
    std::vector<PC*> controllers;
    for (LipSync::PhonemePlayback* r = entry->GetActivePhonemes().GetHead(); r;
         r = IntrusiveList<LipSync::PhonemePlayback, 0>::Next(r)) {
        priorities.push_back(r->mpController->GetPriority());
        controllers.push_back(r->mpController.get());
    }
    EXPECT_EQ(priorities, (std::vector<int32_t>{11100, 11200, 11300}));
    EXPECT_NE(controllers[0], controllers[1]) << "the second AA plays on a record of its own";
    // The short ones end first; the priority keeps growing while anything plays.
    for (int i = 0; i < 3; ++i) Periodic::UpdateAll();
    EXPECT_EQ(entry->GetActiveCount(), 1);
    EXPECT_EQ(entry->GetIdlePhonemes().count(Symbol("AA")), 1u);
    EXPECT_EQ(lips->GetNextPriority(), 11400);
    for (int i = 0; i < 4 && entry->GetActiveCount(); ++i) Periodic::UpdateAll();
    EXPECT_EQ(entry->GetActiveCount(), 0);
    EXPECT_EQ(entry->GetIdlePhonemes().count(Symbol("AA")), 2u);
    EXPECT_EQ(lips->GetNextPriority(), 11100);
}

TEST_F(LipSyncEnvelope, KeysWithoutTimeRetireAtTheFirstUpdateWithoutContributing) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        PhonemeKey key;
    };
    const Case cases[] = {
        {"zero", Key("AA", 0.0f, 0.0f, 0.0f, 1.0f)},
        {"not a number", Key("AA", nan, nan, nan, 1.0f)},
        {"negative and infinite", Key("AA", -1.0f, inf, -inf, 1.0f)},
    };
    Agent* bob = Talker("Bob");
    LipSync::TableEntry* entry = LipSync::Get(bob)->GetCurrentTable();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SetKey(bob, "Phoneme", k.key);
        ASSERT_EQ(entry->GetActiveCount(), 1);
        PC* c = entry->GetActivePhonemes().GetHead()->mpController.get();
        Periodic::UpdateAll();
        EXPECT_EQ(entry->GetActiveCount(), 0);
        EXPECT_EQ(c->GetContribution(), 0.0f);
    }
}

// A target that is no number or infinite (also through the key's text form), or times whose
// sum overflows, would hold a NaN contribution for the whole envelope or never retire: each
// such key plays as contribution 0, retires, and is reported once naming agent and phoneme.
TEST_F(LipSyncEnvelope, HostileKeysPlayAsZeroRetireAndAreReportedOnce) {
    ASSERT_TRUE(CreateEngineConsole(false));
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    PhonemeKey fromText;
    String text("EE 0.1 0.2 0.1 nan");
    ASSERT_EQ(Meta::PerformOperation(&fromText, GetMetaClassDescription<PhonemeKey>(), nullptr,
                                     MetaOperation_FromString, &text),
              eMetaOp_Succeed);
    struct Case {
        const char* what;
        PhonemeKey key;
        const char* phoneme;
        int updatesToRetire;  // at most
    };
    const Case cases[] = {
        {"target not a number", Key("AA", 0.1f, 0.2f, 0.1f, nan), "AA", 5},
        {"target infinite", Key("AA", 0.1f, 0.2f, 0.1f, inf), "AA", 5},
        {"target from the text form", fromText, "EE", 5},
        {"times whose sum overflows", Key("AA", 3e38f, 3e38f, 3e38f, 1.0f), "AA", 1},
    };
    Agent* bob = Talker("Bob");
    LipSync::TableEntry* entry = LipSync::Get(bob)->GetCurrentTable();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const size_t before = GetEngineConsole()->GetLineCount();
        SetKey(bob, "Phoneme", k.key);
        ASSERT_EQ(entry->GetActiveCount(), 1);
        PC* c = entry->GetActivePhonemes().GetHead()->mpController.get();
        int updates = 0;
        while (entry->GetActiveCount() > 0 && updates < 10) {
            Periodic::UpdateAll();
            ++updates;
            EXPECT_EQ(c->GetContribution(), 0.0f);
        }
        EXPECT_LE(updates, k.updatesToRetire);
        int reports = 0;
        for (size_t i = before; i < GetEngineConsole()->GetLineCount(); ++i) {
            const std::string line = GetEngineConsole()->GetLine(i).mText.c_str();
            reports += line.find("Bob") != std::string::npos && line.find(k.phoneme) != std::string::npos;
        }
        EXPECT_EQ(reports, 1);
    }
    DestroyEngineConsole();
}

TEST_F(LipSyncEnvelope, PhonemesWithoutAnimationPlayNothing) {
    Agent* bob = Talker("Bob");
    LipSync* lips = LipSync::Get(bob);
    LipSync::TableEntry* entry = lips->GetCurrentTable();
    PC::CollectReleased();
    const int32_t controllers = PC::GetCount();
    // Missing from the table, an unloadable animation and chore, a chore for nobody (its stored null is used up, then
    // it is tried again), an empty entry.
    for (const char* phoneme : {"Neutral", "O", "TH", "U", "U", "SH"}) {
        SCOPED_TRACE(phoneme);
        SetKey(bob, "Phoneme", Key(phoneme, 0.1f, 0.1f, 0.1f, 1.0f));
        EXPECT_EQ(entry->GetActiveCount(), 0);
        EXPECT_EQ(lips->GetCurrentKey().mPhoneme, Symbol(phoneme));
        PC::CollectReleased();
        EXPECT_EQ(PC::GetCount(), controllers) << "a failed build leaves no controller";
    }
    EXPECT_EQ(lips->GetNextPriority(), 11100);
}

TEST_F(LipSyncSwitching, AnotherTableLetsTheOldPhonemesFinishAndSwitchingBackReusesIt) {
    Agent* bob = Talker("Bob");
    LipSync* lips = LipSync::Get(bob);
    LipSync::TableEntry* bobs = lips->GetCurrentTable();
    AnimationManager* manager = bob->mpNode->GetObjData<AnimationManager>(Symbol(), false);
    const size_t applied = manager->mpControllers.size();
    // The current table again: nothing happens.
    SetTable(bob, "bob.ptable");
    EXPECT_EQ(lips->GetCurrentTable(), bobs);
    EXPECT_EQ(lips->GetTables().size(), 1u);
    EXPECT_EQ(manager->mpControllers.size(), applied);

    SetKey(bob, "Phoneme", Key("AA", 0.1f, 0.2f, 0.1f, 1.0f));
    SetTable(bob, "ann.ptable");
    LipSync::TableEntry* anns = lips->GetCurrentTable();
    ASSERT_NE(anns, nullptr);
    EXPECT_NE(anns, bobs);
    EXPECT_EQ(lips->GetTables().size(), 2u);
    EXPECT_EQ(manager->mpControllers.size(), applied + 1);
    Periodic::UpdateAll();
    EXPECT_EQ(bobs->GetActiveCount(), 1) << "the old entry's phoneme plays on";

    // Back while it still plays: the same entry, neither built nor applied again.
    SetTable(bob, "bob.ptable");
    EXPECT_EQ(lips->GetCurrentTable(), bobs);
    EXPECT_EQ(lips->GetTables().size(), 2u);
    EXPECT_EQ(manager->mpControllers.size(), applied + 1);

    // Ann's entry, idle and no longer current, goes at the next update; Bob's stays current.
    Ptr<PC> annsMaster = anns->mpController;
    Periodic::UpdateAll();
    EXPECT_EQ(lips->GetTables().size(), 1u);
    EXPECT_TRUE(annsMaster->HasFlags(PC::eCompleted));
    EXPECT_EQ(manager->FindController(Symbol("ann.ptable")), nullptr);
    annsMaster = nullptr;

    // Away again: Bob's entry ends with its last phoneme.
    SetTable(bob, "ann.ptable");
    Ptr<PC> bobsMaster = bobs->mpController;
    for (int i = 0; i < 5 && lips->GetTables().size() > 1; ++i) {
        EXPECT_FALSE(bobsMaster->HasFlags(PC::eCompleted));
        Periodic::UpdateAll();
    }
    EXPECT_EQ(lips->GetTables().size(), 1u);
    EXPECT_TRUE(bobsMaster->HasFlags(PC::eCompleted));
}

TEST_F(LipSyncSwitching, WithoutAUsableTableKeysAreOnlyStored) {
    for (const char* table : {static_cast<const char*>(nullptr), "missing.ptable"}) {
        SCOPED_TRACE(table ? table : "empty");
        Agent* bob = Talker(table ? "Carl" : "Dan", "bob.ptable");
        LipSync* lips = LipSync::Get(bob);
        LipSync::TableEntry* old = lips->GetCurrentTable();
        SetTable(bob, table);
        EXPECT_EQ(lips->GetCurrentTable(), nullptr);
        const PhonemeKey key = Key("AA", 0.1f, 0.1f, 0.1f, 0.5f);
        SetKey(bob, "Phoneme", key);
        EXPECT_EQ(lips->GetCurrentKey(), key);
        EXPECT_EQ(old->GetActiveCount(), 0);
        Periodic::UpdateAll();
        EXPECT_TRUE(lips->GetTables().empty()) << "the idle entry no longer current goes";
    }
}

TEST_F(LipSyncSwitching, TheEnableSwitchSetsEveryMasterWhileEnvelopesRun) {
    Agent* bob = Talker("Bob");
    LipSync* lips = LipSync::Get(bob);
    SetKey(bob, "Phoneme", Key("AA", 0.1f, 0.4f, 0.1f, 1.0f));
    SetTable(bob, "ann.ptable");
    ASSERT_EQ(lips->GetTables().size(), 2u);
    SetKey(bob, "Phoneme Enable", false);
    for (const auto& [name, entry] : lips->GetTables()) EXPECT_EQ(entry->mpController->GetContribution(), 0.0f);
    Periodic::UpdateAll();
    Periodic::UpdateAll();
    LipSync::TableEntry* bobs = lips->GetTables().find(Symbol("bob.ptable"))->second.get();
    EXPECT_EQ(bobs->GetActivePhonemes().GetHead()->mpController->GetContribution(), 1.0f)
        << "the envelope runs on while disabled";
    SetKey(bob, "Phoneme Enable", true);
    for (const auto& [name, entry] : lips->GetTables()) EXPECT_EQ(entry->mpController->GetContribution(), 1.0f);

    // An entry made while disabled starts at 0.
    Agent* quiet = Talker("Quiet", "bob.ptable", false);
    EXPECT_FALSE(LipSync::Get(quiet)->IsEnabled());
    EXPECT_EQ(LipSync::Get(quiet)->GetCurrentTable()->mpController->GetContribution(), 0.0f);
}

TEST_F(LipSyncTearDown, AnEntryKillsItsControllersButNotOwnerDrivenOnes) {
    Agent* bob = Talker("Bob");
    LipSync* lips = LipSync::Get(bob);
    LipSync::TableEntry* entry = lips->GetCurrentTable();
    SetKey(bob, "Phoneme", Key("AA", 0.1f, 0.1f, 0.1f, 1.0f));
    Ptr<PC> master = entry->mpController;
    Ptr<PC> playing = entry->GetActivePhonemes().GetHead()->mpController;
    Ptr<PC> driven = entry->GetIdlePhonemes().find(Symbol("EE"))->second->mpController;
    Ptr<PC> idle = entry->GetIdlePhonemes().find(Symbol("I"))->second->mpController;
    driven->SetFlags(PC::eOwnerDriven);
    HandleObjectInfo* tableRecord = entry->mhTable.GetHandleObjectInfo();
    const int32_t locks = tableRecord->GetLockCount();

    SetTable(bob, nullptr);
    for (int i = 0; i < 5 && !lips->GetTables().empty(); ++i) Periodic::UpdateAll();
    ASSERT_TRUE(lips->GetTables().empty());
    EXPECT_TRUE(master->HasFlags(PC::eCompleted));
    EXPECT_TRUE(playing->HasFlags(PC::eCompleted));
    EXPECT_TRUE(idle->HasFlags(PC::eCompleted));
    EXPECT_FALSE(driven->HasFlags(PC::eCompleted));
    EXPECT_EQ(tableRecord->GetLockCount(), locks - 1);
    for (Ptr<PC>* c : {&master, &playing, &driven, &idle}) {
        EXPECT_EQ((*c)->GetRefCount(), 1) << "nothing else holds it";
        *c = nullptr;
    }
}

TEST_F(LipSyncTearDown, ACopySharesTheEntriesThatGoWithTheLastHolder) {
    Agent* bob = Talker("Bob");
    LipSync* lips = LipSync::Get(bob);
    MetaClassDescription* desc = GetMetaClassDescription<LipSync>();
    auto* copy = static_cast<LipSync*>(desc->NewObject());
    ASSERT_NE(copy, nullptr);
    desc->DestroyObject(copy);
    desc->CopyConstructObject(copy, lips);
    EXPECT_EQ(copy->GetCurrentTable(), lips->GetCurrentTable());
    Ptr<PC> master = lips->GetCurrentTable()->mpController;

    // The agent's LipSync goes mid-phoneme; the copy still holds the entry.
    SetKey(bob, "Phoneme", Key("AA", 0.1f, 0.2f, 0.1f, 1.0f));
    ASSERT_TRUE(bob->mpNode->RemoveObjData<LipSync>(Symbol()));
    EXPECT_FALSE(master->HasFlags(PC::eCompleted));
    ASSERT_EQ(copy->GetTables().size(), 1u);
    EXPECT_EQ(copy->GetCurrentTable()->GetActiveCount(), 1);
    copy->Update();
    desc->DeleteObject(copy);
    EXPECT_TRUE(master->HasFlags(PC::eCompleted));
    master = nullptr;
    // The agent's keys no longer reach either.
    SetKey(bob, "Phoneme", Key("AA", 0.1f, 0.2f, 0.1f, 1.0f));
}

TEST_F(LipSyncTearDown, DeletingTheAgentMidPhonemeLeavesNoControllerBehind) {
    for (bool managerFirst : {false, true}) {
        SCOPED_TRACE(managerFirst ? "manager deleted first" : "as the agent goes");
        Agent* bob = Talker("Bob");
        SetKey(bob, "Phoneme", Key("AA", 0.1f, 0.2f, 0.1f, 1.0f));
        SetKey(bob, "Phoneme", Key("I", 0.1f, 0.2f, 0.1f, 1.0f));
        Periodic::UpdateAll();
        ASSERT_EQ(LipSync::Get(bob)->GetCurrentTable()->GetActiveCount(), 2);
        if (managerFirst) {
            ASSERT_TRUE(bob->mpNode->RemoveObjData<AnimationManager>(Symbol()));
        }
        mRoom->DeleteAgentInfo(Symbol("Bob"));
        Periodic::UpdateAll();
        PC::CollectReleased();
        EXPECT_EQ(PC::GetCount(), mBaseline);
    }
}
