// The Style module: attachment and the keys it watches, how a slot's idle name becomes a
// palette class and group or a resource, the base idle, claims of style keys by animations
// and their release, and destruction.
#include <gtest/gtest.h>

#include <string>

#include "anim/KeyframedValue.h"
#include "chore/ChoreInst.h"
#include "chore/StyleGuide.h"
#include "chore/support/PaletteWorld.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "scene/support/SceneRecord.h"

namespace {

using palettetest::PalettePC;
using palettetest::PaletteStatus;

class StyleModuleTest : public palettetest::PaletteWorld {
protected:
    void SetUp() override {
        PaletteWorld::SetUp();
        StoredSet("module_style.prop", [](PropertySet& set) { set.SetKeyValue(Symbol("Style Idles On"), false, true); });
        InitModulePropertyHandles(nullptr);
        Style::RegisterModule();
        NewAnimation("wave.anm");
        NewAnimation("giggle.anm");
        NewAnimation("grin.anm");
        NewAnimation("base.anm", 3.0f);
        NewChore("idle.chore");
        // moods.style: class "laugh" (groups Default: giggle, happy: grin) and "laughter"
        // (its default group plays wave.anm, "happy" grin).
        auto* guide = static_cast<StyleGuide*>(GetMetaClassDescription<StyleGuide>()->NewObject());
        ActingPaletteClass* laugh = guide->AddPaletteClass(true);
        laugh->mName = "laugh";
        laugh->GetDefaultGroup()->mIdle = Anim("giggle.anm");
        mLaughHappy = laugh->CreatePaletteGroup("happy");
        mLaughHappy->mIdle = Anim("grin.anm");
        ActingPaletteClass* laughter = guide->AddPaletteClass(false);
        laughter->mName = "laughter";
        laughter->GetDefaultGroup()->mIdle = Anim("wave.anm");
        laughter->CreatePaletteGroup("happy")->mIdle = Anim("grin.anm");
        scenetest::KeptRecord(mRecords, "moods.style", GetMetaClassDescription<StyleGuide>(), guide);
        mLaugh = laugh;
        mLaughter = laughter;
    }
    void TearDown() override {
        PaletteStatus::DeleteAllStatuses();
        mRoom->DestroyAgents();
        SetModuleAttachHook(eAttach_Style, nullptr);
        ShutdownModulePropertyHandles();
        PaletteWorld::TearDown();
    }
    // An agent of the module whose class set holds the keys fill sets.
    template <class Fill> Agent* Styled(const char* name, Fill fill) {
        const std::string props = std::string(name) + ".prop";
        return mRoom->CreateAgent(name, ModuleClass(props.c_str(), eModuleFile_Style, fill), Vector3(), Quaternion(),
                                  false);
    }
    Agent* Styled(const char* name) {
        return Styled(name, [](PropertySet&) {});
    }
    template <class T> static void SetKey(Agent* a, const char* key, const T& value) {
        Props(a)->SetKeyValue(Symbol(key), value, true);
        PropertySet::ProcessPendingChanges();
    }
    static bool On(Agent* a) {
        bool on = false;
        Props(a)->GetKeyValue(Symbol("Style Idles On"), on, true);
        return on;
    }
    static String Key(Agent* a, const char* key) {
        String value = "(missing)";
        Props(a)->GetKeyValue(Symbol(key), value, true);
        return value;
    }
    // A value named key of the kept animation "keys.anm" (which owns it).
    KeyframedValue<String>* StyleKeyValue(const char* key) {
        if (!mKeys) mKeys = NewAnimation("keys.anm");
        auto* v = static_cast<KeyframedValue<String>*>(GetMetaClassDescription<KeyframedValue<String>>()->NewObject());
        v->mName = Symbol(key);
        mKeys->AddValue(v);
        return v;
    }
    Animation* mKeys = nullptr;

    ActingPaletteClass* mLaugh = nullptr;
    ActingPaletteClass* mLaughter = nullptr;
    ActingPaletteGroup* mLaughHappy = nullptr;
};

} // namespace

TEST_F(StyleModuleTest, AttachesOnlyThroughTheModuleFileAndWatchesThePersistentSlotsKeys) {
    Agent* plain = Actor("plain");
    EXPECT_EQ(Style::Get(plain), nullptr);

    Agent* bare = Styled("bare");
    Style* module = Style::Get(bare);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->mpAgent.get(), bare);
    PropertySet* props = Props(bare);
    EXPECT_TRUE(props->HasKeyCallback(Symbol("Style Idles On")));
    for (const char* key : {"Style Idle", "Style Guide", "User Idle 1", "Style Idle5"})
        EXPECT_FALSE(props->HasKeyCallback(Symbol(key))) << key;

    Style::SetPersistentBehavior(true, 1); // slot 2
    Agent* second = Styled("second");
    PropertySet* secondProps = Props(second);
    for (const char* key : {"Style Idle2", "Style Guide2", "User Idle 2"})
        EXPECT_TRUE(secondProps->HasKeyCallback(Symbol(key))) << key;
    for (const char* key : {"Style Idle", "Style Guide", "User Idle 1"})
        EXPECT_FALSE(secondProps->HasKeyCallback(Symbol(key))) << key;
}

