#include "dialog/DlgObjectProps.h"

#include <algorithm>
#include <cstdint>

#include "meta/ContainerMeta.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "meta/UIDMeta.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "resource/ResourceConcreteLocation.h"
#include "scene/AgentModules.h"
#include "stream/ResourceAddress.h"

// ---- DlgObjectProps

namespace {
constexpr int32_t kDlgObjectPropsGroups[] = {DlgObjectProps::eGroup_User, DlgObjectProps::eGroup_Production,
                                             DlgObjectProps::eGroup_Third};
} // namespace

PropertySet*& DlgObjectProps::Slot(int32_t group) {
    if (group == eGroup_Production) return mpProduction;
    if (group == eGroup_Third) return mpThird;
    return mpUser;
}

DlgObjectProps::DlgObjectProps(const DlgObjectProps& other) { *this = other; }

DlgObjectProps& DlgObjectProps::operator=(const DlgObjectProps& other) {
    if (this == &other) return *this;
    ClearAll();
    for (int32_t group : kDlgObjectPropsGroups) {
        PropertySet* source = const_cast<DlgObjectProps&>(other).Slot(group);
        if (source) Slot(group) = new PropertySet(*source);
    }
    mFlags = other.mFlags;
    return *this;
}

DlgObjectProps::~DlgObjectProps() { ClearAll(); }

bool DlgObjectProps::HasProps(int32_t group) const {
    return (group == eGroup_User || group == eGroup_Production || group == eGroup_Third) &&
           const_cast<DlgObjectProps*>(this)->Slot(group) != nullptr;
}

PropertySet* DlgObjectProps::GetProps(int32_t group) {
    if (group != eGroup_User && group != eGroup_Production && group != eGroup_Third) return nullptr;
    PropertySet*& slot = Slot(group);
    if (!slot) slot = new PropertySet();
    if (slot) mFlags.Set(uint32_t(group));
    return slot;
}

void DlgObjectProps::DeleteProps(int32_t group) {
    if (group != eGroup_User && group != eGroup_Production && group != eGroup_Third) return;
    PropertySet*& slot = Slot(group);
    delete slot;
    slot = nullptr;
    mFlags.Clear(uint32_t(group));
}

void DlgObjectProps::ClearAll() {
    for (int32_t group : kDlgObjectPropsGroups) DeleteProps(group);
}

void DlgObjectProps::RefreshParents(int32_t group, DlgObjectPropsOwner& owner) {
    std::vector<Handle<PropertySet>> parents;
    owner.GetGroupPropSets(group, parents);
    if (HasProps(group)) Slot(group)->ClearParents();
    if (parents.empty()) return;
    if (PropertySet* set = GetProps(group))
        for (const Handle<PropertySet>& parent : parents) set->AddParent(parent, false);
}

void DlgObjectProps::RefreshUserAndProductionParents(DlgObjectPropsOwner& owner) {
    RefreshParents(eGroup_User, owner);
    RefreshParents(eGroup_Production, owner);
}

namespace {

// Sets without keys of their own are left out while the object is stored or checksummed;
// the pointers and flags come back afterwards.
struct DlgObjectPropsPrune {
    DlgObjectPropsPrune(DlgObjectProps& props, PropertySet** slots[3]) : mProps(props), mSavedFlags(props.mFlags) {
        for (int i = 0; i < 3; ++i) {
            mSlots[i] = slots[i];
            mSaved[i] = *slots[i];
            if (*slots[i] && (*slots[i])->GetNumKeys(false) == 0) {
                *slots[i] = nullptr;
                props.mFlags.Clear(uint32_t(kDlgObjectPropsGroups[i]));
            }
        }
    }
    ~DlgObjectPropsPrune() {
        for (int i = 0; i < 3; ++i) *mSlots[i] = mSaved[i];
        mProps.mFlags = mSavedFlags;
    }
    DlgObjectProps& mProps;
    Flags mSavedFlags;
    PropertySet** mSlots[3];
    PropertySet* mSaved[3];
};

} // namespace

