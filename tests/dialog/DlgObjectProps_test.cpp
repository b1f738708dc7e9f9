// Object property sets, group definitions and their maps, the settings, state keys and
// the dialog property module files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "dialog/DlgNode.h"
#include "dialog/DlgObjectProps.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "scene/AgentModules.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "stream/ResourceAddress.h"
#include "support/SelfAssign.h"

namespace {

struct DlgPropsTestChild : DlgChild {
    int32_t GetType() const override { return 101; }
    String GetNamePrefix() const override { return String("P"); }
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObjectPtr() override { return this; }
    GE_META_CLASS("DlgPropsTestChild", 8) { GE_META_BASE(d, DlgPropsTestChild, DlgChild); }
};
MetaClassDescription* DlgPropsTestChild::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgPropsTestChild>();
}

struct DlgPropsTestNode : DlgNode {
    DlgPropsTestNode() : DlgNode(1) {}
    const uint32_t* GetClassFlags() const override { return &mClassFlags; }
    int32_t GetType() const override { return 4; }
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObjectPtr() override { return this; }
    uint32_t mClassFlags = 0;
    GE_META_CLASS("DlgPropsTestNode", 8) { GE_META_BASE(d, DlgPropsTestNode, DlgNode); }
};
MetaClassDescription* DlgPropsTestNode::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgPropsTestNode>();
}

Handle<PropertySet> DlgPropsTestHandle(const char* name) { return Handle<PropertySet>(ResourceAddress(name)); }

std::vector<std::string> DlgPropsTestNames(const std::vector<Handle<PropertySet>>& handles) {
    std::vector<std::string> names;
    for (const Handle<PropertySet>& h : handles) names.push_back(std::string(h.GetObjectName().DisplayText()));
    return names;
}

// Reads obj from a main section; the answer and whether the stream was marked converted.
int DlgPropsTestRead(void* obj, MetaClassDescription* desc, const std::vector<uint8_t>& section, bool* converted) {
    MetaStream meta;
    EXPECT_TRUE(meta.Open(StreamOf(StoredStream(section)), MetaStreamInterface::eMode_Read, 0));
    meta.SetStreamFlags(meta.GetStreamFlags() | MetaStreamInterface::eStreamFlag_SkipVersionCheck);
    const int result = Meta::PerformOperation(obj, desc, nullptr, MetaOperation_Serialize, &meta);
    if (converted) *converted = (meta.GetStreamFlags() & MetaStreamInterface::eStreamFlag_Corrected) != 0;
    return result;
}

// The names of the rows whose category is one of cats, in the order a written map holds
// them (ascending by the name's Symbol, equal names in row order).
std::vector<std::string> DlgPropsTestExpected(const std::vector<std::pair<int32_t, const char*>>& rows,
                                              std::initializer_list<int32_t> cats) {
    std::vector<std::pair<int32_t, const char*>> sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return Symbol(a.second).GetCRC() < Symbol(b.second).GetCRC(); });
    std::vector<std::string> names;
    for (const auto& [cat, name] : sorted)
        for (int32_t c : cats)
            if (c == cat) names.push_back(name);
    return names;
}

class DlgObjectPropsTest : public scenetest::SceneFixture {
protected:
    // Property files for the shared sets, and a settings file whose user map holds one
    // definition per (category, set) row.
    void PutSettings(const std::vector<std::pair<int32_t, const char*>>& userDefs) {
        PropertySet empty;
        DlgSystemSettings settings;
        for (const auto& [cat, name] : userDefs) {
            mGame->Put(name, scenetest::StreamBytesOf(&empty, ::GetMetaClassDescription<PropertySet>()));
            DlgObjectPropsMap::GroupDefinition* def = settings.mPropsMapUser.AddGroupDefinition();
            def->mGroupCat = cat;
            def->mhProps = DlgPropsTestHandle(name);
        }
        mGame->Put(DlgSystemSettings::kResourceName,
                   scenetest::StreamBytesOf(&settings, ::GetMetaClassDescription<DlgSystemSettings>()));
    }
};

