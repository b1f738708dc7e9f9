#include "chore/ActingPaletteClass.h"

#include <cctype>
#include <set>
#include <string>

#include "core/EngineConsole.h"
#include "core/SharedRandom.h"
#include "meta/ContainerMeta.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "meta/UIDMeta.h"

// ---- ActingPaletteGroup

void ActingPaletteGroup::EnumIdleTransition::BuildMetaClass(MetaClassDescription& d) {
    MetaEnum::Build<EnumIdleTransition>(d)
        .AddEnum("transitionLinear", eTransitionLinear)
        .AddEnum("transitionEaseInOut", eTransitionEaseInOut)
        .AddEnum("transitionUnused", eTransitionUnused);
}

MetaClassDescription* ActingPaletteGroup::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<ActingPaletteGroup>();
}

namespace {
#define GE_ACTING_SLOT_NAMES(Prefix)                                                             \
    {                                                                                            \
        Prefix "1", Prefix "2", Prefix "3", Prefix "4", Prefix "5", Prefix "6", Prefix "7", Prefix "8", \
            Prefix "9", Prefix "10", Prefix "11", Prefix "12", Prefix "13", Prefix "14", Prefix "15" \
    }
const char* const kActingSlotTransition[] = GE_ACTING_SLOT_NAMES("mTransition");
const char* const kActingSlotTransitionIn[] = GE_ACTING_SLOT_NAMES("mTransitionIn");
const char* const kActingSlotCenterOffset[] = GE_ACTING_SLOT_NAMES("mCenterOffset");
const char* const kActingSlotPreDelay[] = GE_ACTING_SLOT_NAMES("mPreDelay");
const char* const kActingSlotPostDelay[] = GE_ACTING_SLOT_NAMES("mPostDelay");
#undef GE_ACTING_SLOT_NAMES
} // namespace

void ActingPaletteGroup::BuildMetaClass(MetaClassDescription& d) {
    using G = ActingPaletteGroup;
    d.AddMember("Baseclass_UID::Owner", MetaBaseOffset<G, UID::Owner>(), &::GetMetaClassDescription<UID::Owner>,
                MemberFlag_BaseClass);
    GE_META_MEMBER(d, G, mName, 0);
    GE_META_MEMBER(d, G, mIdle, 0);
    GE_META_MEMBER(d, G, mTalkingIdle, 0);
    GE_META_MEMBER(d, G, mMumbleMouth, 0);
    GE_META_MEMBER(d, G, mWeight, 0);
    GE_META_MEMBER(d, G, mTransitionIn, 0);
    GE_META_MEMBER(d, G, mTransitionOut, 0);
    GE_META_MEMBER(d, G, mIdleTransitionTimeOverride, 0);
    GE_META_MEMBER(d, G, mIdleTransitionKind, 0);
    const size_t transition = MetaMemberOffset<G>(&G::mTransitionSlot);
    const size_t transitionIn = MetaMemberOffset<G>(&G::mTransitionInSlot);
    const size_t center = MetaMemberOffset<G>(&G::mCenterOffsetSlot);
    const size_t pre = MetaMemberOffset<G>(&G::mPreDelaySlot);
    const size_t post = MetaMemberOffset<G>(&G::mPostDelaySlot);
    for (size_t i = 0; i < kTransitionSlots; ++i) {
        d.AddMember(kActingSlotTransition[i], transition + i * sizeof(String), &::GetMetaClassDescription<String>, 0);
        d.AddMember(kActingSlotTransitionIn[i], transitionIn + i * sizeof(AnimOrChore),
                    &::GetMetaClassDescription<AnimOrChore>, 0);
        d.AddMember(kActingSlotCenterOffset[i], center + i * sizeof(float), &::GetMetaClassDescription<float>, 0);
        d.AddMember(kActingSlotPreDelay[i], pre + i * sizeof(float), &::GetMetaClassDescription<float>, 0);
        d.AddMember(kActingSlotPostDelay[i], post + i * sizeof(float), &::GetMetaClassDescription<float>, 0);
    }
    GE_META_MEMBER(d, G, mRandomAutoMin, 0);
    GE_META_MEMBER(d, G, mRandomAutoMax, 0);
}

// ---- ActingPaletteClass