TEST_F(StyleModuleTest, ASlotsIdleNameNamesAResourceOrAClassAndGroupOfItsGuide) {
    Style::SetPersistentBehavior(true, -1);
    Agent* bob = Styled("Bob", [](PropertySet& set) {
        set.SetKeyValue(Symbol("Style Idles On"), true, true);
        set.SetKeyValue(Symbol("Style Guide"), String("moods.prop"), true); // extension replaced
        set.SetKeyValue(Symbol("My Idle"), String("laugh (happy)"), true);
    });
    struct Row {
        const char* idle;
        const ActingPaletteClass* cls;
        bool happy;
        const char* resource; // a resource idle instead of a class
    } rows[] = {
        {"laugh", mLaugh, false, nullptr},
        {"LAUGH", mLaugh, false, nullptr},
        {"laugh (happy)", mLaugh, true, nullptr},
        {" laugh(HAPPY)\t", mLaugh, true, nullptr},
        {"laugh(happy)ter", mLaughter, true, nullptr}, // text after ")" stays in the class name
        {"laugh (sad)", mLaugh, false, nullptr},        // no such group: the default
        {"My Idle", mLaugh, true, nullptr},             // a String key of the agent stands for its value
        {"wave.anm", nullptr, false, "wave.anm"},
        {"idle.chore", nullptr, false, "idle.chore"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.idle);
        PaletteStatus::DeleteAllStatuses();
        SetKey(bob, "Style Idle", String(r.idle));
        PaletteStatus* s = Style::FindStyleIdleStatus(1, "Bob");
        ASSERT_NE(s, nullptr);
        if (r.resource) {
            EXPECT_EQ(s->mSource, PaletteStatus::eSourceAnimOrChore);
            EXPECT_EQ(s->mAnimOrChore.GetName(), Symbol(r.resource));
            continue;
        }
        EXPECT_EQ(s->mpPaletteClass.get(), r.cls);
        const ActingPaletteGroup* group = s->GetGroup();
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->mName, r.happy ? "happy" : "Default");
        EXPECT_EQ(s->mhLockedResource.GetObjectName(), Symbol("moods.style"));
    }

    // A class the guide lacks, or a guide that does not load, starts nothing (stops the idle).
    for (const auto& [guide, idle] : {std::pair{"moods", "nobody"}, std::pair{"gone", "laugh"}}) {
        SCOPED_TRACE(guide);
        SetKey(bob, "Style Idle", String("laugh"));
        SetKey(bob, "Style Guide", String(guide));
        SetKey(bob, "Style Idle", String(idle));
        PaletteStatus* s = Style::FindStyleIdleStatus(1, "Bob");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->mState, PaletteStatus::eStatusFadingOut);
        SetKey(bob, "Style Guide", String("moods"));
    }
    // An idle value of another type reads as no name: the slot stops, nothing is reported.
    ASSERT_TRUE(CreateEngineConsole(false));
    PaletteStatus::DeleteAllStatuses();
    SetKey(bob, "Style Idle", String("giggle.anm"));
    ASSERT_NE(Style::FindStyleIdleStatus(1, "Bob"), nullptr);
    SetKey(bob, "Style Idle", int32_t(3));
    Style::Get(bob)->RefreshSlots();
    EXPECT_EQ(Style::FindStyleIdleStatus(1, "Bob")->mState, PaletteStatus::eStatusFadingOut);
    SetKey(bob, "Style Guide", String("gone"));
    EXPECT_EQ(GetEngineConsole()->GetLineCount(), 0u);
    DestroyEngineConsole();
    SetKey(bob, "Style Guide", String("moods"));

    // Turning the switch off stops the persistent slots; switched off, or without a guide
    // name, a slot applies nothing.
    SetKey(bob, "Style Idle", String("wave.anm"));
    PaletteStatus* playing = Style::FindStyleIdleStatus(1, "Bob");
    ASSERT_EQ(playing->mState, PaletteStatus::eStatusFadingIn);
    SetKey(bob, "Style Idles On", false);
    EXPECT_EQ(playing->mState, PaletteStatus::eStatusFadingOut);
    PaletteStatus::DeleteAllStatuses();
    SetKey(bob, "Style Idle", String("laugh"));
    SetKey(bob, "Style Idle", String("wave.anm"));
    EXPECT_EQ(Style::FindStyleIdleStatus(1, "Bob"), nullptr);
    SetKey(bob, "Style Idles On", true);
    SetKey(bob, "Style Guide", String(""));
    PaletteStatus::DeleteAllStatuses();
    SetKey(bob, "Style Idle", String("giggle.anm"));
    EXPECT_EQ(Style::FindStyleIdleStatus(1, "Bob"), nullptr);
    // Slot 5 has no table: its idles play nowhere.
    SetKey(bob, "Style Guide5", String("moods"));
    SetKey(bob, "Style Idle5", String("wave.anm"));
    EXPECT_EQ(Style::FindStyleIdleStatus(5, "Bob"), nullptr);
}

