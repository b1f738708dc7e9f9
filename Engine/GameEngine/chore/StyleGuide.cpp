#include "chore/StyleGuide.h"

#include <cstdio>

#include "chore/AutoActingProject.h"
#include "chore/StyleGuideMapper.h"
#include "core/EngineConsole.h"
#include "meta/ContainerMeta.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/UIDMeta.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/ResourcePreferences.h"
#include "stream/ResourceAddress.h"

// ---- guide

StyleGuide::StyleGuide() {
    AddDefaultKeys();
    PropertySet* prefs = ResourcePreferences::Get();
    if (!prefs) return;
    float fade = 0.25f, pre = 0.0f, post = 0.0f;
    int32_t priority = 30;
    EnumeTangentModes blending(EnumeTangentModes::eTangentFlat);
    TRange<float> scale(1.0f, 1.0f), contribution(1.0f, 1.0f);
    prefs->GetKeyValue(ActingKeys::AutoFadeTimeDefault(), fade, true);
    prefs->GetKeyValue(ActingKeys::AutoPreDelayDefault(), pre, true);
    prefs->GetKeyValue(ActingKeys::AutoPostDelayDefault(), post, true);
    prefs->GetKeyValue(ActingKeys::AutoPriorityDefault(), priority, true);
    GetActingKeyValue(*prefs, ActingKeys::AutoBlendingDefault(), blending, 1);
    GetActingKeyValue(*prefs, ActingKeys::AutoScaleRangeDefault(), scale, 1);
    GetActingKeyValue(*prefs, ActingKeys::AutoContributionRangeDefault(), contribution, 1);
    SetFadeTime(fade);
    SetPreDelay(pre);
    SetPostDelay(post);
    SetPriority(priority);
    SetBlending(blending.mVal);
    if (PropertySet* own = EnsureOverrideProps()) {
        own->SetKeyValue(ActingKeys::ScaleRange(), scale, true);
        own->SetKeyValue(ActingKeys::ContributionRange(), contribution, true);
    }
}

StyleGuide::~StyleGuide() {
    DeleteAllClasses();
    mPaletteClasses.SetSize(0);
}

MetaClassDescription* StyleGuide::GetMetaClassDescription() const { return ::GetMetaClassDescription<StyleGuide>(); }

void StyleGuide::DeleteAllClasses() {
    for (Ptr<ActingPaletteClass>& cls : mPaletteClassPtrs) {
        delete cls.get();
        cls = nullptr;
    }
    mPaletteClassPtrs.SetSize(0);
}

ActingPaletteClass* StyleGuide::AddPaletteClass(bool makeDefault) {
    auto* cls = new ActingPaletteClass;
    if (!mPaletteClassPtrs.PushBack(Ptr<ActingPaletteClass>(cls))) {
        delete cls;
        return nullptr;
    }
    cls->miUniqueID = GetNextUniqueID(true);
    cls->SetParentProps(GetOverridePropsHandle());
    if (makeDefault && mPaletteClassPtrs.GetSize() == 1) mDefPaletteClassID = cls->miUniqueID;
    return cls;
}

void StyleGuide::RemovePaletteClass(int32_t uid) {
    for (int32_t i = 0; i < mPaletteClassPtrs.GetSize();) {
        ActingPaletteClass* cls = mPaletteClassPtrs[i].get();
        if (!cls || cls->miUniqueID != uid) {
            ++i;
            continue;
        }
        mPaletteClassPtrs.RemoveElement(i);
        delete cls;
    }
    if (uid == mDefPaletteClassID) {
        ActingPaletteClass* first = GetPaletteClass(0);
        mDefPaletteClassID = first ? first->miUniqueID : -1;
    }
}

ActingPaletteClass* StyleGuide::FindPaletteClassByID(int32_t uid) const {
    for (const Ptr<ActingPaletteClass>& cls : mPaletteClassPtrs)
        if (cls && cls->miUniqueID == uid) return cls.get();
    return nullptr;
}

