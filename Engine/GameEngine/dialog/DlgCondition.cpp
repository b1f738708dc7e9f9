#include "dialog/DlgCondition.h"

#include "dialog/DlgOwnedArrayMeta.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "scene/GameLogic.h"

// ---- condition bit table

namespace {
uint32_t gDlgConditionBits[DlgConditionBits::kEntries] = {};
} // namespace

uint32_t DlgConditionBits::Get(int index) { return index >= 0 && index < kEntries ? gDlgConditionBits[index] : 0; }

void DlgConditionBits::Set(int index, uint32_t mask) {
    if (index >= 0 && index < kEntries) gDlgConditionBits[index] = mask;
}

void DlgConditionBits::FillDefault() {
    ClearAll();
    for (int n = 1; n <= 17; ++n) gDlgConditionBits[n] = 1u << (n - 1);
}

void DlgConditionBits::ClearAll() {
    for (uint32_t& entry : gDlgConditionBits) entry = 0;
}

bool DlgConditionBits::Selects(uint32_t flags, int typeCode) { return (flags & Get(typeCode)) != 0; }

// ---- conditions

namespace {

// The complete object of a condition and its concrete description.
MetaClassDescription* DlgConditionConcrete(DlgCondition* condition, void** complete) {
    *complete = condition->GetObjectPtr();
    return condition->GetMetaClassDescription();
}

// A new condition of class desc, copied from source when given; null for a class that is
// not a condition.
DlgCondition* DlgConditionMake(MetaClassDescription* desc, const void* source) {
    return DlgOwnedArrayNew<DlgCondition>(desc, source);
}

} // namespace

void DlgCondition::Delete(DlgCondition* condition) { DlgOwnedArrayDelete(condition); }

bool DlgCondition::Equivalent(const DlgCondition* a, const DlgCondition* b) {
    if (!a || !b) return a == b;
    void* left = nullptr;
    void* right = nullptr;
    MetaClassDescription* desc = DlgConditionConcrete(const_cast<DlgCondition*>(a), &left);
    if (desc != DlgConditionConcrete(const_cast<DlgCondition*>(b), &right)) return false;
    MetaEquivalenceArgs args;
    args.mpOther = right;
    return Meta::PerformOperation(left, desc, nullptr, ::MetaOperation_Equivalence, &args) != eMetaOp_Fail &&
           args.mbEqual;
}

void DlgCondition::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgCondition, DlgObjIDOwner).mFlags |= MemberFlag_NoEquivalence;
}

MetaClassDescription* DlgConditionRule::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgConditionRule>();
}

void DlgConditionRule::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgConditionRule, DlgCondition);
    GE_META_MEMBER(d, DlgConditionRule, mRule, 0);
}

MetaClassDescription* DlgConditionTime::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgConditionTime>();
}

void DlgConditionTime::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgConditionTime, DlgCondition);
    // Named values listed eIndefinitely first (the list puts the last added first).
    GE_META_MEMBER(d, DlgConditionTime, mDurationClass, 0).AddEnum("eTimed", eTimed).AddEnum("eIndefinitely",
                                                                                             eIndefinitely);
    GE_META_MEMBER(d, DlgConditionTime, mSeconds, 0);
}

MetaClassDescription* DlgConditionInput::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgConditionInput>();
}

void DlgConditionInput::BuildMetaClass(MetaClassDescription& d) { GE_META_BASE(d, DlgConditionInput, DlgCondition); }

// ---- DlgConditionSet

DlgConditionSet::DlgConditionSet(const DlgConditionSet& other) { *this = other; }

DlgConditionSet& DlgConditionSet::operator=(const DlgConditionSet& other) {
    if (this == &other) return *this;
    Clear();
    for (const Ptr<DlgCondition>& source : other.mConditions) {
        if (!source) continue;
        void* complete = nullptr;
        MetaClassDescription* desc = DlgConditionConcrete(source.get(), &complete);
        AddCondition(DlgConditionMake(desc, complete));
    }
    return *this;
}

