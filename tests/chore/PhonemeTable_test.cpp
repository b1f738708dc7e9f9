// Phoneme tables: what a new table holds, the stored form, the operations on the type, the
// look-ups and setters, and the animation that plays one phoneme on an agent.
#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

#include "anim/Animation.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/PlaybackController.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreMetaClasses.h"
#include "chore/PhonemeTable.h"
#include "chore/support/KeptObjects.h"
#include "chore/support/PhonemeTableBytes.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/Meta.h"
#include "scene/support/AgentWorld.h"
#include "scene/support/SceneRecord.h"
#include "scene/support/SceneStreams.h"

namespace {

using PC = PlaybackController;

MetaClassDescription* PhonemeTableDesc() { return GetMetaClassDescription<PhonemeTable>(); }

bool PhonemeTablesEqual(PhonemeTable& a, PhonemeTable& b) { return scenetest::Equivalent(a, b); }

class PhonemeTableWorld : public scenetest::AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        RegisterChoreMetaClasses();
        StartAnimationSystem();
        PC::CollectReleased();
        mBaseline = PC::GetCount();
        mRoom = MakeScene("room.scene");
    }
    void TearDown() override {
        for (Ptr<PC>& c : mControllers)
            if (c) c->Kill();
        mControllers.clear();
        PC::CollectReleased();
        EXPECT_EQ(PC::GetCount(), mBaseline) << "a test left controllers behind";
        mRecords.clear();
        PropertySet::ProcessPendingChanges();
        HandleObjectInfo::DestroyUnreferenced();
        AgentWorld::TearDown();
    }

    // A cache record of name holding object (kept for the test).
    HandleObjectInfo* Record(const char* name, MetaClassDescription* desc, void* object) {
        return scenetest::KeptRecord(mRecords, name, desc, object);
    }
    Handle<Animation> NewAnimation(const char* name, float length) {
        choretest::KeptAnimation(mRecords, name, length);
        return Handle<Animation>(ResourceAddress(name));
    }
    Chore* NewChore(const char* name, float length, std::initializer_list<const char*> agents) {
        return choretest::KeptChore(mRecords, name, length, agents);
    }
    PC* NewController() {
        mControllers.push_back(Ptr<PC>(new PC));
        return mControllers.back().get();
    }
    Agent* MakeAgent(const char* name) {
        return mRoom->CreateAgent(name, Handle<PropertySet>(), Vector3(), Quaternion(), false);
    }

    int32_t mBaseline = 0;
    Scene* mRoom = nullptr;
    std::vector<Ptr<PC>> mControllers;
    std::vector<HandleBase> mRecords;
};

// A table with every kind of entry: an animation, a chore, a phoneme beyond the twelve, and
// scalars away from 1.
PhonemeTable PhonemeTableSample() {
    PhonemeTable t;
    t.mName = "bob.ptable";
    t.mContributionScaler = 0.5f;
    t.SetPhonemeAnimation(Symbol("AA"), Handle<Animation>(ResourceAddress("aa.anm")));
    t.SetPhonemeChore(Symbol("EE"), Handle<Chore>(ResourceAddress("ee.chore")));
    t.mAnimations[Symbol("EE")].mTimeScalar = 2.0f;
    t.SetPhonemeAnimation(Symbol("Mumble"), Handle<Animation>(ResourceAddress("mumble.anm")));
    t.mAnimations[Symbol("Mumble")].mContributionScalar = 0.25f;
    return t;
}

// Each phoneme with its animation, chore and scalars, as text.
std::vector<std::string> PhonemeTableRows(const PhonemeTable& t) {
    std::vector<std::string> rows;
    for (const auto& [phoneme, e] : t.mAnimations)
        rows.push_back(phoneme.DisplayText() + " " + e.mAnimation.mhAnim.GetObjectName().DisplayText() + " " +
                       e.mAnimation.mhChore.GetObjectName().DisplayText() + " " +
                       std::to_string(e.mContributionScalar) + " " + std::to_string(e.mTimeScalar));
    return rows;
}

} // namespace

