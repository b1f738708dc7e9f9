// Style guides: construction defaults, class management and copies, the stored form (current
// and legacy), names collected, undo snapshots, references and their override, the
// auto-acting project file, the typed reads and the conflict set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/Animation.h"
#include "chore/AutoActingProject.h"
#include "chore/StyleGuide.h"
#include "chore/StyleGuideMapper.h"
#include "chore/support/ActingFixture.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "resource/PropertyResourceFile.h"
#include "resource/ResourceLogicalRegistry.h"
#include "support/MemoryLocation.h"

namespace {

using actingtest::ActingFixture;
using actingtest::ActingRead;

MetaClassDescription* StyleGuideDesc() { return GetMetaClassDescription<StyleGuide>(); }

PropertySet* sStyleGuidePrefs = nullptr;
PropertySet* StyleGuidePrefsGetter() { return sStyleGuidePrefs; }

class StyleGuideTest : public ActingFixture {
protected:
    void SetUp() override {
        ActingFixture::SetUp();
        sStyleGuidePrefs = nullptr;
    }
    void TearDown() override {
        sStyleGuidePrefs = nullptr;
        ActingFixture::TearDown();
    }
    void UsePrefs(PropertySet& prefs) {
        sStyleGuidePrefs = &prefs;
        ResourcePreferences::SetGetter(&StyleGuidePrefsGetter);
    }
    // A guide stored under name in the memory location; its handle.
    Handle<StyleGuide> StoreGuide(const char* name, StyleGuide& guide) {
        mGame->Put(name, scenetest::StreamBytesOf(&guide, StyleGuideDesc()));
        return Handle<StyleGuide>(ResourceAddress(String(name)));
    }
    static std::vector<int32_t> Uids(const StyleGuide& g) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < g.GetPaletteClassCount(); ++i) out.push_back(g.GetPaletteClass(i)->miUniqueID);
        return out;
    }
    static std::vector<std::string> Names(const StyleGuide& g) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < g.GetPaletteClassCount(); ++i) out.push_back(g.GetPaletteClass(i)->mName);
        return out;
    }
    // The bytes of the guide's default member walk only: the legacy form (no class count).
    static std::vector<uint8_t> LegacyBytes(StyleGuide& g) {
        MetaStream meta;
        Ptr<DataStream> out = EmptyStream();
        EXPECT_TRUE(meta.Open(out, MetaStreamInterface::eMode_Write, 0));
        Meta::MetaOperation_Serialize(&g, StyleGuideDesc(), nullptr, &meta);
        EXPECT_TRUE(meta.Close());
        return BytesOf(out);
    }
};

struct StyleGuideActingValues {
    float fade = -9, pre = -9, post = -9;
    int32_t priority = -9;
    EnumeTangentModes blending{-9};
    TRange<float> scale{-9, -9}, contribution{-9, -9};
};
StyleGuideActingValues StyleGuideOwnValues(StyleGuide& g) {
    StyleGuideActingValues v;
    PropertySet* own = g.GetOverrideProps();
    EXPECT_NE(own, nullptr);
    if (!own) return v;
    own->GetKeyValue(ActingKeys::FadeTime(), v.fade, false);
    own->GetKeyValue(ActingKeys::PreDelay(), v.pre, false);
    own->GetKeyValue(ActingKeys::PostDelay(), v.post, false);
    own->GetKeyValue(ActingKeys::Priority(), v.priority, false);
    GetActingKeyValue(*own, ActingKeys::Blending(), v.blending, 0);
    GetActingKeyValue(*own, ActingKeys::ScaleRange(), v.scale, 0);
    GetActingKeyValue(*own, ActingKeys::ContributionRange(), v.contribution, 0);
    return v;
}

TEST_F(StyleGuideTest, ANewGuideTakesTheAutoActedPreferenceDefaultsIntoItsActingKeys) {
    StyleGuide bare;
    EXPECT_EQ(bare.miNextUniqueID, 1);
    EXPECT_EQ(bare.mDefPaletteClassID, -1);
    EXPECT_TRUE(bare.mbGeneratesLookAts);
    EXPECT_EQ(bare.mFlags.mFlags, 0u);
    EXPECT_FALSE(bare.mbDisallowOverrun);
    EXPECT_EQ(bare.mDefPaletteClassIndex, -1);
    // Without preferences the standard keys keep their types' defaults.
    StyleGuideActingValues none = StyleGuideOwnValues(bare);
    EXPECT_EQ(none.fade, 0.0f);
    EXPECT_EQ(none.priority, 0);

    // Preferences without the keys: the fall-backs.
    PropertySet empty;
    UsePrefs(empty);
    StyleGuide fallback;
    StyleGuideActingValues f = StyleGuideOwnValues(fallback);
    EXPECT_EQ(f.fade, 0.25f);
    EXPECT_EQ(f.pre, 0.0f);
    EXPECT_EQ(f.post, 0.0f);
    EXPECT_EQ(f.priority, 30);
    EXPECT_EQ(f.blending.mVal, 4);
    EXPECT_EQ(f.scale, TRange<float>(1, 1));
    EXPECT_EQ(f.contribution, TRange<float>(1, 1));

    // Values found through the preferences' parents are taken.
    PropertySet project;
    project.SetKeyValue(ActingKeys::AutoFadeTimeDefault(), 0.5f, true);
    project.SetKeyValue(ActingKeys::AutoPreDelayDefault(), 0.125f, true);
    project.SetKeyValue(ActingKeys::AutoPostDelayDefault(), 0.75f, true);
    project.SetKeyValue(ActingKeys::AutoPriorityDefault(), int32_t(12), true);
    project.SetKeyValue(ActingKeys::AutoBlendingDefault(), EnumeTangentModes(2), true);
    project.SetKeyValue(ActingKeys::AutoScaleRangeDefault(), TRange<float>(0.5f, 2), true);
    project.SetKeyValue(ActingKeys::AutoContributionRangeDefault(), TRange<float>(0.25f, 0.5f), true);
    PropertySet prefs;
    prefs.AddParent(project.GetOwnerHandle(), false);
    UsePrefs(prefs);
    StyleGuide taken;
    StyleGuideActingValues t = StyleGuideOwnValues(taken);
    EXPECT_EQ(t.fade, 0.5f);
    EXPECT_EQ(t.pre, 0.125f);
    EXPECT_EQ(t.post, 0.75f);
    EXPECT_EQ(t.priority, 12);
    EXPECT_EQ(t.blending.mVal, 2);
    EXPECT_EQ(t.scale, TRange<float>(0.5f, 2));
    EXPECT_EQ(t.contribution, TRange<float>(0.25f, 0.5f));
    prefs.ClearParents();
}