DlgConditionSet::~DlgConditionSet() { Clear(); }

MetaClassDescription* DlgConditionSet::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgConditionSet>();
}

bool DlgConditionSet::AddCondition(DlgCondition* condition) {
    if (!condition) return false;
    if (mConditions.PushBack(Ptr<DlgCondition>(condition))) return true;
    DlgCondition::Delete(condition);
    return false;
}

void DlgConditionSet::Clear() {
    for (Ptr<DlgCondition>& condition : mConditions) DlgCondition::Delete(condition.get());
    mConditions.SetSize(0);
}

bool operator==(const DlgConditionSet& a, const DlgConditionSet& b) {
    if (a.GetSize() != b.GetSize()) return false;
    for (int32_t i = 0; i < a.GetSize(); ++i)
        if (!DlgCondition::Equivalent(a.GetCondition(i), b.GetCondition(i))) return false;
    return true;
}

int DlgConditionSet::MetaOperation_Equivalence(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* args = static_cast<MetaEquivalenceArgs*>(arg);
    if (!args) return eMetaOp_Fail;
    args->mbEqual = false;
    const auto* set = static_cast<const DlgConditionSet*>(obj);
    const auto* other = static_cast<const DlgConditionSet*>(args->mpOther);
    if (!set || !other) return eMetaOp_Fail;
    args->mbEqual = *set == *other;
    return eMetaOp_Succeed;
}

int DlgConditionSet::MetaOperation_Serialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* set = static_cast<DlgConditionSet*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!set || !s) return eMetaOp_Fail;
    auto make = [](MetaClassDescription* desc) { return DlgConditionMake(desc, nullptr); };
    return DlgOwnedArraySerialize(s, "mConditions", set->mConditions, make, "condition", "DlgCondition", true)
               ? eMetaOp_Succeed
               : eMetaOp_Fail;
}

int DlgConditionSet::MetaOperation_ClearDlgObjIDs(void* obj, MetaClassDescription*, MetaMemberDescription*,
                                                   void* arg) {
    auto* set = static_cast<DlgConditionSet*>(obj);
    if (!set) return eMetaOp_Fail;
    for (Ptr<DlgCondition>& condition : set->mConditions) {
        void* complete = nullptr;
        MetaClassDescription* desc = DlgConditionConcrete(condition.get(), &complete);
        Meta::PerformOperation(complete, desc, nullptr, ::MetaOperation_ClearDlgObjIDs, arg);
    }
    return eMetaOp_Succeed;
}

void DlgConditionSet::BuildMetaClass(MetaClassDescription& d) {
    d.InstallOperation(::MetaOperation_Serialize, &DlgConditionSet::MetaOperation_Serialize);
    d.InstallOperation(::MetaOperation_ClearDlgObjIDs, &DlgConditionSet::MetaOperation_ClearDlgObjIDs);
    d.InstallOperation(::MetaOperation_Equivalence, &DlgConditionSet::MetaOperation_Equivalence);
    d.mMinStoredSize = 4;
}

// ---- downstream and visibility conditions

void DlgDownstreamVisibilityConditions::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, DlgDownstreamVisibilityConditions, mNodeTypeFlags, 0);
    GE_META_MEMBER(d, DlgDownstreamVisibilityConditions, mMaxNumNodeEvals, 0);
}

DlgVisibilityConditions::DlgVisibilityConditions(const DlgVisibilityConditions& other)
    : WeakPointerID(other), mbDiesOff(other.mbDiesOff), mFlags(other.mFlags),
      mDownstreamVisCond(other.mDownstreamVisCond), mScriptVisCond(other.mScriptVisCond),
      mpRule(other.mpRule ? new Rule(*other.mpRule) : nullptr) {}

DlgVisibilityConditions& DlgVisibilityConditions::operator=(const DlgVisibilityConditions& other) {
    if (this == &other) return *this;
    Rule* rule = other.mpRule ? new Rule(*other.mpRule) : nullptr;
    delete mpRule;
    mpRule = rule;
    mbDiesOff = other.mbDiesOff;
    mFlags = other.mFlags;
    mDownstreamVisCond = other.mDownstreamVisCond;
    mScriptVisCond = other.mScriptVisCond;
    return *this;
}