TEST(PhonemeTableData, ANewTableHoldsTheTwelvePhonemesEmptyWithUnitScalars) {
    RegisterChoreMetaClasses();
    PhonemeTable t;
    EXPECT_TRUE(t.mName.empty());
    EXPECT_EQ(t.mContributionScaler, 1.0f);
    const char* const names[] = {"AA", "EE", "I", "O", "U", "MM", "FV", "TH", "LL", "NN", "SH", "Default"};
    ASSERT_EQ(t.mAnimations.size(), 12u);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        auto it = t.mAnimations.find(Symbol(name));
        ASSERT_NE(it, t.mAnimations.end());
        EXPECT_TRUE(it->second.mAnimation.mhAnim.IsEmpty());
        EXPECT_TRUE(it->second.mAnimation.mhChore.IsEmpty());
        EXPECT_EQ(it->second.mContributionScalar, 1.0f);
        EXPECT_EQ(it->second.mTimeScalar, 1.0f);
    }
    Set<Symbol> playable;
    t.CollectPlayablePhonemes(playable);
    EXPECT_TRUE(playable.empty());
    // A phoneme the table lacks.
    EXPECT_TRUE(t.GetPhonemeName(Symbol("Neutral")).IsEmpty());
    EXPECT_EQ(t.GetPhonemeLength(Symbol("Neutral")), 0.0f);
    EXPECT_EQ(t.mAnimations.size(), 12u) << "a look-up never inserts";

    EXPECT_EQ(MetaClassDescription::FindByExtension("ptable"), PhonemeTableDesc());
    std::vector<std::string> members;
    for (MetaMemberDescription* m = PhonemeTableDesc()->GetFirstMember(); m; m = m->mpNextMember)
        members.push_back(std::string(m->mpName) + ":" + std::to_string(m->mFlags));
    EXPECT_EQ(members, (std::vector<std::string>{"mName:32", "mContributionScaler:0", "mAnimations:0"}));
    members.clear();
    for (MetaMemberDescription* m = GetMetaClassDescription<PhonemeTable::PhonemeEntry>()->GetFirstMember(); m;
         m = m->mpNextMember)
        members.push_back(m->mpName);
    EXPECT_EQ(members, (std::vector<std::string>{"mAnimation", "mContributionScalar", "mTimeScalar"}));
}

TEST_F(PhonemeTableWorld, RoundTripsMemberByMemberThroughBinaryAndJson) {
    PhonemeTable source = PhonemeTableSample();
    const std::vector<uint8_t> bytes = scenetest::StreamBytesOf(&source, PhonemeTableDesc());
    // A table read over a new one's defaults ends up holding exactly what was written.
    PhonemeTable binary;
    binary.mAnimations.erase(Symbol("SH"));
    binary.mAnimations[Symbol("Extra")];
    ASSERT_EQ(scenetest::ReadStream(&binary, PhonemeTableDesc(), bytes), eMetaOp_Succeed);
    PhonemeTable json;
    json.mAnimations[Symbol("Extra")];
    scenetest::JsonRoundTrip(&source, &json, PhonemeTableDesc());
    for (PhonemeTable* read : {&binary, &json}) {
        EXPECT_EQ(read->mName, "bob.ptable");
        EXPECT_EQ(read->mContributionScaler, 0.5f);
        EXPECT_EQ(PhonemeTableRows(*read), PhonemeTableRows(source));
        EXPECT_TRUE(PhonemeTablesEqual(*read, source));
    }
    EXPECT_EQ(scenetest::StreamBytesOf(&binary, PhonemeTableDesc()), bytes);
    EXPECT_EQ(scenetest::StreamBytesOf(&json, PhonemeTableDesc()), bytes);
    // Loaded as a resource, the table takes its resource name.
    mGame->Put("loaded.ptable", bytes);
    PhonemeTable* loaded = Handle<PhonemeTable>(ResourceAddress("loaded.ptable")).GetObject();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->mName, "loaded.ptable");
    EXPECT_EQ(PhonemeTableRows(*loaded), PhonemeTableRows(source));
}

