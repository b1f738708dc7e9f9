// Overridable acting properties (the owner base, its keys and stored form), acting resources
// and palettes: defaults, the resource list, copies, the stored form and dependants.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/Animation.h"
#include "chore/ActingPalette.h"
#include "chore/Chore.h"
#include "chore/support/ActingFixture.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaStream.h"
#include "meta/ValueTypes.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"

namespace {

using actingtest::ActingFixture;
namespace K = ActingKeys;

MetaClassDescription* ActingOwnerDesc() { return GetMetaClassDescription<ActingOverridablePropOwner>(); }
MetaClassDescription* ActingPaletteDesc() { return GetMetaClassDescription<ActingPalette>(); }
MetaClassDescription* ActingAnimDesc() { return GetMetaClassDescription<Animation>(); }
MetaClassDescription* ActingChoreDesc() { return GetMetaClassDescription<Chore>(); }

class ActingOverridesTest : public ActingFixture {
protected:
    void SetUp() override {
        ActingFixture::SetUp();
        mParent = new PropertySet;
        mhParent = mParent->GetOwnerHandle();
    }
    void TearDown() override {
        mhParent = Handle<PropertySet>();
        delete mParent;
        ActingFixture::TearDown();
    }
    PropertySet* mParent = nullptr;
    Handle<PropertySet> mhParent;
};

TEST_F(ActingOverridesTest, SettersWriteOnlyTheOwnSetAndRangesAreAddedWhenTheChainLacksThem) {
    mParent->SetKeyValue(K::FadeTime(), 0.5f, true);
    ActingResource r(mhParent);
    EXPECT_EQ(r.GetOverrideProps(), nullptr) << "the set is made on first need";
    r.SetFadeTime(1.0f);
    PropertySet* own = r.GetOverrideProps();
    ASSERT_NE(own, nullptr);
    float value = 0.0f;
    EXPECT_TRUE(own->GetKeyValue(K::FadeTime(), value, false));
    EXPECT_EQ(value, 1.0f);
    EXPECT_TRUE(mParent->GetKeyValue(K::FadeTime(), value, false));
    EXPECT_EQ(value, 0.5f) << "the parent keeps its value";
    ASSERT_EQ(own->GetParentList().size(), 1u);
    EXPECT_EQ(own->GetParentList()[0], mhParent);

    // A range no level holds is added to the own set; a second call sees the same value.
    TRange<float>* scale = r.GetScaleRange();
    ASSERT_NE(scale, nullptr);
    EXPECT_TRUE(own->HasKey(K::ScaleRange(), false));
    EXPECT_EQ(*scale, TRange<float>());
    scale->max = 2.0f;
    EXPECT_EQ(r.GetScaleRange(), scale);
    EXPECT_EQ(r.GetScaleRange()->max, 2.0f);
    // A range the parent holds is the parent's, and nothing is added.
    mParent->SetKeyValue(K::ContributionRange(), TRange<float>(0.5f, 0.75f), true);
    TRange<float>* contribution = r.GetContributionRange();
    ASSERT_NE(contribution, nullptr);
    EXPECT_EQ(*contribution, TRange<float>(0.5f, 0.75f));
    EXPECT_FALSE(own->HasKey(K::ContributionRange(), false));
}

TEST_F(ActingOverridesTest, DefaultKeysHaveTheirTypes) {
    ActingResource r;
    r.AddDefaultKeys();
    PropertySet* own = r.GetOverrideProps();
    ASSERT_NE(own, nullptr);
    const struct {
        Symbol key;
        MetaClassDescription* type;
    } cases[] = {
        {K::Priority(), GetMetaClassDescription<int32_t>()},
        {K::FadeTime(), GetMetaClassDescription<float>()},
        {K::PreDelay(), GetMetaClassDescription<float>()},
        {K::PostDelay(), GetMetaClassDescription<float>()},
        {K::ScaleRange(), GetMetaClassDescription<TRange<float>>()},
        {K::Blending(), GetMetaClassDescription<EnumeTangentModes>()},
        {K::ContributionRange(), GetMetaClassDescription<TRange<float>>()},
        {K::ResourceGroups(), GetMetaClassDescription<ResourceGroups>()},
    };
    EXPECT_EQ(own->GetNumKeys(false), 8);
    for (const auto& c : cases) EXPECT_EQ(own->GetKeyMetaClassDescription(c.key), c.type) << c.key.DisplayText();
    r.SetBlending(EnumeTangentModes::eTangentSmooth);
    EXPECT_EQ(own->GetKeyValuePtr<EnumeTangentModes>(K::Blending(), false)->mVal, 3);
    ResourceGroups groups;
    EXPECT_EQ(Meta::PerformOperation(&groups, GetMetaClassDescription<ResourceGroups>(), nullptr, MetaOperation_Op4,
                                     nullptr),
              eMetaOp_Succeed);
}

TEST_F(ActingOverridesTest, CopyOverridesKeepsOneParentAtMost) {
    PropertySet* second = new PropertySet;
    const Handle<PropertySet> hSecond = second->GetOwnerHandle();
    ActingResource src;
    src.SetPriority(7);
    {
        // Two parents: both dropped; the keys are the source's alone.
        ActingResource dst;
        dst.SetPreDelay(3.0f);
        dst.GetOverrideProps()->AddParent(mhParent, false);
        dst.GetOverrideProps()->AddParent(hSecond, false);
        ActingOverridablePropOwner::CopyOverridesFrom(src, dst);
        ASSERT_NE(dst.GetOverrideProps(), nullptr);
        EXPECT_TRUE(dst.GetOverrideProps()->GetParentList().empty());
        EXPECT_TRUE(dst.GetParentProps().IsEmpty());
        EXPECT_TRUE(dst.GetOverrideProps()->HasKey(K::Priority(), false));
        EXPECT_FALSE(dst.GetOverrideProps()->HasKey(K::PreDelay(), false));
    }
    {
        // One parent is kept; a given parent record wins over it.
        ActingResource dst(mhParent);
        dst.SetPreDelay(3.0f);
        ActingOverridablePropOwner::CopyOverridesFrom(src, dst);
        ASSERT_EQ(dst.GetOverrideProps()->GetParentList().size(), 1u);
        EXPECT_EQ(dst.GetOverrideProps()->GetParentList()[0], mhParent);
        EXPECT_EQ(dst.GetParentProps(), mhParent);
        ActingOverridablePropOwner::CopyOverridesFrom(src, dst, hSecond);
        ASSERT_EQ(dst.GetOverrideProps()->GetParentList().size(), 1u);
        EXPECT_EQ(dst.GetOverrideProps()->GetParentList()[0], hSecond);
    }
    {
        // A source without a set destroys the destination's; its parent handle stays.
        ActingResource empty;
        ActingResource dst(mhParent);
        dst.SetPreDelay(3.0f);
        dst = empty;
        EXPECT_EQ(dst.GetOverrideProps(), nullptr);
        EXPECT_EQ(dst.GetParentProps(), mhParent);
    }
    delete second;
}

TEST_F(ActingOverridesTest, CopiedResourcesHoldSetsOfTheirOwn) {
    auto* source = new ActingResource(mhParent);
    source->SetPriority(5);
    source->mResource.SetFromAddress(ResourceAddress(Symbol("wave.anm")), ActingAnimDesc());
    source->mResourceFlags = 0x20;
    source->mSerializationFlags.mFlags = 1;
    ActingResource copy(*source);
    ActingResource target;
    source->CopyTo(target);
    delete source; // the copies stand alone
    for (ActingResource* r : {&copy, &target}) {
        ASSERT_NE(r->GetOverrideProps(), nullptr);
        int32_t priority = 0;
        EXPECT_TRUE(r->GetOverrideProps()->GetKeyValue(K::Priority(), priority, false));
        EXPECT_EQ(priority, 5);
        EXPECT_EQ(r->mResource.GetName(), Symbol("wave.anm"));
    }
    EXPECT_EQ(copy.mResourceFlags, 0x20u);
    EXPECT_EQ(copy.mSerializationFlags.mFlags, 0u);
    ASSERT_EQ(copy.GetOverrideProps()->GetParentList().size(), 1u);
    EXPECT_EQ(copy.GetOverrideProps()->GetParentList()[0], mhParent);
    EXPECT_TRUE(target.GetOverrideProps()->GetParentList().empty()) << "CopyTo without a parent keeps the target's";
}

TEST_F(ActingOverridesTest, StoredFormMarksAnEmptyOwnerAndLeavesTheParentOut) {
    // An owner without overrides: the marker and the flags with bit 0.
    ActingResource empty(mhParent);
    ActingOverridablePropOwner* emptyBase = &empty;
    EXPECT_EQ(MainSectionOf(emptyBase, ActingOwnerDesc()), ByteBuilder().U32(0xBEEFF00D).U32(1).Get());
    ActingResource back;
    ActingOverridablePropOwner* backBase = &back;
    EXPECT_EQ(ReadSection(backBase, ActingOwnerDesc(), MainSectionOf(emptyBase, ActingOwnerDesc())), eMetaOp_Succeed);
    EXPECT_EQ(back.GetOverrideProps(), nullptr);

    // A full owner stores its set without the parent and links the parent again after.
    ActingResource full(mhParent);
    full.SetFadeTime(1.0f);
    ActingOverridablePropOwner* fullBase = &full;
    const std::vector<uint8_t> section = MainSectionOf(fullBase, ActingOwnerDesc());
    ASSERT_GE(section.size(), 20u);
    const std::vector<uint8_t> head(section.begin(), section.begin() + 20);
    EXPECT_EQ(head, ByteBuilder().U32(0xBEEFF00D).U32(0).U32(1).U32(0).U32(0).Get())
        << "marker, flags, then the set: version, flags, no parents";
    ASSERT_EQ(full.GetOverrideProps()->GetParentList().size(), 1u);
    EXPECT_EQ(full.GetOverrideProps()->GetParentList()[0], mhParent);
    ActingResource read;
    ActingOverridablePropOwner* readBase = &read;
    EXPECT_EQ(ReadSection(readBase, ActingOwnerDesc(), section), eMetaOp_Succeed);
    ASSERT_NE(read.GetOverrideProps(), nullptr);
    float fade = 0.0f;
    EXPECT_TRUE(read.GetOverrideProps()->GetKeyValue(K::FadeTime(), fade, false));
    EXPECT_EQ(fade, 1.0f);
    EXPECT_TRUE(read.GetOverrideProps()->GetParentList().empty());
}

TEST_F(ActingOverridesTest, OlderFormIsTheSetAloneAndReadsToItsEnd) {
    PropertySet set;
    set.SetKeyValue(K::Priority(), int32_t(12), true);
    std::vector<uint8_t> section = MainSectionOf(&set, GetMetaClassDescription<PropertySet>());
    const std::vector<uint8_t> tail = ByteBuilder().U32(0x5EEDF00D).Get();
    section.insert(section.end(), tail.begin(), tail.end());

    MetaStream meta;
    ASSERT_TRUE(meta.Open(StreamOf(StoredStream(section)), MetaStreamInterface::eMode_Read, 0));
    meta.SetStreamFlags(meta.GetStreamFlags() | MetaStreamInterface::eStreamFlag_SkipVersionCheck);
    ActingResource read(mhParent);
    ActingOverridablePropOwner* base = &read;
    EXPECT_EQ(scenetest::Serialize(base, ActingOwnerDesc(), meta), eMetaOp_Succeed);
    int32_t priority = 0;
    ASSERT_NE(read.GetOverrideProps(), nullptr);
    EXPECT_TRUE(read.GetOverrideProps()->GetKeyValue(K::Priority(), priority, false));
    EXPECT_EQ(priority, 12);
    EXPECT_EQ(read.GetOverrideProps()->GetParentList().size(), 1u) << "the owner's parent is linked";
    uint32_t next = 0;
    EXPECT_TRUE(meta.Serialize4Bytes(&next));
    EXPECT_EQ(next, 0x5EEDF00Du) << "the stream stands where the set ends";
}

TEST_F(ActingOverridesTest, EnumerationsByNameAndNumber) {
    const struct {
        MetaClassDescription* type;
        std::vector<std::pair<const char*, int32_t>> values;
    } cases[] = {
        {GetMetaClassDescription<EnumeTangentModes>(),
         {{"eTangentUnknown", 0}, {"eTangentStepped", 1}, {"eTangentKnot", 2}, {"eTangentSmooth", 3}, {"eTangentFlat", 4}}},
        {GetMetaClassDescription<ActingPalette::EnumActiveDuring>(), {{"always", 1}, {"talking", 2}, {"listening", 3}}},
        {GetMetaClassDescription<ActingPalette::EnumEndRelativeTo>(), {{"beginning", 1}, {"end", 2}, {"transition", 3}}},
        {GetMetaClassDescription<ActingPaletteGroup::EnumIdleTransition>(),
         {{"transitionLinear", 1}, {"transitionEaseInOut", 2}, {"transitionUnused", 3}}},
    };
    for (const auto& c : cases) {
        for (const auto& [name, number] : c.values) {
            void* value = c.type->NewObject();
            ASSERT_NE(value, nullptr);
            String text(name);
            EXPECT_EQ(Meta::PerformOperation(value, c.type, nullptr, MetaOperation_FromString, &text), eMetaOp_Succeed);
            String back;
            Meta::PerformOperation(value, c.type, nullptr, MetaOperation_ToString, &back);
            EXPECT_EQ(back, text) << c.type->GetTypeName();
            int32_t stored = 0;
            MetaMemberDescription* val = c.type->GetFirstMember();
            std::memcpy(&stored, static_cast<char*>(value) + val->mOffset, 4);
            EXPECT_EQ(stored, number) << name;
            c.type->DeleteObject(value);
        }
    }
}

class ActingPaletteTest : public ActingFixture {};

TEST_F(ActingPaletteTest, NewPaletteDefaultsTakeTheFirstDelaysFromThePreferences) {
    static PropertySet* sPrefs = nullptr;
    PropertySet prefs;
    sPrefs = &prefs;
    const struct {
        bool loaded;
        bool min, max;
        TRange<float> expected;
    } cases[] = {
        {false, false, false, {0.0f, 0.0f}},
        {true, true, true, {0.25f, 1.5f}},
        {true, true, false, {0.25f, 0.0f}},
        {true, false, false, {0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        prefs.ClearKeys(false);
        if (c.min) prefs.SetKeyValue(K::FirstGestureMinDelay(), 0.25f, true);
        if (c.max) prefs.SetKeyValue(K::FirstGestureMaxDelay(), 1.5f, true);
        ResourcePreferences::SetGetter(c.loaded ? +[]() { return sPrefs; } : nullptr);
        ActingPalette p;
        EXPECT_EQ(p.mFirstActionDelayRange, c.expected);
        EXPECT_EQ(p.mName, "please enter palette name");
        EXPECT_EQ(p.mActiveDuring.mVal, ActingPalette::EnumActiveDuring::eTalking);
        EXPECT_EQ(p.mTimeBetweenActions, TRange<float>(2.0f, 10.0f));
        EXPECT_EQ(p.mFirstActionEndRel.mVal, ActingPalette::EnumEndRelativeTo::eBeginning);
        EXPECT_EQ(p.mOverrunAllowed, 1);
        EXPECT_EQ(p.mDisableAct, 0);
        EXPECT_EQ(p.mJunket, 1);
        EXPECT_EQ(p.mGroupMembershipUID, -1);
        EXPECT_EQ(p.mLastResourceIndex, -1);
        EXPECT_EQ(p.miUniqueID, -1);
    }
    EXPECT_EQ(ActingPalette(42).mGroupMembershipUID, 42);
}

// A palette with overrides and three resources, the second with its own priority.
void ActingFillPalette(ActingPalette& p) {
    p.mName = "gestures";
    p.miUniqueID = 5;
    p.mGroupMembershipUID = 3;
    p.mTimeBetweenActions = {1.0f, 4.0f};
    p.SetFadeTime(0.3f);
    p.AddResource(Symbol("wave.anm"), ActingAnimDesc());
    p.AddResource(Symbol("shrug.chore"), ActingChoreDesc())->SetPriority(9);
    p.AddResource(Symbol("nod.anm"), ActingAnimDesc());
}

TEST_F(ActingPaletteTest, ResourcesRoundTripInOrderUnderThePalettesOverrides) {
    ActingPalette source;
    ActingFillPalette(source);
    for (bool json : {false, true}) {
        ActingPalette read;
        if (json) scenetest::JsonRoundTrip(&source, &read, ActingPaletteDesc());
        else ASSERT_EQ(scenetest::ReadStream(&read, ActingPaletteDesc(), scenetest::StreamBytesOf(&source, ActingPaletteDesc())),
                       eMetaOp_Succeed);
        EXPECT_EQ(read.mName, "gestures");
        EXPECT_EQ(read.miUniqueID, 5);
        EXPECT_EQ(read.mGroupMembershipUID, 3);
        EXPECT_TRUE(read.mFlags.Test(ActingPalette::kSerialized));
        ASSERT_EQ(read.GetResources().GetSize(), 3);
        const char* names[] = {"wave.anm", "shrug.chore", "nod.anm"};
        const Handle<PropertySet> own = read.GetOverridePropsHandle();
        for (int i = 0; i < 3; ++i) {
            ActingResource* r = read.GetResources()[i].get();
            EXPECT_EQ(r->mResource.GetName(), Symbol(names[i])) << json;
            ASSERT_NE(r->EnsureOverrideProps(), nullptr);
            ASSERT_EQ(r->GetOverrideProps()->GetParentList().size(), 1u);
            EXPECT_EQ(r->GetOverrideProps()->GetParentList()[0], own);
            float fade = 0.0f;
            EXPECT_TRUE(r->GetOverrideProps()->GetKeyValue(K::FadeTime(), fade, true)) << "inherited from the palette";
            EXPECT_FLOAT_EQ(fade, 0.3f);
        }
        int32_t priority = 0;
        EXPECT_TRUE(read.GetResources()[1]->GetOverrideProps()->GetKeyValue(K::Priority(), priority, false));
        EXPECT_EQ(priority, 9);
        EXPECT_TRUE(read.GetResources()[1]->mResource.mhAnim.IsEmpty());
        EXPECT_FALSE(read.GetResources()[1]->mResource.mhChore.IsEmpty());
    }
    EXPECT_TRUE(source.mFlags.Test(ActingPalette::kSerialized));
}

TEST_F(ActingPaletteTest, RemoveResourceTakesEveryHolderOfTheName) {
    ActingPalette p;
    p.AddResource(Symbol("a.anm"), ActingAnimDesc());
    p.AddResource(Symbol("b.anm"), ActingAnimDesc());
    p.AddResource(Symbol("a.anm"), ActingAnimDesc());
    p.AddResource(Symbol("c.chore"), ActingChoreDesc());
    p.RemoveResource(Symbol("a.anm"));
    ASSERT_EQ(p.GetResources().GetSize(), 2);
    EXPECT_EQ(p.GetResources()[0]->mResource.GetName(), Symbol("b.anm"));
    EXPECT_EQ(p.GetResources()[1]->mResource.GetName(), Symbol("c.chore"));
    EXPECT_TRUE(p.AddResource(Symbol(), ActingAnimDesc())->mResource.GetName().IsEmpty());
    EXPECT_TRUE(p.AddResource(Symbol("d.anm"), nullptr)->mResource.GetName().IsEmpty());
}

TEST_F(ActingPaletteTest, CopyToGivesANewIdAndKeepsTheDestinationsOwnSettings) {
    ActingPalette source;
    ActingFillPalette(source);
    source.mFlags.mFlags = 0x10;
    source.mOverrunAllowed = 0;
    source.mDisableAct = 1;
    source.mJunket = 0;
    ActingPalette dst;
    dst.mFlags.mFlags = 0x4;
    dst.mOverrunAllowed = 7;
    dst.mDisableAct = 8;
    dst.mJunket = 9;
    dst.AddResource(Symbol("old.anm"), ActingAnimDesc());
    UID::Generator generator;
    generator.miNextUniqueID = 40;
    source.CopyTo(dst, generator);
    EXPECT_EQ(dst.miUniqueID, 40);
    EXPECT_EQ(generator.miNextUniqueID, 41);
    EXPECT_EQ(dst.mName, "gestures");
    EXPECT_EQ(dst.mGroupMembershipUID, 3);
    EXPECT_EQ(dst.mTimeBetweenActions, TRange<float>(1.0f, 4.0f));
    EXPECT_EQ(dst.mFlags.mFlags, 0x4u);
    EXPECT_EQ(dst.mOverrunAllowed, 7);
    EXPECT_EQ(dst.mDisableAct, 8);
    EXPECT_EQ(dst.mJunket, 9);
    ASSERT_EQ(dst.GetResources().GetSize(), 3);
    const Handle<PropertySet> own = dst.GetOverridePropsHandle();
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(dst.GetResources()[i].get(), source.GetResources()[i].get()) << "resources are never shared";
        EXPECT_EQ(dst.GetResources()[i]->mResource.GetName(), source.GetResources()[i]->mResource.GetName());
        ASSERT_EQ(dst.GetResources()[i]->EnsureOverrideProps()->GetParentList().size(), 1u);
        EXPECT_EQ(dst.GetResources()[i]->GetOverrideProps()->GetParentList()[0], own);
    }
    float fade = 0.0f;
    EXPECT_TRUE(dst.GetOverrideProps()->GetKeyValue(K::FadeTime(), fade, false));
    EXPECT_FLOAT_EQ(fade, 0.3f);
}

TEST_F(ActingPaletteTest, CopiesAssignmentsAndDestructionOwnTheirResources) {
    auto* source = new ActingPalette;
    ActingFillPalette(*source);
    auto* copy = new ActingPalette(*source);
    ActingPalette assigned;
    assigned.AddResource(Symbol("gone.anm"), ActingAnimDesc());
    assigned = *source;
    delete source; // the copies stand alone
    for (ActingPalette* p : {copy, &assigned}) {
        EXPECT_EQ(p->miUniqueID, 5);
        ASSERT_EQ(p->GetResources().GetSize(), 3);
        EXPECT_EQ(p->GetResources()[2]->mResource.GetName(), Symbol("nod.anm"));
        float fade = 0.0f;
        EXPECT_TRUE(p->GetResources()[0]->EnsureOverrideProps()->GetKeyValue(K::FadeTime(), fade, true));
        EXPECT_FLOAT_EQ(fade, 0.3f) << "each resource inherits from its own palette";
    }
    delete copy;
    // The description's lifecycle entries too.
    ActingPalette filled;
    ActingFillPalette(filled);
    void* made = ActingPaletteDesc()->NewObject();
    ASSERT_NE(made, nullptr);
    ActingPaletteDesc()->mLifecycle.mpDestroy(made);
    ActingPaletteDesc()->mLifecycle.mpCopyConstruct(made, &filled);
    EXPECT_EQ(static_cast<ActingPalette*>(made)->GetResources().GetSize(), 3);
    ActingPaletteDesc()->DeleteObject(made);
}

TEST_F(ActingPaletteTest, FailingDependantsPrintOneLineEachAndFail) {
    FailedRecord("broken.anm", ActingAnimDesc());
    FailedRecord("broken.chore", ActingChoreDesc());
    ActingPalette p;
    p.AddResource(Symbol("broken.anm"), ActingAnimDesc());
    p.AddResource(Symbol(), nullptr);
    p.AddResource(Symbol("broken.chore"), ActingChoreDesc());
    EXPECT_EQ(Meta::PerformOperation(&p, ActingPaletteDesc(), nullptr, MetaOperation_LoadDependantResources, nullptr),
              eMetaOp_Fail);
    EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{"\"broken.anm\": Failed to load all dependant resources.",
                                                        "\"broken.chore\": Failed to load all dependant resources."}));
    ActingPalette fine;
    fine.AddResource(Symbol(), nullptr);
    EXPECT_EQ(Meta::PerformOperation(&fine, ActingPaletteDesc(), nullptr, MetaOperation_LoadDependantResources, nullptr),
              eMetaOp_Succeed);
}

