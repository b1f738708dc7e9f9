// The descriptions of the language types and their containers, and the conversions the
// language stored forms rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "meta/Meta.h"
#include "resource/Handle.h"
#include "scene/support/SceneFixture.h"
#include "text/DependencyLoader.h"
#include "text/DlgStandIns.h"
#include "text/LanguageDB.h"

using namespace scenetest;

namespace {

struct Member {
    std::string name;
    std::string type;
    uint32_t flags;
    bool operator==(const Member&) const = default;
};

struct Row {
    MetaClassDescription* desc;
    const char* name;
    const char* extension; // null: none
    uint32_t classFlags;
    std::vector<Member> members;
    std::vector<int> operations; // as far as built
};

std::vector<Member> MembersOf(MetaClassDescription* d) {
    std::vector<Member> out;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember)
        out.push_back({m->mpName, std::string(m->GetMemberClassDescription()->GetTypeName()),
                       m->mFlags & ~uint32_t(MemberFlag_TypeResolved)});
    return out;
}

std::vector<int> OperationsOf(MetaClassDescription* d) {
    std::vector<int> out;
    for (MetaOperationDescription* op = d->mpFirstOperation; op; op = op->mpNext) out.push_back(op->mId);
    std::sort(out.begin(), out.end()); // lookups reorder the list
    return out;
}

TEST(LanguageDescriptions, EachTypeHasItsExtensionFlagsMembersAndOperations) {
    const std::string ulong = "unsignedlong";
    const Row rows[] = {
        {GetMetaClassDescription<LanguageRes>(), "LanguageRes", "lang", 0x8,
         {{"mResName", "Symbol", 0x20},
          {"mID", ulong, 0x20},
          {"mIDAlias", ulong, 0},
          {"mhAnimation", "Handle<Animation>", 0},
          {"mhVoiceData", "Handle<SoundData>", 0},
          {"mLocalData", "DCArray<LanguageResLocal>", 0x20},
          {"mLengthOverride", "float", 0x20},
          {"mResolvedLocalData", "LanguageResLocal", 0x20},
          {"mFlags", "Flags", 0x40000}},
         {MetaOperation_AttachToHandle, MetaOperation_SetupChoreResource, MetaOperation_AddToChore,
          MetaOperation_GetLength, MetaOperation_LoadDependantResources, MetaOperation_ObjectCrc,
          MetaOperation_ScriptLock, MetaOperation_ScriptUnlock, MetaOperation_Load, MetaOperation_Unlock,
          MetaOperation_Lock}},
        {GetMetaClassDescription<LanguageResLocal>(), "LanguageResLocal", nullptr, 0x8,
         {{"mPrefix", "String", 0}, {"mText", "String", 0}, {"mLocalInfo", "LocalizeInfo", 0x20}}, {}},
        {GetMetaClassDescription<LocalizeInfo>(), "LocalizeInfo", nullptr, 0, {{"mFlags", "Flags", 0}}, {}},
        {GetMetaClassDescription<LanguageDB>(), "LanguageDB", "landb", 0,
         {{"Baseclass_UID::Owner", "UID::Owner", 0x10},
          {"Baseclass_UID::Generator", "UID::Generator", 0x10},
          {"mLanguageResources", "Map<unsignedlong,LanguageRes,less<unsignedlong>>", 0},
          {"mRegistry", "LocalizationRegistry", 0},
          {"mFlags", "Flags", 0},
          {"mProjectID", ulong, 0},
          {"mExpandedIDRanges", "DCArray<ProjectDatabaseIDPair>", 0}},
         {MetaOperation_Serialize}},
        {GetMetaClassDescription<ProjectDatabaseIDPair>(), "ProjectDatabaseIDPair", nullptr, 0,
         {{"mProjectID", ulong, 0}, {"mDBID", "int", 0}}, {}},
        {GetMetaClassDescription<LocalizationRegistry>(), "LocalizationRegistry", "locreg", 0,
         {{"mFlagIndexMap", "Map<Symbol,int,less<Symbol>>", 0}, {"mFlagIndexMapReverse", "Map<int,Symbol,less<int>>", 0}},
         {MetaOperation_Serialize}},
        {GetMetaClassDescription<DependencyLoader<1>>(), "DependencyLoader<1>", nullptr, 0x100000, {},
         {MetaOperation_Serialize, MetaOperation_Op59}},
        {GetMetaClassDescription<UID::Owner>(), "UID::Owner", nullptr, 0, {{"miUniqueID", "int", 0x20}}, {}},
        {GetMetaClassDescription<UID::Generator>(), "UID::Generator", nullptr, 0, {{"miNextUniqueID", "int", 0}}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.desc->GetTypeName(), std::string(r.name));
        EXPECT_EQ(r.desc->mFlags & ~uint32_t(MetaFlag_Initialized), r.classFlags);
        if (r.extension) {
            ASSERT_NE(r.desc->GetExtension(), nullptr);
            EXPECT_STREQ(r.desc->GetExtension(), r.extension);
            EXPECT_EQ(MetaClassDescription::FindByExtension(r.extension), r.desc);
        } else {
            EXPECT_EQ(r.desc->GetExtension(), nullptr);
        }
        EXPECT_EQ(MembersOf(r.desc), r.members);
        EXPECT_EQ(OperationsOf(r.desc), r.operations);
    }
    // The stand-ins of the record's handles name their resource types.
    EXPECT_STREQ(GetMetaClassDescription<Animation>()->GetExtension(), "anm");
    EXPECT_STREQ(GetMetaClassDescription<SoundData>()->GetExtension(), "wav");
    EXPECT_EQ(GetMetaClassDescription<Handle<Animation>>()->mFlags & ~uint32_t(MetaFlag_Initialized), 0x20004u);
    EXPECT_EQ(GetMetaClassDescription<Handle<SoundData>>()->mFlags & ~uint32_t(MetaFlag_Initialized), 0x20004u);
    // The dialog graph's stand-in already carries the graph's class flag.
    EXPECT_EQ(GetMetaClassDescription<Dlg>()->mFlags & ~uint32_t(MetaFlag_Initialized), 0x8u);
    EXPECT_STREQ(GetMetaClassDescription<Dlg>()->GetExtension(), "dlog");
}

