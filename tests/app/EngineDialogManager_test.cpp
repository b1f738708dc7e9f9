// The program's dialog manager slots: closing scenes and loading keep the dialogs' runtime
// state and raise no end callbacks; the shutdown step clears the state.
#include <gtest/gtest.h>

#include <vector>

#include "app/EngineDialogs.h"
#include "app/EngineScripts.h"
#include "app/ModuleHooks.h"
#include "chore/ActingPalettePlayback.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogUI.h"
#include "dialog/Dlg20System.h"
#include "dialog/support/DialogResourceFixture.h"
#include "meta/FunctionImpl.h"
#include "resource/PropertySet.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"

namespace {

std::vector<int32_t> gEngineDialogEnds;
void EngineDialogSawEnd(int32_t id) { gEngineDialogEnds.push_back(id); }

class EngineDialogManagerSlots : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        ResetDlg20SystemState();
        gEngineDialogEnds.clear();
        DialogResource town;
        DialogDialog* dialog = DialogResTestAdd(town, town.mResDialogs, 1, 101);
        dialog->mName = "Intro";
        DialogResTestIDs(town.mDialogs, {1});
        mGame->Put("town.dlg", scenetest::StreamBytesOf(&town, ::GetMetaClassDescription<DialogResource>()));
        GetDialogUI().mDlgEndCallbacks.Add(MakeFunctionCallback(&EngineDialogSawEnd));
    }
    void TearDown() override {
        GetDialogManager().Shutdown();
        GetDialogUI().mDlgEndCallbacks.DeleteAll();
        ResetDlg20SystemState();
        SceneFixture::TearDown();
        PropertySet::ProcessPendingChanges();
    }
    PropertySet& Runtime() { return *GetDialogManager().GetRuntimePropertySet().GetObject(); }
};

TEST_F(EngineDialogManagerSlots, CloseDownKeepsTheRuntimeStateAndShutdownClearsIt) {
    EngineDialogs dialogs;
    // The dialog's runtime state (its UID is 101) holding a value of its own.
    Runtime().AddKey(Symbol("101"), ::GetMetaClassDescription<PropertySet>());
    Runtime().GetKeyValuePtr<PropertySet>(Symbol("101"), false)->SetKeyValue(Symbol("marker"), int32_t(1), true);
    const int32_t id = GetDialogManager().RunDialog(Handle<DialogResource>(ResourceAddress("town.dlg")), "Intro", "");
    ASSERT_GT(id, 0);
    dialogs.UpdateDialogManager();
    ASSERT_EQ(GetDialogManager().mCurrentID, id);

    dialogs.ResetDialogUIAndStopAll(); // a scene close or a load
    EXPECT_EQ(GetDialogManager().FindInstance(id), nullptr);
    dialogs.UpdateDialogManager();
    EXPECT_TRUE(gEngineDialogEnds.empty());
    EXPECT_TRUE(Runtime().HasKey(Symbol("101"), false));

    dialogs.ShutdownDialogUIAndManager();
    EXPECT_FALSE(Runtime().HasKey(Symbol("101"), false));
    EXPECT_TRUE(gEngineDialogEnds.empty());
}

TEST(EngineDialogActing, ADialogInstanceThatGoesEndsTheIdlesStartedForItsId) {
    DialogInstance::SetEndActingHook(nullptr);
    InstallEngineModuleHooks();
    EXPECT_EQ(DialogInstance::GetEndActingHook(), &ActingPaletteClass::PaletteClassStatus::StopAllForOwner);
    DialogInstance::SetEndActingHook(nullptr);
}

TEST(EngineDialogTestFunction, TheInputMapperResetForgetsIt) {
    GetDialogUI().mDlgTestFunction = 5; // a reference of a script state being reset
    EngineScripts scripts;
    scripts.ResetInputMappers();
    EXPECT_EQ(GetDialogUI().GetDlgTestFunction(), 0);
}

} // namespace
