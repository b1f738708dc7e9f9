#pragma once
// Property sets of dialog graph objects, the shared sets the dialog system settings declare
// per object category, the per-object table of runtime state keys, and the dialog property
// module files.
//
// Every node, child and folder owns up to three sets: group 1 (user), 2 (production) and 4.
// The user and production sets take as parents the shared sets of the matching group
// definitions of "dialog_system_settings.dss" when the object is read, created or resolved.
#include <cstdint>
#include <vector>

#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "core/UID.h"
#include "dialog/DlgObjID.h"
#include "meta/DCArray.h"
#include "meta/Flags.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"

class PropertySet;
class ResourceConcreteLocation;
class DlgObjectPropsOwner;

// Object categories of group definitions; node and child type codes select one kind.
enum DlgObjectCategory : int32_t {
    eDlgCat_All = 1000,
    eDlgCat_AllNodes = 1001,
    eDlgCat_AllChildren = 1002,
    eDlgCat_AllFolders = 1003,
};

class DlgObjectProps {
public:
    enum Group : int32_t { eGroup_User = 1, eGroup_Production = 2, eGroup_Third = 4 };

    DlgObjectProps() = default;
    // Copies are deep: the copy owns copies of the sets.
    DlgObjectProps(const DlgObjectProps& other);
    DlgObjectProps& operator=(const DlgObjectProps& other);
    ~DlgObjectProps();

    bool HasProps(int32_t group) const;
    // The group's set, made empty and flagged when absent; null for an unknown group.
    PropertySet* GetProps(int32_t group);
    void DeleteProps(int32_t group);
    void ClearAll();
    // Replaces the group's set's parents by the owner's shared sets of that group.
    void RefreshParents(int32_t group, DlgObjectPropsOwner& owner);
    void RefreshUserAndProductionParents(DlgObjectPropsOwner& owner);

    // mFlags, then the sets of groups 1, 2, 4 that have keys of their own; writing never
    // changes the object.
    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
    static int MetaOperation_ObjectCrc(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

    Flags mFlags;

    GE_META_CLASS("DlgObjectProps", 8);

private:
    PropertySet*& Slot(int32_t group);
    PropertySet* mpUser = nullptr;
    PropertySet* mpProduction = nullptr;
    PropertySet* mpThird = nullptr;
};

class DlgObjectPropsOwner {
public:
    DlgObjectPropsOwner() = default;
    DlgObjectPropsOwner(const DlgObjectPropsOwner&) = default;
    DlgObjectPropsOwner& operator=(const DlgObjectPropsOwner&) = default;
    virtual ~DlgObjectPropsOwner() = default;

    // Appends the shared sets of group that apply to this object.
    virtual void GetGroupPropSets(int32_t group, std::vector<Handle<PropertySet>>& out) = 0;

    // Appends, in map order, the sets of the settings' group definitions whose category is
    // all objects, kindCategory (all nodes, children or folders) or typeCode.
    static void AppendMatchingGroupSets(int32_t group, int32_t kindCategory, int32_t typeCode,
                                        std::vector<Handle<PropertySet>>& out);

    // The default member serialiser; reading refreshes the user and production parents.
    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

    DlgObjectProps mDlgObjectProps;

    GE_META_CLASS("DlgObjectPropsOwner", 8);
};

class DlgObjectPropsMap : public UID::Generator {
public:
    class GroupDefinition : public UID::Owner {
    public:
        GroupDefinition() = default;
        virtual ~GroupDefinition() = default;
        virtual MetaClassDescription* GetMetaClassDescription() const;

        // Reading converts a version-1 definition (category + 999) and marks the stream.
        static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                           void* arg);

        int32_t mGroupCat = eDlgCat_All;
        int32_t mVer = 2;
        Handle<PropertySet> mhProps;

        GE_META_CLASS("DlgObjectPropsMap::GroupDefinition", 0);
    };

    DlgObjectPropsMap() = default;
    // Copies are deep: the copy owns copies of the definitions.
    DlgObjectPropsMap(const DlgObjectPropsMap& other);
    DlgObjectPropsMap& operator=(const DlgObjectPropsMap& other);
    virtual ~DlgObjectPropsMap();
    virtual MetaClassDescription* GetMetaClassDescription() const;

    // A new definition with the next id, appended; null when the array cannot grow.
    GroupDefinition* AddGroupDefinition();
    void Clear();
    int32_t GetSize() const { return mGroupDefs.GetSize(); }
    GroupDefinition* GetDefinition(int32_t index) const { return mGroupDefs[index].get(); }

    // Writing sorts the definitions by their set's name (equal names keep their order).
    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

    DCArray<Ptr<GroupDefinition>> mGroupDefs;

    GE_META_CLASS("DlgObjectPropsMap", 0);
};

class DlgSystemSettings {
public:
    static constexpr const char* kMetaExtension = "dss";
    static constexpr const char* kResourceName = "dialog_system_settings.dss";

    // When the choice presentation set loads, the user map gets one definition for every
    // child naming it.
    DlgSystemSettings();

    DlgObjectPropsMap mPropsMapUser;
    DlgObjectPropsMap mPropsMapProduction;

    GE_META_CLASS("DlgSystemSettings", 0);
};

// The settings resource, loaded on demand.
Handle<DlgSystemSettings> GetDlgSystemSettings();
// The choice presentation set "module_dlg_choice_presentation.prop".
Handle<PropertySet> GetChoicePresentationProps();

class DlgStatePropKeyOwner {
public:
    DlgStatePropKeyOwner() = default;
    DlgStatePropKeyOwner(const DlgStatePropKeyOwner&) = default;
    DlgStatePropKeyOwner& operator=(const DlgStatePropKeyOwner&) = default;
    virtual ~DlgStatePropKeyOwner() = default;

    // Enters Symbol::Concat(id, name) under number when the number is new.
    void RegisterStateKey(const DlgObjID& id, int32_t number, const String& name);
    // The entered Symbol, else the empty Symbol.
    Symbol GetStateKey(int32_t number) const;

private:
    // The first key entered stays in the owner's own bytes: a node's is its died-off key,
    // which every instance of the node registers and reads, and a separate tree node would
    // cost a cache miss per instance in a large graph. Later keys go to the map.
    bool mbHasFirstKey = false;
    int32_t mFirstKeyNumber = 0;
    Symbol mFirstKey;
    Map<int32_t, Symbol> mStateKeys;
};

// The 27 "module_dlgProps_*.prop" names, in the order they are made; ends with null.
const char* const* GetDialogPropertyModuleNames();
// Makes each of the 27 files location lacks with an empty set (an existing one is left
// alone). False when a file could not be written.
bool CreateDialogPropertyModules(const Ptr<ResourceConcreteLocation>& location);
// The 27 files, then the three files with defaults merged in.
bool RegisterDialogPropertyModules(const Ptr<ResourceConcreteLocation>& location);
// Installs the module file writers for InitModulePropertySets.
void InstallDialogPropertyModules();

// "Dialog Debugging Mode": kept for tools; no graph or runtime code reads it.
void SetDialogDebuggingMode(bool enabled);
bool IsDialogDebuggingMode();
