// The dialog graph's type descriptions as the stored form depends on them: member lists and
// flags, enumerator lists, the enum wrappers, lifecycles and installed operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "core/EngineHeap.h"
#include "dialog/DialogResource.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeInstanceParallel.h"
#include "dialog/DlgNodeInstanceSequence.h"
#include "dialog/DlgNodeKinds.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaFlags.h"
#include "meta/MetaStream.h"
#include "meta/RangeTypes.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"
#include "meta/support/StreamBytes.h"
#include "scene/support/SceneFixture.h"
#include "stream/ResourceAddress.h"
#include "text/LanguageLookupMap.h"

namespace {

struct DlgTypeRegMember {
    const char* name;
    const char* type;
    uint32_t flags;
};

struct DlgTypeRegRow {
    MetaClassGetter getter;
    const char* name;
    uint32_t classFlags;
    std::vector<DlgTypeRegMember> members;
};

template <class T> MetaClassGetter DlgTypeRegGetter() { return &::GetMetaClassDescription<T>; }

// Bits a description or member record gains at run time, not from its builder.
constexpr uint32_t kDlgTypeRegRuntimeClassBits = MetaFlag_Initialized;
constexpr uint32_t kDlgTypeRegRuntimeMemberBits = MemberFlag_TypeResolved;

const DlgTypeRegMember kDlgTypeRegNodeBase = {"Baseclass_DlgNode", "DlgNode", 0x10};
const DlgTypeRegMember kDlgTypeRegChildBase = {"Baseclass_DlgChild", "DlgChild", 0x10};
const DlgTypeRegMember kDlgTypeRegSetBase = {"Baseclass_DlgChildSet", "DlgChildSet", 0x10};
const DlgTypeRegMember kDlgTypeRegConditionBase = {"Baseclass_DlgCondition", "DlgCondition", 0x10};
const std::vector<DlgTypeRegMember> kDlgTypeRegWrapper = {{"mVal", "int", 0x40},
                                                          {"Baseclass_EnumBase", "EnumBase", 0x10}};

// The stored member lists, transcribed.
std::vector<DlgTypeRegRow> DlgTypeRegTable() {
    const DlgTypeRegMember& node = kDlgTypeRegNodeBase;
    const DlgTypeRegMember& child = kDlgTypeRegChildBase;
    const DlgTypeRegMember& set = kDlgTypeRegSetBase;
    const DlgTypeRegMember& condition = kDlgTypeRegConditionBase;
    return {
        // Node kinds.
        {DlgTypeRegGetter<DlgNodeCancelChoices>(), "DlgNodeCancelChoices", 0x8, {node, {"mCancelGroup", "int", 0x20}}},
        {DlgTypeRegGetter<DlgNodeChore>(), "DlgNodeChore", 0x8,
         {{"mChore", "Handle<Chore>", 0}, {"mPriority", "int", 0}, {"mLooping", "bool", 0}, node}},
        {DlgTypeRegGetter<DlgNodeConditional>(), "DlgNodeConditional", 0x8,
         {node, {"mCases", "DlgChildSetConditionalCase", 0x20}}},
        {DlgTypeRegGetter<DlgNodeExchange>(), "DlgNodeExchange", 0x8,
         {{"mPriority", "float", 0},
          {"mhChore", "Handle<Chore>", 0},
          node,
          {"mEntries", "DCArray<DlgNodeExchange::Entry>", 0x20}}},
        {DlgTypeRegGetter<DlgNodeExit>(), "DlgNodeExit", 0x8, {node}},
        {DlgTypeRegGetter<DlgNodeIdle>(), "DlgNodeIdle", 0x8,
         {node,
          {"mhIdle", "Handle<Chore>", 0},
          {"mOverrideOptionTime", "int", 0x40},
          {"mOverrideOptionStyle", "int", 0x40},
          {"mTransitionTimeOverride", "float", 0},
          {"mTransitionStyleOverride", "int", 0x20},
          {"mIdleSlot", "int", 0x20}}},
        {DlgTypeRegGetter<DlgNodeJump>(), "DlgNodeJump", 0x8,
         {node,
          {"mJumpToLink", "DlgNodeLink", 0x20},
          {"mJumpToName", "Symbol", 0},
          {"mJumpTargetClass", "int", 0x40},
          {"mJumpBehavior", "int", 0x40},
          {"mChoiceTransparency", "int", 0},
          {"mVisibilityBehavior", "int", 0x40},
          {"mhJumpToDlg", "Handle<Dlg>", 0}}},
        {DlgTypeRegGetter<DlgNodeLogic>(), "DlgNodeLogic", 0x8, {node, {"mRule", "Rule", 0}}},
        {DlgTypeRegGetter<DlgNodeMarker>(), "DlgNodeMarker", 0x8, {node}},
        {DlgTypeRegGetter<DlgNodeNotes>(), "DlgNodeNotes", 0x8, {node, {"mNoteText", "String", 0x20}}},
        {DlgTypeRegGetter<DlgNodeParallel>(), "DlgNodeParallel", 0x8,
         {node,
          {"mPElements", "DlgNodeParallel::DlgChildSetElement", 0x20},
          {"mElemUseCriteria", "DlgNodeCriteria", 0x20}}},
        {DlgTypeRegGetter<DlgNodeScript>(), "DlgNodeScript", 0x8,
         {node,
          {"mScriptText", "String", 0x20},
          {"mbBlocking", "bool", 0},
          {"mbExecuteOnInstanceRetire", "bool", 0}}},
        {DlgTypeRegGetter<DlgNodeSequence>(), "DlgNodeSequence", 0x8,
         {node,
          {"mElements", "DlgNodeSequence::DlgChildSetElement", 0x20},
          {"mPlaybackMode", "int", 0x40},
          {"mLifetimeMode", "int", 0x40},
          {"mElemUseCriteria", "DlgNodeCriteria", 0x20}}},
        {DlgTypeRegGetter<DlgNodeStart>(), "DlgNodeStart", 0x8, {node}},
        {DlgTypeRegGetter<DlgNodeText>(), "DlgNodeText", 0x8, {node, {"mLangResProxy", "LanguageResProxy", 0x20}}},
        {DlgTypeRegGetter<DlgNodeWait>(), "DlgNodeWait", 0x8,
         {node, {"Baseclass_DlgConditionSet", "DlgConditionSet", 0x10}}},
        // Child sets, then child kinds.
        {DlgTypeRegGetter<DlgChildSetConditionalCase>(), "DlgChildSetConditionalCase", 0, {set}},
        {DlgTypeRegGetter<DlgNodeSequence::DlgChildSetElement>(), "DlgNodeSequence::DlgChildSetElement", 0, {set}},
        {DlgTypeRegGetter<DlgNodeParallel::DlgChildSetElement>(), "DlgNodeParallel::DlgChildSetElement", 0, {set}},
        {DlgTypeRegGetter<DlgConditionalCase>(), "DlgConditionalCase", 0x8, {child}},
        {DlgTypeRegGetter<DlgNodeSequence::Element>(), "DlgNodeSequence::Element", 0x8,
         {child, {"mRepeat", "int", 0x40}, {"mPlayPosition", "int", 0x40}}},
        {DlgTypeRegGetter<DlgNodeParallel::PElement>(), "DlgNodeParallel::PElement", 0x8, {child}},
        // Conditions.
        {DlgTypeRegGetter<DlgCondition>(), "DlgCondition", 0x8, {{"Baseclass_DlgObjIDOwner", "DlgObjIDOwner", 0x30}}},
        {DlgTypeRegGetter<DlgConditionRule>(), "DlgConditionRule", 0, {condition, {"mRule", "Rule", 0}}},
        {DlgTypeRegGetter<DlgConditionTime>(), "DlgConditionTime", 0,
         {condition, {"mDurationClass", "int", 0x40}, {"mSeconds", "float", 0}}},
        {DlgTypeRegGetter<DlgConditionInput>(), "DlgConditionInput", 0, {condition}},
        // Criteria and their wrappers.
        {DlgTypeRegGetter<DlgNodeCriteria>(), "DlgNodeCriteria", 0,
         {{"mTestType", "DlgNodeCriteria::EnumTestT", 0},
          {"mFlagsThreshold", "DlgNodeCriteria::EnumThresholdT", 0},
          {"mCriteriaThreshold", "DlgNodeCriteria::EnumThresholdT", 0},
          {"mDefaultResult", "DlgNodeCriteria::EnumDefaultResultT", 0},
          {"mClassFlags", "Flags", 0},
          {"mClassIDs", "Set<int,less<int>>", 0}}},
        {DlgTypeRegGetter<DlgNodeCriteria::EnumTestT>(), "DlgNodeCriteria::EnumTestT", 0x8008, kDlgTypeRegWrapper},
        {DlgTypeRegGetter<DlgNodeCriteria::EnumThresholdT>(), "DlgNodeCriteria::EnumThresholdT", 0x8008,
         kDlgTypeRegWrapper},
        {DlgTypeRegGetter<DlgNodeCriteria::EnumDefaultResultT>(), "DlgNodeCriteria::EnumDefaultResultT", 0x8008,
         kDlgTypeRegWrapper},
        {DlgTypeRegGetter<DialogItem::EnumPlaybackMode>(), "DialogItem::EnumPlaybackMode", 0x8008, kDlgTypeRegWrapper},
        // Records.
        {DlgTypeRegGetter<DlgNodeExchange::Entry>(), "DlgNodeExchange::Entry", 0,
         {{"mID", "int", 0}, {"mType", "int", 0x40}}},
        {DlgTypeRegGetter<DlgNodeInstanceSequence::ElemInstanceData>(), "DlgNodeInstanceSequence::ElemInstanceData", 0,
         {{"mElemID", "DlgObjID", 0}, {"miCurNumUsesRemaining", "int", 0}}},
        {DlgTypeRegGetter<DlgNodeInstanceParallel::ElemInstanceData>(), "DlgNodeInstanceParallel::ElemInstanceData", 0,
         {{"mElemID", "DlgObjID", 0}}},
        // The language lookup map.
        {DlgTypeRegGetter<LanguageLookupMap>(), "LanguageLookupMap", 0,
         {{"mIDSets", "DCArray<LanguageLookupMap::DlgIDSet>", 0}}},
        {DlgTypeRegGetter<LanguageLookupMap::DlgIDSet>(), "LanguageLookupMap::DlgIDSet", 0,
         {{"mIDRange", "TRange<unsignedlong>", 0},
          {"mAdditionalIDs", "Set<unsignedlong,less<unsignedlong>>", 0},
          {"mhDlg", "Handle<Dlg>", 0}}},
        {DlgTypeRegGetter<TRange<MetaULong>>(), "TRange<unsignedlong>", 0x6,
         {{"min", "unsignedlong", 0}, {"max", "unsignedlong", 0}}},
    };
}

// A resource world: handles name records of the object cache.
class DlgTypeRegistrations : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        RegisterDlgGraphClasses();
    }
};