TEST_F(StyleGuideTest, ClassesAreAddedRemovedAndFoundByIdAndName) {
    StyleGuide g;
    ActingPaletteClass* first = g.AddPaletteClass(true);
    ActingPaletteClass* second = g.AddPaletteClass(true);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->miUniqueID, 1);
    EXPECT_EQ(second->miUniqueID, 2);
    EXPECT_EQ(g.mDefPaletteClassID, 1) << "only a first class becomes the default";
    EXPECT_EQ(first->GetParentProps(), g.GetOverridePropsHandle());
    EXPECT_FALSE(g.SetDefaultPaletteClass(7));
    EXPECT_EQ(g.mDefPaletteClassID, 1);

    // Any class name wins over an earlier class's alternate name.
    first->mName = "calm";
    first->mAlternateNames.PushBack(String("hero"));
    second->mName = "HERO";
    second->mAlternateNames.PushBack(String("brave"));
    EXPECT_EQ(g.FindPaletteClassByName("hero"), second);
    EXPECT_EQ(g.FindPaletteClassByName("Brave"), second);
    EXPECT_EQ(g.FindPaletteClassByName("CALM"), first);
    EXPECT_EQ(g.FindPaletteClassByName("nobody"), nullptr);

    // The user class is made once, never as the default.
    ActingPaletteClass* user = g.GetUserPaletteClass();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->mName, "__uSeR_pAl_cLaSS___");
    EXPECT_EQ(std::strlen(StyleGuide::kUserPaletteClassName), 19u);
    EXPECT_EQ(g.GetUserPaletteClass(), user);
    EXPECT_EQ(g.GetPaletteClassCount(), 3);
    EXPECT_EQ(g.mDefPaletteClassID, 1);

    first->mChosenGroupID = 5;
    user->mChosenGroupID = 6;
    EXPECT_EQ(g.ClearGroupChoices(), 3);
    EXPECT_EQ(first->mChosenGroupID, -1);
    EXPECT_EQ(user->mChosenGroupID, -1);

    // Removing the default passes it to the first class left; -1 once none is.
    g.RemovePaletteClass(1);
    EXPECT_EQ(Uids(g), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(g.mDefPaletteClassID, 2);
    g.RemovePaletteClass(3);
    EXPECT_EQ(g.mDefPaletteClassID, 2);
    g.RemovePaletteClass(2);
    EXPECT_EQ(g.mDefPaletteClassID, -1);
    EXPECT_EQ(g.GetDefaultPaletteClass(), nullptr);
}

TEST_F(StyleGuideTest, RemovingAnIdHeldTwiceDeletesBothNeighbours) {
    StyleGuide g;
    for (int i = 0; i < 4; ++i) g.AddPaletteClass(false);
    g.GetPaletteClass(2)->miUniqueID = 2; // ids 1 2 2 4
    g.RemovePaletteClass(2);
    EXPECT_EQ(Uids(g), (std::vector<int32_t>{1, 4}));
}

TEST_F(StyleGuideTest, CopyToReplacesTheClassesAndKeepsTheDestinationsFlags) {
    StyleGuide src;
    src.SetFadeTime(0.5f);
    ActingPaletteClass* a = src.AddPaletteClass(true);
    a->mName = "a";
    a->CreatePaletteGroup("Calm");
    src.AddPaletteClass(false)->mName = "b";
    src.GetPaletteClass(1)->miUniqueID = 9;
    src.SetDefaultPaletteClass(9);
    src.mbGeneratesLookAts = false;
    src.mbDisallowOverrun = true;
    src.mFlags.mFlags = 0x1;
    src.miNextUniqueID = 10;

    StyleGuide dst;
    dst.AddPaletteClass(true)->mName = "old";
    dst.AddPaletteClass(false);
    dst.mFlags.mFlags = 0x6;
    dst.mbDisallowOverrun = false;
    dst.miUndoCounter = 3;
    src.CopyTo(dst);
    EXPECT_EQ(Names(dst), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Uids(dst), (std::vector<int32_t>{1, 9}));
    EXPECT_EQ(dst.miNextUniqueID, 10);
    EXPECT_EQ(dst.mDefPaletteClassID, 9);
    EXPECT_FALSE(dst.mbGeneratesLookAts);
    EXPECT_EQ(dst.mFlags.mFlags, 0x6u);
    EXPECT_FALSE(dst.mbDisallowOverrun);
    EXPECT_EQ(dst.miUndoCounter, 3);
    EXPECT_NE(dst.GetPaletteClass(0), a) << "copies, not shared classes";
    EXPECT_NE(dst.GetPaletteClass(0)->FindGroupByName("calm"), nullptr);
    EXPECT_EQ(dst.GetPaletteClass(0)->GetParentProps(), dst.GetOverridePropsHandle());
    float fade = 0;
    EXPECT_TRUE(dst.GetOverrideProps()->GetKeyValue(ActingKeys::FadeTime(), fade, false));
    EXPECT_EQ(fade, 0.5f);

    // Appending copies keeps what is there.
    dst.CopyPaletteClassesFrom(&src);
    dst.CopyPaletteClassesFrom(nullptr);
    EXPECT_EQ(Uids(dst), (std::vector<int32_t>{1, 9, 1, 9}));
}