TEST(DlgObjectPropsEdgeCases, GroupsAndAWriteThatChangesNothing) {
    DlgObjectProps props;
    for (int32_t group : {1, 2, 4}) {
        SCOPED_TRACE(group);
        EXPECT_FALSE(props.HasProps(group));
        ASSERT_NE(props.GetProps(group), nullptr);
        EXPECT_TRUE(props.HasProps(group));
        EXPECT_TRUE(props.mFlags.Test(uint32_t(group)));
    }
    EXPECT_EQ(props.GetProps(3), nullptr);
    EXPECT_EQ(props.mFlags.mFlags, 7u);

    // Sets without own keys are left out: only the production set is written.
    props.GetProps(2)->SetKeyValue(Symbol("Output Index"), int32_t(7), true);
    PropertySet* user = props.GetProps(1);
    MetaClassDescription* desc = ::GetMetaClassDescription<DlgObjectProps>();
    const std::vector<uint8_t> stored = MainSectionOf(&props, desc);
    EXPECT_EQ(props.mFlags.mFlags, 7u);
    EXPECT_EQ(props.GetProps(1), user);
    ASSERT_GE(stored.size(), 4u);
    EXPECT_EQ(stored[0], 2u); // mFlags as written

    DlgObjectProps back;
    back.GetProps(4); // present before the read, not stored: goes
    EXPECT_EQ(ReadSection(&back, desc, stored), eMetaOp_Succeed);
    EXPECT_EQ(back.mFlags.mFlags, 2u);
    EXPECT_FALSE(back.HasProps(4));
    int32_t index = 0;
    EXPECT_TRUE(back.GetProps(2)->GetKeyValue(Symbol("Output Index"), index, false));
    EXPECT_EQ(index, 7);

    // Copies own their sets.
    DlgObjectProps copy(props);
    EXPECT_NE(copy.GetProps(2), props.GetProps(2));
    EXPECT_TRUE(copy.GetProps(2)->GetKeyValue(Symbol("Output Index"), index, false));
    test::AssignToItself(copy);
    EXPECT_TRUE(copy.HasProps(2));
    copy.DeleteProps(2);
    EXPECT_FALSE(copy.HasProps(2));
    EXPECT_FALSE(copy.mFlags.Test(2));
}

TEST(DlgObjectPropsEdgeCases, StateKeys) {
    DlgStatePropKeyOwner owner;
    const DlgObjID id(String("node-7"));
    owner.RegisterStateKey(id, 1, "visits");
    owner.RegisterStateKey(id, 1, "other");
    Symbol expected = id.mID;
    expected.Concat("visits");
    EXPECT_EQ(owner.GetStateKey(1), expected);
    EXPECT_EQ(owner.GetStateKey(2), Symbol());

    // Every number keeps the key entered first, whichever was entered before it, and a copy
    // answers the same.
    const std::pair<int32_t, const char*> later[] = {{256, "vis died off"}, {2, "elem data"}, {0, "zero"}};
    for (const auto& [number, name] : later) {
        owner.RegisterStateKey(id, number, name);
        owner.RegisterStateKey(DlgObjID(String("node-8")), number, "again");
    }
    const DlgStatePropKeyOwner copy = owner;
    for (const DlgStatePropKeyOwner* o : {static_cast<const DlgStatePropKeyOwner*>(&owner), &copy}) {
        EXPECT_EQ(o->GetStateKey(1), expected);
        for (const auto& [number, name] : later) {
            Symbol key = id.mID;
            key.Concat(name);
            EXPECT_EQ(o->GetStateKey(number), key) << number;
        }
        EXPECT_EQ(o->GetStateKey(3), Symbol());
    }
}

