// The registered procedural, lip-sync, acting, rule, logic and idle types, the handles that
// name them and the plain arrays: their descriptions, their stored forms against hand-written
// fixtures (with every cut and seeded damage of each), and the behaviour reflection relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "anim/AnimOrChore.h"
#include "anim/Animation.h"
#include "anim/InverseKinematics.h"
#include "anim/PhonemeKey.h"
#include "anim/ProceduralEyes.h"
#include "anim/ProceduralLookAt.h"
#include "anim/support/KeyMutations.h"
#include "app/TypeRegistration.h"
#include "audio/VoiceData.h"
#include "chore/ActingPaletteClass.h"
#include "chore/Chore.h"
#include "chore/IdleSlotDefaults.h"
#include "chore/PhonemeTable.h"
#include "chore/StyleGuide.h"
#include "chore/support/ActingFixture.h"
#include "core/BlockPool.h"
#include "core/EngineHeap.h"
#include "meta/DArray.h"
#include "meta/Meta.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"
#include "meta/support/MemoryMetaStream.h"
#include "resource/Handle.h"
#include "scene/AudioData.h"
#include "scene/LogicGroup.h"
#include "scene/Rule.h"
#include "scene/Rules.h"

namespace {

std::string TypesIHex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char b[4];
    for (uint8_t c : bytes) {
        std::snprintf(b, sizeof b, "%02x ", c);
        out += b;
    }
    return out;
}

// An object a case writes or reads, and what frees it.
struct TypesIObject {
    std::shared_ptr<void> keep;
    void* obj = nullptr;
};

TypesIObject TypesIMade(MetaClassDescription* d) {
    void* p = d->NewObject();
    return {std::shared_ptr<void>(p, [d](void* q) { d->DeleteObject(q); }), p};
}

template <class T> TypesIObject TypesIOwn(std::unique_ptr<T> p) {
    T* raw = p.release();
    return {std::shared_ptr<void>(raw, [](void* q) { delete static_cast<T*>(q); }), raw};
}

bool TypesIEqual(void* a, void* b, MetaClassDescription* d) {
    MetaEquivalenceArgs args;
    args.mpOther = b;
    EXPECT_EQ(Meta::PerformOperation(a, d, nullptr, MetaOperation_Equivalence, &args), eMetaOp_Succeed);
    return args.mbEqual;
}

std::set<int> TypesIOperationIds(MetaClassDescription* d) {
    std::set<int> ids;
    for (MetaOperationDescription* op = d->mpFirstOperation; op; op = op->mpNext) ids.insert(op->mId);
    return ids;
}

// "name:type:flags" of every member, flags without the resolved bit.
std::vector<std::string> TypesIMembers(MetaClassDescription* d) {
    std::vector<std::string> out;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) {
        MetaClassDescription* type = m->GetMemberClassDescription();
        char flags[16];
        std::snprintf(flags, sizeof flags, "%x", unsigned(m->mFlags & ~uint32_t(MemberFlag_TypeResolved)));
        out.push_back(std::string(m->mpName) + ":" + (type ? type->GetTypeName().c_str() : "?") + ":" + flags);
    }
    return out;
}

class ProceduralActingLogicTypes : public actingtest::ActingFixture {
protected:
    void SetUp() override {
        ActingFixture::SetUp();
        RegisterMetaClassDescriptions();
    }
};

} // namespace