namespace {
ActingPaletteClass::DestroyHook sActingClassDestroyHook = nullptr;

std::string ActingLowerName(const String& name) {
    std::string lower(name);
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}
} // namespace

void ActingPaletteClass::SetDestroyHook(DestroyHook hook) { sActingClassDestroyHook = hook; }

ActingPaletteClass::ActingPaletteClass() { CreateDefaultGroup(); }

ActingPaletteClass::ActingPaletteClass(const ActingPaletteClass& other)
    : UID::Generator(other), UID::Owner(other), ActingOverridablePropOwner(other) {
    CopyAllFrom(other);
}

ActingPaletteClass& ActingPaletteClass::operator=(const ActingPaletteClass& other) {
    if (this == &other) return *this;
    UID::Generator::operator=(other);
    UID::Owner::operator=(other);
    ActingOverridablePropOwner::operator=(other);
    RemoveAllPalettes();
    RemoveAllGroups();
    CopyAllFrom(other);
    return *this;
}

void ActingPaletteClass::CopyAllFrom(const ActingPaletteClass& other) {
    mName = other.mName;
    mAlternateNames = other.mAlternateNames;
    mDefaultPaletteGroupID = other.mDefaultPaletteGroupID;
    mChosenGroupID = other.mChosenGroupID;
    mFlags = other.mFlags;
    mInstantChange = other.mInstantChange;
    for (const Ptr<ActingPaletteGroup>& group : other.mPaletteGroupPtrs) {
        if (!group) continue;
        auto* copy = new ActingPaletteGroup(*group);
        if (!mPaletteGroupPtrs.PushBack(Ptr<ActingPaletteGroup>(copy))) delete copy;
    }
    for (const Ptr<ActingPalette>& palette : other.mPalettePtrs) {
        if (!palette) continue;
        auto* copy = new ActingPalette(*palette);
        if (!mPalettePtrs.PushBack(Ptr<ActingPalette>(copy))) delete copy;
    }
    ReparentPalettes();
}

ActingPaletteClass::~ActingPaletteClass() {
    if (sActingClassDestroyHook) sActingClassDestroyHook(this);
    RemoveAllPalettes();
    RemoveAllGroups();
}

MetaClassDescription* ActingPaletteClass::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<ActingPaletteClass>();
}

ActingPalette* ActingPaletteClass::FindPalette(int32_t id) const {
    for (const Ptr<ActingPalette>& palette : mPalettePtrs)
        if (palette && palette->miUniqueID == id) return palette.get();
    return nullptr;
}

ActingPaletteGroup* ActingPaletteClass::FindGroup(int32_t id) const {
    for (const Ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs)
        if (group && group->miUniqueID == id) return group.get();
    return nullptr;
}

ActingPaletteGroup* ActingPaletteClass::FindGroupByName(const String& name) const {
    for (const Ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs)
        if (group && group->mName.IsEqualNoCase(name)) return group.get();
    return nullptr;
}

ActingPaletteGroup* ActingPaletteClass::GetDefaultGroup() const {
    if (ActingPaletteGroup* group = FindGroup(mDefaultPaletteGroupID)) return group;
    return mPaletteGroupPtrs.IsEmpty() ? nullptr : mPaletteGroupPtrs[0].get();
}

bool ActingPaletteClass::SetDefaultGroup(int32_t id) {
    if (!FindGroup(id)) return false;
    mDefaultPaletteGroupID = id;
    return true;
}

ActingPalette* ActingPaletteClass::AddPalette() {
    auto* palette = new ActingPalette(mDefaultPaletteGroupID);
    if (!mPalettePtrs.PushBack(Ptr<ActingPalette>(palette))) {
        delete palette;
        return nullptr;
    }
    palette->miUniqueID = GetNextUniqueID(true);
    palette->SetParentProps(GetOverridePropsHandle());
    return palette;
}

void ActingPaletteClass::RemovePalette(int32_t id) {
    for (int32_t i = 0; i < mPalettePtrs.GetSize(); ++i) {
        ActingPalette* palette = mPalettePtrs[i].get();
        if (!palette || palette->miUniqueID != id) continue;
        mPalettePtrs.RemoveElement(i);
        delete palette;
        return;
    }
}

void ActingPaletteClass::RemoveAllPalettes() {
    for (Ptr<ActingPalette>& palette : mPalettePtrs) {
        delete palette.get();
        palette = nullptr;
    }
    mPalettePtrs.SetSize(0);
}