// A stored counter at or below the class ids read (damaged, or at the top of the range)
// is raised past them: a class made after a save and a load takes a new id.
TEST_F(StyleGuideTest, TheCounterRisesAboveEveryClassIdRead) {
    for (int32_t storedCounter : {1, 5, 2147483647}) {
        SCOPED_TRACE(storedCounter);
        StyleGuide g;
        g.AddPaletteClass(true)->mName = "calm";
        g.AddPaletteClass(false)->mName = "angry";
        g.GetPaletteClass(1)->miUniqueID = 30;
        g.miNextUniqueID = storedCounter;
        StyleGuide read;
        ASSERT_EQ(ActingRead(&read, StyleGuideDesc(), scenetest::StreamBytesOf(&g, StyleGuideDesc())).result,
                  eMetaOp_Succeed);
        const std::vector<int32_t> taken = Uids(read);
        const int32_t made = read.AddPaletteClass(false)->miUniqueID;
        for (int32_t id : taken) EXPECT_NE(made, id);
        EXPECT_GT(made, 30);
    }
}

TEST_F(StyleGuideTest, TheCurrentFormReadsBackKeepingTheStoredCounterAndMendingIds) {
    StyleGuide g;
    g.AddPaletteClass(true)->mName = "calm";
    g.AddPaletteClass(false)->mName = "angry";
    g.GetPaletteClass(1)->miUniqueID = 0; // mended to a fresh id on reading
    g.miNextUniqueID = 40;
    g.mbDisallowOverrun = true;
    g.SetPriority(7);
    const std::vector<uint8_t> bytes = scenetest::StreamBytesOf(&g, StyleGuideDesc());
    EXPECT_TRUE(g.mFlags.Test(StyleGuide::kPointerForm)) << "set on every save";

    StyleGuide read;
    const actingtest::ActingReadResult r = ActingRead(&read, StyleGuideDesc(), bytes);
    ASSERT_EQ(r.result, eMetaOp_Succeed);
    EXPECT_EQ(Names(read), (std::vector<std::string>{"calm", "angry"}));
    EXPECT_EQ(Uids(read), (std::vector<int32_t>{1, 40}));
    EXPECT_EQ(read.miNextUniqueID, 41);
    EXPECT_EQ(read.mDefPaletteClassID, 1);
    EXPECT_TRUE(read.mbDisallowOverrun);
    EXPECT_EQ(read.GetPaletteClass(1)->GetParentProps(), read.GetOverridePropsHandle());

    // A clean guide reads without a mark and keeps its counter exactly.
    StyleGuide clean;
    clean.AddPaletteClass(true);
    clean.AddPaletteClass(false);
    clean.miNextUniqueID = 25;
    StyleGuide cleanRead;
    const actingtest::ActingReadResult c = ActingRead(&cleanRead, StyleGuideDesc(), scenetest::StreamBytesOf(&clean, StyleGuideDesc()));
    ASSERT_EQ(c.result, eMetaOp_Succeed);
    EXPECT_EQ(cleanRead.miNextUniqueID, 25);
    EXPECT_EQ(c.flags & MetaStreamInterface::eStreamFlag_Corrected, 0u);
}

TEST_F(StyleGuideTest, AStoredDefaultNamingNoClassMovesToTheFirstAndMarksTheStream) {
    struct Row {
        int classes;
        int32_t storedDefault;
        int32_t wantDefault;
        bool marked;
    };
    for (const Row& row : {Row{2, 77, 1, true}, Row{0, 77, 77, false}, Row{2, 2, 2, false}}) {
        SCOPED_TRACE(row.storedDefault);
        StyleGuide g;
        for (int i = 0; i < row.classes; ++i) g.AddPaletteClass(false);
        g.mDefPaletteClassID = row.storedDefault;
        StyleGuide read;
        const actingtest::ActingReadResult r = ActingRead(&read, StyleGuideDesc(), scenetest::StreamBytesOf(&g, StyleGuideDesc()));
        ASSERT_EQ(r.result, eMetaOp_Succeed);
        EXPECT_EQ(read.mDefPaletteClassID, row.wantDefault);
        EXPECT_EQ((r.flags & MetaStreamInterface::eStreamFlag_Corrected) != 0, row.marked);
    }
}

