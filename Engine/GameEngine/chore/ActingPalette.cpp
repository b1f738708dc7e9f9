#include "chore/ActingPalette.h"

#include "core/EngineConsole.h"
#include "meta/ContainerMeta.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/MetaStreamInterface.h"
#include "meta/UIDMeta.h"
#include "resource/ResourcePreferences.h"

bool ActingStreamFailed(MetaStreamInterface* stream) {
    auto* binary = dynamic_cast<MetaStream*>(stream);
    return binary && binary->HasFailed();
}

// ---- ActingResource

MetaClassDescription* ActingResource::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<ActingResource>();
}

void ActingResource::CopyTo(ActingResource& dst, const Handle<PropertySet>& parent) const {
    CopyOverridesFrom(*this, dst, parent);
    dst.mResource = mResource;
}

void ActingResource::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, ActingResource, ActingOverridablePropOwner);
    GE_META_MEMBER(d, ActingResource, mResource, 0);
}

// ---- ActingPalette

void ActingPalette::EnumActiveDuring::BuildMetaClass(MetaClassDescription& d) {
    MetaEnum::Build<EnumActiveDuring>(d).AddEnum("always", eAlways).AddEnum("talking", eTalking).AddEnum("listening",
                                                                                                        eListening);
}

void ActingPalette::EnumEndRelativeTo::BuildMetaClass(MetaClassDescription& d) {
    MetaEnum::Build<EnumEndRelativeTo>(d).AddEnum("beginning", eBeginning).AddEnum("end", eEnd).AddEnum("transition",
                                                                                                       eTransition);
}

ActingPalette::ActingPalette(int32_t groupMembershipID) : mGroupMembershipUID(groupMembershipID) { SetDefaults(); }

ActingPalette::ActingPalette(const ActingPalette& other)
    : ActingOverridablePropOwner(other), UID::Owner(other) {
    CopySettingsFrom(other);
    mFlags = other.mFlags;
    mOverrunAllowed = other.mOverrunAllowed;
    mDisableAct = other.mDisableAct;
    mJunket = other.mJunket;
    CopyResourcesFrom(other);
}

ActingPalette& ActingPalette::operator=(const ActingPalette& other) {
    if (this == &other) return *this;
    ActingOverridablePropOwner::operator=(other);
    UID::Owner::operator=(other);
    CopySettingsFrom(other);
    mFlags = other.mFlags;
    mOverrunAllowed = other.mOverrunAllowed;
    mDisableAct = other.mDisableAct;
    mJunket = other.mJunket;
    RemoveAllResources();
    CopyResourcesFrom(other);
    return *this;
}

ActingPalette::~ActingPalette() { RemoveAllResources(); }

MetaClassDescription* ActingPalette::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<ActingPalette>();
}

void ActingPalette::CopySettingsFrom(const ActingPalette& other) {
    mName = other.mName;
    mTimeBetweenActions = other.mTimeBetweenActions;
    mFirstActionDelayRange = other.mFirstActionDelayRange;
    mLastResourceIndex = other.mLastResourceIndex;
    mActiveDuring = other.mActiveDuring;
    mGroupMembershipUID = other.mGroupMembershipUID;
    mSpilloutBufPreRange = other.mSpilloutBufPreRange;
    mSpilloutBufPostRange = other.mSpilloutBufPostRange;
    mFirstActionEndRel = other.mFirstActionEndRel;
}

void ActingPalette::CopyResourcesFrom(const ActingPalette& other) {
    for (const Ptr<ActingResource>& source : other.mResourcePtrs) {
        if (!source) continue;
        if (ActingResource* copy = AddResource(Symbol(), nullptr)) source->CopyTo(*copy, GetOverridePropsHandle());
    }
}

void ActingPalette::SetDefaults() {
    mOverrunAllowed = 1;
    mDisableAct = 0;
    mName = "please enter palette name";
    mActiveDuring = EnumActiveDuring::eTalking;
    mLastResourceIndex = -1;
    mTimeBetweenActions = TRange<float>(2.0f, 10.0f);
    mJunket = 1;
    if (PropertySet* prefs = ResourcePreferences::Get()) {
        prefs->GetKeyValue(ActingKeys::FirstGestureMinDelay(), mFirstActionDelayRange.min, true);
        prefs->GetKeyValue(ActingKeys::FirstGestureMaxDelay(), mFirstActionDelayRange.max, true);
    }
    mSpilloutBufPreRange = TRange<float>();
    mSpilloutBufPostRange = TRange<float>();
    mFirstActionEndRel = EnumEndRelativeTo::eBeginning;
}

ActingResource* ActingPalette::AddResource(Symbol name, MetaClassDescription* type) {
    auto* resource = new ActingResource(GetOverridePropsHandle());
    if (!mResourcePtrs.PushBack(Ptr<ActingResource>(resource))) {
        delete resource;
        return nullptr;
    }
    if (!name.IsEmpty() && type) resource->mResource.SetFromAddress(ResourceAddress(name), type);
    return resource;
}

void ActingPalette::RemoveResource(Symbol name) {
    int32_t kept = 0;
    const int32_t count = mResourcePtrs.GetSize();
    for (int32_t i = 0; i < count; ++i) {
        ActingResource* resource = mResourcePtrs[i].get();
        if (resource && resource->mResource.GetName() == name) {
            delete resource;
            continue;
        }
        mResourcePtrs[kept++] = mResourcePtrs[i];
    }
    mResourcePtrs.SetSize(kept);
}