void ActingPaletteClass::GetPalettesInGroup(DCArray<Ptr<ActingPalette>>& out, int32_t groupID) const {
    out.SetSize(0);
    for (const Ptr<ActingPalette>& palette : mPalettePtrs)
        if (palette && palette->mGroupMembershipUID == groupID) out.PushBack(palette);
}

bool ActingPaletteClass::HasPlayableResources() const {
    for (const Ptr<ActingPalette>& palette : mPalettePtrs) {
        if (!palette) continue;
        for (const Ptr<ActingResource>& resource : palette->GetResources())
            if (resource && resource->mResource.HasObject()) return true;
    }
    return false;
}

ActingPaletteGroup* ActingPaletteClass::AddPaletteGroup(const String& name) {
    auto* group = new ActingPaletteGroup;
    if (!mPaletteGroupPtrs.PushBack(Ptr<ActingPaletteGroup>(group))) {
        delete group;
        return nullptr;
    }
    group->miUniqueID = GetNextUniqueID(true);
    group->mWeight = 1.0f;
    group->mName = name;
    return group;
}

ActingPaletteGroup* ActingPaletteClass::CreatePaletteGroup(const String& name) {
    if (!name.empty()) return AddPaletteGroup(name);
    std::set<std::string> taken;
    for (const Ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs)
        if (group) taken.insert(ActingLowerName(group->mName));
    String candidate;
    for (int64_t n = 1;; ++n) {
        candidate = String("New Group ") + std::to_string(n).c_str();
        if (!taken.count(ActingLowerName(candidate))) break;
    }
    return AddPaletteGroup(candidate);
}

ActingPaletteGroup* ActingPaletteClass::CreateDefaultGroup() {
    ActingPaletteGroup* group = AddPaletteGroup("Default");
    if (group) mDefaultPaletteGroupID = group->miUniqueID;
    return group;
}

void ActingPaletteClass::RemovePaletteGroup(int32_t id, bool deletePalettes) {
    if (id == mDefaultPaletteGroupID) return;
    DCArray<Ptr<ActingPalette>> members;
    GetPalettesInGroup(members, id);
    ActingPaletteGroup* fallback = GetDefaultGroup();
    for (const Ptr<ActingPalette>& palette : members) {
        if (deletePalettes) RemovePalette(palette->miUniqueID);
        else palette->mGroupMembershipUID = fallback ? fallback->miUniqueID : UID::Generator::InvalidID();
    }
    for (int32_t i = 0; i < mPaletteGroupPtrs.GetSize(); ++i) {
        ActingPaletteGroup* group = mPaletteGroupPtrs[i].get();
        if (!group || group->miUniqueID != id) continue;
        mPaletteGroupPtrs.RemoveElement(i);
        delete group;
        return;
    }
}

void ActingPaletteClass::RemoveAllGroups() {
    for (Ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs) {
        delete group.get();
        group = nullptr;
    }
    mPaletteGroupPtrs.SetSize(0);
}

int32_t ActingPaletteClass::GroupIndexAt(float r) const {
    float running = 0.0f;
    for (int32_t i = 0; i < mPaletteGroupPtrs.GetSize(); ++i) {
        running += mPaletteGroupPtrs[i]->mWeight;
        if (running > r + 1e-6f || running == r) return i;
    }
    return mPaletteGroupPtrs.IsEmpty() ? -1 : 0;
}

ActingPaletteGroup* ActingPaletteClass::PickGroup(bool keep) {
    if (mChosenGroupID == UID::Generator::InvalidID()) {
        float sum = 0.0f;
        for (const Ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs) sum += group->mWeight;
        const float r = float(SharedRandom::Draw()) * 3.0518509e-05f * sum;
        const int32_t index = GroupIndexAt(r);
        if (index >= 0) mChosenGroupID = mPaletteGroupPtrs[index]->miUniqueID;
    }
    ActingPaletteGroup* chosen = FindGroup(mChosenGroupID);
    if (!keep) mChosenGroupID = UID::Generator::InvalidID();
    return chosen;
}

