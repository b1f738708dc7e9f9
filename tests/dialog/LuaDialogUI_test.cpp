// The Dialog script functions that bind the dialog UI's callbacks, the test function and
// the exchange-repeated name, and the behaviour switches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "chore/Chore.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogUI.h"
#include "dialog/LuaDialogs.h"
#include "dialog/TimedText.h"
#include "dialog/support/DialogRunFixture.h"
#include "dialog/support/DialogScriptFamilies.h"
#include "scene/support/HostileArguments.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"

namespace {

using dialogtest::DialogRunBuild;

const char* const kDialogUIScriptNames =
    "'DialogUISetNewChoiceCallback', 'DialogUISetDlgBeginCallback', 'DialogUISetDlgEndCallback', "
    "'DialogUISetBranchBeginCallback', 'DialogUISetBranchEndCallback', 'DialogUISetItemBeginCallback', "
    "'DialogUISetItemEndCallback', 'DialogUISetExchangeBeginCallback', 'DialogUISetExchangeEndCallback', "
    "'DialogUISetDlgTestCallback', 'DialogSetExchangeRepeatedCallback', 'TimedTextUseCreateChores', "
    "'DialogSetBCEnterItemBehavior', 'DialogSetBCItemExecuteBehavior', 'DialogSetBGChoreBehaviorVersion2', "
    "'DialogSetAllowDispTextForEmptyExchangesBehavior', 'DialogSanityCheck'";

// The nine lists, each with the setter that binds it and whether that setter replaces.
struct UIList {
    const char* setter;
    CallbackList DialogUI::*list;
    void (DialogUI::*raise)(int32_t);
    bool replaces;
};
const UIList kUILists[] = {
    {"DialogUISetNewChoiceCallback", &DialogUI::mNewChoiceCallbacks, &DialogUI::OnNewChoice, true},
    {"DialogUISetDlgBeginCallback", &DialogUI::mDlgBeginCallbacks, &DialogUI::OnDlgBegin, true},
    {"DialogUISetDlgEndCallback", &DialogUI::mDlgEndCallbacks, &DialogUI::OnDlgEnd, true},
    {"DialogUISetBranchBeginCallback", &DialogUI::mBranchBeginCallbacks, &DialogUI::OnBranchBegin, false},
    {"DialogUISetBranchEndCallback", &DialogUI::mBranchEndCallbacks, &DialogUI::OnBranchEnd, false},
    {"DialogUISetItemBeginCallback", &DialogUI::mItemBeginCallbacks, &DialogUI::OnItemBegin, false},
    {"DialogUISetItemEndCallback", &DialogUI::mItemEndCallbacks, &DialogUI::OnItemEnd, false},
    {"DialogUISetExchangeBeginCallback", &DialogUI::mExchangeBeginCallbacks, &DialogUI::OnExchangeBegin, false},
    {"DialogUISetExchangeEndCallback", &DialogUI::mExchangeEndCallbacks, &DialogUI::OnExchangeEnd, false},
};

// "talk.dlg": dialog "Talk" whose branch "start" offers A and B; solo item "again" (a
// chore exchange that plays again on every run).
class DialogUIScripts : public dialogtest::DialogRunFixture {
protected:
    void SetUp() override {
        dlgtest::InstallScriptFamilies();
        DialogRunFixture::SetUp();
        ClearLists();
        PutTalk();
        Run("log = '' function P(id) log = log .. 'P' .. id .. ' ' end function Q(id) log = log .. 'Q' .. id .. ' ' end");
    }
    void TearDown() override {
        ClearLists();
        GetDialogUI().SetDlgTestCallback("");
        GetDialogManager().SetExchangeRepeatedCallback("");
        GetDialogManager().Reset();
        TimedText::ResetOptions();
        DialogRunFixture::TearDown();
    }

    // Empties all nine lists (the fixture's own callbacks too): only script bindings speak.
    static void ClearLists() {
        for (const UIList& l : kUILists) (GetDialogUI().*l.list).DeleteAll();
    }
    static void RaiseAll(int32_t id) {
        for (const UIList& l : kUILists) (GetDialogUI().*l.raise)(id);
    }
    void PutTalk() {
        Chore chore;
        chore.mFlags.Clear(~0u);
        chore.SetLength(2.0f);
        mGame->Put("line.chore", scenetest::StreamBytesOf(&chore, ::GetMetaClassDescription<Chore>()));
        DialogRunBuild b;
        DialogDialog* talk = b.Dialog("Talk");
        b.Branch(talk, "start", {}, {b.Item("A"), b.Item("B")}, {});
        DialogItem* again = b.Item("again");
        again->mPlaybackMode.mVal = 6; // the same exchange on every run
        DialogExchange* exchange = b.Exchange(again);
        exchange->mhChore = Handle<Chore>(ResourceAddress("line.chore"));
        mRepeatedUID = exchange->mUID;
        b.r.mSoloItems.PushBack(b.r.GetResItemID(again));
        mGame->Put("talk.dlg", scenetest::StreamBytesOf(&b.r, ::GetMetaClassDescription<DialogResource>()));
    }