TEST_F(StyleModuleTest, TheBaseIdleLoopsAtItsPriorityFadingByThePreference) {
    struct Row {
        float pref; // 0: missing
        float in, out;
    } rows[] = {{0.0f, 0.5f, 1.5f}, {2.0f, 2.0f, 2.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.pref);
        if (r.pref > 0.0f) mPrefs.SetKeyValue(Symbol("Style Base Idle Transition Time"), r.pref, true);
        const std::string name = "base" + std::to_string(int(r.pref));
        Agent* a = Styled(name.c_str(), [](PropertySet& set) { set.SetKeyValue(Symbol("Style Base Idle"), Anim("base.anm"), true); });
        Style* module = Style::Get(a);
        EXPECT_FALSE(module->mpBaseIdleController) << "the switch is off";
        SetKey(a, "Style Idles On", true);
        Ptr<PalettePC> base = module->mpBaseIdleController;
        ASSERT_TRUE(base);
        EXPECT_EQ(base->GetPriority(), -999);
        EXPECT_EQ(base->GetName(), Symbol("base.anm"));
        EXPECT_TRUE(base->HasFlags(PalettePC::eLooping | PalettePC::ePlaying));
        Frame(0.1f); // starts it
        Frame(0.1f);
        EXPECT_NEAR(base->GetContribution(), 0.1f / r.in, 1e-4f);
        for (int i = 0; i < 30; ++i) Frame(0.1f);
        SetKey(a, "Style Idles On", false);
        EXPECT_FALSE(module->mpBaseIdleController);
        Frame(0.1f);
        EXPECT_NEAR(base->GetContribution(), 1.0f - 0.1f / r.out, 1e-4f);
    }
    // A base chore plays on the module's agent under each spelling of "default".
    int index = 0;
    for (const char* spelling : {"default", "Default", "DEFAULT"}) {
        SCOPED_TRACE(spelling);
        // Resource names ignore case: one name per spelling.
        const std::string choreName = "base" + std::to_string(++index) + ".chore";
        NewChore(choreName.c_str(), {spelling});
        Agent* c = Styled(("chorus" + std::to_string(index)).c_str(), [&](PropertySet& set) {
            AnimOrChore idle;
            idle.mhChore = Handle<Chore>(ResourceAddress(choreName.c_str()));
            set.SetKeyValue(Symbol("Style Base Idle"), idle, true);
            set.SetKeyValue(Symbol("Style Idles On"), true, true);
        });
        Ptr<PalettePC> chore = Style::Get(c)->mpBaseIdleController;
        ASSERT_TRUE(chore);
        EXPECT_EQ(chore->GetPriority(), -999);
        ChoreInst* inst = chore->GetObjData<ChoreInst>(Symbol(), false);
        ASSERT_NE(inst, nullptr);
        EXPECT_NE(inst->FindAgentInst(c), nullptr);
    }
}