void ActingPalette::RemoveAllResources() {
    for (Ptr<ActingResource>& resource : mResourcePtrs) {
        delete resource.get();
        resource = nullptr;
    }
    mResourcePtrs.SetSize(0);
}

void ActingPalette::CopyTo(ActingPalette& dst, UID::Generator& generator, const Handle<PropertySet>& parent) const {
    if (&dst == this) return;
    CopyOverridesFrom(*this, dst, parent);
    dst.miUniqueID = generator.GetNextUniqueID(true);
    dst.CopySettingsFrom(*this);
    dst.RemoveAllResources();
    dst.CopyResourcesFrom(*this);
}

void ActingPalette::ReparentResources() {
    if (mResourcePtrs.IsEmpty()) return; // no set is made for nobody
    const Handle<PropertySet> own = GetOverridePropsHandle();
    for (Ptr<ActingResource>& resource : mResourcePtrs)
        if (resource) resource->SetParentProps(own);
}

int ActingPalette::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    auto* palette = static_cast<ActingPalette*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!palette || !s) return eMetaOp_Fail;
    if (s->IsWrite()) palette->mFlags.Set(kSerialized);
    bool ok = Meta::MetaOperation_Serialize(obj, desc, m, arg) != eMetaOp_Fail;
    palette->mFlags.Set(kSerialized);

    MetaClassDescription* resourceDesc = ::GetMetaClassDescription<ActingResource>();
    int32_t count = palette->mResourcePtrs.GetSize();
    s->BeginObject("mResourcePtrs");
    s->SetObjectAsArrayType();
    if (!ok || !ContainerMeta::SerializeCount(s, count)) {
        ok = false;
    } else if (s->IsWrite()) {
        for (Ptr<ActingResource>& resource : palette->mResourcePtrs) {
            void* cookie = s->BeginAnonObject(resource.get());
            Meta::PerformOperation(resource.get(), resourceDesc, nullptr, ::MetaOperation_Serialize, s);
            s->EndAnonObject(cookie);
        }
    } else if (!ContainerMeta::CountFits(s, count, ContainerMeta::ElementUnits(s, resourceDesc))) {
        ok = false;
    } else {
        // A resource that does not read keeps its place: the count bounds what is made.
        for (int32_t i = 0; i < count; ++i) {
            void* cookie = s->BeginAnonObject(nullptr);
            if (ActingResource* resource = palette->AddResource(Symbol(), nullptr))
                Meta::PerformOperation(resource, resourceDesc, nullptr, ::MetaOperation_Serialize, s);
            s->EndAnonObject(cookie);
            if (ActingStreamFailed(s)) break;
        }
    }
    s->EndObject("mResourcePtrs");
    palette->ReparentResources();
    if (s->IsRead() && ActingStreamFailed(s)) ok = false;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int ActingPalette::MetaOperation_LoadDependantResources(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* palette = static_cast<ActingPalette*>(obj);
    if (!palette) return eMetaOp_Fail;
    MetaClassDescription* valueDesc = ::GetMetaClassDescription<AnimOrChore>();
    bool all = true;
    for (Ptr<ActingResource>& resource : palette->mResourcePtrs) {
        if (!resource) continue;
        const int result = Meta::PerformOperation(&resource->mResource, valueDesc, nullptr,
                                                  ::MetaOperation_LoadDependantResources, arg);
        if (result == eMetaOp_Succeed) continue;
        all = false;
        if (result != eMetaOp_Fail) continue;
        String name;
        if (Meta::PerformOperation(&resource->mResource, valueDesc, nullptr, MetaOperation_GetObjectName, &name) ==
            eMetaOp_Succeed)
            ConsolePrintf("\"%s\": Failed to load all dependant resources.\n", name.c_str());
    }
    return all ? eMetaOp_Succeed : eMetaOp_Fail;
}

void ActingPalette::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, ActingPalette, ActingOverridablePropOwner);
    d.AddMember("Baseclass_UID::Owner", MetaBaseOffset<ActingPalette, UID::Owner>(),
                &::GetMetaClassDescription<UID::Owner>, MemberFlag_BaseClass);
    GE_META_MEMBER(d, ActingPalette, mName, 0);
    GE_META_MEMBER(d, ActingPalette, mActiveDuring, 0);
    GE_META_MEMBER(d, ActingPalette, mTimeBetweenActions, 0);
    GE_META_MEMBER(d, ActingPalette, mFirstActionDelayRange, 0);
    GE_META_MEMBER(d, ActingPalette, mSpilloutBufPreRange, 0);
    GE_META_MEMBER(d, ActingPalette, mSpilloutBufPostRange, 0);
    GE_META_MEMBER(d, ActingPalette, mResourcePtrs, MetaFlag_NotSerialized);
    GE_META_MEMBER(d, ActingPalette, mGroupMembershipUID, 0);
    GE_META_MEMBER(d, ActingPalette, mFlags, 0);
    GE_META_MEMBER(d, ActingPalette, mFirstActionEndRel, 0);
    GE_META_MEMBER(d, ActingPalette, mOverrunAllowed, 0);
    GE_META_MEMBER(d, ActingPalette, mDisableAct, 0);
    GE_META_MEMBER(d, ActingPalette, mJunket, 0);
    d.InstallOperation(::MetaOperation_Serialize, &ActingPalette::MetaOperation_Serialize);
    d.InstallOperation(::MetaOperation_LoadDependantResources, &ActingPalette::MetaOperation_LoadDependantResources);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d) + 4;
}