int DlgObjectProps::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                            void* arg) {
    auto* props = static_cast<DlgObjectProps*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!props || !s) return eMetaOp_Fail;
    MetaClassDescription* setDesc = ::GetMetaClassDescription<PropertySet>();
    if (s->IsWrite()) {
        PropertySet** slots[3] = {&props->mpUser, &props->mpProduction, &props->mpThird};
        DlgObjectPropsPrune prune(*props, slots);
        bool ok = Meta::MetaOperation_Serialize(obj, desc, m, arg) != eMetaOp_Fail;
        for (int32_t group : kDlgObjectPropsGroups)
            if (props->mFlags.Test(uint32_t(group)) && props->Slot(group))
                ok &= Meta::PerformOperation(props->Slot(group), setDesc, nullptr, ::MetaOperation_Serialize, s) !=
                      eMetaOp_Fail;
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    bool ok = Meta::MetaOperation_Serialize(obj, desc, m, arg) != eMetaOp_Fail;
    // The flags just read say which sets follow; a set present in memory but not stored goes.
    const Flags stored = props->mFlags;
    for (int32_t group : kDlgObjectPropsGroups) {
        if (!ok) break;
        if (!stored.Test(uint32_t(group))) {
            props->DeleteProps(group);
            continue;
        }
        PropertySet* set = props->GetProps(group);
        ok = set && Meta::PerformOperation(set, setDesc, nullptr, ::MetaOperation_Serialize, s) != eMetaOp_Fail;
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int DlgObjectProps::MetaOperation_ObjectCrc(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                            void* arg) {
    auto* props = static_cast<DlgObjectProps*>(obj);
    if (!props || !arg) return eMetaOp_Fail;
    PropertySet** slots[3] = {&props->mpUser, &props->mpProduction, &props->mpThird};
    DlgObjectPropsPrune prune(*props, slots);
    bool ok = Meta::MetaOperation_ObjectCrc(obj, desc, m, arg) != eMetaOp_Fail;
    MetaClassDescription* setDesc = ::GetMetaClassDescription<PropertySet>();
    for (int32_t group : kDlgObjectPropsGroups)
        if (props->mFlags.Test(uint32_t(group)) && props->Slot(group))
            ok &= Meta::PerformOperation(props->Slot(group), setDesc, nullptr, ::MetaOperation_ObjectCrc, arg) !=
                  eMetaOp_Fail;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

void DlgObjectProps::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, DlgObjectProps, mFlags, MemberFlag_NoEquivalence);
    d.InstallOperation(::MetaOperation_Serialize, &DlgObjectProps::MetaOperation_Serialize);
    d.InstallOperation(::MetaOperation_ObjectCrc, &DlgObjectProps::MetaOperation_ObjectCrc);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d);
}

// ---- DlgObjectPropsOwner

void DlgObjectPropsOwner::AppendMatchingGroupSets(int32_t group, int32_t kindCategory, int32_t typeCode,
                                                  std::vector<Handle<PropertySet>>& out) {
    if (group != DlgObjectProps::eGroup_User && group != DlgObjectProps::eGroup_Production) return;
    const Handle<DlgSystemSettings> handle = GetDlgSystemSettings();
    DlgSystemSettings* settings = handle.GetObjectIfPresent();
    if (!settings) return;
    const DlgObjectPropsMap& map =
        group == DlgObjectProps::eGroup_User ? settings->mPropsMapUser : settings->mPropsMapProduction;
    for (const Ptr<DlgObjectPropsMap::GroupDefinition>& def : map.mGroupDefs) {
        if (!def) continue;
        const int32_t cat = def->mGroupCat;
        if (cat == eDlgCat_All || cat == kindCategory || cat == typeCode) out.push_back(def->mhProps);
    }
}

int DlgObjectPropsOwner::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                                 void* arg) {
    auto* owner = static_cast<DlgObjectPropsOwner*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!owner || !s) return eMetaOp_Fail;
    const int result = Meta::MetaOperation_Serialize(obj, desc, m, arg);
    if (s->IsRead() && result != eMetaOp_Fail) owner->mDlgObjectProps.RefreshUserAndProductionParents(*owner);
    return result;
}

void DlgObjectPropsOwner::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, DlgObjectPropsOwner, mDlgObjectProps, 0);
    d.InstallOperation(::MetaOperation_Serialize, &DlgObjectPropsOwner::MetaOperation_Serialize);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d);
}

// ---- DlgObjectPropsMap

MetaClassDescription* DlgObjectPropsMap::GroupDefinition::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<GroupDefinition>();
}

int DlgObjectPropsMap::GroupDefinition::MetaOperation_Serialize(void* obj, MetaClassDescription* desc,
                                                                MetaMemberDescription* m, void* arg) {
    auto* def = static_cast<GroupDefinition*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!def || !s) return eMetaOp_Fail;
    const int result = Meta::MetaOperation_Serialize(obj, desc, m, arg);
    if (s->IsRead() && result != eMetaOp_Fail && def->mVer == 1) {
        // An older category sits 999 below today's; one that cannot move up was never one.
        if (def->mGroupCat > INT32_MAX - 999) return eMetaOp_Fail;
        def->mGroupCat += 999;
        def->mVer = 2;
        s->SetStreamFlags(s->GetStreamFlags() | MetaStreamInterface::eStreamFlag_Corrected);
    }
    return result;
}

void DlgObjectPropsMap::GroupDefinition::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, GroupDefinition, UID::Owner);
    GE_META_MEMBER(d, GroupDefinition, mGroupCat, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, GroupDefinition, mVer, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, GroupDefinition, mhProps, MemberFlag_NoEquivalence);
    d.InstallOperation(::MetaOperation_Serialize, &GroupDefinition::MetaOperation_Serialize);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d);
}