void ActingPaletteClass::CopyTo(ActingPaletteClass& dst, UID::Generator& generator,
                                const Handle<PropertySet>& parent) const {
    if (&dst == this) return;
    CopyOverridesFrom(*this, dst, parent);
    dst.RemoveAllGroups();
    for (const Ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs)
        if (ActingPaletteGroup* copy = dst.AddPaletteGroup(group->mName)) *copy = *group;
    dst.mDefaultPaletteGroupID = mDefaultPaletteGroupID;
    dst.mAlternateNames = mAlternateNames;
    dst.mName = mName;
    dst.RemoveAllPalettes();
    const Handle<PropertySet> classProps = dst.GetOverridePropsHandle();
    for (const Ptr<ActingPalette>& palette : mPalettePtrs) {
        ActingPalette* copy = dst.AddPalette();
        if (!copy) continue;
        palette->CopyTo(*copy, dst, classProps);
        copy->miUniqueID = palette->miUniqueID;
    }
    // The copies took ids from dst's counter; it keeps this class's value.
    dst.miNextUniqueID = miNextUniqueID;
    dst.miUniqueID = generator.GetNextUniqueID(true);
}

bool ActingPaletteClass::Repair() {
    bool repaired = false;
    if (mPaletteGroupPtrs.IsEmpty()) {
        CreateDefaultGroup();
        repaired = true;
    }
    for (Ptr<ActingPalette>& palette : mPalettePtrs)
        if (palette->miUniqueID < 1) {
            palette->miUniqueID = GetNextUniqueID(true);
            repaired = true;
        }
    for (Ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs)
        if (group->miUniqueID < 1) {
            group->miUniqueID = GetNextUniqueID(true);
            repaired = true;
        }
    if (!mPaletteGroupPtrs.IsEmpty() && !FindGroup(mDefaultPaletteGroupID)) {
        mDefaultPaletteGroupID = mPaletteGroupPtrs[0]->miUniqueID;
        repaired = true;
    }
    for (Ptr<ActingPalette>& palette : mPalettePtrs)
        if (!FindGroup(palette->mGroupMembershipUID)) {
            palette->mGroupMembershipUID = mDefaultPaletteGroupID;
            repaired = true;
        }
    return repaired;
}

void ActingPaletteClass::ReparentPalettes() {
    if (mPalettePtrs.IsEmpty()) return; // no set is made for nobody
    const Handle<PropertySet> own = GetOverridePropsHandle();
    for (Ptr<ActingPalette>& palette : mPalettePtrs)
        if (palette) palette->SetParentProps(own);
}

namespace {
// Reads count records made by make into list (through desc's serialise), or writes list.
// Stored records bring their own ids: the class's counter stays where it was stored, raised
// past every id read so that a record made later never repeats one.
template <class T, class Make>
bool SerializeActingList(MetaStreamInterface* s, const char* name, ActingPaletteClass& cls, DCArray<Ptr<T>>& list,
                         Make make) {
    MetaClassDescription* desc = ::GetMetaClassDescription<T>();
    int32_t count = list.GetSize();
    bool ok = true;
    s->BeginObject(name);
    s->SetObjectAsArrayType();
    if (!ContainerMeta::SerializeCount(s, count)) {
        ok = false;
    } else if (s->IsWrite()) {
        for (Ptr<T>& record : list) {
            void* cookie = s->BeginAnonObject(record.get());
            Meta::PerformOperation(record.get(), desc, nullptr, ::MetaOperation_Serialize, s);
            s->EndAnonObject(cookie);
        }
    } else if (!ContainerMeta::CountFits(s, count, ContainerMeta::ElementUnits(s, desc))) {
        ok = false;
    } else {
        const int32_t counter = cls.GetNextUniqueID(true);
        for (int32_t i = 0; i < count; ++i) {
            void* cookie = s->BeginAnonObject(nullptr);
            if (T* record = make())
                Meta::PerformOperation(record, desc, nullptr, ::MetaOperation_Serialize, s);
            s->EndAnonObject(cookie);
            if (ActingStreamFailed(s)) break;
        }
        cls.miNextUniqueID = counter;
        for (const Ptr<T>& record : list)
            if (record) cls.KeepAbove(record->miUniqueID);
    }
    s->EndObject(name);
    return ok;
}
} // namespace