TEST_F(StyleGuideTest, ALegacyGuideConvertsWithItsIdsAndSavesInTheCurrentForm) {
    StyleGuide legacy;
    ActingPaletteClass calm;
    calm.mName = "calm";
    calm.miUniqueID = 5;
    calm.CreatePaletteGroup("Quiet");
    ActingPaletteClass angry;
    angry.mName = "angry";
    angry.miUniqueID = 8;
    legacy.mPaletteClasses.PushBack(calm);
    legacy.mPaletteClasses.PushBack(angry);
    legacy.mDefPaletteClassIndex = 1;
    legacy.miNextUniqueID = 9;
    const std::vector<uint8_t> bytes = LegacyBytes(legacy);

    StyleGuide read;
    const actingtest::ActingReadResult r = ActingRead(&read, StyleGuideDesc(), bytes);
    ASSERT_EQ(r.result, eMetaOp_Succeed);
    EXPECT_NE(r.flags & MetaStreamInterface::eStreamFlag_Corrected, 0u);
    EXPECT_EQ(Names(read), (std::vector<std::string>{"calm", "angry"}));
    EXPECT_EQ(Uids(read), (std::vector<int32_t>{5, 8}));
    EXPECT_TRUE(read.mPaletteClasses.IsEmpty());
    EXPECT_EQ(read.mDefPaletteClassIndex, -1);
    EXPECT_EQ(read.mDefPaletteClassID, 8) << "the legacy index names the default";
    EXPECT_TRUE(read.mFlags.Test(StyleGuide::kPointerForm));
    EXPECT_NE(read.GetPaletteClass(0)->FindGroupByName("quiet"), nullptr);
    EXPECT_EQ(read.GetPaletteClass(0)->GetParentProps(), read.GetOverridePropsHandle());

    // Saved again it is the current form: it reads back unmarked, the same classes.
    StyleGuide again;
    const actingtest::ActingReadResult a = ActingRead(&again, StyleGuideDesc(), scenetest::StreamBytesOf(&read, StyleGuideDesc()));
    ASSERT_EQ(a.result, eMetaOp_Succeed);
    EXPECT_EQ(a.flags & MetaStreamInterface::eStreamFlag_Corrected, 0u);
    EXPECT_EQ(Uids(again), (std::vector<int32_t>{5, 8}));
    EXPECT_EQ(again.mDefPaletteClassID, 8);
}

// "name:type" of every member, in order.
std::vector<std::string> StyleGuideMembers(MetaClassDescription* d) {
    std::vector<std::string> out;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) {
        MetaClassDescription* md = m->GetMemberClassDescription();
        out.push_back(std::string(m->mpName) + ":" + (md ? md->GetTypeName().c_str() : "?"));
    }
    return out;
}

TEST_F(StyleGuideTest, OneDescriptionPerNameWithTheMembersInStoredOrder) {
    EXPECT_EQ(MetaClassDescription::FindByExtension("style"), StyleGuideDesc());
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("StyleGuide")), StyleGuideDesc());
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("StyleGuideRef")), GetMetaClassDescription<StyleGuideRef>());
    EXPECT_EQ(MetaClassDescription::FindByExtension("sgm"), GetMetaClassDescription<StyleGuideMapper>());
    EXPECT_EQ(StyleGuideMembers(StyleGuideDesc()),
              (std::vector<std::string>{"Baseclass_UID::Generator:UID::Generator",
                                        "Baseclass_ActingOverridablePropOwner:ActingOverridablePropOwner",
                                        "mDefPaletteClassID:int", "mbGeneratesLookAts:bool",
                                        "mPaletteClassPtrs:DCArray<Ptr<ActingPaletteClass>>", "mFlags:Flags",
                                        "mbDisallowOverrun:bool", "mPaletteClasses:DCArray<ActingPaletteClass>",
                                        "mDefPaletteClassIndex:int"}));
    EXPECT_EQ(StyleGuideMembers(GetMetaClassDescription<StyleGuideRef>()),
              (std::vector<std::string>{"mhStyleGuide:Handle<StyleGuide>", "mPaletteClassUID:int",
                                        "mPaletteClassGroupUID:int", "mOverridden:bool", "mPaletteClassIndex:int",
                                        "mPalettesUsed:DArray<bool>"}));
    for (int id : {MetaOperation_Serialize, MetaOperation_LoadDependantResources, MetaOperation_CollectResourceNames})
        EXPECT_NE(StyleGuideDesc()->FindOperation(id), nullptr) << id;
    StyleGuideRef ref;
    EXPECT_EQ(Meta::PerformOperation(&ref, GetMetaClassDescription<StyleGuideRef>(), nullptr, MetaOperation_Op4,
                                     nullptr),
              eMetaOp_Succeed);
}

TEST_F(StyleGuideTest, DependantsVisitEveryClassAndFailWhenOneFails) {
    FailedRecord("gesture.anm", GetMetaClassDescription<Animation>());
    StyleGuide g;
    g.AddPaletteClass(true)->AddPalette()->AddResource(Symbol("gesture.anm"), GetMetaClassDescription<Animation>());
    g.AddPaletteClass(false)->AddPalette()->AddResource(Symbol("gesture.anm"), GetMetaClassDescription<Animation>());
    EXPECT_EQ(Meta::PerformOperation(&g, StyleGuideDesc(), nullptr, MetaOperation_LoadDependantResources, nullptr),
              eMetaOp_Fail);
    EXPECT_EQ(ConsoleLines(), (std::vector<std::string>(2, "\"gesture.anm\": Failed to load all dependant resources.")))
        << "each class visited, classes themselves have no name";
    g.DeleteAllPalettes();
    EXPECT_TRUE(g.GetPaletteClass(0)->mPalettePtrs.IsEmpty());
    EXPECT_TRUE(g.GetPaletteClass(1)->mPalettePtrs.IsEmpty());
    EXPECT_EQ(Meta::PerformOperation(&g, StyleGuideDesc(), nullptr, MetaOperation_LoadDependantResources, nullptr),
              eMetaOp_Succeed);
}