DlgVisibilityConditions::~DlgVisibilityConditions() { delete mpRule; }

Rule* DlgVisibilityConditions::GetRule() {
    if (!mpRule) {
        mpRule = new Rule();
        mpRule->SetLogicProps(GetGameLogicProperties());
        mpRule->mFlags.Clear(2);
        mpRule->mFlags.Set(4);
        mFlags.Set(kFlagHasRule);
    }
    return mpRule;
}

bool DlgVisibilityConditions::HasRule(bool requireContent) const {
    if (!mFlags.Test(kFlagHasRule)) return false;
    return !requireContent || (mpRule && !mpRule->IsEmpty());
}

namespace {

// Flag 1 cleared while an absent or empty rule is stored or checksummed; restored after.
struct DlgVisibilityRulePrune {
    explicit DlgVisibilityRulePrune(DlgVisibilityConditions& v) : mVis(v), mSaved(v.mFlags) {
        if (v.mFlags.Test(DlgVisibilityConditions::kFlagHasRule) && !v.HasRule(true))
            v.mFlags.Clear(DlgVisibilityConditions::kFlagHasRule);
    }
    ~DlgVisibilityRulePrune() { mVis.mFlags = mSaved; }
    DlgVisibilityConditions& mVis;
    Flags mSaved;
};

} // namespace

int DlgVisibilityConditions::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                                     void* arg) {
    auto* vis = static_cast<DlgVisibilityConditions*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!vis || !s) return eMetaOp_Fail;
    if (s->IsWrite()) {
        DlgVisibilityRulePrune prune(*vis);
        bool ok = Meta::MetaOperation_Serialize(obj, desc, m, arg) != eMetaOp_Fail;
        if (ok && vis->mFlags.Test(kFlagHasRule))
            ok = Meta::PerformOperation(vis->mpRule, ::GetMetaClassDescription<Rule>(), nullptr,
                                        ::MetaOperation_Serialize, s) != eMetaOp_Fail;
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    bool ok = Meta::MetaOperation_Serialize(obj, desc, m, arg) != eMetaOp_Fail;
    // A damaged rule fails the read like any other member.
    if (ok && vis->mFlags.Test(kFlagHasRule))
        ok = Meta::PerformOperation(vis->GetRule(), ::GetMetaClassDescription<Rule>(), nullptr,
                                    ::MetaOperation_Serialize, s) != eMetaOp_Fail;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int DlgVisibilityConditions::MetaOperation_ObjectCrc(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                                     void* arg) {
    auto* vis = static_cast<DlgVisibilityConditions*>(obj);
    if (!vis || !arg) return eMetaOp_Fail;
    DlgVisibilityRulePrune prune(*vis);
    const int result = Meta::MetaOperation_ObjectCrc(obj, desc, m, arg);
    if (vis->mFlags.Test(kFlagHasRule))
        Meta::PerformOperation(vis->mpRule, ::GetMetaClassDescription<Rule>(), nullptr, ::MetaOperation_ObjectCrc, arg);
    return result;
}

void DlgVisibilityConditions::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, DlgVisibilityConditions, mbDiesOff, 0);
    GE_META_MEMBER(d, DlgVisibilityConditions, mFlags, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, DlgVisibilityConditions, mDownstreamVisCond, 0);
    GE_META_MEMBER(d, DlgVisibilityConditions, mScriptVisCond, 0);
    d.InstallOperation(::MetaOperation_Serialize, &DlgVisibilityConditions::MetaOperation_Serialize);
    d.InstallOperation(::MetaOperation_ObjectCrc, &DlgVisibilityConditions::MetaOperation_ObjectCrc);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d);
}

void DlgVisibilityConditionsOwner::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, DlgVisibilityConditionsOwner, mVisCond, 0);
}