DlgObjectPropsMap::DlgObjectPropsMap(const DlgObjectPropsMap& other) : UID::Generator() { *this = other; }

DlgObjectPropsMap& DlgObjectPropsMap::operator=(const DlgObjectPropsMap& other) {
    if (this == &other) return *this;
    Clear();
    for (const Ptr<GroupDefinition>& source : other.mGroupDefs) {
        if (!source) continue;
        auto* copy = new GroupDefinition(*source.get());
        if (!mGroupDefs.PushBack(Ptr<GroupDefinition>(copy))) delete copy;
    }
    miNextUniqueID = other.miNextUniqueID;
    return *this;
}

DlgObjectPropsMap::~DlgObjectPropsMap() { Clear(); }

MetaClassDescription* DlgObjectPropsMap::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgObjectPropsMap>();
}

DlgObjectPropsMap::GroupDefinition* DlgObjectPropsMap::AddGroupDefinition() {
    auto* def = new GroupDefinition();
    if (!mGroupDefs.PushBack(Ptr<GroupDefinition>(def))) {
        delete def;
        return nullptr;
    }
    def->miUniqueID = GetNextUniqueID(true);
    return def;
}

void DlgObjectPropsMap::Clear() {
    for (Ptr<GroupDefinition>& def : mGroupDefs) delete def.get();
    mGroupDefs.SetSize(0);
}

int DlgObjectPropsMap::MetaOperation_Serialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* map = static_cast<DlgObjectPropsMap*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!map || !s) return eMetaOp_Fail;
    MetaClassDescription* defDesc = ::GetMetaClassDescription<GroupDefinition>();
    if (s->IsRead()) map->Clear();
    int32_t count = map->mGroupDefs.GetSize();
    bool ok = true;
    s->BeginObject("mGroupDefs");
    s->SetObjectAsArrayType();
    if (!ContainerMeta::SerializeCount(s, count)) {
        ok = false;
    } else if (s->IsWrite()) {
        // Ordered by the set's name; equal names keep their order, so every definition is
        // written and the count stays right.
        std::stable_sort(map->mGroupDefs.begin(), map->mGroupDefs.end(),
                         [](const Ptr<GroupDefinition>& a, const Ptr<GroupDefinition>& b) {
                             return a->mhProps.GetObjectName().GetCRC() < b->mhProps.GetObjectName().GetCRC();
                         });
        for (Ptr<GroupDefinition>& def : map->mGroupDefs) {
            void* cookie = s->BeginAnonObject(def.get());
            ok &= Meta::PerformOperation(def.get(), defDesc, nullptr, ::MetaOperation_Serialize, s) != eMetaOp_Fail;
            s->EndAnonObject(cookie);
        }
    } else if (!ContainerMeta::CountFits(s, count, ContainerMeta::ElementUnits(s, defDesc))) {
        ok = false;
    } else {
        for (int32_t i = 0; i < count && ok; ++i) {
            void* cookie = s->BeginAnonObject(nullptr);
            auto* def = new GroupDefinition();
            if (Meta::PerformOperation(def, defDesc, nullptr, ::MetaOperation_Serialize, s) == eMetaOp_Fail ||
                !map->mGroupDefs.PushBack(Ptr<GroupDefinition>(def))) {
                delete def;
                ok = false;
            } else if (def->miUniqueID == -1) {
                def->miUniqueID = map->GetNextUniqueID(true);
            } else {
                // Later definitions never take an id read here.
                map->KeepAbove(def->miUniqueID);
            }
            s->EndAnonObject(cookie);
        }
    }
    s->EndObject("mGroupDefs");
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

void DlgObjectPropsMap::BuildMetaClass(MetaClassDescription& d) {
    d.InstallOperation(::MetaOperation_Serialize, &DlgObjectPropsMap::MetaOperation_Serialize);
    d.mMinStoredSize = 4;
}

// ---- DlgSystemSettings

DlgSystemSettings::DlgSystemSettings() {
    const Handle<PropertySet> presentation = GetChoicePresentationProps();
    if (!presentation.GetObjectIfPresent()) return;
    if (DlgObjectPropsMap::GroupDefinition* def = mPropsMapUser.AddGroupDefinition()) {
        def->mGroupCat = eDlgCat_AllChildren;
        def->mhProps = presentation;
    }
}

void DlgSystemSettings::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, DlgSystemSettings, mPropsMapUser, 0);
    GE_META_MEMBER(d, DlgSystemSettings, mPropsMapProduction, 0);
}

Handle<DlgSystemSettings> GetDlgSystemSettings() {
    return Handle<DlgSystemSettings>(ResourceAddress(DlgSystemSettings::kResourceName));
}

