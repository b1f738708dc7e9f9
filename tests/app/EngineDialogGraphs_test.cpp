// The program's dialog graph slots: the gate answers the lifecycle, "Enable Dialog System
// 2.0" switches it on only, and "Choice Presentation Properties" re-parents the choice
// presentation set.
#include <gtest/gtest.h>

#include <vector>

#include "app/EngineDialogs.h"
#include "dialog/Dlg20System.h"
#include "dialog/DlgObjectProps.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"

namespace {

PropertySet* gEngineDialogGraphsPrefs = nullptr;
PropertySet* EngineDialogGraphsPrefs() { return gEngineDialogGraphsPrefs; }

class EngineDialogGraphs : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        ResetDlg20SystemState();
        gEngineDialogGraphsPrefs = &mPrefs;
        ResourcePreferences::SetGetter(&EngineDialogGraphsPrefs);
    }
    void TearDown() override {
        mKept.clear();
        ResetDlg20SystemState();
        SceneFixture::TearDown();
        ResourcePreferences::SetGetter(nullptr);
        gEngineDialogGraphsPrefs = nullptr;
        PropertySet::ProcessPendingChanges();
    }
    void PutSet(const char* name) {
        PropertySet set;
        set.SetKeyValue(Symbol("Some Key"), 1, true);
        mGame->Put(name, scenetest::StreamBytesOf(&set, ::GetMetaClassDescription<PropertySet>()));
        mKept.push_back(Handle<PropertySet>(ResourceAddress(name)));
        ASSERT_NE(mKept.back().GetObject(), nullptr);
    }

    EngineDialogs mDialogs;
    PropertySet mPrefs;
    std::vector<Handle<PropertySet>> mKept;
};

TEST_F(EngineDialogGraphs, TheGateAnswersAndTheKeySwitchesItOnOnly) {
    EXPECT_FALSE(mDialogs.IsDlg20SystemEnabled()); // no "dialog_system_info.prop"
    mDialogs.OnDialogSystem2(true);
    EXPECT_TRUE(mDialogs.IsDlg20SystemEnabled());
    mDialogs.OnDialogSystem2(false);
    EXPECT_TRUE(mDialogs.IsDlg20SystemEnabled());
}

TEST_F(EngineDialogGraphs, ThePresentationKeyNamesTheSetsParent) {
    PutSet(kDlgChoicePresentationFile);
    PutSet("presentation.prop");
    mPrefs.SetKeyValue(Symbol("Choice Presentation Properties"),
                       Handle<PropertySet>(ResourceAddress("presentation.prop")), true);
    Handle<PropertySet> value;
    mDialogs.OnChoicePresentationProperties(&value);
    Set<Handle<PropertySet>> parents;
    GetChoicePresentationProps().GetObject()->GetParents(parents, false);
    ASSERT_EQ(parents.size(), 1u);
    EXPECT_EQ(parents.begin()->GetObjectName(), Symbol("presentation.prop"));
}

} // namespace