// The stream's u32 at back bytes from its end replaced (the main section is its tail).
std::vector<uint8_t> StyleGuidePatchTail(std::vector<uint8_t> bytes, size_t back, uint32_t value) {
    std::memcpy(bytes.data() + bytes.size() - back, &value, 4);
    return bytes;
}
uint32_t StyleGuideTailU32(const std::vector<uint8_t>& bytes, size_t back) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + bytes.size() - back, 4);
    return v;
}

TEST_F(StyleGuideTest, HostileGuidesFailTheirRead) {
    StyleGuide empty;
    const std::vector<uint8_t> current = scenetest::StreamBytesOf(&empty, StyleGuideDesc());
    ASSERT_EQ(StyleGuideTailU32(current, 4), 0u) << "the class count ends the stream";
    StyleGuide legacy;
    const std::vector<uint8_t> old = LegacyBytes(legacy);
    // The legacy list's count, then mDefPaletteClassIndex (-1).
    ASSERT_EQ(StyleGuideTailU32(old, 8), 0u);
    ASSERT_EQ(StyleGuideTailU32(old, 4), 0xFFFFFFFFu);
    const std::vector<std::vector<uint8_t>> hostile = {
        StyleGuidePatchTail(current, 4, 0xFFFFFFFFu), StyleGuidePatchTail(current, 4, 0x7FFFFFFFu),
        StyleGuidePatchTail(current, 4, 3), StyleGuidePatchTail(old, 8, 0x7FFFFFFFu),
        StyleGuidePatchTail(old, 8, 3000000000u), std::vector<uint8_t>(current.begin(), current.end() - 3),
    };
    for (size_t i = 0; i < hostile.size(); ++i) {
        StyleGuide read;
        EXPECT_EQ(ActingRead(&read, StyleGuideDesc(), hostile[i]).result, eMetaOp_Fail) << i;
    }
}

TEST_F(StyleGuideTest, CollectedNamesAreEveryGroupSlotAndPaletteResourceAsDecimalSymbols) {
    StyleGuide g;
    ActingPaletteClass* cls = g.AddPaletteClass(true);
    ActingPaletteGroup* group = cls->GetDefaultGroup();
    MetaClassDescription* anim = GetMetaClassDescription<Animation>();
    std::vector<std::string> want;
    auto set = [&](AnimOrChore& value, const char* name) {
        value.SetFromAddress(ResourceAddress(String(name)), anim);
        want.push_back(Symbol(name).AsString());
    };
    set(group->mIdle, "idle.anm");
    set(group->mTransitionIn, "in.anm");
    set(group->mTransitionOut, "out.anm");
    for (int i = 0; i < ActingPaletteGroup::kTransitionSlots; ++i)
        set(group->mTransitionInSlot[i], ("in" + std::to_string(i + 1) + ".anm").c_str());
    group->mTalkingIdle.SetFromAddress(ResourceAddress(String("talk.anm")), anim);
    group->mMumbleMouth.SetFromAddress(ResourceAddress(String("mumble.anm")), anim);
    ActingPalette* palette = cls->AddPalette();
    palette->AddResource(Symbol("wave.anm"), anim);
    want.push_back(Symbol("wave.anm").AsString());
    g.AddPaletteClass(false); // a class with nothing set adds nothing

    MetaCollectResourceNamesArgs args;
    EXPECT_EQ(Meta::PerformOperation(&g, StyleGuideDesc(), nullptr, MetaOperation_CollectResourceNames, &args),
              eMetaOp_Succeed);
    EXPECT_EQ(args.mNames.size(), 19u);
    for (const std::string& name : want) EXPECT_TRUE(args.mNames.Contains(String(name))) << name;
    EXPECT_FALSE(args.mNames.Contains(Symbol("talk.anm").AsString()));
    EXPECT_FALSE(args.mNames.Contains(Symbol("mumble.anm").AsString()));
}

TEST_F(StyleGuideTest, UndoSnapshotsAreNumberedPerGuideInTheToolFolder) {
    auto* tool = new test::MemoryLocation("<Tool>/", "/mem/tool/");
    ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("<Tool>/"), 0, Ptr<ResourceLogicalLocation>(tool)));
    StyleGuide g;
    g.AddPaletteClass(true)->mName = "calm";
    ASSERT_TRUE(ResourceConcreteLocation::FindByName(Symbol("<Tool>/")));
    g.SaveUndo("x");
    g.SaveUndo("x");
    EXPECT_EQ(g.miUndoCounter, 2);
    Set<String> names;
    tool->GetResourceNameStrings(names, nullptr);
    EXPECT_EQ(names.size(), 2u);
    for (const char* want : {"Undo\\undo_0_x", "Undo\\undo_1_x"}) {
        const test::MemoryLocation::Bytes* bytes = tool->Get(want);
        ASSERT_NE(bytes, nullptr) << want;
        StyleGuide back;
        ASSERT_EQ(ActingRead(&back, StyleGuideDesc(), *bytes).result, eMetaOp_Succeed);
        EXPECT_EQ(Names(back), (std::vector<std::string>{"calm"}));
    }
    // A name that would leave the folder writes nothing (and still counts).
    g.SaveUndo("../../x");
    EXPECT_EQ(g.miUndoCounter, 3);
    names.clear();
    tool->GetResourceNameStrings(names, nullptr);
    EXPECT_EQ(names.size(), 2u);
    // A second guide counts from 0 again.
    StyleGuide other;
    other.SaveUndo("y");
    EXPECT_NE(tool->Get("Undo\\undo_0_y"), nullptr);
    EXPECT_EQ(mGame->Get("Undo\\undo_0_y"), nullptr);
}