TEST(LanguageDescriptions, APairIsMadeAsZeroAndMinusOne) {
    MetaClassDescription* d = GetMetaClassDescription<ProjectDatabaseIDPair>();
    auto* made = static_cast<ProjectDatabaseIDPair*>(d->NewObject());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mProjectID, 0u);
    EXPECT_EQ(made->mDBID, -1);
    d->DeleteObject(made);
    alignas(ProjectDatabaseIDPair) unsigned char place[sizeof(ProjectDatabaseIDPair)];
    std::fill(std::begin(place), std::end(place), 0x5A);
    d->ConstructObject(place);
    EXPECT_EQ(reinterpret_cast<ProjectDatabaseIDPair*>(place)->mProjectID, 0u);
    EXPECT_EQ(reinterpret_cast<ProjectDatabaseIDPair*>(place)->mDBID, -1);
}

ContainerInterface* AsContainer(void* obj, MetaClassDescription* d) {
    return static_cast<ContainerInterface*>(d->CastToBase(obj, GetMetaClassDescription<ContainerInterface>()));
}

TEST(LanguageDescriptions, ContainersSetDefaultsWithoutAValueAndArraysShiftDown) {
    for (MetaClassDescription* d :
         {GetMetaClassDescription<DCArray<LanguageResLocal>>(), GetMetaClassDescription<DCArray<ProjectDatabaseIDPair>>(),
          GetMetaClassDescription<DCArray<String>>(), GetMetaClassDescription<LanguageDB::ResourceMap>(),
          GetMetaClassDescription<Map<Symbol, int32_t>>(), GetMetaClassDescription<Map<int32_t, Symbol>>()}) {
        SCOPED_TRACE(d->GetTypeName());
        EXPECT_TRUE(d->mFlags & MetaFlag_ContainerType);
        ASSERT_NE(d->GetFirstMember(), nullptr);
        EXPECT_STREQ(d->GetFirstMember()->mpName, "Baseclass_ContainerInterface");
        EXPECT_EQ(d->GetFirstMember()->mFlags & ~uint32_t(MemberFlag_TypeResolved), 0x10u);
    }

    DCArray<LanguageResLocal> locals;
    for (const char* t : {"a", "b", "c"}) locals.PushBack(LanguageResLocal{"p", t, {}});
    locals[1].mLocalInfo.mFlags = 3;
    ContainerInterface* c = AsContainer(&locals, GetMetaClassDescription<DCArray<LanguageResLocal>>());
    c->SetElement(1, nullptr, nullptr, GetMetaClassDescription<LanguageResLocal>());
    ASSERT_EQ(locals.GetSize(), 3);
    EXPECT_EQ(locals[1].mText, "");
    EXPECT_EQ(locals[1].mPrefix, "");
    EXPECT_EQ(locals[1].mLocalInfo.mFlags, 0u);
    c->RemoveElement(0);
    ASSERT_EQ(locals.GetSize(), 2);
    EXPECT_EQ(locals[0].mText, "");
    EXPECT_EQ(locals[1].mText, "c");

    DCArray<ProjectDatabaseIDPair> pairs;
    pairs.PushBack(ProjectDatabaseIDPair{4, 5});
    AsContainer(&pairs, GetMetaClassDescription<DCArray<ProjectDatabaseIDPair>>())
        ->SetElement(0, nullptr, nullptr, GetMetaClassDescription<ProjectDatabaseIDPair>());
    EXPECT_EQ(pairs[0].mProjectID, 0u);
    EXPECT_EQ(pairs[0].mDBID, -1);

    LanguageDB::ResourceMap records;
    records[MetaULong(9)].mIDAlias = 4;
    const MetaULong key{9};
    AsContainer(&records, GetMetaClassDescription<LanguageDB::ResourceMap>())
        ->SetElement(0, &key, nullptr, GetMetaClassDescription<LanguageRes>());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[MetaULong(9)].mIDAlias, 0u);

    Map<int32_t, Symbol> names;
    names[2] = Symbol("x");
    const int32_t two = 2;
    AsContainer(&names, GetMetaClassDescription<Map<int32_t, Symbol>>())
        ->SetElement(0, &two, nullptr, GetMetaClassDescription<Symbol>());
    EXPECT_EQ(names[2], Symbol());
}

