// Scripts that act on the dialogs from inside the dialogs' own callbacks: every callback
// of the dialog UI (and a thread woken by a dialog's end) takes each action that can change
// what runs, and the dialogs end up as that action would leave them taken from outside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chore/Chore.h"
#include "core/Periodic.h"
#include "dialog/DialogBranchInstance.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogUI.h"
#include "dialog/TimedText.h"
#include "dialog/support/DialogRunFixture.h"
#include "dialog/support/DialogScriptFamilies.h"
#include "anim/PlaybackController.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceBundle.h"
#include "resource/SaveLoadManager.h"
#include "scene/SceneOpening.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"

namespace {

using dialogtest::DialogRunBuild;

// Where the action is taken.
enum class DialogActAt { ItemBegin, ItemEnd, ExchangeBegin, ExchangeEnd, TimedTextEnd, DialogEnd, Waiter };

struct DialogActRow {
    DialogActAt at;
    const char* action;   // Lua statement; "id" is main's instance id
    const char* expected; // running dialogs ("<dialog>:<item playing or ->", in id order), wakes, ends
};

const char* DialogActAtName(DialogActAt at) {
    switch (at) {
    case DialogActAt::ItemBegin: return "ItemBegin";
    case DialogActAt::ItemEnd: return "ItemEnd";
    case DialogActAt::ExchangeBegin: return "ExchangeBegin";
    case DialogActAt::ExchangeEnd: return "ExchangeEnd";
    case DialogActAt::TimedTextEnd: return "TimedTextEnd";
    case DialogActAt::DialogEnd: return "DialogEnd";
    case DialogActAt::Waiter: return "Waiter";
    }
    return "";
}

const char* const kDialogActRemoveAll = "SceneRemoveAll()";
const char* const kDialogActLoad = "LoadGame(saved)";
const char* const kDialogActStop = "DialogStop(id)";
const char* const kDialogActSelect = "DialogSelectChoice(id, 1)"; // "a": its chore never ends by itself
const char* const kDialogActRun = "DialogRun('talk', 'other')";
const char* const kDialogActContinue = "DialogContinue(id, 'other')";

// Whatever the action, a dialog that is gone woke its waiter only when it had ended first.
std::vector<DialogActRow> DialogActRows() {
    std::vector<DialogActRow> rows;
    const DialogActAt inside[] = {DialogActAt::ItemBegin, DialogActAt::ItemEnd, DialogActAt::ExchangeBegin,
                                  DialogActAt::ExchangeEnd, DialogActAt::TimedTextEnd};
    for (DialogActAt at : inside) {
        rows.push_back({at, kDialogActRemoveAll, "running  woke 0 ends 0"});
        rows.push_back({at, kDialogActLoad, "running  woke 0 ends 0"});
        rows.push_back({at, kDialogActStop, "running  woke 1 ends 1"});
        rows.push_back({at, kDialogActSelect, "running main:a woke 0 ends 0"});
        rows.push_back({at, kDialogActRun, "running other:- woke 1 ends 1"});
        rows.push_back({at, kDialogActContinue, "running other:- woke 0 ends 0"});
    }
    for (DialogActAt at : {DialogActAt::DialogEnd, DialogActAt::Waiter}) {
        rows.push_back({at, kDialogActRemoveAll, "running  woke 1 ends 1"});
        rows.push_back({at, kDialogActLoad, "running  woke 1 ends 1"});
        rows.push_back({at, kDialogActStop, "running  woke 1 ends 1"});
        rows.push_back({at, kDialogActSelect, "running  woke 1 ends 1"});
        rows.push_back({at, kDialogActRun, "running other:- woke 1 ends 1"});
        rows.push_back({at, kDialogActContinue, "running  woke 1 ends 1"});
    }
    return rows;
}

// The program's reset of the older dialogs when scenes close or a game loads.
void DialogActResetDialogs() {
    GetDialogUI().Reset();
    GetDialogManager().Reset();
}

struct DialogActWorld : SaveLoadWorld {
    void StopDialogs() override { DialogActResetDialogs(); }
};

// "talk.dlg": dialog "main" offers a (a chore), t (a timed text) and b (a timed text that
// ends the dialog); dialog "other" offers c. The new-choice callback picks main's first
// choice (a for the exchange-end rows, t for the others), then b.
class DialogCallbackActions : public dialogtest::DialogRunFixture, public ::testing::WithParamInterface<DialogActRow> {
protected:
    void SetUp() override {
        dlgtest::InstallScriptFamilies();
        DialogRunFixture::SetUp();
        mHooks = GetSceneOpenHooks();
        SceneOpenHooks hooks = mHooks;
        hooks.resetDialogs = &DialogActResetDialogs;
        SetSceneOpenHooks(&hooks);
        SaveLoadManager::SetWorld(&mWorld);
        SaveLoadManager::Initialize();
        PutTalk();
        PutSave();
    }
    void TearDown() override {
        GetDialogManager().Reset();
        GetDialogUI().ClearTimedTexts();
        DialogUI& ui = GetDialogUI();
        for (CallbackList* list : {&ui.mItemBeginCallbacks, &ui.mItemEndCallbacks, &ui.mExchangeBeginCallbacks,
                                   &ui.mExchangeEndCallbacks})
            list->DeleteAll();
        SaveLoadManager::Shutdown();
        SaveLoadManager::SetWorld(nullptr);
        SetSceneOpenHooks(&mHooks);
        DialogRunFixture::TearDown();
    }
    void PutTalk() {
        Chore chore;
        chore.mFlags.Clear(~0u);
        chore.SetLength(2.0f);
        mGame->Put("line.chore", scenetest::StreamBytesOf(&chore, ::GetMetaClassDescription<Chore>()));
        DialogRunBuild b;
        DialogItem* a = b.Item("a");
        b.Exchange(a)->mhChore = Handle<Chore>(ResourceAddress("line.chore"));
        DialogItem* t = b.Item("t");
        b.Exchange(t);
        DialogItem* end = b.Item("b", "", 2);
        b.Exchange(end);
        b.Branch(b.Dialog("main"), "start", {}, {a, t, end}, {});
        DialogItem* c = b.Item("c");
        b.Exchange(c);
        b.Branch(b.Dialog("other"), "start", {}, {c}, {});
        mGame->Put("talk.dlg", scenetest::StreamBytesOf(&b.r, ::GetMetaClassDescription<DialogResource>()));
    }
    // A saved game without dialogs, for the load rows.
    void PutSave() {
        MetaClassDescription* bundleClass = ::GetMetaClassDescription<ResourceBundle>();
        mGame->Put("act_mem.bundle", {});
        Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(
            mGame->GetAddress().MakeChildAddress(Symbol("act_mem.bundle")), bundleClass->NewObject(), bundleClass);
        Handle<ResourceBundle> memory(record.get());
        ASSERT_TRUE(SaveLoadManager::SaveGameToBundle(*memory.GetObject()));
        mGame->Put("act_saved.bundle", scenetest::StreamBytesOf(memory.GetObject(), bundleClass));
    }
    static void Run(const std::string& text) {
        EXPECT_EQ(ScriptExecuteString(text).GetSize(), 0) << text;
    }
    static std::string Eval(const std::string& expression) {
        const DCArray<String> r = ScriptExecuteString("return " + expression);
        return r.GetSize() == 0 ? "none" : r[0].c_str();
    }
    // One frame as the program runs it: threads, the dialog manager, the per-frame objects
    // (the timed texts among them), then a requested load.
    static void Frame() {
        ScriptManager::Update();
        GetDialogManager().Update();
        Periodic::UpdateAll();
        SaveLoadManager::Update();
    }
    static std::string Describe() {
        std::string out = "running ";
        DialogManager& manager = GetDialogManager();
        for (int32_t id = 1; id < manager.GetNextID(); ++id) {
            DialogInstance* instance = manager.FindInstance(id);
            if (!instance || instance->IsFinished()) continue;
            DialogItemInstance* item = instance->GetActiveItemInstance();
            out += std::string(instance->GetActiveDialogName().c_str()) + ":" +
                   (item && item->GetItem() ? item->GetItem()->mName.c_str() : "-");
        }
        return out + " woke " + Eval("woke") + " ends " + Eval("ends");
    }