TEST_F(DlgTypeRegistrations, MemberListsAndFlagsAreTheStoredOnes) {
    for (const DlgTypeRegRow& row : DlgTypeRegTable()) {
        SCOPED_TRACE(row.name);
        MetaClassDescription* d = row.getter();
        EXPECT_EQ(d->GetTypeName(), String(row.name));
        EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol(row.name)), d);
        EXPECT_EQ(d->mFlags & ~kDlgTypeRegRuntimeClassBits, row.classFlags);
        MetaMemberDescription* m = d->GetFirstMember();
        for (const DlgTypeRegMember& want : row.members) {
            ASSERT_NE(m, nullptr) << "missing " << want.name;
            EXPECT_STREQ(m->mpName, want.name);
            EXPECT_EQ(m->mFlags & ~kDlgTypeRegRuntimeMemberBits, want.flags) << want.name;
            EXPECT_EQ(m->mpHostClass, d) << want.name;
            MetaClassDescription* type = m->GetMemberClassDescription();
            ASSERT_NE(type, nullptr) << want.name;
            EXPECT_EQ(type->GetTypeName(), String(want.type)) << want.name;
            m = m->mpNextMember;
        }
        EXPECT_EQ(m, nullptr) << "more members than listed";
    }
}

// One enumerator record: name, value, flags.
using DlgTypeRegEnum = std::tuple<std::string, int32_t, uint32_t>;