ActingPaletteClass* StyleGuide::FindPaletteClassByName(const String& name) const {
    for (const Ptr<ActingPaletteClass>& cls : mPaletteClassPtrs)
        if (cls && cls->mName.IsEqualNoCase(name)) return cls.get();
    for (const Ptr<ActingPaletteClass>& cls : mPaletteClassPtrs) {
        if (!cls) continue;
        for (const String& alternate : cls->mAlternateNames)
            if (alternate.IsEqualNoCase(name)) return cls.get();
    }
    return nullptr;
}

bool StyleGuide::SetDefaultPaletteClass(int32_t uid) {
    if (!FindPaletteClassByID(uid)) return false;
    mDefPaletteClassID = uid;
    return true;
}

ActingPaletteClass* StyleGuide::GetUserPaletteClass() {
    if (ActingPaletteClass* found = FindPaletteClassByName(kUserPaletteClassName)) return found;
    ActingPaletteClass* made = AddPaletteClass(false);
    if (made) made->mName = kUserPaletteClassName;
    return made;
}

ActingPaletteClass* StyleGuide::AddCopyOf(const ActingPaletteClass& source) {
    ActingPaletteClass* copy = AddPaletteClass(false);
    if (!copy) return nullptr;
    source.CopyTo(*copy, *this, GetOverridePropsHandle());
    copy->miUniqueID = source.miUniqueID;
    return copy;
}

void StyleGuide::CopyTo(StyleGuide& dst) const {
    if (&dst == this) return;
    CopyOverridesFrom(*this, dst);
    dst.DeleteAllClasses();
    for (const Ptr<ActingPaletteClass>& cls : mPaletteClassPtrs)
        if (cls) dst.AddCopyOf(*cls);
    dst.miNextUniqueID = miNextUniqueID;
    dst.mDefPaletteClassID = mDefPaletteClassID;
    dst.mbGeneratesLookAts = mbGeneratesLookAts;
}

void StyleGuide::CopyPaletteClassesFrom(const StyleGuide* src) {
    if (!src || src == this) return;
    for (const Ptr<ActingPaletteClass>& cls : src->mPaletteClassPtrs)
        if (cls) AddCopyOf(*cls);
}

void StyleGuide::SaveUndo(const String& name) {
    const int32_t number = miUndoCounter++;
    // Snapshots go into the tool's own folder, as one file name there (the backslash is
    // part of the name); without that folder nothing is written.
    Ptr<ResourceConcreteLocation> tool = ResourceConcreteLocation::FindByName(Symbol("<Tool>/"));
    if (!tool) return;
    char counter[16];
    std::snprintf(counter, sizeof counter, "%d", number);
    const String file = String("Undo\\undo_") + counter + "_" + name;
    if (!IsValidResourceName(std::string_view(file))) return; // never a path out of the folder
    Ptr<DataStream> out = tool->CreateResource(file, 2);
    MetaStream stream;
    if (!out || !stream.Open(out, MetaStreamInterface::eMode_Write, 0)) return;
    Meta::PerformOperation(this, ::GetMetaClassDescription<StyleGuide>(), nullptr, ::MetaOperation_Serialize, &stream);
    stream.Close();
}

int32_t StyleGuide::ClearGroupChoices() {
    for (Ptr<ActingPaletteClass>& cls : mPaletteClassPtrs)
        if (cls) cls->mChosenGroupID = -1;
    return mPaletteClassPtrs.GetSize();
}

int StyleGuide::DeleteAllPalettes() {
    for (Ptr<ActingPaletteClass>& cls : mPaletteClassPtrs)
        if (cls) cls->RemoveAllPalettes();
    return eMetaOp_Succeed;
}