int Convert(void* obj, MetaClassDescription* d, const void* from, MetaClassDescription* fromDesc) {
    MetaConvertFromArgs args{from, fromDesc};
    return Meta::PerformOperation(obj, d, nullptr, MetaOperation_ConvertFrom, &args);
}

TEST(LanguageConversions, NumbersAndStrings) {
    int32_t big = 70000;
    short low = 0;
    EXPECT_EQ(Convert(&low, GetMetaClassDescription<short>(), &big, GetMetaClassDescription<int32_t>()), eMetaOp_Succeed);
    EXPECT_EQ(low, 4464);
    // Nothing converts into a String.
    String text = "kept";
    for (auto [from, desc] : {std::pair<const void*, MetaClassDescription*>{&big, GetMetaClassDescription<int32_t>()},
                              {&text, GetMetaClassDescription<String>()}}) {
        String out = "kept";
        EXPECT_EQ(Convert(&out, GetMetaClassDescription<String>(), from, desc), eMetaOp_Fail);
        EXPECT_EQ(out, "kept");
    }
}

class LanguageHandleConversions : public SceneFixture {};

TEST_F(LanguageHandleConversions, HandlesTakeANameFromAStringOrAnotherHandleWithoutLoading) {
    mGame->Put("wave.anm", {1, 2, 3});
    MetaClassDescription* animHandle = GetMetaClassDescription<Handle<Animation>>();

    Handle<Animation> fromText;
    String name = "wave.anm";
    ASSERT_EQ(Convert(&fromText, animHandle, &name, GetMetaClassDescription<String>()), eMetaOp_Succeed);
    EXPECT_EQ(fromText.GetObjectName(), Symbol("wave.anm"));
    EXPECT_EQ(fromText.GetObjectClass(), GetMetaClassDescription<Animation>());
    EXPECT_FALSE(fromText.GetHandleObjectInfo()->HasFlags(HandleObjectInfo::Loaded));

    // From another handle: the same name, nothing loaded.
    Handle<Animation> other(ResourceAddress("other.anm"));
    Handle<Animation> fromHandle;
    ASSERT_EQ(Convert(&fromHandle, animHandle, &other, animHandle), eMetaOp_Succeed);
    EXPECT_EQ(fromHandle.GetHandleObjectInfo(), other.GetHandleObjectInfo());
    EXPECT_FALSE(fromHandle.GetHandleObjectInfo()->HasFlags(HandleObjectInfo::Loaded));
    // A handle of another class names the same resource, but the object cache keeps one
    // class per name: while the sound's record exists the animation handle gets the
    // cache's empty record.
    Handle<SoundData> voice(ResourceAddress("line.wav"));
    Handle<Animation> fromVoice;
    ASSERT_EQ(Convert(&fromVoice, animHandle, &voice, GetMetaClassDescription<Handle<SoundData>>()), eMetaOp_Succeed);
    EXPECT_EQ(fromVoice.GetHandleObjectInfo(), mCache->GetEmptyRecord());
    EXPECT_FALSE(voice.GetHandleObjectInfo()->HasFlags(HandleObjectInfo::Loaded));

    // Element by element: every source element adds one, a failed one keeps its default.
    DCArray<String> texts;
    texts.PushBack(String("a.anm"));
    texts.PushBack(String("b.anm"));
    DCArray<Handle<Animation>> handles;
    ASSERT_EQ(Convert(&handles, GetMetaClassDescription<DCArray<Handle<Animation>>>(), &texts,
                      GetMetaClassDescription<DCArray<String>>()),
              eMetaOp_Succeed);
    ASSERT_EQ(handles.GetSize(), 2);
    EXPECT_EQ(handles[1].GetObjectName(), Symbol("b.anm"));
    DCArray<LanguageResLocal> locals;
    ASSERT_EQ(Convert(&locals, GetMetaClassDescription<DCArray<LanguageResLocal>>(), &texts,
                      GetMetaClassDescription<DCArray<String>>()),
              eMetaOp_Succeed);
    ASSERT_EQ(locals.GetSize(), 2);
    EXPECT_EQ(locals[0].mText, "");
    EXPECT_EQ(locals[1].mLocalInfo.mFlags, 0u);
}

} // namespace