std::vector<DlgTypeRegEnum> DlgTypeRegEnumsOf(MetaMemberDescription* m) {
    std::vector<DlgTypeRegEnum> out;
    for (MetaEnumDescription* e = m ? m->mpEnumDescriptions : nullptr; e; e = e->mpNext)
        out.emplace_back(e->mpEnumName, e->mEnumIntValue, e->mFlags);
    return out;
}

TEST_F(DlgTypeRegistrations, EnumeratorListsReadFromTheirHeads) {
    const struct {
        MetaClassGetter getter;
        const char* member;
        std::vector<DlgTypeRegEnum> list; // from the head
    } cases[] = {
        {DlgTypeRegGetter<DlgNodeIdle>(), "mOverrideOptionTime", {{"eOverride", 2, 0}, {"eUseDefaults", 1, 0}}},
        {DlgTypeRegGetter<DlgNodeIdle>(), "mOverrideOptionStyle", {{"eOverride", 2, 0}, {"eUseDefaults", 1, 0}}},
        {DlgTypeRegGetter<DlgNodeJump>(), "mJumpTargetClass", {{"eToParent", 2, 0}, {"eToName", 1, 0}}},
        {DlgTypeRegGetter<DlgNodeJump>(),
         "mJumpBehavior",
         {{"eReturn", 3, 0}, {"eJumpExecuteAndReturn", 2, 0}, {"eJumpAndExecute", 1, 0}}},
        {DlgTypeRegGetter<DlgNodeJump>(),
         "mVisibilityBehavior",
         {{"eReturn", 3, 0}, {"eObeyVisibility", 2, 0}, {"eIgnoreVisibility", 1, 0}}},
        // Sequence nodes push from the highest value down.
        {DlgTypeRegGetter<DlgNodeSequence>(), "mPlaybackMode", {{"eSequential", 1, 0}, {"eShuffle", 2, 0}}},
        {DlgTypeRegGetter<DlgNodeSequence>(),
         "mLifetimeMode",
         {{"eLooping", 1, 0}, {"eSingleSequence", 2, 0}, {"eSingleSequenceRepeatFinal", 3, 0}}},
        {DlgTypeRegGetter<DlgNodeSequence::Element>(),
         "mPlayPosition",
         {{"eUnspecified", 1, 0}, {"eFirst", 2, 0}, {"eLast", 3, 0}}},
        {DlgTypeRegGetter<DlgNodeSequence::Element>(),
         "mRepeat",
         {{"eOne", 2, 0},
          {"eTwo", 3, 0},
          {"eThree", 4, 0},
          {"eFour", 5, 0},
          {"eFive", 6, 0},
          {"eSix", 7, 0},
          {"eIndefinitely", 1, 0},
          {"eMaxPlusOne", 8, 0x20}}},
        {DlgTypeRegGetter<DlgConditionTime>(), "mDurationClass", {{"eIndefinitely", 2, 0}, {"eTimed", 1, 0}}},
        {DlgTypeRegGetter<DlgNodeExchange::Entry>(), "mType", {{"eNote", 2, 0}, {"eLine", 1, 0}}},
        {DlgTypeRegGetter<DlgNodeCriteria::EnumTestT>(), "mVal", {{"eForbidden", 2, 0}, {"eRequired", 1, 0}}},
        {DlgTypeRegGetter<DlgNodeCriteria::EnumThresholdT>(), "mVal", {{"eAll", 2, 0}, {"eAny", 1, 0}}},
        {DlgTypeRegGetter<DlgNodeCriteria::EnumDefaultResultT>(),
         "mVal",
         {{"eDefaultToNotPassUnlessTransparent", 3, 0}, {"eDefaultToNotPass", 2, 0}, {"eDefaultToPass", 1, 0}}},
        // The only list here that uses 0.
        {DlgTypeRegGetter<DialogItem::EnumPlaybackMode>(),
         "mVal",
         {{"first_then_shuffle_repeat_remaining", 6, 0},
          {"shuffle_die_off", 5, 0},
          {"shuffle_repeat_final", 4, 0},
          {"shuffle_repeat_all", 3, 0},
          {"sequential_die_off", 2, 0},
          {"sequential_repeat_final", 1, 0},
          {"sequential_looping", 0, 0}}},
    };
    for (const auto& c : cases) {
        MetaClassDescription* d = c.getter();
        SCOPED_TRACE(std::string(d->GetTypeName().c_str()) + "::" + c.member);
        MetaMemberDescription* m = d->GetMemberDescription(c.member);
        ASSERT_NE(m, nullptr);
        EXPECT_NE(m->mFlags & MemberFlag_EnumIntValue, 0u);
        EXPECT_EQ(DlgTypeRegEnumsOf(m), c.list);
    }

    // The idle node's two lists are records of their own: changing one leaves the other.
    MetaClassDescription* idle = ::GetMetaClassDescription<DlgNodeIdle>();
    MetaMemberDescription* time = idle->GetMemberDescription("mOverrideOptionTime");
    MetaMemberDescription* style = idle->GetMemberDescription("mOverrideOptionStyle");
    ASSERT_NE(time->mpEnumDescriptions, style->mpEnumDescriptions);
    const std::vector<DlgTypeRegEnum> styleBefore = DlgTypeRegEnumsOf(style);
    time->mpEnumDescriptions->mEnumIntValue = 99;
    EXPECT_EQ(DlgTypeRegEnumsOf(style), styleBefore);
    time->mpEnumDescriptions->mEnumIntValue = 2;
}

