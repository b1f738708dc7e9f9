// The dialog UI: its nine callback lists, the choice module's defaults and the runtime
// state of running elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/DialogBaseInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogResource.h"
#include "dialog/DialogUI.h"
#include "dialog/support/DialogResourceFixture.h"
#include "meta/FunctionImpl.h"
#include "resource/PropertyResourceFile.h"
#include "scene/support/SceneStreams.h"
#include "text/Font.h"
#include "resource/PropertySet.h"
#include "scene/support/SceneFixture.h"

namespace {

std::vector<std::string> gDialogUICalls;

template <int Tag> void DialogUIRecord(int32_t id) { gDialogUICalls.push_back(std::to_string(Tag) + ":" + std::to_string(id)); }

TEST(DialogUICallbackLists, EachListCallsItsBindingsInOrderWithTheId) {
    DialogUI ui;
    struct List {
        const char* what;
        CallbackList* list;
        void (DialogUI::*raise)(int32_t);
    } lists[] = {
        {"new choice", &ui.mNewChoiceCallbacks, &DialogUI::OnNewChoice},
        {"dialog begin", &ui.mDlgBeginCallbacks, &DialogUI::OnDlgBegin},
        {"dialog end", &ui.mDlgEndCallbacks, &DialogUI::OnDlgEnd},
        {"branch begin", &ui.mBranchBeginCallbacks, &DialogUI::OnBranchBegin},
        {"branch end", &ui.mBranchEndCallbacks, &DialogUI::OnBranchEnd},
        {"item begin", &ui.mItemBeginCallbacks, &DialogUI::OnItemBegin},
        {"item end", &ui.mItemEndCallbacks, &DialogUI::OnItemEnd},
        {"exchange begin", &ui.mExchangeBeginCallbacks, &DialogUI::OnExchangeBegin},
        {"exchange end", &ui.mExchangeEndCallbacks, &DialogUI::OnExchangeEnd},
    };
    for (const List& l : lists) {
        l.list->Add(MakeFunctionCallback(&DialogUIRecord<2>));
        l.list->Add(MakeFunctionCallback(&DialogUIRecord<1>));
    }
    for (const List& l : lists) {
        SCOPED_TRACE(l.what);
        gDialogUICalls.clear();
        (ui.*l.raise)(2147483000);
        EXPECT_EQ(gDialogUICalls, (std::vector<std::string>{"2:2147483000", "1:2147483000"}));
    }
}

TEST(DialogUICallbackLists, NewChoiceCallbackOfAnInstanceRaisesTheSharedList) {
    gDialogUICalls.clear();
    GetDialogUI().mNewChoiceCallbacks.Add(MakeFunctionCallback(&DialogUIRecord<7>));
    DialogInstance instance(Handle<DialogResource>(), MakeFunctionCallback(&DialogUIRaiseNewChoice));
    instance.SetID(12);
    // Not held by the manager: the id it is held under is -1.
    instance.CallCallback();
    GetDialogUI().mNewChoiceCallbacks.DeleteAll();
    EXPECT_EQ(gDialogUICalls, (std::vector<std::string>{"7:-1"}));
}

class DialogRuntimeState : public scenetest::SceneFixture {
protected:
    void TearDown() override {
        GetDialogManager().Shutdown();
        SceneFixture::TearDown();
        PropertySet::ProcessPendingChanges();
    }
    PropertySet& Runtime() { return *GetDialogManager().GetRuntimePropertySet().GetObject(); }
};

TEST_F(DialogRuntimeState, OnlyStatesThatDifferFromTheDefaultsStay) {
    DialogItem::CreateDefaultProps(); // "dlg visible" true
    DialogResource r;
    DialogItem* item = DialogResTestAdd(r, r.mResItems, 1, 4000000123u);
    const Symbol key("4000000123");
    const Symbol visible("dlg visible");
    ASSERT_NE(GetDialogManager().GetRuntimePropertySet().GetObject(), nullptr);

    { // never written: nothing left
        DialogBaseInstance<DialogItem> run(item, "", 1, -998);
        EXPECT_EQ(run.mName, "4000000123");
    }
    GetDialogManager().Update();
    EXPECT_FALSE(Runtime().HasKey(key, false));

    { // two runs of the element share the state; one set back to its default
        DialogBaseInstance<DialogItem> first(item, "", 1, -998);
        DialogBaseInstance<DialogItem> second(item, "", 2, -998);
        first.GetRuntimeState()->SetKeyValue(visible, false, true);
        bool seen = true;
        ASSERT_TRUE(second.GetRuntimeState()->GetKeyValue(visible, seen, false));
        EXPECT_FALSE(seen);
        EXPECT_EQ(second.GetRuntimeState()->GetNumKeys(false), 1);
        ASSERT_EQ(first.GetRuntimeState()->GetParentList().size(), 1u);
        second.GetRuntimeState()->SetKeyValue(visible, false, true);
    }
    // a state that differs stays
    GetDialogManager().Update();
    EXPECT_TRUE(Runtime().HasKey(key, false));
    {
        DialogBaseInstance<DialogItem> run(item, "", 3, -998);
        run.GetRuntimeState()->SetKeyValue(visible, true, true);
    }
    GetDialogManager().Update();
    EXPECT_FALSE(Runtime().HasKey(key, false));
}

TEST_F(DialogRuntimeState, ChoiceModuleDefaultsMergeIntoAStoredFileThatLacksThem) {
    const Ptr<ResourceConcreteLocation> game(mGame);
    PropertySet stored;
    stored.SetKeyValue(Symbol("Text String"), String("Mine"), true);
    mGame->Put("module_dialog_choice.prop", scenetest::StreamBytesOf(&stored, ::GetMetaClassDescription<PropertySet>()));
    ASSERT_TRUE(RegisterDialogChoiceModuleDefaults(game));
    PropertySet merged;
    ASSERT_TRUE(PropertyResourceFile::Read(game, Symbol("module_dialog_choice.prop"), merged));
    String text;
    EXPECT_TRUE(merged.GetKeyValue(Symbol("Text String"), text, false));
    EXPECT_EQ(text, "Mine");
    bool selectable = false;
    EXPECT_TRUE(merged.GetKeyValue(Symbol("Game Selectable"), selectable, false));
    EXPECT_TRUE(selectable);
    Handle<Font> font;
    EXPECT_TRUE(merged.GetKeyValue(Symbol("Text Font"), font, false));
    EXPECT_EQ(font.GetObjectName(), Symbol("Comic Sans MS_12.font"));

    mGame->DeleteResource(Symbol("module_dialog_choice.prop"));
    ASSERT_TRUE(RegisterDialogChoiceModuleDefaults(game));
    PropertySet fresh;
    ASSERT_TRUE(PropertyResourceFile::Read(game, Symbol("module_dialog_choice.prop"), fresh));
    EXPECT_TRUE(fresh.GetKeyValue(Symbol("Text String"), text, false));
    EXPECT_EQ(text, "Dialog Choice");
    std::vector<Symbol> parents;
    for (const auto& parent : fresh.GetParentList()) parents.push_back(parent.GetObjectName());
    EXPECT_EQ(parents, (std::vector<Symbol>{Symbol("module_selectable.prop"), Symbol("module_text.prop")}));
}

} // namespace