TEST_F(PhonemeTableWorld, OnlyTheNameIsLeftOutOfEquality) {
    struct Case {
        const char* what;
        void (*change)(PhonemeTable&);
        bool equal;
    };
    const Case cases[] = {
        {"name", [](PhonemeTable& t) { t.mName = "other.ptable"; }, true},
        {"scaler", [](PhonemeTable& t) { t.mContributionScaler = 2.0f; }, false},
        {"entry scalar", [](PhonemeTable& t) { t.mAnimations[Symbol("AA")].mTimeScalar = 3.0f; }, false},
        {"entry animation",
         [](PhonemeTable& t) { t.SetPhonemeAnimation(Symbol("AA"), Handle<Animation>(ResourceAddress("x.anm"))); },
         false},
        {"extra phoneme", [](PhonemeTable& t) { t.mAnimations[Symbol("Neutral")]; }, false},
    };
    for (const Case& c : cases) {
        PhonemeTable a = PhonemeTableSample(), b = PhonemeTableSample();
        c.change(b);
        EXPECT_EQ(PhonemeTablesEqual(a, b), c.equal) << c.what;
    }
}

TEST(PhonemeTableData, SetObjectNameNamesTheTable) {
    PhonemeTable t;
    String name = "bob.ptable";
    EXPECT_EQ(Meta::PerformOperation(&t, PhonemeTableDesc(), nullptr, MetaOperation_SetObjectName, &name),
              eMetaOp_Succeed);
    EXPECT_EQ(t.mName, "bob.ptable");
}

TEST_F(PhonemeTableWorld, SettersReplaceTheEntryAndKeepItsScalars) {
    Handle<Animation> aa = NewAnimation("aa.anm", 1.0f);
    NewChore("ee.chore", 2.0f, {});
    PhonemeTable t;
    // A phoneme the table lacks is added with unit scalars.
    t.SetPhonemeAnimation(Symbol("Neutral"), aa);
    ASSERT_EQ(t.mAnimations.count(Symbol("Neutral")), 1u);
    EXPECT_EQ(t.mAnimations[Symbol("Neutral")].mContributionScalar, 1.0f);
    EXPECT_EQ(t.mAnimations[Symbol("Neutral")].mTimeScalar, 1.0f);
    EXPECT_EQ(t.GetPhonemeName(Symbol("Neutral")), Symbol("aa.anm"));

    // A locked chore entry: the chore goes, its lock with it, the scalars stay.
    PhonemeTable::PhonemeEntry& e = t.mAnimations[Symbol("EE")];
    e.mContributionScalar = 0.5f;
    e.mTimeScalar = 3.0f;
    t.SetPhonemeChore(Symbol("EE"), Handle<Chore>(ResourceAddress("ee.chore")));
    HandleObjectInfo* chore = e.mAnimation.mhChore.GetHandleObjectInfo();
    const int32_t locks = chore->GetLockCount();
    e.mAnimation.Lock();
    t.SetPhonemeAnimation(Symbol("EE"), aa);
    EXPECT_EQ(chore->GetLockCount(), locks);
    EXPECT_FALSE(e.mAnimation.IsLocked());
    EXPECT_TRUE(e.mAnimation.mhChore.IsEmpty());
    EXPECT_EQ(e.mAnimation.mhAnim.GetObjectName(), Symbol("aa.anm"));
    EXPECT_EQ(e.mContributionScalar, 0.5f);
    EXPECT_EQ(e.mTimeScalar, 3.0f);
    // And back: the animation goes.
    t.SetPhonemeChore(Symbol("EE"), Handle<Chore>(ResourceAddress("ee.chore")));
    EXPECT_TRUE(e.mAnimation.mhAnim.IsEmpty());
    EXPECT_EQ(t.GetPhonemeName(Symbol("EE")), Symbol("ee.chore"));
    EXPECT_EQ(t.GetPhonemeLength(Symbol("EE")), 2.0f);
    EXPECT_EQ(t.mAnimations.size(), 13u);
}