// Text of a wrapper through its description; the operation's answer.
int DlgTypeRegToString(void* obj, MetaClassDescription* d, String& out) {
    return Meta::PerformOperation(obj, d, nullptr, MetaOperation_ToString, &out);
}
int DlgTypeRegFromString(void* obj, MetaClassDescription* d, const char* text) {
    String s(text);
    return Meta::PerformOperation(obj, d, nullptr, MetaOperation_FromString, &s);
}

TEST_F(DlgTypeRegistrations, AWrapperIsStoredAsItsValueAndConvertsByNameAndValue) {
    const struct {
        MetaClassGetter getter;
        int32_t value;
        const char* name;
    } cases[] = {
        {DlgTypeRegGetter<DlgNodeCriteria::EnumTestT>(), 2, "eForbidden"},
        {DlgTypeRegGetter<DlgNodeCriteria::EnumThresholdT>(), 2, "eAll"},
        {DlgTypeRegGetter<DlgNodeCriteria::EnumDefaultResultT>(), 3, "eDefaultToNotPassUnlessTransparent"},
        {DlgTypeRegGetter<DialogItem::EnumPlaybackMode>(), 0, "sequential_looping"},
        {DlgTypeRegGetter<DialogItem::EnumPlaybackMode>(), 6, "first_then_shuffle_repeat_remaining"},
    };
    EXPECT_NE(::GetMetaClassDescription<EnumBase>()->mFlags & MetaFlag_NotSerialized, 0u);
    for (const auto& c : cases) {
        MetaClassDescription* d = c.getter();
        SCOPED_TRACE(std::string(d->GetTypeName().c_str()) + " " + c.name);
        for (int id : {int(MetaOperation_ConvertFrom), int(MetaOperation_FromString), int(MetaOperation_ToString)})
            EXPECT_NE(d->FindOperation(id), nullptr) << "operation " << id;

        // Every wrapper here is an int-sized object whose value is its first member.
        ASSERT_EQ(d->mClassSize, 4u);
        void* obj = d->NewObject();
        ASSERT_NE(obj, nullptr);
        *static_cast<int32_t*>(obj) = c.value;
        EXPECT_EQ(MainSectionOf(obj, d), ByteBuilder().U32(uint32_t(c.value)).Get());
        String text;
        EXPECT_EQ(DlgTypeRegToString(obj, d, text), eMetaOp_Succeed);
        EXPECT_EQ(text, String(c.name));

        *static_cast<int32_t*>(obj) = 77; // no name
        EXPECT_EQ(DlgTypeRegToString(obj, d, text), eMetaOp_Fail);
        EXPECT_EQ(DlgTypeRegFromString(obj, d, "eNoSuchName"), eMetaOp_Fail);
        EXPECT_EQ(*static_cast<int32_t*>(obj), 77);
        EXPECT_EQ(DlgTypeRegFromString(obj, d, c.name), eMetaOp_Succeed);
        EXPECT_EQ(*static_cast<int32_t*>(obj), c.value);

        int32_t from = 5;
        MetaConvertFromArgs args;
        args.mpFromObject = &from;
        args.mpFromObjDescription = ::GetMetaClassDescription<int32_t>();
        EXPECT_EQ(Meta::PerformOperation(obj, d, nullptr, MetaOperation_ConvertFrom, &args), eMetaOp_Succeed);
        EXPECT_EQ(*static_cast<int32_t*>(obj), 5);

        void* read = d->NewObject();
        EXPECT_EQ(ReadSection(read, d, ByteBuilder().U32(uint32_t(c.value)).Get()), eMetaOp_Succeed);
        EXPECT_EQ(*static_cast<int32_t*>(read), c.value);
        d->DeleteObject(read);
        d->DeleteObject(obj);
    }
}