TEST_F(ActingPaletteTest, BadCountsAndCutStreamsFail) {
    ActingPalette source;
    ActingFillPalette(source);
    const std::vector<uint8_t> section = MainSectionOf(&source, ActingPaletteDesc());
    // The resource count sits right after the palette's own members.
    ActingPalette bare(source);
    bare.RemoveAllResources();
    const size_t members = MainSectionOf(&bare, ActingPaletteDesc()).size() - 4;
    auto withCount = [&](uint32_t count) {
        std::vector<uint8_t> bytes(section.begin(), section.begin() + members);
        const std::vector<uint8_t> c = ByteBuilder().U32(count).Get();
        bytes.insert(bytes.end(), c.begin(), c.end());
        bytes.insert(bytes.end(), section.begin() + members + 4, section.end());
        return bytes;
    };
    ASSERT_EQ(withCount(3), section) << "the count is where the test expects it";
    for (uint32_t count : {0xFFFFFFFFu, 0x7FFFFFFFu, 3000000000u, 200000u}) {
        ActingPalette read;
        EXPECT_EQ(ReadSection(&read, ActingPaletteDesc(), withCount(count)), eMetaOp_Fail) << count;
        EXPECT_EQ(read.GetResources().GetSize(), 0) << count;
    }
    for (size_t cut : {section.size() - 1, section.size() - 9, members + 2, members - 3}) {
        ActingPalette read;
        const std::vector<uint8_t> part(section.begin(), section.begin() + cut);
        EXPECT_EQ(ReadSection(&read, ActingPaletteDesc(), part), eMetaOp_Fail) << cut;
        EXPECT_LE(read.GetResources().GetSize(), 3);
    }
}

} // namespace