TEST_F(ProceduralActingLogicTypes, DescriptionsHoldTheListedFlagsMembersAndOperations) {
    const int kSer = 20, kCrc = 15, kLen = 11, kSetup = 2, kAdd = 3, kLoadDep = 13, kPreload = 54;
    const struct {
        const char* type;
        const char* extension; // null for none
        uint32_t flags;        // without the initialised bit
        std::vector<std::string> members;
        std::set<int> operations;
    } cases[] = {
        {"Procedural_LookAt", "look", 0,
         {"Baseclass_Animation:Animation:10", "mHostNode:String:0", "mTargetAgent:String:0", "mTargetNode:String:0",
          "mTargetOffset:Vector3:0", "mbUsePrivateNode:bool:0"},
         {kSer, kLen, kSetup, kAdd}},
        {"Procedural_LookAt::Constraint", nullptr, 0,
         {"mMaxLeftRight:float:0", "mMinLeftRight:float:0", "mMaxUp:float:0", "mMinUp:float:0",
          "mLeftRightFixedOffsset:float:0", "mUpDownFixedOffsset:float:0"},
         {}},
        {"Procedural_LookAt_Value", nullptr, 0,
         {"Baseclass_AnimatedValueInterface<Transform>:AnimatedValueInterface<Transform>:10"}, {kSer}},
        {"ProceduralEyes", nullptr, 0, {"Baseclass_Animation:Animation:10"}, {kSer, kLen, kSetup, kAdd}},
        {"InverseKinematicsBase", nullptr, 0x1, {}, {}},
        {"InverseKinematics", nullptr, 0,
         {"Baseclass_InverseKinematicsBase:InverseKinematicsBase:10", "mhTargetAnimation:HandleLock<Animation>:0"},
         {kSer, kLen, kAdd}},
        {"InverseKinematicsAttach", nullptr, 0, {"Baseclass_InverseKinematicsBase:InverseKinematicsBase:10"},
         {kLen, kAdd}},
        // The mixer (7) and computed-value (48) factories come from the driver's installers.
        {"PhonemeKey", nullptr, 0,
         {"mPhoneme:Symbol:0", "mFadeInTime:float:0", "mHoldTime:float:0", "mFadeOutTime:float:0",
          "mTargetContribution:float:0"},
         {23, kSer, 10, 9, 7, 48}},
        {"PhonemeTable", "ptable", 0,
         {"mName:String:20", "mContributionScaler:float:0",
          "mAnimations:Map<Symbol,PhonemeTable::PhonemeEntry,less<Symbol>>:0"},
         {kSer, 22, kLoadDep, kPreload}},
        {"PhonemeTable::PhonemeEntry", nullptr, 0,
         {"mAnimation:AnimOrChore:0", "mContributionScalar:float:0", "mTimeScalar:float:0"}, {}},
        {"ActingOverridablePropOwner", nullptr, 0, {"mSerializationFlags:Flags:0"}, {kSer}},
        {"ActingPaletteClass", nullptr, 0,
         {"Baseclass_UID::Generator:UID::Generator:10", "Baseclass_UID::Owner:UID::Owner:10",
          "Baseclass_ActingOverridablePropOwner:ActingOverridablePropOwner:10", "mName:String:0",
          "mPalettePtrs:DCArray<Ptr<ActingPalette>>:1", "mPaletteGroupPtrs:DCArray<Ptr<ActingPaletteGroup>>:1",
          "mAlternateNames:DCArray<String>:0", "mDefaultPaletteGroupID:int:0", "mFlags:Flags:0",
          "mInstantChange:bool:0"},
         {kLoadDep, kSer}},
        {"StyleGuide", "style", 0,
         {"Baseclass_UID::Generator:UID::Generator:10",
          "Baseclass_ActingOverridablePropOwner:ActingOverridablePropOwner:10", "mDefPaletteClassID:int:0",
          "mbGeneratesLookAts:bool:0", "mPaletteClassPtrs:DCArray<Ptr<ActingPaletteClass>>:1", "mFlags:Flags:0",
          "mbDisallowOverrun:bool:0", "mPaletteClasses:DCArray<ActingPaletteClass>:20", "mDefPaletteClassIndex:int:20"},
         {kLoadDep, 37, kSer}},
        {"StyleGuideRef", nullptr, 0,
         {"mhStyleGuide:Handle<StyleGuide>:0", "mPaletteClassUID:int:0", "mPaletteClassGroupUID:int:0",
          "mOverridden:bool:20", "mPaletteClassIndex:int:20", "mPalettesUsed:DArray<bool>:20"},
         {4, kSer}},
        {"Rule", nullptr, 0x804,
         {"mName:String:0", "mRuntimePropName:String:0", "mFlags:Flags:0", "mConditions:LogicGroup:0",
          "mActions:LogicGroup:0", "mElse:LogicGroup:0", "mAgentCategory:String:0"},
         {kSer, 18, 19}},
        {"Rules", "rules", 0,
         {"mFlags:Flags:0", "mhLogicProps:Handle<PropertySet>:0", "mRuleMap:Map<String,Rule*,less<String>>:1"},
         {kSer, 22}},
        {"LogicGroup", nullptr, 0,
         {"mOperator:int:0", "mItems:Map<String,LogicGroup::LogicItem,less<String>>:0",
          "mLogicGroups:DCArray<LogicGroup>:0", "mGroupOperator:int:0", "mType:int:0", "mName:String:0"},
         {}},
        {"LogicGroup::LogicItem", nullptr, 0,
         {"Baseclass_PropertySet:PropertySet:10", "mName:String:0", "mKeyNegateList:Map<Symbol,bool,less<Symbol>>:0",
          "mKeyComparisonList:Map<Symbol,int,less<Symbol>>:0", "mKeyActionList:Map<Symbol,int,less<Symbol>>:0"},
         {}},
        {"IdleSlotDefaults", nullptr, 0,
         {"mTransitionInDefault:IdleTransitionSettings:0", "mTransitionDefault:IdleTransitionSettings:0",
          "mTransitionOutDefault:IdleTransitionSettings:0", "mBasePriority:int:0", "mSlotFriendlyName:Symbol:0"},
         {18, 19}},
        {"IdleTransitionSettings", nullptr, 0, {"mTransitionTime:float:0", "mTransitionStyleDummy:int:0"},
         {4, 34, kSer, kCrc}},
        {"HandleLock<Animation>", nullptr, 0x4, {}, {kSer, kCrc, 23, 10, 9, 6}},
        {"DArray<bool>", nullptr, 0, {"mSize:int:0", "mCapacity:int:0"}, {kSer, kCrc}},
        {"DArray<unsignedint>", nullptr, 0, {"mSize:int:0", "mCapacity:int:0"}, {kSer, kCrc}},
    };
    // Not every one is listed by the driver: the getters build them on first use.
    GetMetaClassDescription<InverseKinematicsBase>();
    GetMetaClassDescription<PhonemeTable::PhonemeEntry>();
    GetMetaClassDescription<ActingPaletteClass>();
    GetMetaClassDescription<StyleGuide>();
    GetMetaClassDescription<StyleGuideRef>();
    GetMetaClassDescription<IdleTransitionSettings>();
    GetMetaClassDescription<HandleLock<Animation>>();
    GetMetaClassDescription<DArray<bool>>();
    GetMetaClassDescription<DArray<uint32_t>>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        MetaClassDescription* d = MetaClassDescription::FindBySymbol(Symbol(c.type));
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->mpExtension ? d->mpExtension : "(none)", c.extension ? c.extension : "(none)");
        EXPECT_EQ(d->mFlags & ~uint32_t(MetaFlag_Initialized), c.flags);
        EXPECT_EQ(TypesIMembers(d), c.members);
        EXPECT_EQ(TypesIOperationIds(d), c.operations);
    }
}