TEST_F(DlgTypeRegistrations, LifecyclesByFamily) {
    // An abstract condition is never made through its description.
    MetaClassDescription* condition = ::GetMetaClassDescription<DlgCondition>();
    EXPECT_EQ(condition->mLifecycle.mpNew, nullptr);
    EXPECT_EQ(condition->NewObject(), nullptr);
    EXPECT_NE(condition->mLifecycle.mpCastToConcrete, nullptr);

    // The exchange entry's Construct zeroes the record.
    MetaClassDescription* entry = ::GetMetaClassDescription<DlgNodeExchange::Entry>();
    alignas(DlgNodeExchange::Entry) unsigned char place[sizeof(DlgNodeExchange::Entry)];
    std::memset(place, 0xAB, sizeof place);
    entry->ConstructObject(place);
    for (unsigned char b : place) EXPECT_EQ(b, 0);
    EXPECT_EQ(entry->mLifecycle.mpCastToConcrete, nullptr);

    // Records, the lookup map and the range have no CastToConcrete.
    for (MetaClassGetter getter :
         {DlgTypeRegGetter<DlgNodeCriteria>(), DlgTypeRegGetter<DlgNodeInstanceSequence::ElemInstanceData>(),
          DlgTypeRegGetter<DlgNodeInstanceParallel::ElemInstanceData>(), DlgTypeRegGetter<LanguageLookupMap>(),
          DlgTypeRegGetter<LanguageLookupMap::DlgIDSet>(), DlgTypeRegGetter<TRange<MetaULong>>()}) {
        MetaClassDescription* d = getter();
        SCOPED_TRACE(d->GetTypeName().c_str());
        EXPECT_EQ(d->mLifecycle.mpCastToConcrete, nullptr);
        void* obj = d->NewObject();
        ASSERT_NE(obj, nullptr);
        void* copy = EngineHeap::Alloc(d->mClassSize, d->GetBlockAlignment(8));
        d->CopyConstructObject(copy, obj);
        d->DestroyObject(copy);
        EngineHeap::Free(copy);
        d->DeleteObject(obj);
    }

    // A base pointer and the base's description turn into the complete object and its own.
    auto* idle = static_cast<DlgNodeIdle*>(::GetMetaClassDescription<DlgNodeIdle>()->NewObject());
    auto* wait = static_cast<DlgNodeWait*>(::GetMetaClassDescription<DlgNodeWait>()->NewObject());
    auto* time = static_cast<DlgConditionTime*>(::GetMetaClassDescription<DlgConditionTime>()->NewObject());
    auto* element = static_cast<DlgNodeSequence::Element*>(
        ::GetMetaClassDescription<DlgNodeSequence::Element>()->NewObject());
    DlgChildSetConditionalCase cases;
    const struct {
        const char* what;
        void* base;
        MetaClassDescription* baseDesc;
        void* complete;
        MetaClassDescription* concrete;
    } casts[] = {
        {"idle as node", static_cast<DlgNode*>(idle), ::GetMetaClassDescription<DlgNode>(), idle,
         ::GetMetaClassDescription<DlgNodeIdle>()},
        {"idle as id owner", static_cast<DlgObjIDOwner*>(idle), ::GetMetaClassDescription<DlgObjIDOwner>(), idle,
         ::GetMetaClassDescription<DlgNodeIdle>()},
        {"wait as condition set", static_cast<DlgConditionSet*>(wait), ::GetMetaClassDescription<DlgConditionSet>(),
         wait, ::GetMetaClassDescription<DlgNodeWait>()},
        {"time as condition", static_cast<DlgCondition*>(time), condition, time,
         ::GetMetaClassDescription<DlgConditionTime>()},
        {"element as child", static_cast<DlgChild*>(element), ::GetMetaClassDescription<DlgChild>(), element,
         ::GetMetaClassDescription<DlgNodeSequence::Element>()},
        {"case set as set", static_cast<DlgChildSet*>(&cases), ::GetMetaClassDescription<DlgChildSet>(), &cases,
         ::GetMetaClassDescription<DlgChildSetConditionalCase>()},
    };
    for (const auto& c : casts) {
        SCOPED_TRACE(c.what);
        void* obj = c.base;
        MetaClassDescription* desc = c.baseDesc;
        MetaClassDescription::CastToConcrete(&obj, &desc);
        EXPECT_EQ(obj, c.complete);
        EXPECT_EQ(desc, c.concrete);
    }

    // The child kinds' type codes and kind records.
    const struct {
        DlgChild* child;
        int32_t type;
        const char* kind;
    } kinds[] = {
        {static_cast<DlgChild*>(::GetMetaClassDescription<DlgConditionalCase>()->NewObject()), 104, "Case"},
        {element, 103, "Element"},
        {static_cast<DlgChild*>(::GetMetaClassDescription<DlgNodeParallel::PElement>()->NewObject()), 106, "PElement"},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        EXPECT_EQ(k.child->GetType(), k.type);
        ASSERT_NE(k.child->GetTypeSymbol(), nullptr);
        EXPECT_EQ(k.child->GetTypeSymbol()->mName, Symbol(k.kind));
        EXPECT_EQ(k.child->GetTypeSymbol()->mType, k.type);
        EXPECT_EQ(k.child->GetObjectPtr(), k.child);
    }
    for (const auto& k : kinds)
        if (k.child != element) DlgChildSet::DeleteChild(k.child);
    DlgChildSet::DeleteChild(element);
    ::GetMetaClassDescription<DlgConditionTime>()->DeleteObject(time);
    DlgNodeDelete(idle);
    DlgNodeDelete(wait);
}