TEST_F(StyleGuideTest, WithoutAToolFolderAnUndoWritesNothingAndStillCounts) {
    StyleGuide g;
    g.SaveUndo("x");
    EXPECT_EQ(g.miUndoCounter, 1);
    Set<String> names;
    mGame->GetResourceNameStrings(names, nullptr);
    EXPECT_TRUE(names.empty());
}

// ---- references

class StyleGuideRefTest : public StyleGuideTest {
protected:
    // "main.style": classes "calm" (default, id 1, group "Quiet") and "angry" (id 2).
    Handle<StyleGuide> MainGuide() {
        StyleGuide g;
        ActingPaletteClass* calm = g.AddPaletteClass(true);
        calm->mName = "calm";
        calm->CreatePaletteGroup("Quiet");
        g.AddPaletteClass(false)->mName = "angry";
        return StoreGuide("main.style", g);
    }
    // "alt.style": classes "ANGRY" (id 1) and "happy" (id 2, default).
    Handle<StyleGuide> AltGuide() {
        StyleGuide g;
        g.AddPaletteClass(false)->mName = "ANGRY";
        g.AddPaletteClass(false)->mName = "happy";
        g.SetDefaultPaletteClass(2);
        return StoreGuide("alt.style", g);
    }
    // The override map main.style -> target, named by the preferences.
    void MapMainTo(const char* target) {
        StyleGuideMapper mapper;
        mapper.mStyleGuideMap[Handle<StyleGuide>(ResourceAddress(String("MAIN.STYLE")))] =
            Handle<StyleGuide>(ResourceAddress(String(target)));
        mGame->Put("project.sgm", scenetest::StreamBytesOf(&mapper, GetMetaClassDescription<StyleGuideMapper>()));
        mPrefs.SetKeyValue(Symbol("Style Guide Override Map"), String("project.sgm"), true);
        UsePrefs(mPrefs);
    }
    PropertySet mPrefs;
};

TEST_F(StyleGuideRefTest, SettingAGuideSelectsItsDefaultAndUnknownIdsReset) {
    StyleGuideRef ref;
    EXPECT_EQ(ref.mPaletteClassUID, -1);
    EXPECT_FALSE(ref.HasPaletteClass());
    ref.SetStyleGuide(MainGuide());
    EXPECT_EQ(ref.mPaletteClassUID, 1);
    ASSERT_NE(ref.GetPaletteClass(), nullptr);
    EXPECT_EQ(ref.GetPaletteClass()->mName, "calm");
    const int32_t quiet = ref.GetPaletteClass()->FindGroupByName("quiet")->miUniqueID;

    ref.SetPaletteClassGroupUID(quiet);
    EXPECT_EQ(ref.mPaletteClassGroupUID, quiet);
    ref.SetPaletteClassGroupUID(999);
    EXPECT_EQ(ref.mPaletteClassGroupUID, -1);
    ref.SetPaletteClassUID(2);
    EXPECT_EQ(ref.mPaletteClassUID, 2);
    ref.SetPaletteClassUID(42);
    EXPECT_EQ(ref.mPaletteClassUID, -1);
    EXPECT_FALSE(ref.HasPaletteClass());

    // A guide that does not load keeps what is stored.
    StyleGuideRef lost;
    lost.mhStyleGuide = Handle<StyleGuide>(ResourceAddress(String("missing.style")));
    lost.SetPaletteClassUID(42);
    EXPECT_EQ(lost.mPaletteClassUID, 42);
    EXPECT_EQ(lost.GetPaletteClass(), nullptr);
}

TEST_F(StyleGuideRefTest, AnOverrideRetargetsOnceByDefaultOrByClassName) {
    const Handle<StyleGuide> main = MainGuide();
    const Handle<StyleGuide> alt = AltGuide();
    // Without the preference key nothing changes.
    StyleGuideRef plain;
    plain.SetStyleGuide(main);
    plain.ApplyOverride();
    EXPECT_FALSE(plain.mOverridden);
    EXPECT_EQ(plain.mhStyleGuide, main);

    MapMainTo("alt.style");
    struct Row {
        int32_t classUid; // in main
        bool overridden;
        const char* wantGuide;
        int32_t wantUid;
    };
    const Row rows[] = {
        {1, true, "alt.style", 2},  // the default class goes to the override's default
        {2, true, "alt.style", 1},  // another class by name, ignoring case
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.classUid);
        StyleGuideRef ref;
        ref.SetStyleGuide(main);
        ref.SetPaletteClassUID(row.classUid);
        EXPECT_EQ(&ref.Resolved(), &ref);
        EXPECT_EQ(ref.mOverridden, row.overridden);
        EXPECT_EQ(ref.mhStyleGuide.GetObjectName(), Symbol(row.wantGuide));
        EXPECT_EQ(ref.mPaletteClassUID, row.wantUid);
        // Retargeted once: a second call changes nothing even with a map from alt too.
        ref.mPaletteClassUID = 1;
        ref.ApplyOverride();
        EXPECT_EQ(ref.mPaletteClassUID, 1);
    }

    // A non-default class whose name the override lacks keeps guide and class.
    main.GetObject()->GetPaletteClass(1)->mName = "sad";
    StyleGuideRef unmatched;
    unmatched.SetStyleGuide(main);
    unmatched.SetPaletteClassUID(2);
    unmatched.ApplyOverride();
    EXPECT_FALSE(unmatched.mOverridden);
    EXPECT_EQ(unmatched.mhStyleGuide, main);
    EXPECT_EQ(unmatched.mPaletteClassUID, 2);
}