int StyleGuide::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    auto* guide = static_cast<StyleGuide*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!guide || !s) return eMetaOp_Fail;
    const bool reading = s->IsRead();
    if (reading) {
        guide->DeleteAllClasses();
        guide->mPaletteClasses.SetSize(0);
    } else {
        guide->mFlags.Set(kPointerForm);
    }
    bool ok = Meta::MetaOperation_Serialize(obj, desc, m, arg) != eMetaOp_Fail;
    if (reading && ActingStreamFailed(s)) ok = false;

    bool converted = false, changed = false;
    if (ok && !guide->mFlags.Test(kPointerForm)) {
        for (const ActingPaletteClass& legacy : guide->mPaletteClasses) guide->AddCopyOf(legacy);
        while (!guide->mPaletteClasses.IsEmpty()) guide->mPaletteClasses.PopBack();
        converted = true;
    }
    guide->mFlags.Set(kPointerForm);

    if (ok && (!reading || !converted)) {
        MetaClassDescription* classDesc = ::GetMetaClassDescription<ActingPaletteClass>();
        int32_t count = guide->mPaletteClassPtrs.GetSize();
        s->BeginObject("mPaletteClassPtrs");
        s->SetObjectAsArrayType();
        if (!ContainerMeta::SerializeCount(s, count)) {
            ok = false;
        } else if (!reading) {
            for (Ptr<ActingPaletteClass>& cls : guide->mPaletteClassPtrs) {
                void* cookie = s->BeginAnonObject(cls.get());
                if (Meta::PerformOperation(cls.get(), classDesc, nullptr, ::MetaOperation_Serialize, s) == eMetaOp_Fail)
                    ok = false;
                s->EndAnonObject(cookie);
            }
        } else if (!ContainerMeta::CountFits(s, count, ContainerMeta::ElementUnits(s, classDesc))) {
            ok = false;
        } else {
            const int32_t counter = guide->GetNextUniqueID(true);
            for (int32_t i = 0; i < count && ok; ++i) {
                void* cookie = s->BeginAnonObject(nullptr);
                ActingPaletteClass* cls = guide->AddPaletteClass(false);
                if (!cls || Meta::PerformOperation(cls, classDesc, nullptr, ::MetaOperation_Serialize, s) == eMetaOp_Fail)
                    ok = false;
                s->EndAnonObject(cookie);
                if (ActingStreamFailed(s)) ok = false;
            }
            guide->miNextUniqueID = counter;
        }
        s->EndObject("mPaletteClassPtrs");
    }

    // A class made later never repeats an id read, in either stored form.
    if (reading)
        for (const Ptr<ActingPaletteClass>& cls : guide->mPaletteClassPtrs)
            if (cls) guide->KeepAbove(cls->miUniqueID);
    for (Ptr<ActingPaletteClass>& cls : guide->mPaletteClassPtrs)
        if (cls && cls->miUniqueID < 1) cls->miUniqueID = guide->GetNextUniqueID(true);
    if (guide->mDefPaletteClassIndex != -1) {
        if (ActingPaletteClass* chosen = guide->GetPaletteClass(guide->mDefPaletteClassIndex))
            guide->mDefPaletteClassID = chosen->miUniqueID;
        else if (ActingPaletteClass* first = guide->GetPaletteClass(0))
            guide->mDefPaletteClassID = first->miUniqueID;
        guide->mDefPaletteClassIndex = -1;
        changed = true;
    }
    if (guide->GetPaletteClassCount() > 0 && !guide->GetDefaultPaletteClass()) {
        guide->mDefPaletteClassID = guide->GetPaletteClass(0)->miUniqueID;
        changed = true;
    }
    const Handle<PropertySet> own = guide->GetOverridePropsHandle();
    for (Ptr<ActingPaletteClass>& cls : guide->mPaletteClassPtrs)
        if (cls) cls->SetParentProps(own);
    if (converted || changed) s->SetStreamFlags(s->GetStreamFlags() | MetaStreamInterface::eStreamFlag_Corrected);
    if (reading && ActingStreamFailed(s)) ok = false;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int StyleGuide::MetaOperation_LoadDependantResources(void* obj, MetaClassDescription*, MetaMemberDescription*,
                                                     void* arg) {
    auto* guide = static_cast<StyleGuide*>(obj);
    if (!guide) return eMetaOp_Fail;
    MetaClassDescription* classDesc = ::GetMetaClassDescription<ActingPaletteClass>();
    bool all = true;
    for (Ptr<ActingPaletteClass>& cls : guide->mPaletteClassPtrs) {
        const int result =
            Meta::PerformOperation(cls.get(), classDesc, nullptr, ::MetaOperation_LoadDependantResources, arg);
        if (result == eMetaOp_Succeed) continue;
        all = false;
        if (result != eMetaOp_Fail) continue;
        String name;
        if (Meta::PerformOperation(cls.get(), classDesc, nullptr, MetaOperation_GetObjectName, &name) == eMetaOp_Succeed &&
            !name.empty())
            ConsolePrintf("\"%s\": Failed to load all dependant resources.\n", name.c_str());
    }
    return all ? eMetaOp_Succeed : eMetaOp_Fail;
}

