// Acting palette classes: defaults, groups and palettes by id, repairs on load, generated
// group names, group removal, weighted group choice, copies, the stored form, dependants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/Animation.h"
#include "chore/ActingPaletteClass.h"
#include "chore/Chore.h"
#include "chore/support/ActingFixture.h"
#include "core/SharedRandom.h"
#include "meta/MetaStream.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"

namespace {

using actingtest::ActingFixture;
using actingtest::ActingRead;

MetaClassDescription* ActingClassDesc() { return GetMetaClassDescription<ActingPaletteClass>(); }

class ActingPaletteClassTest : public ActingFixture {
protected:
    // Groups "Default" (weight 1), "Calm" and "Angry"; palettes p1 in Calm, p2 in Angry,
    // p3 in the default group, p2 holding a resource.
    static void Fill(ActingPaletteClass& c) {
        c.mName = "hero";
        c.mAlternateNames.PushBack(String("protagonist"));
        c.CreatePaletteGroup("Calm");
        c.CreatePaletteGroup("Angry")->mWeight = 3.0f;
        c.AddPalette()->mGroupMembershipUID = c.FindGroupByName("calm")->miUniqueID;
        ActingPalette* p2 = c.AddPalette();
        p2->mGroupMembershipUID = c.FindGroupByName("ANGRY")->miUniqueID;
        p2->AddResource(Symbol("fist.anm"), GetMetaClassDescription<Animation>());
        c.AddPalette();
        c.SetFadeTime(0.75f);
    }
    static std::vector<uint8_t> Stored(ActingPaletteClass& c) { return scenetest::StreamBytesOf(&c, ActingClassDesc()); }
    static std::vector<std::string> GroupNames(const ActingPaletteClass& c) {
        std::vector<std::string> names;
        for (const auto& g : c.GetGroups()) names.push_back(g->mName);
        return names;
    }
};

TEST_F(ActingPaletteClassTest, NewClassHasOneDefaultGroupAndNoPalettes) {
    ActingPaletteClass c;
    EXPECT_EQ(c.mName, "please enter class name");
    ASSERT_EQ(c.GetGroups().GetSize(), 1);
    EXPECT_EQ(c.GetGroups()[0]->mName, "Default");
    EXPECT_EQ(c.GetDefaultGroup(), c.GetGroups()[0].get());
    EXPECT_EQ(c.mDefaultPaletteGroupID, c.GetGroups()[0]->miUniqueID);
    EXPECT_GE(c.mDefaultPaletteGroupID, 1);
    EXPECT_TRUE(c.GetPalettes().IsEmpty());
    EXPECT_EQ(c.mChosenGroupID, -1);
    // A palette added joins the default group, takes the next id and inherits the class's overrides.
    c.SetPriority(4);
    ActingPalette* p = c.AddPalette();
    EXPECT_EQ(p->mGroupMembershipUID, c.mDefaultPaletteGroupID);
    EXPECT_EQ(p->miUniqueID, c.mDefaultPaletteGroupID + 1);
    int32_t priority = 0;
    EXPECT_TRUE(p->EnsureOverrideProps()->GetKeyValue(ActingKeys::Priority(), priority, true));
    EXPECT_EQ(priority, 4);
    EXPECT_FALSE(c.SetDefaultGroup(999));
    c.RemoveAllGroups();
    EXPECT_EQ(c.GetDefaultGroup(), nullptr) << "a class without groups has no default";
}

TEST_F(ActingPaletteClassTest, PlayableResourcesAreThoseThatResolve) {
    FailedRecord("missing.anm", GetMetaClassDescription<Animation>());
    ActingPaletteClass c;
    EXPECT_FALSE(c.HasPlayableResources());
    c.AddPalette()->AddResource(Symbol("missing.anm"), GetMetaClassDescription<Animation>());
    c.AddPalette()->AddResource(Symbol(), nullptr);
    EXPECT_FALSE(c.HasPlayableResources());
    HandleBase h;
    h.SetObjectByAddress(ResourceAddress(String("present.anm")), GetMetaClassDescription<Animation>());
    h.GetHandleObjectInfo()->SetObject(GetMetaClassDescription<Animation>()->NewObject());
    c.GetPalettes()[1]->AddResource(Symbol("present.anm"), GetMetaClassDescription<Animation>());
    EXPECT_TRUE(c.HasPlayableResources());
}

TEST_F(ActingPaletteClassTest, RoundTripKeepsIdsGroupsAndTheCounter) {
    ActingPaletteClass source;
    Fill(source);
    source.miUniqueID = 12;
    for (bool json : {false, true}) {
        ActingPaletteClass read;
        uint32_t flags = 0;
        if (json) {
            scenetest::JsonRoundTrip(&source, &read, ActingClassDesc());
        } else {
            const auto r = ActingRead(&read, ActingClassDesc(), Stored(source));
            ASSERT_EQ(r.result, eMetaOp_Succeed);
            flags = r.flags;
        }
        EXPECT_EQ(flags & MetaStreamInterface::eStreamFlag_Corrected, 0u) << "nothing to mend";
        EXPECT_EQ(read.miUniqueID, 12);
        EXPECT_EQ(read.miNextUniqueID, source.miNextUniqueID);
        EXPECT_EQ(GroupNames(read), (std::vector<std::string>{"Default", "Calm", "Angry"}));
        EXPECT_EQ(read.mDefaultPaletteGroupID, source.mDefaultPaletteGroupID);
        ASSERT_EQ(read.GetPalettes().GetSize(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(read.GetPalettes()[i]->miUniqueID, source.GetPalettes()[i]->miUniqueID);
            EXPECT_EQ(read.GetPalettes()[i]->mGroupMembershipUID, source.GetPalettes()[i]->mGroupMembershipUID);
            float fade = 0.0f;
            EXPECT_TRUE(read.GetPalettes()[i]->EnsureOverrideProps()->GetKeyValue(ActingKeys::FadeTime(), fade, true));
            EXPECT_FLOAT_EQ(fade, 0.75f) << "palettes inherit from the class";
        }
        EXPECT_EQ(read.GetPalettes()[1]->GetResources().GetSize(), 1);
        EXPECT_EQ(read.FindGroupByName("angry")->mWeight, 3.0f);
        EXPECT_EQ(read.mAlternateNames.GetSize(), 1);
        EXPECT_TRUE(read.mFlags.Test(ActingPaletteClass::kSerialized));
    }
}

// A stored counter at or below ids the class holds (a damaged or hand-edited file, or
// one at the top of the range) is raised past every palette and group read, so what is
// made after a save and a load never repeats an id.
TEST_F(ActingPaletteClassTest, TheCounterRisesAboveEveryIdRead) {
    for (int32_t storedCounter : {1, 3, 2147483647}) {
        SCOPED_TRACE(storedCounter);
        ActingPaletteClass source;
        Fill(source);
        source.GetPalettes()[0]->miUniqueID = 40;
        source.FindGroupByName("Calm")->miUniqueID = 55; // its palette follows it
        source.GetPalettes()[0]->mGroupMembershipUID = 55;
        source.miNextUniqueID = storedCounter;
        ActingPaletteClass read;
        ASSERT_EQ(ActingRead(&read, ActingClassDesc(), Stored(source)).result, eMetaOp_Succeed);
        std::vector<int32_t> taken;
        for (const auto& p : read.GetPalettes()) taken.push_back(p->miUniqueID);
        for (const auto& g : read.GetGroups()) taken.push_back(g->miUniqueID);
        const int32_t palette = read.AddPalette()->miUniqueID;
        const int32_t group = read.CreatePaletteGroup("Later")->miUniqueID;
        for (int32_t id : taken) {
            EXPECT_NE(palette, id);
            EXPECT_NE(group, id);
        }
        EXPECT_GT(palette, 55);
    }
}

TEST_F(ActingPaletteClassTest, LoadingMendsIdsDefaultsAndMembershipsAndMarksTheStream) {
    const struct {
        const char* what;
        void (*tamper)(ActingPaletteClass&);
        void (*check)(ActingPaletteClass& read, int32_t storedCounter);
    } cases[] = {
        {"no groups",
         [](ActingPaletteClass& c) {
             c.RemoveAllGroups();
             c.mDefaultPaletteGroupID = -1;
         },
         [](ActingPaletteClass& r, int32_t) {
             EXPECT_EQ(GroupNames(r), std::vector<std::string>{"Default"});
             EXPECT_EQ(r.mDefaultPaletteGroupID, r.GetGroups()[0]->miUniqueID);
             for (const auto& p : r.GetPalettes()) EXPECT_EQ(p->mGroupMembershipUID, r.mDefaultPaletteGroupID);
         }},
        {"default names no group", [](ActingPaletteClass& c) { c.mDefaultPaletteGroupID = 999; },
         [](ActingPaletteClass& r, int32_t) {
             EXPECT_EQ(r.mDefaultPaletteGroupID, r.GetGroups()[0]->miUniqueID);
             EXPECT_EQ(r.GetDefaultGroup()->mName, "Default");
         }},
        {"palette id 0", [](ActingPaletteClass& c) { c.GetPalettes()[1]->miUniqueID = 0; },
         [](ActingPaletteClass& r, int32_t counter) {
             EXPECT_EQ(r.GetPalettes()[1]->miUniqueID, counter);
             EXPECT_EQ(r.miNextUniqueID, counter + 1);
         }},
        {"group id 0", [](ActingPaletteClass& c) { c.FindGroupByName("Calm")->miUniqueID = 0; },
         [](ActingPaletteClass& r, int32_t counter) {
             EXPECT_EQ(r.FindGroupByName("Calm")->miUniqueID, counter);
             EXPECT_EQ(r.miNextUniqueID, counter + 1);
             EXPECT_EQ(r.GetPalettes()[0]->mGroupMembershipUID, r.mDefaultPaletteGroupID)
                 << "its palette named a group no longer there";
         }},
        {"palette names no group", [](ActingPaletteClass& c) { c.GetPalettes()[2]->mGroupMembershipUID = 77; },
         [](ActingPaletteClass& r, int32_t counter) {
             EXPECT_EQ(r.GetPalettes()[2]->mGroupMembershipUID, r.mDefaultPaletteGroupID);
             EXPECT_EQ(r.miNextUniqueID, counter);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ActingPaletteClass source;
        Fill(source);
        c.tamper(source);
        const int32_t counter = source.miNextUniqueID;
        const std::vector<uint8_t> bytes = Stored(source);
        ActingPaletteClass read;
        const auto r = ActingRead(&read, ActingClassDesc(), bytes);
        EXPECT_EQ(r.result, eMetaOp_Succeed);
        EXPECT_NE(r.flags & MetaStreamInterface::eStreamFlag_Corrected, 0u);
        c.check(read, counter);
    }
}

TEST_F(ActingPaletteClassTest, GeneratedGroupNamesSkipTakenOnesIgnoringCase) {
    ActingPaletteClass c;
    c.CreatePaletteGroup("new group 1");
    EXPECT_EQ(c.CreatePaletteGroup("")->mName, "New Group 2");
    EXPECT_EQ(c.CreatePaletteGroup("")->mName, "New Group 3");
    EXPECT_EQ(c.CreatePaletteGroup("Mood")->mName, "Mood");
    c.RemoveAllGroups();
    EXPECT_EQ(c.CreatePaletteGroup("")->mName, "New Group 1");
}

TEST_F(ActingPaletteClassTest, RemovingAGroupMovesOrDeletesItsPalettes) {
    for (bool deletePalettes : {false, true}) {
        ActingPaletteClass c;
        Fill(c);
        const int32_t calm = c.FindGroupByName("Calm")->miUniqueID;
        const int32_t first = c.GetPalettes()[0]->miUniqueID;
        c.RemovePaletteGroup(c.mDefaultPaletteGroupID, deletePalettes);
        EXPECT_EQ(c.GetGroups().GetSize(), 3) << "the default group stays";
        c.RemovePaletteGroup(calm, deletePalettes);
        EXPECT_EQ(GroupNames(c), (std::vector<std::string>{"Default", "Angry"}));
        if (deletePalettes) {
            EXPECT_EQ(c.GetPalettes().GetSize(), 2);
            EXPECT_EQ(c.FindPalette(first), nullptr);
        } else {
            ASSERT_EQ(c.GetPalettes().GetSize(), 3);
            EXPECT_EQ(c.FindPalette(first)->mGroupMembershipUID, c.mDefaultPaletteGroupID);
        }
        DCArray<Ptr<ActingPalette>> inDefault;
        c.GetPalettesInGroup(inDefault, c.mDefaultPaletteGroupID);
        EXPECT_EQ(inDefault.GetSize(), deletePalettes ? 1 : 2);
    }
}

TEST_F(ActingPaletteClassTest, PickGroupWalksTheWeights) {
    ActingPaletteClass c;
    c.CreatePaletteGroup("Zero")->mWeight = 0.0f;
    c.CreatePaletteGroup("Three")->mWeight = 3.0f;
    const struct {
        float r;
        int32_t index;
    } cases[] = {{0.0f, 0}, {0.5f, 0}, {0.9999985f, 0}, {1.0f, 0}, {0.9999995f, 2}, {1.001f, 2}, {3.9f, 2}, {4.0f, 2}};
    for (const auto& k : cases) EXPECT_EQ(c.GroupIndexAt(k.r), k.index) << k.r;

    // Draws through the shared source: k / 32767 * 4 below 1 picks the first group.
    auto firstDraw = [](uint32_t seed) {
        SharedRandom::Seed(seed);
        return SharedRandom::Draw();
    };
    uint32_t low = 0, high = 0;
    for (uint32_t seed = 1; (!low || !high) && seed < 100000; ++seed) {
        const int k = firstDraw(seed);
        if (!low && k < 8000) low = seed;
        if (!high && k > 8300) high = seed;
    }
    ASSERT_TRUE(low && high);
    SharedRandom::Seed(low);
    EXPECT_EQ(c.PickGroup(false)->mName, "Default");
    SharedRandom::Seed(high);
    EXPECT_EQ(c.PickGroup(true)->mName, "Three");
    SharedRandom::Seed(low);
    EXPECT_EQ(c.PickGroup(false)->mName, "Three") << "kept until cleared";
    EXPECT_EQ(c.mChosenGroupID, -1);
    SharedRandom::Seed(low);
    EXPECT_EQ(c.PickGroup(false)->mName, "Default");

    for (const auto& g : c.GetGroups()) g->mWeight = 0.0f;
    SharedRandom::Seed(high);
    EXPECT_EQ(c.PickGroup(false)->mName, "Default") << "all weights 0";
}

TEST_F(ActingPaletteClassTest, CopyToKeepsIdsAndTheCounterAndTakesANewClassId) {
    ActingPaletteClass source;
    Fill(source);
    source.miUniqueID = 3;
    ActingPaletteClass dst;
    dst.CreatePaletteGroup("Stale");
    dst.AddPalette();
    UID::Generator guide;
    guide.miNextUniqueID = 50;
    source.CopyTo(dst, guide);
    EXPECT_EQ(dst.miUniqueID, 50);
    EXPECT_EQ(dst.miNextUniqueID, source.miNextUniqueID);
    EXPECT_EQ(dst.mName, "hero");
    EXPECT_EQ(GroupNames(dst), GroupNames(source));
    for (int i = 0; i < source.GetGroups().GetSize(); ++i)
        EXPECT_EQ(dst.GetGroups()[i]->miUniqueID, source.GetGroups()[i]->miUniqueID);
    EXPECT_EQ(dst.mDefaultPaletteGroupID, source.mDefaultPaletteGroupID);
    ASSERT_EQ(dst.GetPalettes().GetSize(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dst.GetPalettes()[i]->miUniqueID, source.GetPalettes()[i]->miUniqueID);
        EXPECT_EQ(dst.GetPalettes()[i]->mGroupMembershipUID, source.GetPalettes()[i]->mGroupMembershipUID);
    }
    ASSERT_EQ(dst.GetPalettes()[1]->GetResources().GetSize(), 1);
    EXPECT_NE(dst.GetPalettes()[1]->GetResources()[0].get(), source.GetPalettes()[1]->GetResources()[0].get());
    float fade = 0.0f;
    EXPECT_TRUE(dst.GetPalettes()[0]->EnsureOverrideProps()->GetKeyValue(ActingKeys::FadeTime(), fade, true));
    EXPECT_FLOAT_EQ(fade, 0.75f) << "palettes inherit from the copy's overrides";
}

TEST_F(ActingPaletteClassTest, CopiesAssignmentsAndDestructionOwnEverything) {
    static std::vector<ActingPaletteClass*> sDying;
    ActingPaletteClass::SetDestroyHook([](ActingPaletteClass* c) { sDying.push_back(c); });
    auto* source = new ActingPaletteClass;
    Fill(*source);
    auto* copy = new ActingPaletteClass(*source);
    ActingPaletteClass assigned;
    assigned.AddPalette();
    assigned = *source;
    delete source;
    for (ActingPaletteClass* c : {copy, &assigned}) {
        EXPECT_EQ(GroupNames(*c), (std::vector<std::string>{"Default", "Calm", "Angry"}));
        ASSERT_EQ(c->GetPalettes().GetSize(), 3);
        EXPECT_EQ(c->GetPalettes()[1]->GetResources().GetSize(), 1);
        float fade = 0.0f;
        EXPECT_TRUE(c->GetPalettes()[2]->EnsureOverrideProps()->GetKeyValue(ActingKeys::FadeTime(), fade, true));
    }
    delete copy;
    EXPECT_EQ(sDying, (std::vector<ActingPaletteClass*>{source, copy}));
    ActingPaletteGroup group;
    group.mTransitionSlot[14] = "last";
    ActingPaletteGroup groupCopy(group);
    ActingPaletteGroup groupAssigned;
    groupAssigned = group;
    EXPECT_EQ(groupCopy.mTransitionSlot[14], "last");
    EXPECT_EQ(groupAssigned.mTransitionSlot[14], "last");
    ActingPaletteClass::SetDestroyHook(nullptr);
    void* made = ActingClassDesc()->NewObject();
    ASSERT_NE(made, nullptr);
    ActingClassDesc()->DeleteObject(made);
}

// An AnimOrChore's stored form: the two handles, each in its block.
ByteBuilder& ActingStoredValue(ByteBuilder& b, const char* anim = nullptr) {
    ByteBuilder animSym, choreSym;
    animSym.U64(anim ? Symbol(anim).GetCRC() : 0);
    choreSym.U64(0);
    ByteBuilder inner;
    inner.Block(animSym).Block(choreSym);
    return b.Block(inner);
}

TEST_F(ActingPaletteClassTest, StoredFormMatchesTheLayoutSlotBySlot) {
    ActingPaletteClass c;
    c.mName = "cls";
    c.miUniqueID = 9;
    c.mInstantChange = true;
    ActingPaletteGroup* g = c.GetGroups()[0].get();
    g->mWeight = 2.0f;
    g->mIdleTransitionKind = ActingPaletteGroup::EnumIdleTransition::eTransitionEaseInOut;
    for (int i = 0; i < ActingPaletteGroup::kTransitionSlots; ++i) {
        g->mTransitionSlot[i] = "k" + std::to_string(i + 1);
        g->mCenterOffsetSlot[i] = float(i) + 0.25f;
        g->mPreDelaySlot[i] = float(i) + 0.5f;
        g->mPostDelaySlot[i] = float(i) + 0.75f;
    }
    g->mTransitionInSlot[1].mhAnim.SetObject(ResourceAddress(String("in2.anm")));
    g->mRandomAutoMax = 5.0f;
    ActingPalette* p = c.AddPalette();
    const int32_t groupID = g->miUniqueID, paletteID = p->miUniqueID, counter = c.miNextUniqueID;

    auto intBlock = [](int32_t v) {
        ByteBuilder b;
        b.U32(uint32_t(v));
        return b;
    };
    auto strBlock = [](const std::string& s) {
        ByteBuilder b;
        b.Str(s);
        return b;
    };
    ByteBuilder emptyOwner;
    emptyOwner.U32(0xBEEFF00D).U32(1);
    ByteBuilder x;
    // The class's members.
    x.Block(intBlock(counter)).Block(intBlock(9)).Block(emptyOwner).Block(strBlock("cls"));
    x.Block(intBlock(0)); // no alternate names
    x.U32(uint32_t(groupID)).U32(1).U8('1');
    // One palette.
    x.U32(1);
    x.Block(emptyOwner).Block(intBlock(paletteID)).Block(strBlock("please enter palette name")).Block(intBlock(2));
    x.Floats({2.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    x.U32(uint32_t(groupID)).U32(1).Block(intBlock(1)).U32(1).U32(0).U32(1);
    x.U32(0); // no resources
    // One group.
    x.U32(1);
    x.Block(intBlock(groupID)).Block(strBlock("Default"));
    ActingStoredValue(x);
    ActingStoredValue(x);
    ActingStoredValue(x);
    x.F32(2.0f);
    ActingStoredValue(x);
    ActingStoredValue(x);
    x.F32(-1.0f).Block(intBlock(2));
    for (int i = 0; i < ActingPaletteGroup::kTransitionSlots; ++i) {
        x.Block(strBlock("k" + std::to_string(i + 1)));
        ActingStoredValue(x, i == 1 ? "in2.anm" : nullptr);
        x.Floats({float(i) + 0.25f, float(i) + 0.5f, float(i) + 0.75f});
    }
    x.Floats({0.0f, 5.0f});
    EXPECT_EQ(MainSectionOf(&c, ActingClassDesc()), x.Get());

    ActingPaletteClass read;
    ASSERT_EQ(ReadSection(&read, ActingClassDesc(), x.Get()), eMetaOp_Succeed);
    ASSERT_EQ(read.GetGroups().GetSize(), 1);
    EXPECT_EQ(read.GetGroups()[0]->mTransitionSlot[14], "k15");
    EXPECT_EQ(read.GetGroups()[0]->mPostDelaySlot[14], 14.75f);
    EXPECT_EQ(read.GetGroups()[0]->mTransitionInSlot[1].GetName(), Symbol("in2.anm"));
    EXPECT_EQ(read.GetGroups()[0]->mIdleTransitionKind.mVal, 2);
    EXPECT_EQ(read.miNextUniqueID, counter);
}

TEST_F(ActingPaletteClassTest, DependantsReportGroupsButCountPalettesOnly) {
    FailedRecord("idle.anm", GetMetaClassDescription<Animation>());
    FailedRecord("in.anm", GetMetaClassDescription<Animation>());
    FailedRecord("slot.chore", GetMetaClassDescription<Chore>());
    FailedRecord("talk.anm", GetMetaClassDescription<Animation>());
    FailedRecord("gesture.anm", GetMetaClassDescription<Animation>());
    ActingPaletteClass c;
    ActingPaletteGroup* g = c.GetGroups()[0].get();
    g->mIdle.mhAnim.SetObject(ResourceAddress(String("idle.anm")));
    g->mTransitionIn.mhAnim.SetObject(ResourceAddress(String("in.anm")));
    g->mTransitionInSlot[14].mhChore.SetObject(ResourceAddress(String("slot.chore")));
    g->mTalkingIdle.mhAnim.SetObject(ResourceAddress(String("talk.anm")));
    g->mMumbleMouth.mhAnim.SetObject(ResourceAddress(String("talk.anm")));
    auto run = [&] {
        return Meta::PerformOperation(&c, ActingClassDesc(), nullptr, MetaOperation_LoadDependantResources, nullptr);
    };
    EXPECT_EQ(run(), eMetaOp_Succeed) << "group failures do not count";
    EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{"\"idle.anm\": Failed to load all dependant resources.",
                                                        "\"in.anm\": Failed to load all dependant resources.",
                                                        "\"slot.chore\": Failed to load all dependant resources."}));
    const size_t before = ConsoleLines().size();
    c.AddPalette();
    c.AddPalette()->AddResource(Symbol("gesture.anm"), GetMetaClassDescription<Animation>());
    g->mIdle.Clear();
    g->mTransitionIn.Clear();
    g->mTransitionInSlot[14].Clear();
    EXPECT_EQ(run(), eMetaOp_Fail);
    const std::vector<std::string> lines = ConsoleLines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + long(before), lines.end()),
              std::vector<std::string>{"\"gesture.anm\": Failed to load all dependant resources."});
}

TEST_F(ActingPaletteClassTest, BadCountsAndCutStreamsFailTheRead) {
    ActingPaletteClass source;
    Fill(source);
    const std::vector<uint8_t> section = MainSectionOf(&source, ActingClassDesc());
    // The palette count follows the class's members.
    ActingPaletteClass bare(source);
    bare.RemoveAllPalettes();
    const std::vector<uint8_t> bareSection = MainSectionOf(&bare, ActingClassDesc());
    // The member record is the same in both and the group list ends both: the palette count
    // is the first byte that differs (3 against 0), the group count sits as far from the end
    // as in the bare form.
    size_t members = 0;
    while (members < bareSection.size() && bareSection[members] == section[members]) ++members;
    ASSERT_LT(members, bareSection.size());
    auto patched = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> bytes = section;
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
        return bytes;
    };
    const size_t countAt = members;
    ASSERT_EQ(section[countAt], 3);
    const size_t groupCountAt = section.size() - (bareSection.size() - countAt - 4);
    ASSERT_EQ(section[groupCountAt], 3);
    for (size_t at : {countAt, groupCountAt}) {
        for (uint32_t count : {0xFFFFFFFFu, 0x7FFFFFFFu, 3000000000u, 5000u}) {
            ActingPaletteClass read;
            EXPECT_EQ(ReadSection(&read, ActingClassDesc(), patched(at, count)), eMetaOp_Fail) << at << " " << count;
            EXPECT_LE(read.GetPalettes().GetSize(), 3);
            EXPECT_GE(read.GetGroups().GetSize(), 1) << "a read class always has a group";
        }
    }
    for (size_t cut : {section.size() - 1, groupCountAt + 10, countAt + 30, countAt - 1, size_t(5)}) {
        ActingPaletteClass read;
        const std::vector<uint8_t> part(section.begin(), section.begin() + cut);
        EXPECT_EQ(ReadSection(&read, ActingClassDesc(), part), eMetaOp_Fail) << cut;
        EXPECT_GE(read.GetGroups().GetSize(), 1);
    }
}

} // namespace
