// The path-to and rollover modules, and the module files the selection modules write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource/HandleObjectInfo.h"
#include "scene/support/SelectionWorld.h"

namespace {

using scenetest::SelectionWorld;

class SelectionModules : public SelectionWorld {
protected:
    void SetUp() override {
        SelectionWorld::SetUp();
        mRoom = ActiveScene("room.scene");
    }
    Scene* mRoom = nullptr;
};

TEST_F(SelectionModules, TheModuleFilesHoldTheirDefaults) {
    struct Case {
        const char* file;
        int keys;
        const char* key;
    } cases[] = {
        {"module_selectable.prop", 5, "Selectable force draw"},
        {"module_rollover.prop", 5, "Rollover Text Background Color"},
        {"module_path_to.prop", 6, "Enable Path To (script-enforced)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Handle<PropertySet> file(ResourceAddress(c.file));
        PropertySet* set = file.GetObject();
        ASSERT_TRUE(set);
        EXPECT_EQ(set->GetNumKeys(false), c.keys);
        EXPECT_TRUE(set->GetKeyValuePtr(Symbol(c.key), false));
        EXPECT_TRUE(set->GetParentList().empty());
    }
}

TEST_F(SelectionModules, PathToMirrorsTheKeys) {
    Agent* walker = Make(mRoom, "walker", Vector3(), ModuleClass("cls_walker.prop", eModuleFile_PathTo));
    PathTo* record = PathTo::Get(walker);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->mpAgent.get(), walker);
    EXPECT_TRUE(record->mEnablePathing);
    EXPECT_EQ(record->mDistanceTraveled, 0.0f);
    EXPECT_EQ(record->mMaxPathLength, 1000.0f);
    EXPECT_EQ(record->mRadius, 0.5f);
    EXPECT_EQ(record->mUseDir, Vector3(0, 0, 1));
    SetKey(walker, "Walk Radius", 2.0f);
    EXPECT_EQ(record->mRadius, 2.0f);
    SetKey(walker, "Distance Traveled", 3.5f);
    SetKey(walker, "Enable Pathing", false);
    EXPECT_EQ(record->mDistanceTraveled, 3.5f);
    EXPECT_FALSE(record->mEnablePathing);

    EXPECT_EQ(PathTo::Get(Box(mRoom, "crate", Vector3())), nullptr);
    std::vector<std::string> members;
    for (MetaMemberDescription* m = GetMetaClassDescription<PathTo>()->mpFirstMember; m; m = m->mpNextMember)
        members.push_back(m->mpName);
    EXPECT_EQ(members, (std::vector<std::string>{"mEnablePathing", "mDistanceTraveled", "mMaxPathLength", "mRadius",
                                                 "mUseDir"}));
}

TEST_F(SelectionModules, ARolloverHoldsOneLockOnItsCursorProps) {
    Handle<PropertySet> a = StoredSet("hand_a.prop");
    Handle<PropertySet> b = StoredSet("hand_b.prop");
    HandleObjectInfo* recordA = a.GetHandleObjectInfo();
    HandleObjectInfo* recordB = b.GetHandleObjectInfo();
    const int32_t lockA = recordA->GetLockCount(), lockB = recordB->GetLockCount();
    Agent* door = Make(mRoom, "door", Vector3(), ModuleClass("cls_door.prop", eModuleFile_Rollover, [&](PropertySet& set) {
                           set.SetKeyValue(Symbol("Rollover Cursor Props"), a, true);
                       }));
    Rollover* rollover = Rollover::Get(door, false);
    ASSERT_TRUE(rollover);
    EXPECT_EQ(rollover->mpAgent.get(), door);
    EXPECT_TRUE(rollover->mhCursorProps.IsSameObject(a));
    EXPECT_TRUE(a.GetObjectIfPresent()) << "loaded at set-up";
    EXPECT_EQ(recordA->GetLockCount(), lockA + 1);

    SetKey(door, "Rollover Cursor Props", b);
    EXPECT_EQ(recordA->GetLockCount(), lockA);
    EXPECT_EQ(recordB->GetLockCount(), lockB + 1);

    Agent::Destroy(mRoom->FindAgentEntry(Symbol("door"))->mpAgent);
    EXPECT_EQ(recordB->GetLockCount(), lockB);
    // Without the module file no Rollover is made.
    EXPECT_EQ(Rollover::Get(Box(mRoom, "wall", Vector3()), false), nullptr);
}

} // namespace