int ActingPaletteClass::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                                void* arg) {
    auto* cls = static_cast<ActingPaletteClass*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!cls || !s) return eMetaOp_Fail;
    if (s->IsWrite()) {
        cls->mFlags.Set(kSerialized);
    } else {
        cls->RemoveAllGroups();
        cls->mDefaultPaletteGroupID = UID::Generator::InvalidID();
    }
    bool ok = Meta::MetaOperation_Serialize(obj, desc, m, arg) != eMetaOp_Fail;
    cls->mFlags.Set(kSerialized);
    ok = ok && SerializeActingList(s, "mPalettePtrs", *cls, cls->mPalettePtrs, [cls] { return cls->AddPalette(); });
    ok = ok && SerializeActingList(s, "mPaletteGroupPtrs", *cls, cls->mPaletteGroupPtrs,
                                   [cls] { return cls->CreatePaletteGroup(String()); });
    const bool repaired = cls->Repair();
    cls->ReparentPalettes();
    if (repaired) s->SetStreamFlags(s->GetStreamFlags() | MetaStreamInterface::eStreamFlag_Corrected);
    if (s->IsRead() && ActingStreamFailed(s)) ok = false;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

namespace {
void ActingReportDependants(void* obj, MetaClassDescription* desc) {
    String name;
    if (Meta::PerformOperation(obj, desc, nullptr, MetaOperation_GetObjectName, &name) == eMetaOp_Succeed)
        ConsolePrintf("\"%s\": Failed to load all dependant resources.\n", name.c_str());
}
} // namespace

int ActingPaletteClass::MetaOperation_LoadDependantResources(void* obj, MetaClassDescription*, MetaMemberDescription*,
                                                             void* arg) {
    auto* cls = static_cast<ActingPaletteClass*>(obj);
    if (!cls) return eMetaOp_Fail;
    MetaClassDescription* valueDesc = ::GetMetaClassDescription<AnimOrChore>();
    for (const Ptr<ActingPaletteGroup>& group : cls->mPaletteGroupPtrs) {
        AnimOrChore* values[3 + ActingPaletteGroup::kTransitionSlots] = {&group->mIdle, &group->mTransitionIn,
                                                                         &group->mTransitionOut};
        for (int i = 0; i < ActingPaletteGroup::kTransitionSlots; ++i) values[3 + i] = &group->mTransitionInSlot[i];
        for (AnimOrChore* value : values)
            if (Meta::PerformOperation(value, valueDesc, nullptr, ::MetaOperation_LoadDependantResources, arg) !=
                eMetaOp_Succeed)
                ActingReportDependants(value, valueDesc);
    }
    MetaClassDescription* paletteDesc = ::GetMetaClassDescription<ActingPalette>();
    bool all = true;
    for (const Ptr<ActingPalette>& palette : cls->mPalettePtrs) {
        if (Meta::PerformOperation(palette.get(), paletteDesc, nullptr, ::MetaOperation_LoadDependantResources, arg) ==
            eMetaOp_Succeed)
            continue;
        all = false;
        ActingReportDependants(palette.get(), paletteDesc);
    }
    return all ? eMetaOp_Succeed : eMetaOp_Fail;
}

void ActingPaletteClass::BuildMetaClass(MetaClassDescription& d) {
    using C = ActingPaletteClass;
    d.AddMember("Baseclass_UID::Generator", MetaBaseOffset<C, UID::Generator>(),
                &::GetMetaClassDescription<UID::Generator>, MemberFlag_BaseClass);
    d.AddMember("Baseclass_UID::Owner", MetaBaseOffset<C, UID::Owner>(), &::GetMetaClassDescription<UID::Owner>,
                MemberFlag_BaseClass);
    GE_META_BASE(d, C, ActingOverridablePropOwner);
    GE_META_MEMBER(d, C, mName, 0);
    GE_META_MEMBER(d, C, mPalettePtrs, MetaFlag_NotSerialized);
    GE_META_MEMBER(d, C, mPaletteGroupPtrs, MetaFlag_NotSerialized);
    GE_META_MEMBER(d, C, mAlternateNames, 0);
    GE_META_MEMBER(d, C, mDefaultPaletteGroupID, 0);
    GE_META_MEMBER(d, C, mFlags, 0);
    GE_META_MEMBER(d, C, mInstantChange, 0);
    d.InstallOperation(::MetaOperation_Serialize, &C::MetaOperation_Serialize);
    d.InstallOperation(::MetaOperation_LoadDependantResources, &C::MetaOperation_LoadDependantResources);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d) + 8;
}