namespace {

// One stored form: the object written, a fresh object to read into, the fixture.
struct TypesIForm {
    const char* name;
    MetaClassDescription* desc;
    std::function<TypesIObject()> written;
    std::function<TypesIObject()> fresh;
    std::vector<uint8_t> fixture;
    // Reading mends the value (a palette class without groups gets its default group), so
    // what it writes next is not the fixture.
    bool mendedOnReading = false;
};

// A logic group as stored: operator, items, sub-groups, group operator, type, name "0".
ByteBuilder TypesIGroupForm(uint32_t op, uint32_t type) {
    return ByteBuilder()
        .U32(op)
        .Block(ByteBuilder().U32(0)) // mItems: no items
        .Block(ByteBuilder().U32(0)) // mLogicGroups: none
        .U32(op)
        .U32(type)
        .Block(ByteBuilder().Str("0"));
}

// The acting part without overrides: the marker, then the flags with bit 0 (nothing more).
ByteBuilder TypesINoOverrides() { return ByteBuilder().U32(0xBEEFF00Du).U32(1); }

// A new guide with its acting keys taken out, so its owner part stores no set.
std::unique_ptr<StyleGuide> TypesIBareGuide() {
    auto guide = std::make_unique<StyleGuide>();
    if (PropertySet* own = guide->GetOverrideProps()) own->ClearKeys(false);
    return guide;
}

// A new phoneme table: empty name, scaler 1, then the twelve entries in ascending key
// order, each an empty AnimOrChore (two empty handles) and both scalars 1.
std::vector<uint8_t> TypesINewPhonemeTableForm() {
    std::vector<Symbol> keys;
    for (const char* n : {"AA", "EE", "I", "O", "U", "MM", "FV", "TH", "LL", "NN", "SH", "Default"})
        keys.push_back(Symbol(n));
    std::sort(keys.begin(), keys.end(), [](Symbol a, Symbol b) { return a.GetCRC() < b.GetCRC(); });
    ByteBuilder entries;
    entries.U32(12);
    for (Symbol key : keys) {
        entries.U64(key.GetCRC())
            .Block(ByteBuilder().Block(ByteBuilder().U64(0)).Block(ByteBuilder().U64(0))) // mAnimation
            .F32(1.0f)                                                                    // mContributionScalar
            .F32(1.0f);                                                                   // mTimeScalar
    }
    return ByteBuilder().Block(ByteBuilder().Str("")).F32(1.0f).Block(entries).Get();
}

std::vector<TypesIForm> TypesIForms() {
    auto made = [](MetaClassDescription* d) { return [d] { return TypesIMade(d); }; };
    // The owner is abstract: its part of a style guide is written and read.
    auto ownerOfGuide = [] {
        auto guide = TypesIBareGuide();
        ActingOverridablePropOwner* owner = guide.get();
        TypesIObject o = TypesIOwn(std::move(guide));
        o.obj = owner;
        return o;
    };
    std::vector<TypesIForm> forms;
    forms.push_back({"IdleTransitionSettings", GetMetaClassDescription<IdleTransitionSettings>(),
                     [] {
                         auto t = std::make_unique<IdleTransitionSettings>();
                         t->mTransitionTime = 1.5f;
                         t->mTransitionStyle = IdleTransitionSettings::eStyleLinear;
                         t->mTransitionStyleDummy = 9; // replaced by the style when written
                         return TypesIOwn(std::move(t));
                     },
                     made(GetMetaClassDescription<IdleTransitionSettings>()),
                     ByteBuilder().F32(1.5f).U32(3).Get()});
    forms.push_back({"Rule", GetMetaClassDescription<Rule>(),
                     [] {
                         auto r = std::make_unique<Rule>();
                         r->mName = "open";
                         r->mAgentCategory = "door";
                         return TypesIOwn(std::move(r));
                     },
                     made(GetMetaClassDescription<Rule>()),
                     ByteBuilder()
                         .Block(ByteBuilder().Str("open"))  // mName
                         .Block(ByteBuilder().Str(""))      // mRuntimePropName
                         .U32(3)                            // mFlags: a new rule's
                         .Block(TypesIGroupForm(1, 1))      // mConditions
                         .Block(TypesIGroupForm(1, 2))      // mActions
                         .Block(TypesIGroupForm(1, 2))      // mElse
                         .Block(ByteBuilder().Str("door"))  // mAgentCategory, last
                         .Get()});
    forms.push_back({"StyleGuide", GetMetaClassDescription<StyleGuide>(),
                     [] { return TypesIOwn(TypesIBareGuide()); }, [] { return TypesIOwn(TypesIBareGuide()); },
                     ByteBuilder()
                         .Block(ByteBuilder().U32(1))     // Baseclass_UID::Generator: the next id
                         .Block(TypesINoOverrides())      // Baseclass_ActingOverridablePropOwner
                         .U32(0xFFFFFFFFu)                // mDefPaletteClassID: none
                         .U8('1')                         // mbGeneratesLookAts
                         .U32(1)                          // mFlags: bit 0, the current form
                         .U8('0')                         // mbDisallowOverrun
                         .Block(ByteBuilder().U32(0))     // mPaletteClasses (by value): none
                         .U32(0xFFFFFFFFu)                // mDefPaletteClassIndex
                         .U32(0)                          // the class count
                         .Get()});
    forms.push_back({"ActingPaletteClass", GetMetaClassDescription<ActingPaletteClass>(),
                     [] {
                         auto c = std::make_unique<ActingPaletteClass>();
                         c->RemoveAllGroups();
                         c->mDefaultPaletteGroupID = -1; // no group, so none is named
                         c->mName = "calm";
                         c->GetAlternateNames().PushBack(String("still"));
                         return TypesIOwn(std::move(c));
                     },
                     made(GetMetaClassDescription<ActingPaletteClass>()),
                     ByteBuilder()
                         .Block(ByteBuilder().U32(2))                 // Baseclass_UID::Generator
                         .Block(ByteBuilder().U32(0xFFFFFFFFu))       // Baseclass_UID::Owner: no id
                         .Block(TypesINoOverrides())                  // Baseclass_ActingOverridablePropOwner
                         .Block(ByteBuilder().Str("calm"))            // mName
                         .Block(ByteBuilder().U32(1).Str("still"))    // mAlternateNames
                         .U32(0xFFFFFFFFu)                            // mDefaultPaletteGroupID: none
                         .U32(1)                                      // mFlags: bit 0, set on writing
                         .U8('0')                                     // mInstantChange
                         .U32(0)                                      // the palette count
                         .U32(0)                                      // the group count
                         .Get(),
                     true});
    forms.push_back({"ActingOverridablePropOwner", GetMetaClassDescription<ActingOverridablePropOwner>(), ownerOfGuide,
                     ownerOfGuide, TypesINoOverrides().Get()});
    forms.push_back({"StyleGuideRef", GetMetaClassDescription<StyleGuideRef>(),
                     [] {
                         auto r = std::make_unique<StyleGuideRef>();
                         r->mPaletteClassUID = 7;
                         r->mPaletteClassGroupUID = 8;
                         r->mPalettesUsed.PushBack(true);
                         r->mPalettesUsed.PushBack(false);
                         return TypesIOwn(std::move(r));
                     },
                     made(GetMetaClassDescription<StyleGuideRef>()),
                     ByteBuilder()
                         .Block(ByteBuilder().U64(0))                        // mhStyleGuide: empty
                         .U32(7)                                             // mPaletteClassUID
                         .U32(8)                                             // mPaletteClassGroupUID
                         .U8('0')                                            // mOverridden
                         .U32(0xFFFFFFFFu)                                   // mPaletteClassIndex
                         .Block(ByteBuilder().U32(2).U8('1').U8('0'))        // mPalettesUsed
                         .Get()});
    forms.push_back({"Rules", GetMetaClassDescription<Rules>(), made(GetMetaClassDescription<Rules>()),
                     made(GetMetaClassDescription<Rules>()),
                     ByteBuilder()
                         .U32(1)                      // mFlags: inactive
                         .Block(ByteBuilder().U64(0)) // mhLogicProps: no game-logic set here
                         .Block(ByteBuilder().U32(0)) // the rule names (mRuleMap is not walked)
                         .Get()});
    forms.push_back({"LogicGroup", GetMetaClassDescription<LogicGroup>(), made(GetMetaClassDescription<LogicGroup>()),
                     made(GetMetaClassDescription<LogicGroup>()), TypesIGroupForm(1, 1).Get()});
    forms.push_back({"LogicGroup::LogicItem", GetMetaClassDescription<LogicGroup::LogicItem>(),
                     [] { return TypesIOwn(std::make_unique<LogicGroup::LogicItem>(String("item"))); },
                     made(GetMetaClassDescription<LogicGroup::LogicItem>()),
                     ByteBuilder()
                         // Baseclass_PropertySet: version 1, flags 0x20 (a logic item's), no
                         // parents, no key groups.
                         .Block(ByteBuilder().U32(1).U32(0x20).U32(0).U32(0))
                         .Block(ByteBuilder().Str("item")) // mName
                         .Block(ByteBuilder().U32(0))      // mKeyNegateList
                         .Block(ByteBuilder().U32(0))      // mKeyComparisonList
                         .Block(ByteBuilder().U32(0))      // mKeyActionList
                         .Get()});
    forms.push_back({"Procedural_LookAt", GetMetaClassDescription<Procedural_LookAt>(),
                     made(GetMetaClassDescription<Procedural_LookAt>()),
                     made(GetMetaClassDescription<Procedural_LookAt>()),
                     // The Animation part alone: version, flags, name, length 1, additive
                     // mask, tool props, then the value block holding the count 0 (the
                     // look's own value is never stored).
                     ByteBuilder()
                         .U32(4)
                         .U32(0)
                         .U64(0)
                         .F32(1.0f)
                         .F32(0.0f)
                         .U8('0')
                         .Block(ByteBuilder().U32(0))
                         .Get()});
    forms.push_back({"Procedural_LookAt::Constraint", GetMetaClassDescription<Procedural_LookAt::Constraint>(),
                     made(GetMetaClassDescription<Procedural_LookAt::Constraint>()),
                     made(GetMetaClassDescription<Procedural_LookAt::Constraint>()),
                     ByteBuilder().Floats({30.0f, -30.0f, 35.0f, -20.0f, 0.0f, 0.0f}).Get()});
    forms.push_back({"ProceduralEyes", GetMetaClassDescription<ProceduralEyes>(),
                     made(GetMetaClassDescription<ProceduralEyes>()), made(GetMetaClassDescription<ProceduralEyes>()),
                     {}});
    forms.push_back({"PhonemeTable", GetMetaClassDescription<PhonemeTable>(),
                     made(GetMetaClassDescription<PhonemeTable>()), made(GetMetaClassDescription<PhonemeTable>()),
                     TypesINewPhonemeTableForm()});
    forms.push_back({"InverseKinematics", GetMetaClassDescription<InverseKinematics>(),
                     made(GetMetaClassDescription<InverseKinematics>()),
                     made(GetMetaClassDescription<InverseKinematics>()),
                     ByteBuilder().Block(ByteBuilder().U64(0)).Get()}); // mhTargetAnimation: empty
    return forms;
}

} // namespace

