#include "chore/ActingOverridablePropOwner.h"

#include <vector>

#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "meta/ValueTypes.h"

// ---- keys

#define GE_ACTING_KEY(Fn, Text)                                                                  \
    const Symbol& Fn() {                                                                         \
        static const Symbol sKey(Text);                                                          \
        return sKey;                                                                             \
    }

namespace ActingKeys {
GE_ACTING_KEY(Priority, "Priority")
GE_ACTING_KEY(FadeTime, "Fade Time")
GE_ACTING_KEY(PreDelay, "Pre-Delay")
GE_ACTING_KEY(PostDelay, "Post-Delay")
GE_ACTING_KEY(Blending, "Blending")
GE_ACTING_KEY(ScaleRange, "Scale Range")
GE_ACTING_KEY(ContributionRange, "Contribution Range")
GE_ACTING_KEY(ResourceGroups, "Resource Groups")
GE_ACTING_KEY(AutoFadeTimeDefault, "Auto-acted Animation Fade Time Default")
GE_ACTING_KEY(AutoPreDelayDefault, "Auto-acted Animation Pre-delay Default")
GE_ACTING_KEY(AutoPostDelayDefault, "Auto-acted Animation Post-delay Default")
GE_ACTING_KEY(AutoPriorityDefault, "Auto-acted Animation Priority Default")
GE_ACTING_KEY(AutoBlendingDefault, "Auto-acted Animation Blending Default")
GE_ACTING_KEY(AutoScaleRangeDefault, "Auto-acted Animation Scale Range Default")
GE_ACTING_KEY(AutoContributionRangeDefault, "Auto-acted Contribution Scale Range Default")
GE_ACTING_KEY(FirstGestureMinDelay, "Default min delay for first talking gesture")
GE_ACTING_KEY(FirstGestureMaxDelay, "Default max delay for first talking gesture")
GE_ACTING_KEY(StyleIdleTransitionTime, "Style Idle Transition Time")
GE_ACTING_KEY(StyleIdleTransitionInTime, "Style Idle Transition In Time Override")
GE_ACTING_KEY(StyleIdleTransitionOutTime, "Style Idle Transition Out Time Override")
GE_ACTING_KEY(StyleBaseIdleTransitionTime, "Style Base Idle Transition Time")
GE_ACTING_KEY(TalkingIdleTransitionTime, "Talking Idle Transition Time")
} // namespace ActingKeys

#undef GE_ACTING_KEY

// ---- descriptions

void EnumeTangentModes::BuildMetaClass(MetaClassDescription& d) {
    MetaEnum::Build<EnumeTangentModes>(d)
        .AddEnum("eTangentUnknown", eTangentUnknown)
        .AddEnum("eTangentStepped", eTangentStepped)
        .AddEnum("eTangentKnot", eTangentKnot)
        .AddEnum("eTangentSmooth", eTangentSmooth)
        .AddEnum("eTangentFlat", eTangentFlat);
}

namespace {
int ResourceGroupsOp4(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }
} // namespace

void ResourceGroups::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, ResourceGroups, mGroups, 0);
    d.InstallOperation(MetaOperation_Op4, &ResourceGroupsOp4);
}

void ActingOverridablePropOwner::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, ActingOverridablePropOwner, mSerializationFlags, 0);
    d.InstallOperation(::MetaOperation_Serialize, &ActingOverridablePropOwner::MetaOperation_Serialize);
    d.mMinStoredSize = 4; // the marker, or the older form's set version
}

// ---- owner

void ActingCopyOwnKeys(PropertySet& from, PropertySet& to) {
    Set<Symbol> keys;
    from.GetKeys(keys, false);
    for (const Symbol& key : keys) {
        PropertySet::KeyInfo* info = from.GetKeyInfo(key, PropertySet::eKeyMode_Own);
        if (!info || !info->mValue.HasValue()) continue;
        to.SetKeyValue(key, info->mValue.GetData(), info->mValue.GetDescription(), true);
    }
}

ActingOverridablePropOwner::ActingOverridablePropOwner(const ActingOverridablePropOwner& other)
    : mhParentProps(other.mhParentProps) {
    if (PropertySet* source = other.mpOverrideProps.get()) {
        if (PropertySet* own = EnsureOverrideProps()) ActingCopyOwnKeys(*source, *own);
    }
}

ActingOverridablePropOwner& ActingOverridablePropOwner::operator=(const ActingOverridablePropOwner& other) {
    if (this != &other) CopyOverridesFrom(other, *this);
    return *this;
}

ActingOverridablePropOwner::~ActingOverridablePropOwner() { DestroyOverrideProps(); }

MetaClassDescription* ActingOverridablePropOwner::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<ActingOverridablePropOwner>();
}

void ActingOverridablePropOwner::DestroyOverrideProps() {
    PropertySet* set = mpOverrideProps.get();
    mpOverrideProps = nullptr;
    delete set;
}

void ActingOverridablePropOwner::LinkParent() {
    PropertySet* set = mpOverrideProps.get();
    if (!set || mhParentProps.IsEmpty()) return;
    if (set->IsParentOrSelf(mhParentProps, true)) return;
    set->AddParent(mhParentProps, false);
}

PropertySet* ActingOverridablePropOwner::EnsureOverrideProps() {
    if (!mpOverrideProps) mpOverrideProps = new PropertySet;
    LinkParent();
    return mpOverrideProps.get();
}

void ActingOverridablePropOwner::SetParentProps(const Handle<PropertySet>& parent) {
    const Handle<PropertySet> kept(parent); // parent may be our own member
    if (PropertySet* set = mpOverrideProps.get()) set->ClearParents();
    mhParentProps = kept;
    LinkParent();
}