    SceneOpenHooks mHooks;
    DialogActWorld mWorld;
};

TEST_P(DialogCallbackActions, EachActionInsideACallbackLeavesTheDialogsAsFromOutside) {
    const DialogActRow& row = GetParam();
    const bool chore = row.at == DialogActAt::ExchangeEnd;
    const std::string act = std::string("if not acted then acted = true log = log .. 'act ' ") + row.action + " end";
    Run("saved = 'act_saved.bundle' acted = false woke = 0 ends = 0 picks = 0 mainID = -1 log = '' "
        "function onChoice(id) "
        "  if id ~= mainID then return end "
        "  picks = picks + 1 "
        "  if picks == 1 then DialogSelectChoice(id, " + std::string(chore ? "1" : "2") + ") "
        "  elseif picks == 2 then DialogSelectChoice(id, 3) end "
        "end "
        "function note(s, id) log = log .. s .. ' ' end");
    const char* lists[][2] = {{"ItemBegin", "DialogUISetItemBeginCallback"},
                              {"ItemEnd", "DialogUISetItemEndCallback"},
                              {"ExchangeBegin", "DialogUISetExchangeBeginCallback"},
                              {"ExchangeEnd", "DialogUISetExchangeEndCallback"}};
    for (auto& [name, setter] : lists) {
        const bool acts = std::string(name) == DialogActAtName(row.at) ||
                          (row.at == DialogActAt::TimedTextEnd && std::string(name) == "ExchangeEnd");
        Run(std::string("function on") + name + "(id) note('" + name + "', id) " +
            (acts ? "if picks > 0 then " + act + " end " : std::string()) + "end " + setter + "('on" + name + "')");
    }
    Run("function onEnd(id) ends = ends + 1 note('end', id) " +
        (row.at == DialogActAt::DialogEnd ? act : std::string()) +
        " end DialogUISetDlgEndCallback('onEnd') DialogUISetNewChoiceCallback('onChoice')");
    Run("waiter = ThreadStart(function() DialogRunAndWait('talk', 'main') woke = woke + 1 local id = mainID " +
        (row.at == DialogActAt::Waiter ? act : std::string()) + " end)");
    // The waiter ran at once: its dialog waits in the start slot.
    const int32_t mainID = GetDialogManager().GetNextID() - 1;
    ASSERT_NE(GetDialogManager().FindInstance(mainID), nullptr);
    Run("mainID = " + std::to_string(mainID));
    bool killed = false;
    for (int frame = 0; frame < 8; ++frame) {
        Frame();
        // The chore of a ends once, from outside any update.
        DialogInstance* main = GetDialogManager().FindInstance(mainID);
        DialogItemInstance* item = main ? main->GetActiveItemInstance() : nullptr;
        if (chore && !killed && item && item->GetPlaybackController()) {
            killed = true;
            item->GetPlaybackController()->Kill();
        }
    }
    EXPECT_EQ(Eval("acted"), "true") << Eval("log");
    EXPECT_EQ(Describe(), row.expected) << Eval("log");
    // A reset raises nothing more for the dialogs it ended.
    if (std::string(row.action) == kDialogActRemoveAll) {
        const std::string log = Eval("log");
        EXPECT_EQ(log.substr(log.find("act ")), "act ") << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DialogCallbackActions, ::testing::ValuesIn(DialogActRows()),
                         [](const ::testing::TestParamInfo<DialogActRow>& info) {
                             std::string action = info.param.action;
                             std::string name = DialogActAtName(info.param.at);
                             name += "_" + action.substr(0, action.find('('));
                             return name;
                         });

} // namespace