TEST_F(ProceduralActingLogicTypes, StoredFormsMatchTheirHandWrittenFixtures) {
    for (const TypesIForm& f : TypesIForms()) {
        SCOPED_TRACE(f.name);
        TypesIObject written = f.written();
        ASSERT_NE(written.obj, nullptr);
        const std::vector<uint8_t> bytes = MainSectionOf(written.obj, f.desc);
        EXPECT_EQ(bytes, f.fixture) << "written: " << TypesIHex(bytes);
        TypesIObject back = f.fresh();
        if (ReadSection(back.obj, f.desc, f.fixture) != eMetaOp_Succeed) {
            ADD_FAILURE() << "the fixture does not read";
            continue;
        }
        const std::vector<uint8_t> again = MainSectionOf(back.obj, f.desc);
        if (f.mendedOnReading) {
            EXPECT_NE(again, f.fixture);
            continue;
        }
        EXPECT_EQ(again, f.fixture) << "read back and written again: " << TypesIHex(again);
    }
}

TEST_F(ProceduralActingLogicTypes, EveryCutAndSeededDamageOfAFixtureLoadsOrFailsCleanly) {
    for (const TypesIForm& f : TypesIForms()) {
        SCOPED_TRACE(f.name);
        for (size_t cut = 0; cut < f.fixture.size(); ++cut) {
            TypesIObject partial = f.fresh();
            EXPECT_NE(ReadSection(partial.obj, f.desc, std::vector<uint8_t>(f.fixture.begin(), f.fixture.begin() + long(cut))),
                      eMetaOp_Succeed)
                << "cut at " << cut << " of " << f.fixture.size();
        }
        int loaded = 0;
        for (uint32_t seed = 1; seed <= 1000; ++seed) {
            TypesIObject damaged = f.fresh();
            if (ReadSection(damaged.obj, f.desc, MutatedBytes(f.fixture, seed)) == eMetaOp_Succeed) {
                ++loaded;
                // What loads is a value of the type: it writes a form that reads again.
                const std::vector<uint8_t> again = MainSectionOf(damaged.obj, f.desc);
                TypesIObject reread = f.fresh();
                EXPECT_EQ(ReadSection(reread.obj, f.desc, again), eMetaOp_Succeed) << "seed " << seed;
            }
        }
        std::printf("%s: %d of 1000 damaged forms loaded\n", f.name, loaded);
    }
}

namespace {

// obj written member by member with the default serialiser (not the type's own operation),
// as a whole stream.
std::vector<uint8_t> TypesIDefaultForm(void* obj, MetaClassDescription* d) {
    MetaStream s;
    Ptr<DataStream> out = EmptyStream();
    if (!s.Open(out, MetaStreamInterface::eMode_Write, 0)) return {};
    if (Meta::MetaOperation_Serialize(obj, d, nullptr, &s) == eMetaOp_Fail || !s.Close()) return {};
    return BytesOf(out);
}

int TypesIDefaultRead(void* obj, MetaClassDescription* d, const std::vector<uint8_t>& bytes) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStreamInterface::eMode_Read, 0)) return eMetaOp_Fail;
    return Meta::MetaOperation_Serialize(obj, d, nullptr, &s);
}

} // namespace