Handle<PropertySet> ActingOverridablePropOwner::GetOverridePropsHandle() {
    PropertySet* set = EnsureOverrideProps();
    return set ? set->GetOwnerHandle() : Handle<PropertySet>();
}

namespace {
template <class T> void ActingSetOwnKey(ActingOverridablePropOwner& owner, const Symbol& key, const T& value) {
    if (PropertySet* set = owner.EnsureOverrideProps()) set->SetKeyValue(key, value, true);
}

TRange<float>* ActingRangeOf(ActingOverridablePropOwner& owner, const Symbol& key) {
    PropertySet* set = owner.EnsureOverrideProps();
    if (!set) return nullptr;
    MetaClassDescription* desc = ::GetMetaClassDescription<TRange<float>>();
    if (!set->HasKey(key, true)) set->AddKey(key, desc);
    return static_cast<TRange<float>*>(set->GetKeyValuePtr(key, desc, true));
}
} // namespace

void ActingOverridablePropOwner::SetPriority(int32_t value) { ActingSetOwnKey(*this, ActingKeys::Priority(), value); }
void ActingOverridablePropOwner::SetFadeTime(float value) { ActingSetOwnKey(*this, ActingKeys::FadeTime(), value); }
void ActingOverridablePropOwner::SetPreDelay(float value) { ActingSetOwnKey(*this, ActingKeys::PreDelay(), value); }
void ActingOverridablePropOwner::SetPostDelay(float value) { ActingSetOwnKey(*this, ActingKeys::PostDelay(), value); }
void ActingOverridablePropOwner::SetBlending(int32_t value) {
    ActingSetOwnKey(*this, ActingKeys::Blending(), EnumeTangentModes(value));
}

TRange<float>* ActingOverridablePropOwner::GetScaleRange() { return ActingRangeOf(*this, ActingKeys::ScaleRange()); }
TRange<float>* ActingOverridablePropOwner::GetContributionRange() {
    return ActingRangeOf(*this, ActingKeys::ContributionRange());
}

void ActingOverridablePropOwner::AddDefaultKeys() {
    PropertySet* set = EnsureOverrideProps();
    if (!set) return;
    set->AddKey(ActingKeys::Priority(), ::GetMetaClassDescription<int32_t>());
    set->AddKey(ActingKeys::FadeTime(), ::GetMetaClassDescription<float>());
    set->AddKey(ActingKeys::PreDelay(), ::GetMetaClassDescription<float>());
    set->AddKey(ActingKeys::PostDelay(), ::GetMetaClassDescription<float>());
    set->AddKey(ActingKeys::ScaleRange(), ::GetMetaClassDescription<TRange<float>>());
    set->AddKey(ActingKeys::Blending(), ::GetMetaClassDescription<EnumeTangentModes>());
    set->AddKey(ActingKeys::ContributionRange(), ::GetMetaClassDescription<TRange<float>>());
    set->AddKey(ActingKeys::ResourceGroups(), ::GetMetaClassDescription<::ResourceGroups>());
}

void ActingOverridablePropOwner::CopyOverridesFrom(const ActingOverridablePropOwner& src, ActingOverridablePropOwner& dst,
                                                   const Handle<PropertySet>& parent) {
    // 1. The parents dst keeps.
    std::vector<Handle<PropertySet>> kept;
    if (!parent.IsEmpty() && parent.GetObject()) kept.push_back(parent);
    else if (PropertySet* set = dst.mpOverrideProps.get()) kept = set->GetParentList();
    else if (!dst.mhParentProps.IsEmpty()) kept.push_back(dst.mhParentProps);
    // 2. The keys.
    if (PropertySet* source = src.mpOverrideProps.get(); !source) {
        dst.DestroyOverrideProps();
    } else if (source != dst.mpOverrideProps.get()) {
        dst.mhParentProps = Handle<PropertySet>();
        if (PropertySet* own = dst.EnsureOverrideProps()) {
            own->Clear();
            ActingCopyOwnKeys(*source, *own);
            own->ClearParents();
        }
    }
    // 3. The parent.
    dst.mhParentProps = Handle<PropertySet>();
    if (kept.size() == 1) dst.SetParentProps(kept[0]);
}

int ActingOverridablePropOwner::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                                         void* arg) {
    auto* owner = static_cast<ActingOverridablePropOwner*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!owner || !s) return eMetaOp_Fail;
    const uint64_t start = s->GetPos();
    PropertySet* set = owner->mpOverrideProps.get();
    owner->mSerializationFlags.mFlags = 0;
    if (!set || set->GetNumKeys(false) == 0) owner->mSerializationFlags.Set(kNoOverrides);

    uint32_t marker = kStoredMarker;
    bool ok = s->Serialize4Bytes(&marker);
    const bool marked = ok && marker == kStoredMarker;
    if (marked) {
        ok = Meta::MetaOperation_Serialize(obj, desc, m, arg) != eMetaOp_Fail;
    } else if (s->IsRead()) {
        s->SetPos(start); // the older layout: the set starts right here
    }
    if (!ok) return eMetaOp_Fail;
    if (marked && owner->mSerializationFlags.Test(kNoOverrides)) return eMetaOp_Succeed;

    if (s->IsRead()) {
        set = owner->EnsureOverrideProps();
    } else if (set) {
        set->ClearParents(); // the parent is never stored
    }
    if (!set) return eMetaOp_Fail;
    ok = PropertySet::MetaOperation_Serialize(set, ::GetMetaClassDescription<PropertySet>(), nullptr, arg) !=
         eMetaOp_Fail;
    if (s->IsWrite()) owner->SetParentProps(Handle<PropertySet>(owner->mhParentProps));
    else owner->LinkParent();
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}