int StyleGuide::MetaOperation_CollectResourceNames(void* obj, MetaClassDescription*, MetaMemberDescription*,
                                                   void* arg) {
    auto* guide = static_cast<StyleGuide*>(obj);
    auto* names = static_cast<MetaCollectResourceNamesArgs*>(arg);
    if (!guide || !names) return eMetaOp_Fail;
    auto add = [names](Symbol name) {
        if (!name.IsEmpty()) names->mNames.insert(name.AsString());
    };
    for (const Ptr<ActingPaletteClass>& cls : guide->mPaletteClassPtrs) {
        if (!cls) continue;
        for (const Ptr<ActingPaletteGroup>& group : cls->GetGroups()) {
            if (!group) continue;
            add(group->mIdle.GetName());
            add(group->mTransitionIn.GetName());
            add(group->mTransitionOut.GetName());
            for (const AnimOrChore& slot : group->mTransitionInSlot) add(slot.GetName());
        }
        for (const Ptr<ActingPalette>& palette : cls->mPalettePtrs) {
            if (!palette) continue;
            for (const Ptr<ActingResource>& resource : palette->GetResources())
                if (resource) add(resource->mResource.GetName());
        }
    }
    return eMetaOp_Succeed;
}

void StyleGuide::BuildMetaClass(MetaClassDescription& d) {
    using G = StyleGuide;
    d.AddMember("Baseclass_UID::Generator", MetaBaseOffset<G, UID::Generator>(),
                &::GetMetaClassDescription<UID::Generator>, MemberFlag_BaseClass);
    GE_META_BASE(d, G, ActingOverridablePropOwner);
    GE_META_MEMBER(d, G, mDefPaletteClassID, 0);
    GE_META_MEMBER(d, G, mbGeneratesLookAts, 0);
    GE_META_MEMBER(d, G, mPaletteClassPtrs, MetaFlag_NotSerialized);
    GE_META_MEMBER(d, G, mFlags, 0);
    GE_META_MEMBER(d, G, mbDisallowOverrun, 0);
    // The classes by value and the default's index follow from the rest: equal guides
    // may differ in them.
    GE_META_MEMBER(d, G, mPaletteClasses, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, G, mDefPaletteClassIndex, MemberFlag_NoEquivalence);
    d.InstallOperation(::MetaOperation_LoadDependantResources, &G::MetaOperation_LoadDependantResources);
    d.InstallOperation(::MetaOperation_Serialize, &G::MetaOperation_Serialize);
    d.InstallOperation(::MetaOperation_CollectResourceNames, &G::MetaOperation_CollectResourceNames);
}

// ---- reference

StyleGuideRef::StyleGuideRef(const StyleGuideRef& other)
    : mhStyleGuide(other.mhStyleGuide), mPaletteClassUID(other.mPaletteClassUID),
      mPaletteClassGroupUID(other.mPaletteClassGroupUID), mOverridden(other.mOverridden),
      mPaletteClassIndex(other.mPaletteClassIndex) {
    mPalettesUsed.CopyAsRecord(other.mPalettesUsed);
}

StyleGuideRef& StyleGuideRef::operator=(const StyleGuideRef& other) {
    if (this == &other) return *this;
    mhStyleGuide = other.mhStyleGuide;
    mPaletteClassUID = other.mPaletteClassUID;
    mPaletteClassGroupUID = other.mPaletteClassGroupUID;
    mOverridden = other.mOverridden;
    mPaletteClassIndex = other.mPaletteClassIndex;
    mPalettesUsed.AssignAsRecord(other.mPalettesUsed);
    return *this;
}

void StyleGuideRef::SetStyleGuide(const Handle<StyleGuide>& guide) {
    mhStyleGuide = guide;
    if (StyleGuide* loaded = mhStyleGuide.GetObject()) {
        ActingPaletteClass* def = loaded->GetDefaultPaletteClass();
        SetPaletteClassUID(def ? def->miUniqueID : -1);
    }
}