TEST_F(StyleGuideRefTest, AnOverrideWhoseGuideDoesNotExistIsIgnored) {
    const Handle<StyleGuide> main = MainGuide();
    MapMainTo("nowhere.style");
    EXPECT_FALSE(StyleGuideMapper::FindOverride(main).IsEmpty()) << "the map names it";
    StyleGuideRef ref;
    ref.SetStyleGuide(main);
    ref.ApplyOverride();
    EXPECT_FALSE(ref.mOverridden);
    EXPECT_EQ(ref.mhStyleGuide, main);
    EXPECT_EQ(ref.mPaletteClassUID, 1);
}

TEST_F(StyleGuideRefTest, ALegacyClassIndexBecomesAnIdAndMarksTheStream) {
    const Handle<StyleGuide> main = MainGuide();
    MetaClassDescription* refDesc = GetMetaClassDescription<StyleGuideRef>();
    struct Row {
        int32_t index;
        int32_t wantUid;
    };
    for (const Row& row : {Row{1, 2}, Row{5, 1}, Row{-1, 7}}) {
        SCOPED_TRACE(row.index);
        StyleGuideRef stored;
        stored.mhStyleGuide = main;
        stored.mPaletteClassUID = 7;
        stored.mPaletteClassIndex = row.index;
        StyleGuideRef read;
        const actingtest::ActingReadResult r = ActingRead(&read, refDesc, scenetest::StreamBytesOf(&stored, refDesc));
        ASSERT_EQ(r.result, eMetaOp_Succeed);
        EXPECT_EQ(read.mPaletteClassUID, row.wantUid);
        EXPECT_EQ(read.mPaletteClassIndex, -1);
        EXPECT_EQ((r.flags & MetaStreamInterface::eStreamFlag_Corrected) != 0, row.index != -1);
    }
}

TEST_F(StyleGuideRefTest, CopiesTakeAllSixMembersAndGrowTheFlagsOnlyWhenSmaller) {
    StyleGuideRef src;
    src.mhStyleGuide = MainGuide();
    src.mPaletteClassUID = 2;
    src.mPaletteClassGroupUID = 3;
    src.mOverridden = true;
    src.mPaletteClassIndex = 4;
    for (bool b : {true, false, true}) src.mPalettesUsed.PushBack(b); // capacity 8

    StyleGuideRef copy(src);
    EXPECT_EQ(copy.mhStyleGuide, src.mhStyleGuide);
    EXPECT_EQ(copy.mPaletteClassUID, 2);
    EXPECT_EQ(copy.mPaletteClassGroupUID, 3);
    EXPECT_TRUE(copy.mOverridden);
    EXPECT_EQ(copy.mPaletteClassIndex, 4);
    ASSERT_EQ(copy.mPalettesUsed.GetSize(), 3);
    EXPECT_NE(copy.mPalettesUsed.GetData(), src.mPalettesUsed.GetData());
    EXPECT_FALSE(copy.mPalettesUsed[1]);

    // A larger destination keeps its storage and capacity.
    StyleGuideRef big;
    for (int i = 0; i < 9; ++i) big.mPalettesUsed.PushBack(false); // capacity 16
    const bool* storage = big.mPalettesUsed.GetData();
    big = src;
    EXPECT_EQ(big.mPalettesUsed.GetData(), storage);
    EXPECT_EQ(big.mPalettesUsed.GetCapacity(), 16);
    EXPECT_EQ(big.mPalettesUsed.GetSize(), 3);
    EXPECT_TRUE(big.mPalettesUsed[2]);
    EXPECT_EQ(big.mPaletteClassGroupUID, 3);

    // A smaller one is reallocated to the source's capacity.
    StyleGuideRef small;
    small.mPalettesUsed.GrowCapacity(2);
    small = big;
    EXPECT_EQ(small.mPalettesUsed.GetCapacity(), 16);
    EXPECT_EQ(small.mPalettesUsed.GetSize(), 3);
    EXPECT_TRUE(small.mPalettesUsed[0]);
}

// ---- project file, typed reads, conflict set

