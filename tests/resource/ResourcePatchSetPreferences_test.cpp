#include <gtest/gtest.h>

#include "resource/HandleObjectInfo.h"
#include "resource/PropertySet.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/ResourcePatchSet.h"
#include "resource/ResourcePreferences.h"

namespace {

PropertySet* gPrefs = nullptr;
PropertySet* Prefs() { return gPrefs; }

const Symbol kActive(ResourcePatchSet::kActiveSetsKey);
const Symbol kSticky(ResourcePatchSet::kStickySetsKey);

class PatchSetPreferences : public ::testing::Test {
protected:
    void SetUp() override {
        ResourceLogicalLocation::InitializeRegistry();
        gPrefs = &mPrefs;
        ResourcePreferences::SetGetter(&Prefs);
    }
    void TearDown() override {
        ResourcePreferences::SetGetter(nullptr);
        gPrefs = nullptr;
        ResourcePatchSet::DeleteAll();
        ResourceLogicalLocation::DestroyAll();
        ForgetMasterLocation();
        PropertySet::ProcessPendingChanges();
        HandleObjectInfo::DestroyUnreferenced();
    }

    static ResourcePatchSet* MakeSet(const char* name, int32_t priority, bool sticky) {
        auto* set = new ResourcePatchSet();
        set->SetName(Symbol(name));
        set->SetPriority(priority);
        if (sticky) set->GetFlags() |= ResourcePatchSet::eSet_Sticky;
        return set;
    }

    Map<Symbol, int32_t> Active() {
        Map<Symbol, int32_t> m;
        EXPECT_TRUE(mPrefs.GetKeyValue(kActive, m, false));
        return m;
    }
    Set<Symbol> Sticky() {
        Set<Symbol> s;
        mPrefs.GetKeyValue(kSticky, s, false);
        return s;
    }

    PropertySet mPrefs;
};

TEST_F(PatchSetPreferences, EnableAndDisableMirrorTheEnabledSets) {
    ResourcePatchSet* game = MakeSet("game", 10, false);
    ResourcePatchSet* lang = MakeSet("lang_en", 20, true);

    ASSERT_TRUE(game->Enable(false));
    ASSERT_TRUE(lang->Enable(false));
    EXPECT_EQ(Active().size(), 2u);
    EXPECT_EQ(Active()[Symbol("game")], 10);
    EXPECT_EQ(Active()[Symbol("lang_en")], 20);
    EXPECT_EQ(Sticky().size(), 1u);
    EXPECT_TRUE(Sticky().Contains(Symbol("lang_en")));

    // A set keeps the priority it had when enabled.
    game->SetPriority(99);
    EXPECT_EQ(Active()[Symbol("game")], 10);

    ASSERT_TRUE(lang->Disable(false, nullptr));
    EXPECT_EQ(Active().size(), 1u);
    EXPECT_FALSE(Active().count(Symbol("lang_en")));
    EXPECT_TRUE(Sticky().empty());
    ASSERT_TRUE(game->Disable(false, nullptr));
    EXPECT_TRUE(Active().empty());
}

TEST_F(PatchSetPreferences, InheritedOrMistypedKeysBecomeOwnValuesOfTheRightType) {
    PropertySet parent;
    Map<Symbol, int32_t> inherited;
    inherited[Symbol("base")] = 1;
    parent.SetKeyValue(kActive, inherited, true);
    mPrefs.AddParent(parent.GetOwnerHandle(), false);
    mPrefs.SetKeyValue(kSticky, String("not a set"), true);

    ResourcePatchSet* set = MakeSet("extra", 5, true);
    ASSERT_TRUE(set->Enable(false));
    EXPECT_EQ(Active().size(), 2u); // the parent's entry carried into the own value
    EXPECT_EQ(Active()[Symbol("base")], 1);
    EXPECT_EQ(Sticky().size(), 1u);
    Map<Symbol, int32_t> parentMap;
    ASSERT_TRUE(parent.GetKeyValue(kActive, parentMap, false));
    EXPECT_EQ(parentMap.size(), 1u);
    mPrefs.ClearParents();
}

TEST_F(PatchSetPreferences, WithoutPreferencesNothingIsWritten) {
    ResourcePreferences::SetGetter(nullptr);
    ResourcePatchSet* set = MakeSet("game", 1, true);
    EXPECT_TRUE(set->Enable(false));
    EXPECT_FALSE(mPrefs.HasKey(kActive, true));
}

} // namespace