TEST_F(DlgTypeRegistrations, InstalledOperations) {
    MetaClassDescription* chore = ::GetMetaClassDescription<DlgNodeChore>();
    EXPECT_EQ(chore->FindOperation(MetaOperation_Serialize), &DlgNodeChore::MetaOperation_Serialize);
    EXPECT_EQ(chore->FindOperation(MetaOperation_PreloadDependantResources), &DlgNodeChore::MetaOperation_Preload);
    MetaClassDescription* exchange = ::GetMetaClassDescription<DlgNodeExchange>();
    EXPECT_EQ(exchange->FindOperation(MetaOperation_Serialize), &DlgNodeExchange::MetaOperation_Serialize);
    EXPECT_EQ(exchange->FindOperation(MetaOperation_PreloadDependantResources), &DlgNodeExchange::MetaOperation_Preload);
    EXPECT_EQ(exchange->FindOperation(MetaOperation_CollectObjectsOfType),
              &DlgNodeExchange::MetaOperation_CollectObjectsOfType);

    // The chore node's serialiser answers exactly 1 for a write that worked.
    DlgNodeChore node;
    node.mPriority = 7;
    MetaStream out;
    ASSERT_TRUE(out.Open(EmptyStream(), MetaStreamInterface::eMode_Write, 0));
    EXPECT_EQ(Meta::PerformOperation(&node, chore, nullptr, MetaOperation_Serialize, &out), 1);
    // ... and exactly 0 for a read that did not.
    DlgNodeChore back;
    EXPECT_EQ(ReadSection(&back, chore, ByteBuilder().U32(0).Get()), 0);

    // Notes and markers answer 1 to operation 4; the other kinds leave it to their bases.
    DlgNodeNotes notes;
    DlgNodeMarker marker;
    EXPECT_EQ(Meta::PerformOperation(&notes, ::GetMetaClassDescription<DlgNodeNotes>(), nullptr, MetaOperation_Op4,
                                     nullptr),
              eMetaOp_Succeed);
    EXPECT_EQ(Meta::PerformOperation(&marker, ::GetMetaClassDescription<DlgNodeMarker>(), nullptr, MetaOperation_Op4,
                                     nullptr),
              eMetaOp_Succeed);
    EXPECT_EQ(::GetMetaClassDescription<DlgNodeNotes>()->FindOperation(MetaOperation_Op4), &DlgOperationDone);
    EXPECT_EQ(::GetMetaClassDescription<DlgNodeMarker>()->FindOperation(MetaOperation_Op4), &DlgOperationDone);
    EXPECT_EQ(::GetMetaClassDescription<DlgNodeExit>()->FindOperation(MetaOperation_Op4), nullptr);

    // Every other type here installs none.
    for (MetaClassGetter getter :
         {DlgTypeRegGetter<DlgNodeExit>(), DlgTypeRegGetter<DlgNodeIdle>(), DlgTypeRegGetter<DlgNodeJump>(),
          DlgTypeRegGetter<DlgNodeSequence>(), DlgTypeRegGetter<DlgConditionalCase>(),
          DlgTypeRegGetter<DlgConditionTime>(), DlgTypeRegGetter<DlgNodeCriteria>(),
          DlgTypeRegGetter<DlgNodeExchange::Entry>(), DlgTypeRegGetter<LanguageLookupMap>(),
          DlgTypeRegGetter<LanguageLookupMap::DlgIDSet>(), DlgTypeRegGetter<TRange<MetaULong>>()}) {
        MetaClassDescription* d = getter();
        EXPECT_EQ(d->mpFirstOperation, nullptr) << d->GetTypeName().c_str();
    }
}