TEST_F(StyleGuideTest, TheProjectFileGetsItsKeysInOrderWithTypesAndDefaults) {
    ASSERT_TRUE(CreateAutoActingProjectProperties(Ptr<ResourceConcreteLocation>(mGame)));
    PropertySet stored;
    ASSERT_TRUE(PropertyResourceFile::Read(Ptr<ResourceConcreteLocation>(mGame), Symbol("project_auto_acting.prop"), stored));
    struct Row {
        const char* key;
        const char* type;
        float value; // number, bool as 0/1; ranges both ends
    };
    const Row rows[] = {
        {"Procedural Look At Base Priority", "int", 50},
        {"Procedural Look Priority Increment", "int", 10},
        {"Procedural Look At Fade Time", "float", 0.3f},
        {"Auto-acted Animation Fade Time Default", "float", 0.25f},
        {"Procedural Look At Strength", "float", 1},
        {"Auto-acted Animation Pre-delay Default", "float", 0},
        {"Auto-acted Animation Post-delay Default", "float", 0},
        {"Auto-acted Animation Priority Default", "int", 30},
        {"Auto-acted Animation Scale Range Default", "TRange<float>", 1},
        {"Auto-acted Contribution Scale Range Default", "TRange<float>", 1},
        {"Acting-Command Pause Default Length", "float", 2},
        {"Default min delay for first talking gesture", "float", 0},
        {"Default max delay for first talking gesture", "float", 1},
        {"Default min delay for first listening gesture", "float", 0},
        {"Default max delay for first listening gesture", "float", 1},
        {"Default min delay for first always gesture", "float", 0},
        {"Default max delay for first always gesture", "float", 1},
        {"Validate embedded commands on entry", "bool", 1},
        {"Style Idle Transition Time", "float", 0.5f},
        {"Style Idle Transition In Time Override", "float", -1},
        {"Style Idle Transition Out Time Override", "float", -1},
        {"Style Base Idle Transition Time", "float", 0.5f},
        {"Talking Idle Transition Time", "float", 0.1f},
        {"Validate Voice before Auto-acting", "bool", 1},
        {"Style Guide Preview Agent", "String", 0},
        {"Style Guide Preview Lip Sync", "String", 0},
    };
    Set<Symbol> keys;
    stored.GetKeys(keys, false);
    EXPECT_EQ(keys.size(), std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        const Symbol key(row.key);
        const std::string type = row.type;
        if (type == "int") {
            int32_t v = -1;
            EXPECT_TRUE(stored.GetKeyValue(key, v, false));
            EXPECT_EQ(float(v), row.value);
        } else if (type == "float") {
            float v = -9;
            EXPECT_TRUE(stored.GetKeyValue(key, v, false));
            EXPECT_EQ(v, row.value);
        } else if (type == "bool") {
            bool v = false;
            EXPECT_TRUE(stored.GetKeyValue(key, v, false));
            EXPECT_EQ(v, row.value != 0);
        } else if (type == "TRange<float>") {
            TRange<float> v(0, 0);
            EXPECT_TRUE(GetActingKeyValue(stored, key, v, 0));
            EXPECT_EQ(v, TRange<float>(row.value, row.value));
        } else {
            String v("x");
            EXPECT_TRUE(stored.GetKeyValue(key, v, false));
            EXPECT_TRUE(v.empty());
        }
    }
    EXPECT_FALSE(stored.GetKeyInfo(Symbol("Auto-acted Animation Blending Default"), PropertySet::eKeyMode_Own));

    // An existing file keeps its values.
    stored.SetKeyValue(Symbol("Talking Idle Transition Time"), 0.75f, true);
    stored.RemoveKey(Symbol("Style Guide Preview Agent"));
    mGame->Put("project_auto_acting.prop", scenetest::StreamBytesOf(&stored, GetMetaClassDescription<PropertySet>()));
    ASSERT_TRUE(CreateAutoActingProjectProperties(Ptr<ResourceConcreteLocation>(mGame)));
    PropertySet merged;
    ASSERT_TRUE(PropertyResourceFile::Read(Ptr<ResourceConcreteLocation>(mGame), Symbol("project_auto_acting.prop"), merged));
    float talking = 0;
    EXPECT_TRUE(merged.GetKeyValue(Symbol("Talking Idle Transition Time"), talking, false));
    EXPECT_EQ(talking, 0.75f);
    EXPECT_TRUE(merged.GetKeyInfo(Symbol("Style Guide Preview Agent"), PropertySet::eKeyMode_Own));
}

TEST_F(StyleGuideTest, TypedReadsSearchParentsOnlyInModeOneAndLeaveTheOutputOnAMiss) {
    PropertySet parent;
    parent.SetKeyValue(Symbol("range"), TRange<float>(2, 3), true);
    parent.SetKeyValue(Symbol("blend"), EnumeTangentModes(3), true);
    PropertySet child;
    child.AddParent(parent.GetOwnerHandle(), false);
    child.SetKeyValue(Symbol("number"), 1.5f, true);
    struct Row {
        const char* key;
        int mode;
        bool found;
    };
    for (const Row& row : {Row{"range", 1, true}, Row{"range", 0, false}, Row{"range", 2, false},
                           Row{"blend", 1, true}, Row{"blend", 2, false}, Row{"number", 1, false},
                           Row{"missing", 1, false}}) {
        SCOPED_TRACE(std::string(row.key) + " " + std::to_string(row.mode));
        TRange<float> range(-1, -1);
        EnumeTangentModes blend(-1);
        const bool gotRange = GetActingKeyValue(child, Symbol(row.key), range, row.mode);
        const bool gotBlend = GetActingKeyValue(child, Symbol(row.key), blend, row.mode);
        EXPECT_EQ(gotRange || gotBlend, row.found);
        EXPECT_EQ(range, gotRange ? TRange<float>(2, 3) : TRange<float>(-1, -1));
        EXPECT_EQ(blend.mVal, gotBlend ? 3 : -1);
    }
    child.ClearParents();
}

TEST_F(StyleGuideTest, TheConflictSetIsMadeOnRequestEmptiedAndReleased) {
    ReleaseConflictPropertySet();
    EXPECT_FALSE(HasConflictPropertySet());
    ClearConflictPropertySet(); // nothing to empty
    EXPECT_FALSE(HasConflictPropertySet());
    Handle<PropertySet> first = GetConflictPropertySet();
    ASSERT_NE(first.GetObject(), nullptr);
    EXPECT_EQ(GetConflictPropertySet(), first) << "one set, made once";
    first.GetObject()->SetKeyValue(Symbol("conflict action"), int32_t(2), true);
    ClearConflictPropertySet();
    Set<Symbol> keys;
    GetConflictPropertySet().GetObject()->GetKeys(keys, false);
    EXPECT_TRUE(keys.empty());
    first.Clear();
    ReleaseConflictPropertySet();
    EXPECT_FALSE(HasConflictPropertySet());
    StyleGuideModuleShutdown();
}

} // namespace