Handle<PropertySet> GetChoicePresentationProps() {
    return Handle<PropertySet>(ResourceAddress("module_dlg_choice_presentation.prop"));
}

// ---- DlgStatePropKeyOwner

void DlgStatePropKeyOwner::RegisterStateKey(const DlgObjID& id, int32_t number, const String& name) {
    if (mbHasFirstKey && mFirstKeyNumber == number) return;
    if (mbHasFirstKey && mStateKeys.find(number) != mStateKeys.end()) return;
    Symbol key = id.mID;
    key.Concat(std::string_view(name.c_str(), name.size()));
    if (!mbHasFirstKey) {
        mbHasFirstKey = true;
        mFirstKeyNumber = number;
        mFirstKey = key;
    } else {
        mStateKeys[number] = key;
    }
}

Symbol DlgStatePropKeyOwner::GetStateKey(int32_t number) const {
    if (mbHasFirstKey && mFirstKeyNumber == number) return mFirstKey;
    auto it = mStateKeys.find(number);
    return it == mStateKeys.end() ? Symbol() : it->second;
}

// ---- module files

namespace {

const char* const kDlgPropertyModuleNames[] = {
    "module_dlgProps_all.prop",          "module_dlgProps_allNodes.prop",   "module_dlgProps_allChildren.prop",
    "module_dlgProps_CancelChoices.prop", "module_dlgProps_Choices.prop",   "module_dlgProps_Chore.prop",
    "module_dlgProps_Conditional.prop",  "module_dlgProps_Exchange.prop",   "module_dlgProps_Exit.prop",
    "module_dlgProps_Idle.prop",         "module_dlgProps_Jump.prop",       "module_dlgProps_Logic.prop",
    "module_dlgProps_Notes.prop",        "module_dlgProps_Script.prop",     "module_dlgProps_Sequence.prop",
    "module_dlgProps_Start.prop",        "module_dlgProps_Text.prop",       "module_dlgProps_Wait.prop",
    "module_dlgProps_Marker.prop",       "module_dlgProps_Parallel.prop",   "module_dlgProps_Choice.prop",
    "module_dlgProps_PreChoice.prop",    "module_dlgProps_PostChoice.prop", "module_dlgProps_Case.prop",
    "module_dlgProps_Element.prop",      "module_dlgProps_PElement.prop",   "module_dlgProps_Folder.prop",
    nullptr,
};

bool DlgPropsScriptOutputDefaults(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    defaults.SetKeyValue(Symbol("Include In Script Output"), true, true);
    return MergeDefaultsIntoPropertyResource(location, "module_dlgProps_ScriptOutput.prop", defaults);
}

bool DlgPropsOutputIndexDefaults(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    defaults.SetKeyValue(Symbol("Output Index"), int32_t(10000), true);
    return MergeDefaultsIntoPropertyResource(location, "module_dlgProps_OutputIndex.prop", defaults);
}

bool DlgPropsOutdatedChoreDefaults(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    defaults.SetKeyValue(Symbol("Chore Out Of Date"), false, true);
    return MergeDefaultsIntoPropertyResource(location, "module_dlgProps_OutdatedChore.prop", defaults);
}

bool gDialogDebuggingMode = false;

} // namespace

const char* const* GetDialogPropertyModuleNames() { return kDlgPropertyModuleNames; }

bool CreateDialogPropertyModules(const Ptr<ResourceConcreteLocation>& location) {
    if (!location) return false;
    bool ok = true;
    for (const char* const* name = kDlgPropertyModuleNames; *name; ++name) {
        if (location->HasResource(Symbol(*name))) continue;
        PropertySet empty;
        ok &= MergeDefaultsIntoPropertyResource(location, *name, empty);
    }
    return ok;
}

bool RegisterDialogPropertyModules(const Ptr<ResourceConcreteLocation>& location) {
    bool ok = CreateDialogPropertyModules(location);
    ok &= DlgPropsScriptOutputDefaults(location);
    ok &= DlgPropsOutputIndexDefaults(location);
    ok &= DlgPropsOutdatedChoreDefaults(location);
    return ok;
}

void InstallDialogPropertyModules() {
    SetModuleDefaultsHook(kDlgPropertyModuleNames[0], &CreateDialogPropertyModules);
    SetModuleDefaultsHook("module_dlgProps_ScriptOutput.prop", &DlgPropsScriptOutputDefaults);
    SetModuleDefaultsHook("module_dlgProps_OutputIndex.prop", &DlgPropsOutputIndexDefaults);
    SetModuleDefaultsHook("module_dlgProps_OutdatedChore.prop", &DlgPropsOutdatedChoreDefaults);
}

void SetDialogDebuggingMode(bool enabled) { gDialogDebuggingMode = enabled; }
bool IsDialogDebuggingMode() { return gDialogDebuggingMode; }