TEST_F(PhonemeTableWorld, LookUpsAndPlayablePhonemesFollowWhatLoads) {
    Animation anim;
    anim.mLength = 2.5f;
    mGame->Put("aa.anm", scenetest::StreamBytesOf(&anim, GetMetaClassDescription<Animation>()));
    Chore chore;
    chore.mName = "ee.chore";
    chore.mLength = 3.0f;
    mGame->Put("ee.chore", scenetest::StreamBytesOf(&chore, GetMetaClassDescription<Chore>()));
    ASSERT_TRUE(CreateEngineConsole(false));
    PhonemeTable t;
    t.SetPhonemeAnimation(Symbol("AA"), Handle<Animation>(ResourceAddress("aa.anm")));
    t.SetPhonemeChore(Symbol("EE"), Handle<Chore>(ResourceAddress("ee.chore")));
    t.SetPhonemeAnimation(Symbol("O"), Handle<Animation>(ResourceAddress("gone.anm")));

    EXPECT_EQ(t.GetPhonemeName(Symbol("AA")), Symbol("aa.anm"));
    EXPECT_EQ(t.GetPhonemeName(Symbol("O")), Symbol("gone.anm"));
    EXPECT_TRUE(t.GetPhonemeName(Symbol("I")).IsEmpty());
    EXPECT_EQ(t.GetPhonemeLength(Symbol("AA")), 2.5f);
    EXPECT_EQ(t.GetPhonemeLength(Symbol("EE")), 3.0f);
    EXPECT_EQ(t.GetPhonemeLength(Symbol("O")), 0.0f);
    Set<Symbol> playable;
    t.CollectPlayablePhonemes(playable);
    EXPECT_EQ(playable, (Set<Symbol>{Symbol("AA"), Symbol("EE")}));
    DestroyEngineConsole();
}

TEST_F(PhonemeTableWorld, LoadingDependantsLoadsEveryEntrysObject) {
    Animation anim;
    Chore chore;
    for (const char* name : {"a1.anm", "a2.anm"})
        mGame->Put(name, scenetest::StreamBytesOf(&anim, GetMetaClassDescription<Animation>()));
    for (const char* name : {"c1.chore", "c2.chore"})
        mGame->Put(name, scenetest::StreamBytesOf(&chore, GetMetaClassDescription<Chore>()));
    int n = 0;
    for (int op : {MetaOperation_LoadDependantResources, MetaOperation_PreloadDependantResources}) {
        SCOPED_TRACE(op);
        ++n;
        const std::string a = "a" + std::to_string(n) + ".anm", c = "c" + std::to_string(n) + ".chore";
        PhonemeTable t;
        t.SetPhonemeAnimation(Symbol("AA"), Handle<Animation>(ResourceAddress(a.c_str())));
        t.SetPhonemeChore(Symbol("EE"), Handle<Chore>(ResourceAddress(c.c_str())));
        const Handle<Animation>& ha = t.mAnimations[Symbol("AA")].mAnimation.mhAnim;
        const Handle<Chore>& hc = t.mAnimations[Symbol("EE")].mAnimation.mhChore;
        ASSERT_EQ(ha.GetHandleObjectInfo()->GetObject(), nullptr);
        ASSERT_EQ(hc.GetHandleObjectInfo()->GetObject(), nullptr);
        float priority = 0.0f;
        EXPECT_EQ(Meta::PerformOperation(&t, PhonemeTableDesc(), nullptr, op, &priority), eMetaOp_Succeed);
        EXPECT_NE(ha.GetHandleObjectInfo()->GetObject(), nullptr);
        EXPECT_NE(hc.GetHandleObjectInfo()->GetObject(), nullptr);
    }
}

TEST_F(PhonemeTableWorld, ADamagedTableIsReportedOnceAndDoesNotLoad) {
    PhonemeTable source = PhonemeTableSample();
    const std::vector<uint8_t> bytes = scenetest::StreamBytesOf(&source, PhonemeTableDesc());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* why;
    };
    // Scalers that are no number: every chore built from such a table would hold NaN weights.
    const auto withScalers = [&](float scaler, float scalar, float time) {
        PhonemeTable t = PhonemeTableSample();
        t.mContributionScaler = scaler;
        t.mAnimations[Symbol("AA")].mContributionScalar = scalar;
        t.mAnimations[Symbol("AA")].mTimeScalar = time;
        return scenetest::StreamBytesOf(&t, PhonemeTableDesc());
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"nan-scaler.ptable", withScalers(nan, 1.0f, 1.0f), "its data did not read as a PhonemeTable"},
        {"inf-scalar.ptable", withScalers(1.0f, inf, 1.0f), "its data did not read as a PhonemeTable"},
        {"nan-time.ptable", withScalers(1.0f, 1.0f, nan), "its data did not read as a PhonemeTable"},
        {"cut.ptable", std::vector<uint8_t>(bytes.begin(), bytes.end() - 6), "its header is cut short or damaged"},
        {"huge.ptable", choretest::PhonemeTableHugeCountBytes(), "its data did not read as a PhonemeTable"},
        {"header.ptable", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10), "its header is cut short or damaged"},
        {"empty.ptable", {}, "it is empty"},
    };
    ASSERT_TRUE(CreateEngineConsole(false));
    for (const Case& c : cases) {
        if (c.bytes.empty() != (c.why == std::string("it is empty"))) ADD_FAILURE() << "no fixture for " << c.name;
        mGame->Put(c.name, c.bytes);
        GetEngineConsole()->ClearLines();
        EXPECT_EQ(Handle<PhonemeTable>(ResourceAddress(c.name)).GetObject(), nullptr) << c.name;
        int reports = 0;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) {
            const std::string line = GetEngineConsole()->GetLine(i).mText.c_str();
            if (line.find("Failed to load resource ") == 0) {
                ++reports;
                EXPECT_EQ(line, std::string("Failed to load resource ") + c.name + ": " + c.why);
            }
        }
        EXPECT_EQ(reports, 1) << c.name;
    }
    DestroyEngineConsole();
    HandleObjectInfo::DestroyUnreferenced();
}