TEST_F(ProceduralActingLogicTypes, TheDefaultSerialiserPassesOverThePointerArraysAndTheRuleMap) {
    ActingPaletteClass paletteClass;
    ASSERT_NE(paletteClass.AddPalette(), nullptr);
    StyleGuide guide;
    ASSERT_NE(guide.GetUserPaletteClass(), nullptr);
    Rules rules;
    rules.mRuleMap["r"] = new Rule;
    rules.mRuleMap["r"]->mName = "r";
    DCArray<Ptr<ActingPalette>> noPalettes;
    DCArray<Ptr<ActingPaletteClass>> noClasses;
    Map<String, Rule*> noRules;
    const struct {
        const char* what;
        void* obj;
        MetaClassDescription* d;
        std::function<int()> held;  // entries of the passed-over member
        std::function<void()> swap; // moves them out and back
    } cases[] = {
        {"palette class", &paletteClass, GetMetaClassDescription<ActingPaletteClass>(),
         [&] { return paletteClass.GetPalettes().GetSize(); },
         [&] { std::swap(paletteClass.GetPalettes(), noPalettes); }},
        {"style guide", &guide, GetMetaClassDescription<StyleGuide>(), [&] { return guide.GetPaletteClassCount(); },
         [&] { std::swap(guide.mPaletteClassPtrs, noClasses); }},
        {"rules", &rules, GetMetaClassDescription<Rules>(), [&] { return int(rules.mRuleMap.size()); },
         [&] { std::swap(rules.mRuleMap, noRules); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = c.held();
        ASSERT_GT(before, 0);
        const std::vector<uint8_t> holding = TypesIDefaultForm(c.obj, c.d);
        c.swap();
        ASSERT_EQ(c.held(), 0);
        const std::vector<uint8_t> without = TypesIDefaultForm(c.obj, c.d);
        c.swap();
        ASSERT_FALSE(without.empty());
        EXPECT_EQ(holding, without) << "the pointers are not written";
        EXPECT_NE(TypesIDefaultRead(c.obj, c.d, without), eMetaOp_Fail);
        EXPECT_EQ(c.held(), before) << "nor read over";
    }
}

TEST_F(ProceduralActingLogicTypes, EquivalenceIgnoresTheNoEquivalenceMembersOfReferencesAndGuides) {
    MetaClassDescription* refDesc = GetMetaClassDescription<StyleGuideRef>();
    StyleGuideRef a, b;
    b.mOverridden = true;
    b.mPaletteClassIndex = 3;
    b.mPalettesUsed.PushBack(true);
    EXPECT_TRUE(TypesIEqual(&a, &b, refDesc));
    b.mPaletteClassGroupUID = 5;
    EXPECT_FALSE(TypesIEqual(&a, &b, refDesc));

    MetaClassDescription* guideDesc = GetMetaClassDescription<StyleGuide>();
    StyleGuide g, h;
    h.mDefPaletteClassIndex = 2;
    h.mPaletteClasses.PushBack(ActingPaletteClass());
    EXPECT_TRUE(TypesIEqual(&g, &h, guideDesc));
    h.mbDisallowOverrun = true;
    EXPECT_FALSE(TypesIEqual(&g, &h, guideDesc));
}

TEST_F(ProceduralActingLogicTypes, CopyingAStyleGuideThroughItsDescriptionLeavesTheTargetAsConstructed) {
    MetaClassDescription* d = GetMetaClassDescription<StyleGuide>();
    alignas(StyleGuide) unsigned char place[sizeof(StyleGuide)];
    d->ConstructObject(place);
    StyleGuide source;
    source.mDefPaletteClassID = 12;
    source.mbDisallowOverrun = true;
    ASSERT_NE(source.GetUserPaletteClass(), nullptr);
    d->CopyConstructObject(place, &source);
    auto* target = reinterpret_cast<StyleGuide*>(place);
    EXPECT_EQ(target->mDefPaletteClassID, -1);
    EXPECT_FALSE(target->mbDisallowOverrun);
    EXPECT_EQ(target->GetPaletteClassCount(), 0);
    d->DestroyObject(place);
    // A description copy never stands in for a value copy (a conversion of a guide into a
    // guide must not destroy the new one and leave it so).
    EXPECT_EQ(d->mLifecycle.mpCopyConstruct, nullptr);
}

TEST_F(ProceduralActingLogicTypes, LogicItemsComeFromTheEngineHeap) {
    MetaClassDescription* d = GetMetaClassDescription<LogicGroup::LogicItem>();
    const uint32_t before = EngineHeap::GetBytesInUse();
    void* item = d->NewObject();
    ASSERT_NE(item, nullptr);
    const uint32_t held = EngineHeap::GetBytesInUse();
    EXPECT_GE(held - before, sizeof(LogicGroup::LogicItem));
    d->DeleteObject(item);
    // A pooled block would go back to its pool, not to the heap.
    EXPECT_GE(held - EngineHeap::GetBytesInUse(), sizeof(LogicGroup::LogicItem));
}

TEST_F(ProceduralActingLogicTypes, InverseKinematicsStoresOnlyItsTargetAndTheLookValueNothing) {
    MetaClassDescription* ik = GetMetaClassDescription<InverseKinematics>();
    TypesIObject o = TypesIMade(ik);
    auto* object = static_cast<InverseKinematics*>(o.obj);
    object->mTargetNode = Symbol("hand");
    object->mhTargetAnimation = Handle<Animation>(ResourceAddress("reach.anm"));
    const std::vector<uint8_t> form = MainSectionOf(object, ik);
    // The lock handle in its block: the name, then the class of the record.
    EXPECT_EQ(form, ByteBuilder()
                        .Block(ByteBuilder().Sym("reach.anm").U64(Symbol("Animation").GetCRC()))
                        .Get())
        << TypesIHex(form);
    TypesIObject back = TypesIMade(ik);
    ASSERT_EQ(ReadSection(back.obj, ik, form), eMetaOp_Succeed);
    auto* read = static_cast<InverseKinematics*>(back.obj);
    EXPECT_EQ(read->mhTargetAnimation.GetObjectName(), Symbol("reach.anm"));
    EXPECT_EQ(read->mhTargetAnimation.GetHandleObjectInfo()->GetLockCount(), 2) << "each lock handle holds one";

    MetaClassDescription* valueDesc = GetMetaClassDescription<Procedural_LookAt_Value>();
    Procedural_LookAt look;
    std::vector<uint8_t> valueForm{1};
    EXPECT_TRUE(WriteMainSection(&look.GetLookValue(), valueDesc, valueForm));
    EXPECT_TRUE(valueForm.empty());
    EXPECT_EQ(ReadSection(&look.GetLookValue(), valueDesc, {}), eMetaOp_Succeed);
}

TEST_F(ProceduralActingLogicTypes, PhonemeKeysAndTables) {
    MetaClassDescription* keyDesc = GetMetaClassDescription<PhonemeKey>();
    TypesIObject made = TypesIMade(keyDesc);
    const auto& fresh = *static_cast<PhonemeKey*>(made.obj);
    EXPECT_EQ(fresh.mPhoneme, Symbol("Neutral"));
    EXPECT_EQ(fresh.mFadeInTime, 0.0f);
    EXPECT_EQ(fresh.mHoldTime, 0.0f);
    EXPECT_EQ(fresh.mFadeOutTime, 0.0f);
    EXPECT_EQ(fresh.mTargetContribution, 1.0f);

    const struct {
        const char* text;
        int result;
        const char* phoneme;
        float in, hold, out, target;
    } texts[] = {
        {"AA 0.1 0.2", eMetaOp_Succeed, "AA", 0.1f, 0.2f, 0.0f, 1.0f},
        {"MM 1 2 3 0.5", eMetaOp_Succeed, "MM", 1.0f, 2.0f, 3.0f, 0.5f},
        {"FV", eMetaOp_Succeed, "FV", 0.0f, 0.0f, 0.0f, 1.0f},
        {"", eMetaOp_Fail, "EE", 4.0f, 5.0f, 6.0f, 0.25f},
        {"   ", eMetaOp_Fail, "EE", 4.0f, 5.0f, 6.0f, 0.25f},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.text);
        PhonemeKey key{Symbol("EE"), 4.0f, 5.0f, 6.0f, 0.25f};
        String text(t.text);
        EXPECT_EQ(Meta::PerformOperation(&key, keyDesc, nullptr, MetaOperation_FromString, &text), t.result);
        EXPECT_EQ(key.mPhoneme, Symbol(t.phoneme));
        EXPECT_FLOAT_EQ(key.mFadeInTime, t.in);
        EXPECT_FLOAT_EQ(key.mHoldTime, t.hold);
        EXPECT_FLOAT_EQ(key.mFadeOutTime, t.out);
        EXPECT_FLOAT_EQ(key.mTargetContribution, t.target);
    }
    String none;
    PhonemeKey quiet;
    EXPECT_EQ(Meta::PerformOperation(&quiet, keyDesc, nullptr, MetaOperation_ToString, &none), eMetaOp_Fail);
    EXPECT_TRUE(none.empty());

    PhonemeKey a, b;
    EXPECT_TRUE(TypesIEqual(&a, &b, keyDesc));
    b.mTargetContribution = 0.5f;
    EXPECT_FALSE(TypesIEqual(&a, &b, keyDesc));

    MetaClassDescription* tableDesc = GetMetaClassDescription<PhonemeTable>();
    TypesIObject tableMade = TypesIMade(tableDesc);
    auto& table = *static_cast<PhonemeTable*>(tableMade.obj);
    EXPECT_TRUE(table.mName.empty());
    EXPECT_EQ(table.mContributionScaler, 1.0f);
    std::set<Symbol> keys;
    for (const auto& [key, entry] : table.mAnimations) {
        keys.insert(key);
        EXPECT_EQ(entry.mContributionScalar, 1.0f);
        EXPECT_EQ(entry.mTimeScalar, 1.0f);
    }
    std::set<Symbol> expected;
    for (const char* n : {"AA", "EE", "I", "O", "U", "MM", "FV", "TH", "LL", "NN", "SH", "Default"})
        expected.insert(Symbol(n));
    EXPECT_EQ(keys, expected);

    PhonemeTable named, other;
    named.mName = "lips";
    EXPECT_TRUE(TypesIEqual(&named, &other, tableDesc));
    other.mContributionScaler = 0.5f;
    EXPECT_FALSE(TypesIEqual(&named, &other, tableDesc));
}

TEST_F(ProceduralActingLogicTypes, ProceduralLengthsCopiesAndNames) {
    float length = 0.0f;
    InverseKinematicsAttach attach;
    EXPECT_EQ(Meta::PerformOperation(&attach, GetMetaClassDescription<InverseKinematicsAttach>(), nullptr,
                                     MetaOperation_GetLength, &length),
              eMetaOp_Succeed);
    EXPECT_EQ(length, 1.0f);
    InverseKinematics ik;
    length = 0.0f;
    EXPECT_EQ(Meta::PerformOperation(&ik, GetMetaClassDescription<InverseKinematics>(), nullptr,
                                     MetaOperation_GetLength, &length),
              eMetaOp_Succeed);
    EXPECT_EQ(length, 1.0f);

    MetaClassDescription* lookDesc = GetMetaClassDescription<Procedural_LookAt>();
    Procedural_LookAt source;
    DCArray<Procedural_LookAt::Constraint> windows;
    for (float f : {10.0f, 20.0f, 30.0f}) {
        Procedural_LookAt::Constraint c;
        c.mMaxLeftRight = f;
        c.mUpDownFixedOffsset = -f;
        windows.PushBack(c);
    }
    source.SetConstraints(windows);
    ASSERT_NE(lookDesc->mLifecycle.mpCopyConstruct, nullptr);
    alignas(Procedural_LookAt) unsigned char place[sizeof(Procedural_LookAt)];
    lookDesc->CopyConstructObject(place, &source);
    auto* copy = reinterpret_cast<Procedural_LookAt*>(place);
    ASSERT_EQ(copy->GetConstraints().GetSize(), 3);
    for (int i = 0; i < 3; ++i) {
        const Procedural_LookAt::Constraint& mine = copy->GetConstraints()[i];
        const Procedural_LookAt::Constraint& theirs = source.GetConstraints()[i];
        EXPECT_NE(&mine, &theirs) << "storage of its own";
        EXPECT_EQ(std::memcmp(&mine, &theirs, sizeof mine), 0);
    }
    lookDesc->DestroyObject(place);

    // Read from a resource, the look takes the resource's name; without one, its host node's.
    Procedural_LookAt stored;
    stored.mName = Symbol("glance");
    const std::vector<uint8_t> form = MainSectionOf(&stored, lookDesc);
    TypesIObject fromResource = TypesIMade(lookDesc);
    auto* look = static_cast<Procedural_LookAt*>(fromResource.obj);
    ASSERT_EQ(ReadSection(look, lookDesc, form, MetaStream::kTagVersion5, Symbol("glance.look")), eMetaOp_Succeed);
    EXPECT_EQ(look->GetHostNodeSymbol(), Symbol("glance.look"));
    EXPECT_EQ(look->GetPrivateNodeSymbol(), Symbol("glance.look:procedural look"));
    EXPECT_EQ(look->GetLookValue().GetName(), Symbol("glance.look:procedural look"));
    TypesIObject unnamed = TypesIMade(lookDesc);
    auto* plain = static_cast<Procedural_LookAt*>(unnamed.obj);
    plain->mHostNode = "neck";
    ASSERT_EQ(ReadSection(plain, lookDesc, form), eMetaOp_Succeed);
    EXPECT_EQ(plain->GetPrivateNodeSymbol(), Symbol("neck:procedural look"));
}

TEST_F(ProceduralActingLogicTypes, TheHandleFamilyInstallsItsOperationsAndTheMixersWhereListed) {
    const std::set<int> shared = {20, 15, 9, 6, 13, 24, 48, 10, 54};
    const struct {
        MetaClassDescription* d;
        const char* name;
        bool mixer;
    } cases[] = {
        {GetMetaClassDescription<Handle<StyleGuide>>(), "Handle<StyleGuide>", true},
        {GetMetaClassDescription<Handle<Rules>>(), "Handle<Rules>", true},
        {GetMetaClassDescription<Handle<VoiceData>>(), "Handle<VoiceData>", false},
        {GetMetaClassDescription<Handle<AudioData>>(), "Handle<AudioData>", true},
        {GetMetaClassDescription<Handle<AnimOrChore>>(), "Handle<AnimOrChore>", true},
        {GetMetaClassDescription<Handle<PhonemeTable>>(), "Handle<PhonemeTable>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.d->GetTypeName(), c.name);
        EXPECT_EQ(c.d->mFlags & ~uint32_t(MetaFlag_Initialized), 0x20004u);
        EXPECT_EQ(TypesIMembers(c.d), std::vector<std::string>{"Baseclass_HandleBase:HandleBase:10"});
        std::set<int> want = shared;
        if (c.mixer) want.insert(7);
        EXPECT_EQ(TypesIOperationIds(c.d), want);
    }
}

TEST_F(ProceduralActingLogicTypes, HandlesStoreTheirNameAsASymbolAndReadOlderTextNames) {
    MetaClassDescription* d = GetMetaClassDescription<Handle<StyleGuide>>();
    Handle<StyleGuide> guide(ResourceAddress("calm.style"));
    EXPECT_EQ(MainSectionOf(&guide, d), ByteBuilder().Sym("calm.style").Get());

    const uint32_t kVersion4 = MetaStream::kTagVersion1 + 3;
    Handle<StyleGuide> older;
    ASSERT_EQ(ReadSection(&older, d, ByteBuilder().Str("loud.style").Get(), kVersion4), eMetaOp_Succeed);
    EXPECT_EQ(older.GetObjectName(), Symbol("loud.style"));
    EXPECT_EQ(older.GetObjectClass(), GetMetaClassDescription<StyleGuide>());

    // An empty name leaves a set handle as it was, in either form.
    ASSERT_EQ(ReadSection(&older, d, ByteBuilder().U64(0).Get()), eMetaOp_Succeed);
    EXPECT_EQ(older.GetObjectName(), Symbol("loud.style"));
    ASSERT_EQ(ReadSection(&older, d, ByteBuilder().Str("").Get(), kVersion4), eMetaOp_Succeed);
    EXPECT_EQ(older.GetObjectName(), Symbol("loud.style"));
}

// A handle value of any handle type converts by its name into the target's type. The cache
// keeps one class per name: while the chore's record names "wave.chore", a style guide of
// that name cannot be had and the conversion takes the empty record (reported), never the
// chore's record under the guide's type.
TEST_F(ProceduralActingLogicTypes, HandleValuesConvertByTheirNameIntoTheTargetsType) {
    MetaClassDescription* d = GetMetaClassDescription<Handle<StyleGuide>>();
    auto convert = [d](Handle<StyleGuide>& target, const void* from, MetaClassDescription* type) {
        MetaConvertFromArgs args;
        args.mpFromObject = from;
        args.mpFromObjDescription = type;
        return Meta::PerformOperation(&target, d, nullptr, MetaOperation_ConvertFrom, &args);
    };
    Handle<StyleGuide> guide;
    // A name held by a record of the guide's class: that record.
    HandleBase untyped;
    untyped.SetObjectByAddress(ResourceAddress("loud.style"), GetMetaClassDescription<StyleGuide>());
    ASSERT_EQ(convert(guide, &untyped, GetMetaClassDescription<HandleBase>()), eMetaOp_Succeed);
    EXPECT_EQ(guide.GetObjectName(), Symbol("loud.style"));
    EXPECT_EQ(guide.GetObjectClass(), GetMetaClassDescription<StyleGuide>());

    Handle<Chore> chore(ResourceAddress("wave.chore"));
    ASSERT_EQ(convert(guide, &chore, GetMetaClassDescription<Handle<Chore>>()), eMetaOp_Succeed);
    EXPECT_EQ(guide.GetHandleObjectInfo(), mCache->GetEmptyRecord());

    String text("quiet.style");
    ASSERT_EQ(convert(guide, &text, GetMetaClassDescription<String>()), eMetaOp_Succeed);
    EXPECT_EQ(guide.GetObjectName(), Symbol("quiet.style"));

    // Anything else goes to the default conversion, which refuses it.
    int32_t number = 3;
    EXPECT_EQ(convert(guide, &number, GetMetaClassDescription<int32_t>()), eMetaOp_Fail);
    EXPECT_EQ(guide.GetObjectName(), Symbol("quiet.style"));
}

TEST_F(ProceduralActingLogicTypes, AComputedHandleTakesCallerStorageOnlyWhenItIsLargeEnough) {
    MetaClassDescription* d = GetMetaClassDescription<Handle<Rules>>();
    using Value = ComputedValueDerived<Handle<Rules>>;
    BlockPool* pool = BlockPool::FindForSize(sizeof(Value));
    ASSERT_NE(pool, nullptr);
    alignas(16) unsigned char storage[sizeof(Value) + 16];
    const struct {
        uint32_t size;
        bool inStorage;
    } cases[] = {{sizeof(Value), true}, {sizeof(Value) - 1, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const size_t pooled = pool->GetBytesInUse();
        MetaCreateComputedValueArgs args;
        args.mpBuffer = c.size ? storage : nullptr;
        args.mBufferSize = c.size;
        Handle<Rules> handle;
        ASSERT_EQ(Meta::PerformOperation(&handle, d, nullptr, MetaOperation_CreateComputedValue, &args),
                  eMetaOp_Succeed);
        ASSERT_NE(args.mpValue, nullptr);
        EXPECT_EQ(static_cast<void*>(args.mpValue) == static_cast<void*>(storage), c.inStorage);
        EXPECT_EQ(pool->GetBytesInUse() > pooled, !c.inStorage);
        auto* value = static_cast<Value*>(args.mpValue);
        EXPECT_TRUE(value->mValue.IsEmpty());
        ComputedValueBase::Release(args.mpValue);
        EXPECT_EQ(pool->GetBytesInUse(), pooled);
    }
}

TEST_F(ProceduralActingLogicTypes, ALockHandleOnAnAnimationKeepsEveryLockCountBalanced) {
    MetaClassDescription* d = GetMetaClassDescription<HandleLock<Animation>>();
    Handle<Animation> walk(ResourceAddress("walk.anm")), run(ResourceAddress("run.anm"));
    HandleObjectInfo* walkRecord = walk.GetHandleObjectInfo();
    HandleObjectInfo* runRecord = run.GetHandleObjectInfo();
    ASSERT_NE(walkRecord, nullptr);
    ASSERT_NE(runRecord, nullptr);
    {
        HandleLock<Animation> lock;
        String text("walk.anm");
        ASSERT_EQ(Meta::PerformOperation(&lock, d, nullptr, MetaOperation_FromString, &text), eMetaOp_Succeed);
        EXPECT_EQ(lock.GetHandleObjectInfo(), walkRecord);
        EXPECT_EQ(walkRecord->GetLockCount(), 1);

        text = "run.anm";
        ASSERT_EQ(Meta::PerformOperation(&lock, d, nullptr, MetaOperation_FromString, &text), eMetaOp_Succeed);
        EXPECT_EQ(walkRecord->GetLockCount(), 0);
        EXPECT_EQ(runRecord->GetLockCount(), 1);

        const struct {
            const void* from;
            MetaClassDescription* type;
            HandleObjectInfo* ends;
        } conversions[] = {
            {&walk, GetMetaClassDescription<Handle<Animation>>(), walkRecord},
            {&walk, GetMetaClassDescription<Handle<Animation>>(), walkRecord}, // the same record again
            {&text, GetMetaClassDescription<String>(), runRecord},
        };
        for (const auto& c : conversions) {
            MetaConvertFromArgs args;
            args.mpFromObject = c.from;
            args.mpFromObjDescription = c.type;
            ASSERT_EQ(Meta::PerformOperation(&lock, d, nullptr, MetaOperation_ConvertFrom, &args), eMetaOp_Succeed);
            EXPECT_EQ(lock.GetHandleObjectInfo(), c.ends);
            EXPECT_EQ(walkRecord->GetLockCount(), c.ends == walkRecord ? 1 : 0);
            EXPECT_EQ(runRecord->GetLockCount(), c.ends == runRecord ? 1 : 0);
        }
    }
    EXPECT_EQ(walkRecord->GetLockCount(), 0);
    EXPECT_EQ(runRecord->GetLockCount(), 0);
}

namespace {

template <class T> std::vector<uint8_t> TypesIArrayForm(DArray<T>& a) {
    MemoryMetaStream w(MetaStreamInterface::eMode_Write);
    EXPECT_EQ(Meta::PerformOperation(&a, GetMetaClassDescription<DArray<T>>(), nullptr, MetaOperation_Serialize, &w),
              eMetaOp_Succeed);
    return w.mBytes;
}

template <class T> int TypesIArrayRead(DArray<T>& a, const std::vector<uint8_t>& bytes) {
    MemoryMetaStream r(MetaStreamInterface::eMode_Read);
    r.mBytes = bytes;
    r.SetStreamFlags(MetaStreamInterface::eStreamFlag_SkipVersionCheck);
    return Meta::PerformOperation(&a, GetMetaClassDescription<DArray<T>>(), nullptr, MetaOperation_Serialize, &r);
}

} // namespace

TEST(ProceduralActingLogicArrays, CountThenElementsAppendedAfterTheHeldOnes) {
    DArray<bool> empty;
    EXPECT_EQ(TypesIArrayForm(empty), ByteBuilder().U32(0).Get()) << "the count alone";
    DArray<bool> flags;
    flags.PushBack(true);
    flags.PushBack(false);
    EXPECT_EQ(TypesIArrayForm(flags), ByteBuilder().U32(2).U8('1').U8('0').Get());
    ASSERT_EQ(TypesIArrayRead(flags, ByteBuilder().U32(0).Get()), eMetaOp_Succeed);
    EXPECT_EQ(flags.GetSize(), 2) << "a stored count 0 changes nothing";

    DArray<uint32_t> held;
    held.PushBack(1);
    held.PushBack(2);
    ASSERT_EQ(TypesIArrayRead(held, ByteBuilder().U32(3).U32(7).U32(8).U32(9).Get()), eMetaOp_Succeed);
    ASSERT_EQ(held.GetSize(), 5);
    const uint32_t want[] = {1, 2, 7, 8, 9};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(held[i], want[i]) << i;

    DArray<uint32_t> fresh;
    ASSERT_EQ(TypesIArrayRead(fresh, ByteBuilder().U32(3).U32(7).U32(8).U32(9).Get()), eMetaOp_Succeed);
    EXPECT_EQ(fresh.GetCapacity(), 3) << "the count is allocated first; no growth after it";

    // A count the bytes cannot hold reserves nothing.
    DArray<uint32_t> claimed;
    EXPECT_EQ(TypesIArrayRead(claimed, ByteBuilder().U32(0x40000000).U32(1).Get()), eMetaOp_Fail);
    EXPECT_LE(claimed.GetCapacity(), 1);

    // The CRC is the elements' alone.
    MetaObjectCrcArgs crc, crcAgain;
    ASSERT_EQ(Meta::PerformOperation(&flags, GetMetaClassDescription<DArray<bool>>(), nullptr,
                                     MetaOperation_ObjectCrc, &crc),
              eMetaOp_Succeed);
    flags[1] = true;
    ASSERT_EQ(Meta::PerformOperation(&flags, GetMetaClassDescription<DArray<bool>>(), nullptr,
                                     MetaOperation_ObjectCrc, &crcAgain),
              eMetaOp_Succeed);
    EXPECT_NE(crc.mCrc, crcAgain.mCrc);
}

TEST(ProceduralActingLogicArrays, ADescriptionCopyOfAnArrayWithoutElementsHoldsNoStorage) {
    MetaClassDescription* d = GetMetaClassDescription<DArray<bool>>();
    DArray<bool> roomy;
    ASSERT_TRUE(roomy.GrowCapacity(10));
    alignas(DArray<bool>) unsigned char place[sizeof(DArray<bool>)];
    d->CopyConstructObject(place, &roomy);
    auto* copy = reinterpret_cast<DArray<bool>*>(place);
    EXPECT_EQ(copy->GetSize(), 0);
    EXPECT_EQ(copy->GetCapacity(), 0);
    EXPECT_EQ(copy->GetData(), nullptr);
    d->DestroyObject(place);

    roomy.PushBack(true);
    d->CopyConstructObject(place, &roomy);
    EXPECT_EQ(copy->GetSize(), 1);
    EXPECT_EQ(copy->GetCapacity(), 10) << "the source's capacity";
    EXPECT_NE(copy->GetData(), roomy.GetData());
    d->DestroyObject(place);
}