TEST_F(StyleModuleTest, ClaimsOfStyleKeysTurnTheSwitchAndTheirReleaseFollowsTheSlotsStatus) {
    Agent* bob = Styled("Bob", [](PropertySet& set) {
        set.SetKeyValue(Symbol("Style Guide2"), String("moods"), true);
    });
    Style* module = Style::Get(bob);
    Ptr<PalettePC> first(new PalettePC());
    Ptr<PalettePC> second(new PalettePC());
    KeyframedValue<String>* other = StyleKeyValue("Mood");
    KeyframedValue<String>* idle = StyleKeyValue("Style Idle2");
    KeyframedValue<String>* guide = StyleKeyValue("Style Guide2");
    KeyframedValue<String>* fresh = StyleKeyValue("Style Guide4");
    PropertySet* props = Props(bob);

    EXPECT_TRUE(module->ClaimStyleKey(*first, *other)) << "not a style key";
    EXPECT_TRUE(module->ClaimStyleKey(*first, *guide));
    EXPECT_TRUE(module->ClaimStyleKey(*second, *fresh));
    PropertySet::ProcessPendingChanges();
    EXPECT_FALSE(On(bob)) << "a guide key never turns the switch";
    EXPECT_EQ(Key(bob, "Style Guide4"), "") << "added as a String key";
    EXPECT_TRUE(props->HasKeyCallback(Symbol("Style Guide2")));
    EXPECT_TRUE(module->ClaimStyleKey(*first, *idle));
    PropertySet::ProcessPendingChanges();
    EXPECT_TRUE(On(bob));
    EXPECT_FALSE(module->ClaimStyleKey(*second, *idle)) << "a second claimant";
    EXPECT_EQ(module->mIdleKeyControllers[1].get(), first.get());
    // While claimed, the key drives its slot.
    SetKey(bob, "Style Guide2", String("moods.style"));
    SetKey(bob, "Style Idle2", String("laugh"));
    ASSERT_NE(Style::FindStyleIdleStatus(2, "Bob"), nullptr);
    EXPECT_EQ(Style::FindStyleIdleStatus(2, "Bob")->mpPaletteClass.get(), mLaugh);

    // Released with a status started outside any dialog: switch off, key emptied, slot stopped.
    module->ReleaseController(*first);
    PropertySet::ProcessPendingChanges();
    EXPECT_FALSE(On(bob));
    EXPECT_EQ(Key(bob, "Style Idle2"), "");
    EXPECT_EQ(Key(bob, "Style Guide2"), "");
    EXPECT_FALSE(props->HasKeyCallback(Symbol("Style Idle2")));
    EXPECT_FALSE(props->HasKeyCallback(Symbol("Style Guide2")));
    EXPECT_EQ(Style::FindStyleIdleStatus(2, "Bob")->mState, PaletteStatus::eStatusFadingOut);
    EXPECT_FALSE(module->mIdleKeyControllers[1]);

    // A status of a dialog is left alone.
    Style::SetCurrentDialogIDHook([] { return int32_t(3); });
    EXPECT_TRUE(module->ClaimStyleKey(*second, *idle));
    SetKey(bob, "Style Idle2", String("laugh (happy)"));
    PaletteStatus* owned = Style::FindStyleIdleStatus(2, "Bob");
    ASSERT_EQ(owned->mOwnerID, 3);
    module->ReleaseController(*second);
    PropertySet::ProcessPendingChanges();
    EXPECT_TRUE(On(bob));
    EXPECT_EQ(Key(bob, "Style Idle2"), "laugh (happy)");
    EXPECT_EQ(owned->mState, PaletteStatus::eStatusFadingIn);

    // Under manual control a claim leaves the switch alone.
    SetKey(bob, "Style Idles On", false);
    Style::SetManualControl(true);
    EXPECT_TRUE(module->ClaimStyleKey(*first, *idle));
    PropertySet::ProcessPendingChanges();
    EXPECT_FALSE(On(bob));
    module->ReleaseController(*first);
    module->ReleaseController(*second);
}

TEST_F(StyleModuleTest, DestructionReleasesClaimsAndCallbacksButLeavesTheBaseIdle) {
    Agent* bob = Styled("Bob", [](PropertySet& set) {
        set.SetKeyValue(Symbol("Style Base Idle"), Anim("base.anm"), true);
        set.SetKeyValue(Symbol("Style Idles On"), true, true);
    });
    Style* module = Style::Get(bob);
    Ptr<PalettePC> base = module->mpBaseIdleController;
    ASSERT_TRUE(base);
    Ptr<PalettePC> claimant(new PalettePC());
    KeyframedValue<String>* idle = StyleKeyValue("Style Idle");
    ASSERT_TRUE(module->ClaimStyleKey(*claimant, *idle));
    SetKey(bob, "Style Idle", String("x"));
    const int32_t refs = claimant->GetRefCount();

    ASSERT_TRUE(bob->mpNode->RemoveObjData<Style>(Symbol()));
    PropertySet::ProcessPendingChanges();
    EXPECT_EQ(claimant->GetRefCount(), refs - 1);
    EXPECT_EQ(Key(bob, "Style Idle"), "") << "the claim was released";
    EXPECT_FALSE(On(bob));
    for (const char* key : {"Style Idles On", "Style Idle"}) EXPECT_FALSE(Props(bob)->HasKeyCallback(Symbol(key))) << key;
    EXPECT_TRUE(base->HasFlags(PalettePC::ePlaying));
    EXPECT_FALSE(base->HasFlags(PalettePC::eFadingOut));
}