void StyleGuideRef::SetPaletteClassUID(int32_t uid) {
    mPaletteClassUID = uid;
    if (uid == -1) return;
    if (StyleGuide* guide = mhStyleGuide.GetObject())
        if (!guide->FindPaletteClassByID(uid)) mPaletteClassUID = -1;
}

void StyleGuideRef::SetPaletteClassGroupUID(int32_t uid) {
    mPaletteClassGroupUID = uid;
    if (uid == -1) return;
    if (ActingPaletteClass* cls = GetPaletteClass())
        if (!cls->FindGroup(uid)) mPaletteClassGroupUID = -1;
}

ActingPaletteClass* StyleGuideRef::GetPaletteClass() const {
    StyleGuide* guide = mhStyleGuide.GetObject();
    return guide ? guide->FindPaletteClassByID(mPaletteClassUID) : nullptr;
}

void StyleGuideRef::ApplyOverride() {
    if (mOverridden) return;
    StyleGuide* current = mhStyleGuide.GetObject();
    if (!current) return;
    const Handle<StyleGuide> overrideGuide = StyleGuideMapper::FindOverride(mhStyleGuide);
    StyleGuide* replacement = overrideGuide.GetObject();
    ActingPaletteClass* cls = current->FindPaletteClassByID(mPaletteClassUID);
    if (!replacement || !cls) return;
    ActingPaletteClass* target = nullptr;
    if (cls == current->GetDefaultPaletteClass()) {
        target = replacement->GetDefaultPaletteClass();
    } else {
        for (const Ptr<ActingPaletteClass>& candidate : replacement->mPaletteClassPtrs)
            if (candidate && candidate->mName.IsEqualNoCase(cls->mName)) {
                target = candidate.get();
                break;
            }
    }
    if (!target) return;
    const int32_t uid = target->miUniqueID;
    mhStyleGuide = overrideGuide;
    SetPaletteClassUID(uid);
    mOverridden = true;
}

int StyleGuideRef::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                           void* arg) {
    auto* ref = static_cast<StyleGuideRef*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!ref || !s) return eMetaOp_Fail;
    const int result = Meta::MetaOperation_Serialize(obj, desc, m, arg);
    if (ref->mPaletteClassIndex != -1) {
        if (StyleGuide* guide = ref->mhStyleGuide.GetObject()) {
            if (ActingPaletteClass* chosen = guide->GetPaletteClass(ref->mPaletteClassIndex))
                ref->mPaletteClassUID = chosen->miUniqueID;
            else if (ActingPaletteClass* def = guide->GetDefaultPaletteClass())
                ref->mPaletteClassUID = def->miUniqueID;
        }
        ref->mPaletteClassIndex = -1;
        s->SetStreamFlags(s->GetStreamFlags() | MetaStreamInterface::eStreamFlag_Corrected);
    }
    return result == eMetaOp_Fail ? eMetaOp_Fail : eMetaOp_Succeed;
}

namespace {
int StyleGuideRefOp4(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }
} // namespace

void StyleGuideRef::BuildMetaClass(MetaClassDescription& d) {
    using R = StyleGuideRef;
    GE_META_MEMBER(d, R, mhStyleGuide, 0);
    GE_META_MEMBER(d, R, mPaletteClassUID, 0);
    GE_META_MEMBER(d, R, mPaletteClassGroupUID, 0);
    // Run-time state of the reference: equal references may differ in it.
    GE_META_MEMBER(d, R, mOverridden, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, R, mPaletteClassIndex, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, R, mPalettesUsed, MemberFlag_NoEquivalence);
    d.InstallOperation(::MetaOperation_Serialize, &R::MetaOperation_Serialize);
    d.InstallOperation(MetaOperation_Op4, &StyleGuideRefOp4);
}

Handle<StyleGuide> GetActorStyleGuide(const String& actor, const String& suffix) {
    if (actor.empty()) return Handle<StyleGuide>();
    String name = actor;
    if (!suffix.empty()) name = name + "-" + suffix;
    name = name + ".style";
    if (!IsResourceLocated(Symbol(name))) return Handle<StyleGuide>();
    return Handle<StyleGuide>(ResourceAddress(name));
}