// The lookup map is found by its extension, and its ranges are stored bare inside a set.
TEST_F(DlgTypeRegistrations, TheLookupMapIsFoundByExtensionAndWritesItsRangesWithoutABlock) {
    for (const char* ext : {"llm", "LLM"})
        EXPECT_EQ(MetaClassDescription::FindByExtension(ext), ::GetMetaClassDescription<LanguageLookupMap>()) << ext;

    LanguageLookupMap::DlgIDSet set;
    set.mIDRange.min = MetaULong(3);
    set.mIDRange.max = MetaULong(9);
    set.mAdditionalIDs.insert(MetaULong(12));
    set.mhDlg = Handle<Dlg>(ResourceAddress("talk.dlog"));
    MetaClassDescription* d = ::GetMetaClassDescription<LanguageLookupMap::DlgIDSet>();
    const std::vector<uint8_t> bytes = MainSectionOf(&set, d);
    EXPECT_EQ(bytes, ByteBuilder()
                         .U32(3)
                         .U32(9)
                         .Block(ByteBuilder().U32(1).U32(12))
                         .Block(ByteBuilder().Sym("talk.dlog"))
                         .Get());
    LanguageLookupMap::DlgIDSet back;
    ASSERT_EQ(ReadSection(&back, d, bytes), eMetaOp_Succeed);
    EXPECT_EQ(uint32_t(back.mIDRange.min), 3u);
    EXPECT_EQ(uint32_t(back.mIDRange.max), 9u);
    EXPECT_TRUE(back.HasAdditional(12));
    EXPECT_EQ(back.mhDlg.GetObjectName(), Symbol("talk.dlog"));
}

} // namespace
