#pragma once
// Running dialogs under test: the resource runtime over an in-memory game folder, a script
// state, the engine console as one ordered log of what the dialog UI heard ("DlgRun"
// lines) and what element scripts printed ("ScriptOutput"), and a small builder of dialog
// resources. Items whose name starts with "hidden" are unavailable.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/GameName.h"
#include "dialog/DialogItemInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogUI.h"
#include "dialog/Dlg20System.h"
#include "dialog/support/DialogResourceFixture.h"
#include "meta/FunctionImpl.h"
#include "resource/PropertySet.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "script/ScriptEngineHost.h"
#include "script/ScriptManager.h"

namespace dialogtest {

inline std::string DialogRunText(const String& text) {
    std::string out(text.c_str());
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}
inline void DialogRunSay(const std::string& text) { GetEngineConsole()->WriteMessage(0, "DlgRun", (text + "\n").c_str()); }
inline int32_t& DialogRunRestartBase() {
    static int32_t base = 0;
    return base;
}
inline void DialogRunSawBranchBegin(int32_t) {
    const int32_t restarts = DialogItemInstance::GetRestartCount() - DialogRunRestartBase();
    DialogRunSay(restarts ? "bbegin r" + std::to_string(restarts) : "bbegin");
}
inline void DialogRunSawBranchEnd(int32_t) { DialogRunSay("bend"); }
inline void DialogRunSawChoice(int32_t) { DialogRunSay("choice"); }
inline void DialogRunSawDlgBegin(int32_t) { DialogRunSay("dbegin"); }
inline void DialogRunSawDlgEnd(int32_t) { DialogRunSay("dend"); }
inline void DialogRunSawStop(int32_t) { DialogRunSay("stop"); }
inline bool DialogRunVisible(DialogItem& item) { return std::string(item.mName.c_str()).rfind("hidden", 0) != 0; }

// Builds one dialog resource; element ids and UIDs are handed out in order.
struct DialogRunBuild {
    DialogResource r;
    int32_t mNextID = 1;
    uint32_t mNextUID = 1000;

    DialogItem* Item(const char* name, const char* link = "", int32_t exitTrigger = 0) {
        DialogItem* item = DialogResTestAdd(r, r.mResItems, mNextID++, mNextUID++);
        item->mDialogElemType = DialogBase::eItem;
        item->mName = name;
        item->mBranchLink = link;
        item->mExitTrigger = exitTrigger;
        item->mUserData = Symbol((std::string("u") + name).c_str());
        return item;
    }
    // An exchange appended to item (no chore: it plays as timed text).
    DialogExchange* Exchange(DialogItem* item, const char* link = "", int32_t exitTrigger = 0) {
        DialogExchange* exchange = DialogResTestAdd(r, r.mResExchanges, mNextID++, mNextUID++);
        exchange->mDialogElemType = DialogBase::eExchange;
        exchange->mBranchLink = link;
        exchange->mExitTrigger = exitTrigger;
        item->mExchanges.PushBack(r.GetResExchangeID(exchange));
        return exchange;
    }
    DialogItem* Fallback(const char* name, int32_t input, int32_t exitTrigger = 0) {
        DialogItem* item = Item(name, "", exitTrigger);
        item->mbFallbackModeOn = true;
        item->mFallbackInput = input;
        return item;
    }
    DialogDialog* Dialog(const char* name) {
        DialogDialog* dialog = DialogResTestAdd(r, r.mResDialogs, mNextID++, mNextUID++);
        dialog->mDialogElemType = DialogBase::eDialog;
        dialog->mName = name;
        r.mDialogs.PushBack(r.GetResDialogID(dialog));
        return dialog;
    }
    DialogBranch* Branch(DialogDialog* dialog, const char* name, std::initializer_list<DialogItem*> enter,
                         std::initializer_list<DialogItem*> items, std::initializer_list<DialogItem*> exit) {
        DialogBranch* branch = DialogResTestAdd(r, r.mResBranches, mNextID++, mNextUID++);
        branch->mDialogElemType = DialogBase::eBranch;
        branch->mName = name;
        for (DialogItem* item : enter) branch->mEnterItems.PushBack(r.GetResItemID(item));
        for (DialogItem* item : items) branch->mItems.PushBack(r.GetResItemID(item));
        for (DialogItem* item : exit) branch->mExitItems.PushBack(r.GetResItemID(item));
        if (dialog) dialog->mBranches.PushBack(r.GetResBranchID(branch));
        return branch;
    }
};

class DialogRunFixture : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        ASSERT_TRUE(CreateEngineConsole(false));
        ResetDlg20SystemState();
        EnableDlg20System(false);
        SetScriptEngineHost(&mHost);
        ScriptManager::Initialize(false, false);
        DialogItem::SetVisibilityHook(&DialogRunVisible);
        DialogUI& ui = GetDialogUI();
        ui.mBranchBeginCallbacks.Add(MakeFunctionCallback(&DialogRunSawBranchBegin));
        ui.mBranchEndCallbacks.Add(MakeFunctionCallback(&DialogRunSawBranchEnd));
        ui.mNewChoiceCallbacks.Add(MakeFunctionCallback(&DialogRunSawChoice));
        ui.mDlgBeginCallbacks.Add(MakeFunctionCallback(&DialogRunSawDlgBegin));
        ui.mDlgEndCallbacks.Add(MakeFunctionCallback(&DialogRunSawDlgEnd));
        DialogRunRestartBase() = DialogItemInstance::GetRestartCount();
        GetEngineConsole()->ClearLines();
    }
    void TearDown() override {
        GetDialogUI().Reset();
        GetDialogManager().Shutdown();
        GetDialogManager().mBehaviorFlags = 0;
        DialogUI& ui = GetDialogUI();
        for (CallbackList* list : {&ui.mBranchBeginCallbacks, &ui.mBranchEndCallbacks, &ui.mNewChoiceCallbacks,
                                   &ui.mDlgBeginCallbacks, &ui.mDlgEndCallbacks})
            list->DeleteAll();
        DialogItem::SetVisibilityHook(nullptr);
        SetGameName("");
        ScriptManager::Shutdown();
        SetScriptEngineHost(nullptr);
        ResetDlg20SystemState();
        DestroyEngineConsole();
        SceneFixture::TearDown();
        PropertySet::ProcessPendingChanges();
    }

    // The "DlgRun" and "ScriptOutput" lines since the last call, in order.
    static std::vector<std::string> Log() {
        std::vector<std::string> out;
        ConsoleBase* console = GetEngineConsole();
        for (size_t i = 0; i < console->GetLineCount(); ++i) {
            const ConsoleBase::Line line = console->GetLine(i);
            if (line.mChannel == "DlgRun" || line.mChannel == "ScriptOutput") out.push_back(DialogRunText(line.mText));
        }
        std::vector<std::string> reports = Reports();
        console->ClearLines();
        mReports.insert(mReports.end(), reports.begin(), reports.end());
        return out;
    }
    // "Dialog System" lines since the last call of Log or TakeReports.
    static std::vector<std::string> Reports() {
        std::vector<std::string> out;
        ConsoleBase* console = GetEngineConsole();
        for (size_t i = 0; i < console->GetLineCount(); ++i) {
            const ConsoleBase::Line line = console->GetLine(i);
            if (line.mChannel == "Dialog System") out.push_back(DialogRunText(line.mText));
        }
        return out;
    }
    static std::vector<std::string> TakeReports() {
        Log();
        std::vector<std::string> out;
        out.swap(mReports);
        return out;
    }

    inline static std::vector<std::string> mReports;
    ScriptEngineHostStandIn mHost;
};

} // namespace dialogtest