TEST_F(DlgObjectPropsTest, DefinitionsReadConvertAndWriteInNameOrder) {
    MetaClassDescription* mapDesc = ::GetMetaClassDescription<DlgObjectPropsMap>();
    MetaClassDescription* defDesc = ::GetMetaClassDescription<DlgObjectPropsMap::GroupDefinition>();

    // A version-1 definition converts and marks the stream; version 2 does not.
    struct Row {
        int32_t ver, cat, readCat;
        bool converted;
    };
    const Row rows[] = {{1, 3, 1002, true}, {1, 1, 1000, true}, {2, 3, 3, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cat);
        DlgObjectPropsMap::GroupDefinition def;
        def.miUniqueID = 5;
        def.mVer = r.ver;
        def.mGroupCat = r.cat;
        DlgObjectPropsMap::GroupDefinition back;
        bool converted = false;
        EXPECT_EQ(DlgPropsTestRead(&back, defDesc, MainSectionOf(&def, defDesc), &converted), eMetaOp_Succeed);
        EXPECT_EQ(back.mVer, 2);
        EXPECT_EQ(back.mGroupCat, r.readCat);
        EXPECT_EQ(converted, r.converted);
    }
    // A version-1 category that cannot move up by 999 is refused, not wrapped.
    {
        DlgObjectPropsMap::GroupDefinition def;
        def.mVer = 1;
        def.mGroupCat = INT32_MAX - 998;
        DlgObjectPropsMap::GroupDefinition back;
        bool converted = false;
        EXPECT_EQ(DlgPropsTestRead(&back, defDesc, MainSectionOf(&def, defDesc), &converted), eMetaOp_Fail);
    }

    // Written by the set's name: "b" and "a" swap; two naming one set keep their order.
    Symbol a("dlg_props_a.prop"), b("dlg_props_b.prop");
    const char* high = a.GetCRC() > b.GetCRC() ? "dlg_props_a.prop" : "dlg_props_b.prop";
    const char* low = a.GetCRC() > b.GetCRC() ? "dlg_props_b.prop" : "dlg_props_a.prop";
    DlgObjectPropsMap map;
    for (const char* name : {high, low, high}) map.AddGroupDefinition()->mhProps = DlgPropsTestHandle(name);
    map.GetDefinition(2)->mGroupCat = 1001;
    map.GetDefinition(2)->miUniqueID = -1;
    const std::vector<uint8_t> stored = MainSectionOf(&map, mapDesc);
    ASSERT_EQ(map.GetSize(), 3);
    EXPECT_EQ(map.GetDefinition(0)->miUniqueID, 2);
    EXPECT_EQ(map.GetDefinition(1)->miUniqueID, 1);
    EXPECT_EQ(map.GetDefinition(2)->mGroupCat, 1001);

    DlgObjectPropsMap back;
    back.AddGroupDefinition(); // cleared by the read
    EXPECT_EQ(ReadSection(&back, mapDesc, stored), eMetaOp_Succeed);
    ASSERT_EQ(back.GetSize(), 3);
    EXPECT_EQ(back.GetDefinition(0)->mhProps.GetObjectName(), Symbol(low));
    EXPECT_EQ(back.GetDefinition(1)->miUniqueID, 1);
    // The unassigned id gets the next one, above every id read.
    EXPECT_EQ(back.GetDefinition(2)->miUniqueID, 3);
    EXPECT_EQ(back.AddGroupDefinition()->miUniqueID, 4);

    // Copies own their definitions.
    DlgObjectPropsMap copy(map);
    ASSERT_EQ(copy.GetSize(), 3);
    EXPECT_NE(copy.GetDefinition(0), map.GetDefinition(0));
    test::AssignToItself(copy);
    EXPECT_EQ(copy.GetSize(), 3);
}

TEST_F(DlgObjectPropsTest, SharedSetsMatchTheObjectsCategory) {
    const std::vector<std::pair<int32_t, const char*>> rows = {
        {1000, "s_all.prop"}, {1001, "s_nodes.prop"}, {1002, "s_children.prop"}, {1003, "s_folders.prop"},
        {4, "s_type4.prop"},  {101, "s_type101.prop"}, {1000, "s_all2.prop"}};
    PutSettings(rows);
    const std::vector<std::string> forNode = DlgPropsTestExpected(rows, {1000, 1001, 4});
    const std::vector<std::string> forChild = DlgPropsTestExpected(rows, {1000, 1002, 101});
    ASSERT_EQ(forNode.size(), 4u);
    DlgPropsTestNode node;
    DlgPropsTestChild child;
    std::vector<Handle<PropertySet>> out;
    node.GetGroupPropSets(1, out);
    EXPECT_EQ(DlgPropsTestNames(out), forNode);
    out.clear();
    child.GetGroupPropSets(1, out);
    EXPECT_EQ(DlgPropsTestNames(out), forChild);
    out.clear();
    DlgObjectPropsOwner::AppendMatchingGroupSets(1, eDlgCat_AllFolders, eDlgCat_AllFolders, out);
    EXPECT_EQ(DlgPropsTestNames(out), DlgPropsTestExpected(rows, {1000, 1003}));
    out.clear();
    node.GetGroupPropSets(2, out); // the production map is empty
    node.GetGroupPropSets(4, out); // group 4 has no map
    EXPECT_TRUE(out.empty());

    // Resolving and reading give the user set exactly those parents, in map order.
    node.ResolveDefaults();
    ASSERT_TRUE(node.mDlgObjectProps.HasProps(1));
    EXPECT_EQ(DlgPropsTestNames(node.mDlgObjectProps.GetProps(1)->GetParentList()), forNode);
    EXPECT_FALSE(node.mDlgObjectProps.HasProps(2));
    DlgPropsTestChild back;
    MetaClassDescription* childDesc = ::GetMetaClassDescription<DlgPropsTestChild>();
    EXPECT_EQ(ReadSection(&back, childDesc, MainSectionOf(&child, childDesc)), eMetaOp_Succeed);
    ASSERT_TRUE(back.mDlgObjectProps.HasProps(1));
    EXPECT_EQ(DlgPropsTestNames(back.mDlgObjectProps.GetProps(1)->GetParentList()), forChild);
}