TEST_F(PhonemeTableWorld, AnAnimationEntryIsLockedOnTheControllerAndReturned) {
    Handle<Animation> aa = NewAnimation("aa.anm", 1.0f);
    Agent* bob = MakeAgent("Bob");
    PhonemeTable t;
    t.SetPhonemeAnimation(Symbol("AA"), aa);
    PC* c = NewController();
    HandleObjectInfo* record = aa.GetHandleObjectInfo();
    const int32_t locks = record->GetLockCount();
    Ptr<Animation> played = t.CreatePhonemeAnimation(Symbol("AA"), bob, c);
    EXPECT_EQ(played.get(), aa.GetObject());
    EXPECT_EQ(c->GetHandleLockCount(), 1);
    EXPECT_EQ(record->GetLockCount(), locks + 1);
    // Neither handle yields an object, or no entry: nothing, and nothing is locked.
    EXPECT_EQ(t.CreatePhonemeAnimation(Symbol("EE"), bob, c).get(), nullptr);
    EXPECT_EQ(t.CreatePhonemeAnimation(Symbol("Neutral"), bob, c).get(), nullptr);
    EXPECT_EQ(c->GetHandleLockCount(), 1);
    EXPECT_EQ(c->GetObjData<ChoreInst>(Symbol(), false), nullptr);
}

TEST_F(PhonemeTableWorld, AChoreEntryPlaysItsAgentNamedLikeTheAgentOrDefault) {
    Agent* bob = MakeAgent("Bob");
    NewChore("named.chore", 1.0f, {"Ann", "bob"});
    NewChore("fallback.chore", 1.0f, {"Ann", "default"});
    NewChore("stranger.chore", 1.0f, {"Ann"});
    PhonemeTable t;
    t.SetPhonemeChore(Symbol("AA"), Handle<Chore>(ResourceAddress("named.chore")));
    t.SetPhonemeChore(Symbol("EE"), Handle<Chore>(ResourceAddress("fallback.chore")));
    t.SetPhonemeChore(Symbol("I"), Handle<Chore>(ResourceAddress("stranger.chore")));
    struct Case {
        const char* phoneme;
        const char* chore;
        const char* choreAgent; // null: no animation
    };
    const Case cases[] = {{"AA", "named.chore", "bob"}, {"EE", "fallback.chore", "default"}, {"I", "stranger.chore", nullptr}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.phoneme);
        PC* c = NewController();
        Ptr<Animation> played = t.CreatePhonemeAnimation(Symbol(k.phoneme), bob, c);
        ChoreInst* inst = c->GetObjData<ChoreInst>(Symbol(), false);
        ASSERT_NE(inst, nullptr) << "the instance stays on the controller either way";
        EXPECT_EQ(inst->GetChore()->mName, k.chore);
        EXPECT_EQ(inst->GetController(), c);
        ChoreAgentInst* agentInst = inst->FindAgentInst(bob);
        if (!k.choreAgent) {
            EXPECT_EQ(played.get(), nullptr);
            EXPECT_EQ(agentInst, nullptr);
            continue;
        }
        ASSERT_NE(agentInst, nullptr);
        EXPECT_EQ(agentInst->GetChoreAgent()->GetAgentName(), k.choreAgent);
        EXPECT_EQ(played.get(), &agentInst->GetAnimation());
    }
}