    std::vector<std::string> Exec(const std::string& text) {
        std::vector<std::string> out;
        for (const String& s : ScriptExecuteString(text)) out.push_back(s.c_str());
        return out;
    }
    void Run(const std::string& text) { EXPECT_EQ(Exec(text), std::vector<std::string>{}) << text; }
    std::string Eval(const std::string& expression) {
        const std::vector<std::string> r = Exec("return " + expression);
        return r.empty() ? "none" : r[0];
    }
    // The script log since the last call.
    std::string TakeLog() {
        const std::string log = Eval("log");
        Run("log = ''");
        return log;
    }

    static DialogManager& Manager() { return GetDialogManager(); }
    uint32_t mRepeatedUID = 0;
};

// ---- Callback lists.

TEST_F(DialogUIScripts, EachSetterBindsItsOwnListReplacingOrAppending) {
    for (const UIList& l : kUILists) {
        SCOPED_TRACE(l.setter);
        ClearLists();
        const std::string setter = l.setter;
        Run(setter + "('P') " + setter + "('Q') " + setter + "('P')");
        RaiseAll(7);
        // Replacing keeps the last name only; appending calls in the order added, a name
        // given twice twice. No other list got a binding.
        EXPECT_EQ(TakeLog(), l.replaces ? "P7 " : "P7 Q7 P7 ");
        for (const UIList& other : kUILists)
            EXPECT_EQ((GetDialogUI().*other.list).Count(), &other != &l ? 0 : l.replaces ? 1 : 3) << other.setter;
    }
}

TEST_F(DialogUIScripts, ABindingFindsTheFunctionOfItsNameWhenItRuns) {
    for (const char* setter : {"DialogUISetDlgBeginCallback", "DialogUISetBranchBeginCallback"}) {
        SCOPED_TRACE(setter);
        ClearLists();
        const std::string s = setter;
        // Named before it exists: nothing to call yet, then the function once it is defined.
        Run(s + "('Late')");
        RaiseAll(3);
        EXPECT_EQ(TakeLog(), "");
        Run("function Late(id) log = log .. 'late' .. id .. ' ' end");
        RaiseAll(3);
        EXPECT_EQ(TakeLog(), "late3 ");
        // Redefining the global reaches the binding.
        Run("function Late(id) log = log .. 'new ' end");
        RaiseAll(3);
        EXPECT_EQ(TakeLog(), "new ");
        Run("Late = nil");
    }
    // An empty name, or a value that is no string, binds nothing that calls.
    ClearLists();
    Run("DialogUISetItemEndCallback('') DialogUISetItemEndCallback({}) DialogUISetItemEndCallback(nil)");
    RaiseAll(3);
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(DialogUIScripts, ARunningDialogCallsTheBoundFunctionsWithItsId) {
    Run("DialogUISetDlgBeginCallback('P') DialogUISetBranchBeginCallback('Q') DialogUISetNewChoiceCallback('P')");
    const std::string id = Eval("DialogRun('talk', 'Talk')");
    Manager().Update();
    ASSERT_EQ(std::to_string(Manager().mCurrentID), id);
    EXPECT_EQ(TakeLog(), "P" + id + " Q" + id + " P" + id + " ");
}

// ---- The test function and the exchange-repeated name.

TEST_F(DialogUIScripts, TestFunctionIsTakenNowClearedForNilAndReportedWhenNoFunction) {
    Run("function Probe(a, b) probed = a .. b end Number = 5");
    DialogUI& ui = GetDialogUI();
    const struct {
        const char* arg;
        bool kept;
        std::vector<std::string> reports;
    } cases[] = {
        {"nil", false, {}},
        {"''", false, {}},
        {"{}", false, {}},
        {"'Missing'", false, {"Missing is not a script function"}},
        {"'Number'", true, {"Number is not a script function"}},
        {"'Probe'", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        Run("DialogUISetDlgTestCallback('Probe')");
        ASSERT_NE(ui.GetDlgTestFunction(), 0);
        Log();
        Run(std::string("DialogUISetDlgTestCallback(") + c.arg + ")");
        EXPECT_EQ(ui.GetDlgTestFunction() != 0, c.kept);
        EXPECT_EQ(Log(), c.reports); // "ScriptOutput" lines, each once
    }
    Run("function Probe(a, b) probed = 'redefined' end");
    EXPECT_TRUE(ui.CallDlgTest("x", "y"));
    EXPECT_EQ(Eval("probed"), "xy");
}

TEST_F(DialogUIScripts, ARepeatedExchangeRunsTheNamedFunctionWithItsUID) {
    Run("T = {} function T.f(uid) seen = uid end DialogSetExchangeRepeatedCallback('T.f')");
    for (int run = 0; run < 2; ++run) {
        const std::string id = Eval("DialogRun('talk', 'again')");
        Manager().Update();
        ASSERT_TRUE(Manager().FindInstance(std::stoi(id)) && Manager().FindInstance(std::stoi(id))->GetItemInstance());
        EXPECT_EQ(Eval("seen"), run == 0 ? "nil" : std::to_string(mRepeatedUID)) << "run " << run;
        Run("DialogStop(" + id + ")");
        Manager().Update();
    }
    // An empty name makes no call.
    Run("seen = nil DialogSetExchangeRepeatedCallback(nil)");
    EXPECT_EQ(Manager().mExchangeRepeatedCallback, "");
    Eval("DialogRun('talk', 'again')");
    Manager().Update();
    EXPECT_EQ(Eval("seen"), "nil");
}

// ---- Switches.

TEST_F(DialogUIScripts, EachSwitchSetsOnlyItsBitForTheRestOfTheRun) {
    const struct {
        const char* function;
        uint32_t bit;
    } switches[] = {
        {"DialogSetBCEnterItemBehavior", 0x1},
        {"DialogSetBCItemExecuteBehavior", 0x2},
        {"DialogSetBGChoreBehaviorVersion2", 0x4},
        {"DialogSetAllowDispTextForEmptyExchangesBehavior", 0x8},
    };
    uint32_t& flags = Manager().mBehaviorFlags;
    for (const auto& s : switches) {
        SCOPED_TRACE(s.function);
        flags = 0;
        Run(std::string(s.function) + "() " + s.function + "(1)");
        EXPECT_EQ(flags, s.bit);
        flags = 0xF & ~s.bit;
        Run(std::string(s.function) + "()");
        EXPECT_EQ(flags, 0xFu);
        EXPECT_EQ(TimedText::GetOptions(), 0u);
    }
    flags = 0;
    for (const auto& s : switches) Run(std::string(s.function) + "()");
    EXPECT_EQ(flags, 0xFu);
    Run("TimedTextUseCreateChores() TimedTextUseCreateChores()");
    EXPECT_EQ(TimedText::GetOptions(), uint32_t(TimedText::eUseCreateChores));
    EXPECT_EQ(flags, 0xFu);
    // DialogSanityCheck changes nothing.
    Run("DialogSanityCheck('talk')");
    EXPECT_EQ(flags, 0xFu);
    EXPECT_EQ(TimedText::GetOptions(), uint32_t(TimedText::eUseCreateChores));

    // The engine's restart order: the dialogs and the script state go, the bits stay, and
    // the new state has the functions again.
    Manager().Reset();
    ScriptManager::Shutdown();
    GetDialogUI().Reset();
    Manager().Shutdown();
    ScriptManager::Initialize(false, false);
    EXPECT_EQ(flags, 0xFu);
    EXPECT_EQ(TimedText::GetOptions(), uint32_t(TimedText::eUseCreateChores));
    EXPECT_EQ(Eval("type(DialogSetBCEnterItemBehavior)"), "function");
}

// ---- Conventions and bad input.

TEST_F(DialogUIScripts, EachFunctionReturnsNoValue) {
    const std::vector<std::string> names = {
        "DialogUISetNewChoiceCallback", "DialogUISetDlgBeginCallback", "DialogUISetDlgEndCallback",
        "DialogUISetBranchBeginCallback", "DialogUISetBranchEndCallback", "DialogUISetItemBeginCallback",
        "DialogUISetItemEndCallback", "DialogUISetExchangeBeginCallback", "DialogUISetExchangeEndCallback",
        "DialogUISetDlgTestCallback", "DialogSetExchangeRepeatedCallback", "TimedTextUseCreateChores",
        "DialogSetBCEnterItemBehavior", "DialogSetBCItemExecuteBehavior", "DialogSetBGChoreBehaviorVersion2",
        "DialogSetAllowDispTextForEmptyExchangesBehavior", "DialogSanityCheck"};
    for (const std::string& name : names) EXPECT_EQ(Eval("select('#', " + name + "('P', 2, 3))"), "0") << name;
}

TEST_F(DialogUIScripts, HostileArgumentsRaiseNoError) {
    EXPECT_EQ(Eval(scenetest::HostileCallFailures(kDialogUIScriptNames)), "");
}

} // namespace