TEST_F(DlgObjectPropsTest, WithoutSettingsObjectsGetNoParents) {
    DlgPropsTestChild child;
    child.ResolveDefaults(false);
    EXPECT_FALSE(child.mDlgObjectProps.HasProps(1));
    child.mDlgObjectProps.GetProps(1)->SetKeyValue(Symbol("Mine"), true, true);
    child.ResolveDefaults(false);
    EXPECT_TRUE(child.mDlgObjectProps.GetProps(1)->GetParentList().empty());
}

TEST_F(DlgObjectPropsTest, SettingsTakeTheChoicePresentationSetWhenItLoads) {
    EXPECT_EQ(DlgSystemSettings().mPropsMapUser.GetSize(), 0);
    PropertySet empty;
    mGame->Put("module_dlg_choice_presentation.prop",
               scenetest::StreamBytesOf(&empty, ::GetMetaClassDescription<PropertySet>()));
    DlgSystemSettings settings;
    ASSERT_EQ(settings.mPropsMapUser.GetSize(), 1);
    EXPECT_EQ(settings.mPropsMapProduction.GetSize(), 0);
    EXPECT_EQ(settings.mPropsMapUser.GetDefinition(0)->mGroupCat, 1002);
    EXPECT_EQ(settings.mPropsMapUser.GetDefinition(0)->mhProps.GetObjectName(),
              Symbol("module_dlg_choice_presentation.prop"));
}

TEST_F(DlgObjectPropsTest, ModuleFilesAreMadeWhenMissingAndTheThreeGetTheirDefaults) {
    InstallDialogPropertyModules();
    PropertySet mine;
    mine.SetKeyValue(Symbol("Mine"), 1, true);
    const auto bytes = scenetest::StreamBytesOf(&mine, ::GetMetaClassDescription<PropertySet>());
    mGame->Put("module_dlgProps_Exchange.prop", bytes);
    const Ptr<ResourceConcreteLocation> game(mGame);
    ASSERT_TRUE(InitModulePropertySets(game));
    int count = 0;
    for (const char* const* name = GetDialogPropertyModuleNames(); *name; ++name, ++count) {
        SCOPED_TRACE(*name);
        PropertySet stored;
        EXPECT_TRUE(PropertyResourceFile::Read(game, Symbol(*name), stored));
    }
    EXPECT_EQ(count, 27);
    EXPECT_EQ(*mGame->Get("module_dlgProps_Exchange.prop"), bytes);

    PropertySet set;
    bool flag = false;
    ASSERT_TRUE(PropertyResourceFile::Read(game, Symbol("module_dlgProps_ScriptOutput.prop"), set));
    EXPECT_TRUE(set.GetKeyValue(Symbol("Include In Script Output"), flag, false) && flag);
    set.Clear();
    int32_t index = 0;
    ASSERT_TRUE(PropertyResourceFile::Read(game, Symbol("module_dlgProps_OutputIndex.prop"), set));
    EXPECT_TRUE(set.GetKeyValue(Symbol("Output Index"), index, false));
    EXPECT_EQ(index, 10000);
    set.Clear();
    flag = true;
    ASSERT_TRUE(PropertyResourceFile::Read(game, Symbol("module_dlgProps_OutdatedChore.prop"), set));
    EXPECT_TRUE(set.GetKeyValue(Symbol("Chore Out Of Date"), flag, false));
    EXPECT_FALSE(flag);
    for (const char* name : {"module_dlgProps_all.prop", "module_dlgProps_ScriptOutput.prop",
                             "module_dlgProps_OutputIndex.prop", "module_dlgProps_OutdatedChore.prop"})
        SetModuleDefaultsHook(name, nullptr);
}

TEST(DlgObjectPropsEdgeCases, DialogDebuggingModeFlag) {
    EXPECT_FALSE(IsDialogDebuggingMode());
    SetDialogDebuggingMode(true);
    EXPECT_TRUE(IsDialogDebuggingMode());
    SetDialogDebuggingMode(false);
}

} // namespace
