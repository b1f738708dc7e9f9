// The Dialog script functions over the older dialogs: their argument conventions, running,
// steering and stopping instances, the running-instance queries and the choices.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "anim/LuaControllers.h"
#include "anim/PlaybackController.h"
#include "chore/Chore.h"
#include "dialog/DialogBranchInstance.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/LuaDialogs.h"
#include "dialog/TimedText.h"
#include "dialog/support/DialogLanguageLines.h"
#include "dialog/support/DialogRunFixture.h"
#include "dialog/support/DialogScriptFamilies.h"
#include "renderdevice/K3Texture.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"
#include "scene/support/HostileArguments.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptValues.h"

namespace {

using dialogtest::DialogRunBuild;

const char* const kDialogScriptNames =
    "'DialogRun', 'DialogRunAndWait', 'DialogContinue', 'DialogContinueAndWait', 'DialogWait', 'DialogStop', "
    "'DialogStopAll', 'DialogSetBranch', 'DialogJumpToBranch', 'DialogAdvanceCurrentLine', "
    "'DialogClearRuntimeState', 'DialogSetChoreAgentRemap', 'DialogIsRunning', 'DialogGetCurrentID', "
    "'DialogLineIsRunning', 'DialogIsSoloItemRunning', 'DialogGetInstanceActiveDlgName', "
    "'DialogGetCurPlaybackController', 'DialogGetPlaybackController', 'DialogIsSoloItemCutscene', "
    "'DialogItemExitsDialog', 'DialogExchangeExitsDialog', 'DialogGetSoloItemChore', 'DialogSelectChoice', "
    "'DialogGetNumChoices', 'DialogGetChoiceDispText', 'DialogGetChoiceFirstLine', 'DialogGetChoiceName', "
    "'DialogGetChoiceUserdata', 'DialogGetChoiceTexture'";

// "talk.dlg": dialog "Talk" whose branch "start" offers A (a stage-noted text and first
// line, a texture that loads), "[aside] B {x}" (a texture that does not) and C (a chore);
// branch "other" offers D. Solo items: "chat" (a cutscene whose exchange, with a chore,
// ends the dialog while the item does not), "quiet" (an exchange without a chore), "12".
class DialogScripts : public dialogtest::DialogRunFixture {
protected:
    void SetUp() override {
        dlgtest::InstallScriptFamilies();
        DialogRunFixture::SetUp();
        sPrefs = &mPrefs;
        ResourcePreferences::SetGetter([] { return sPrefs; });
        DialogTestPutEnglishLines(mGame, {{1, "[aside] Hello {wave}"}, {2, "[x]  first words {y}"}});
        PutChore("line");
        PutTalk();
    }
    void TearDown() override {
        GetDialogManager().Reset();
        GetDialogUI().ClearTimedTexts();
        TimedText::ResetOptions();
        mTexture = nullptr;
        ReleaseCurrentLanguageDatabase();
        DialogRunFixture::TearDown();
        ResourcePreferences::SetGetter(nullptr);
        sPrefs = nullptr;
    }

    void PutChore(const char* name) {
        Chore chore;
        chore.mFlags.Clear(~0u);
        chore.SetLength(2.0f);
        mGame->Put(std::string(name) + ".chore", scenetest::StreamBytesOf(&chore, ::GetMetaClassDescription<Chore>()));
    }
    void PutTalk() {
        DialogRunBuild b;
        DialogItem* a = b.Item("A");
        a->mDispTextProxy.mLangID = 1;
        a->mhTexture = Handle<K3Texture>(ResourceAddress("pic.d3dtx"));
        b.Exchange(a)->AddNewLine()->mLangResProxy.mLangID = 2;
        DialogItem* noted = b.Item("[aside] B {x}");
        noted->mhTexture = Handle<K3Texture>(ResourceAddress("missing.d3dtx"));
        DialogItem* c = b.Item("C");
        b.Exchange(c)->mhChore = Handle<Chore>(ResourceAddress("line.chore"));
        DialogDialog* talk = b.Dialog("Talk");
        b.Branch(talk, "start", {}, {a, noted, c}, {});
        b.Branch(talk, "other", {}, {b.Item("D")}, {});
        DialogItem* chat = b.Item("chat");
        chat->mbCutscene = true;
        b.Exchange(chat, "", 2)->mhChore = Handle<Chore>(ResourceAddress("line.chore"));
        DialogItem* quiet = b.Item("quiet");
        b.Exchange(quiet);
        for (DialogItem* solo : {chat, quiet, b.Item("12")}) b.r.mSoloItems.PushBack(b.r.GetResItemID(solo));
        mGame->Put("talk.dlg", scenetest::StreamBytesOf(&b.r, ::GetMetaClassDescription<DialogResource>()));
    }
    // Makes "pic.d3dtx" a record that loads (before the resource is read).
    void LoadTexture() {
        MetaClassDescription* desc = ::GetMetaClassDescription<K3Texture>();
        mTexture = mCache->CreateHandleObjectInfo(ResourceAddress("pic.d3dtx"), desc->NewObject(), desc);
        mTexture->SetKeepLoaded(true);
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
    int32_t EvalInt(const std::string& expression) { return std::stoi(Eval(expression)); }
    static Symbol GlobalSymbol(const char* name) {
        lua_State* L = ScriptManager::GetState();
        lua_getglobal(L, name);
        const Symbol symbol = ScriptArgToSymbol(L, -1);
        lua_pop(L, 1);
        return symbol;
    }
    static void SetGlobalHandle(const char* name, const HandleBase& handle) {
        lua_State* L = ScriptManager::GetState();
        ScriptPushHandle(L, handle);
        lua_setglobal(L, name);
    }

    static DialogManager& Manager() { return GetDialogManager(); }
    // Runs "Talk" and starts it: its start branch offers A, B and C.
    int32_t StartTalk() {
        const int32_t id = EvalInt("DialogRun('talk', 'Talk')");
        Manager().Update();
        EXPECT_EQ(Manager().mCurrentID, id);
        return id;
    }
    int32_t StartSolo(const char* item) {
        const int32_t id = EvalInt(std::string("DialogRun('talk', '") + item + "')");
        Manager().Update();
        return id;
    }
    static std::string ItemPlaying(int32_t id) {
        DialogInstance* instance = Manager().FindInstance(id);
        DialogItemInstance* item = instance ? instance->GetActiveItemInstance() : nullptr;
        return item && item->GetItem() ? item->GetItem()->mName.c_str() : "";
    }

    static inline PropertySet* sPrefs = nullptr;
    PropertySet mPrefs;
    Ptr<HandleObjectInfo> mTexture;
};

// ---- Conventions.

TEST_F(DialogScripts, ArgumentsConvertByKind) {
    Manager().SetNextID(3);
    const int32_t chat = StartSolo("chat");
    ASSERT_EQ(chat, 3);
    DialogItemInstance* playing = Manager().FindInstance(chat)->GetItemInstance();
    ASSERT_NE(playing, nullptr);

    struct Row {
        const char* call;
        const char* result;
    };
    const Row rows[] = {
        // Numbers: truncated toward zero; numeric strings convert; anything else reads 0.
        {"DialogIsRunning(3.7)", "true"},
        {"DialogIsRunning('3')", "true"},
        {"DialogIsRunning(2.9)", "false"},
        {"DialogIsRunning('x')", "false"},
        {"DialogIsRunning(nil)", "false"},
        {"DialogIsRunning()", "true"}, // without arguments: any dialog
        // Strings: the text of a string or number; "" otherwise.
        {"DialogRun('talk', 12) > 0", "true"}, // solo item "12"
        {"DialogRun('talk', {})", "-1"},
        // Resources: a bare name gains ".dlg"; the name of a dialog in another letter case.
        {"DialogRun('talk', 'tALK') > 0", "true"},
        {"DialogRun('talk.dlg', 'chat') > 0", "true"},
        {"DialogRun('absent', 'chat')", "-1"},
        {"DialogRun('talk', 'nothing')", "-1"},
    };
    for (const Row& r : rows) EXPECT_EQ(Eval(r.call), r.result) << r.call;

    // -1.5 is -1: every instance is asked to advance, as without an argument.
    const struct {
        const char* call;
        int32_t advances;
    } advances[] = {{"DialogAdvanceCurrentLine(-1.5)", 1}, {"DialogAdvanceCurrentLine()", 1},
                    {"DialogAdvanceCurrentLine(-1)", 1},   {"DialogAdvanceCurrentLine(3)", 1},
                    {"DialogAdvanceCurrentLine(nil)", 0},  {"DialogAdvanceCurrentLine(-2)", 0}};
    for (const auto& a : advances) {
        const int32_t before = playing->mAdvanceRequests;
        Run(a.call);
        EXPECT_EQ(playing->mAdvanceRequests - before, a.advances) << a.call;
    }
}

TEST_F(DialogScripts, EachFunctionLeavesOneResultOrNone) {
    const int32_t talk = StartTalk();
    const std::string id = std::to_string(talk);
    const struct {
        std::string call;
        int results;
    } rows[] = {
        {"DialogRun('talk', 'chat', 'x', 'y')", 1},
        {"DialogContinue(" + id + ", 'Talk', 'start', 9)", 1},
        {"DialogStop(999, 1)", 1},
        {"DialogStopAll(1, 2)", 0},
        {"DialogSetBranch(999, 'a', 'b', 'c')", 0},
        {"DialogJumpToBranch(nil, 'other', 4)", 1},
        {"DialogAdvanceCurrentLine(1, 2)", 0},
        {"DialogClearRuntimeState(1)", 0},
        {"DialogSetChoreAgentRemap('a', 'b', 'c')", 0},
        {"DialogIsRunning(1, 2, 3)", 1},
        {"DialogGetCurrentID(1)", 1},
        {"DialogLineIsRunning(1)", 1},
        {"DialogIsSoloItemRunning(1, 2)", 1},
        {"DialogGetInstanceActiveDlgName(" + id + ", 1)", 1},
        {"DialogGetCurPlaybackController(1, 2)", 1},
        {"DialogGetPlaybackController(1, 2)", 1},
        {"DialogIsSoloItemCutscene(1, 2)", 1},
        {"DialogItemExitsDialog(1, 2)", 1},
        {"DialogExchangeExitsDialog(1, 2)", 1},
        {"DialogGetSoloItemChore(1, 2)", 1},
        {"DialogSelectChoice(" + id + ", 9, 9)", 1},
        {"DialogGetNumChoices(" + id + ", 1)", 1},
        {"DialogGetChoiceDispText(" + id + ", 1, 1)", 1},
        {"DialogGetChoiceFirstLine(" + id + ", 1, 1)", 1},
        {"DialogGetChoiceName(" + id + ", 1, 1)", 1},
        {"DialogGetChoiceUserdata(" + id + ", 1, 1)", 1},
        {"DialogGetChoiceTexture(" + id + ", 1, 1)", 1},
    };
    for (const auto& r : rows) EXPECT_EQ(Eval("select('#', " + r.call + ")"), std::to_string(r.results)) << r.call;
}

TEST_F(DialogScripts, HostileArgumentsRaiseNoError) {
    StartTalk();
    StartSolo("chat");
    EXPECT_EQ(Eval(scenetest::HostileCallFailures(kDialogScriptNames)), "");
}

TEST_F(DialogScripts, AResourceThatIsNoDialogIsReportedOnceAsTheArgument) {
    SetGlobalHandle("aChore", Handle<Chore>(ResourceAddress("line.chore")));
    ASSERT_EQ(Eval("type(aChore)"), "table");
    for (const char* call : {"DialogRun(aChore, 'chat')", "DialogRun(nil, 'chat')", "DialogRun('', 'chat')"}) {
        GetEngineConsole()->ClearLines();
        EXPECT_EQ(Eval(call), "-1") << call;
        std::vector<std::string> errors;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
            if (GetEngineConsole()->GetLine(i).mChannel == "ScriptError")
                errors.push_back(GetEngineConsole()->GetLine(i).mText.c_str());
        EXPECT_EQ(Reports(), std::vector<std::string>{}) << call;
        ASSERT_EQ(errors.size(), 1u) << call;
        EXPECT_EQ(errors[0].rfind("DialogRun: argument 1: expected a ", 0), 0u) << errors[0];
    }
    EXPECT_EQ(Eval("DialogIsRunning()"), "false");
}

// ---- Waiting.

// Threads that note "<name> <number of values the wait gave>" in log once their wait is over.
class DialogWaitScripts : public DialogScripts {
protected:
    void SetUp() override {
        DialogScripts::SetUp();
        Run("log = ''");
    }
    Ptr<ScriptObject> StartWaiter(const char* name, const std::string& wait) {
        Run(std::string(name) + " = ThreadStart(function() local n = select('#', " + wait + ") log = log .. '" + name +
            " ' .. n .. ' ' end)");
        lua_State* L = ScriptManager::GetState();
        lua_getglobal(L, name);
        Ptr<ScriptObject> thread = ScriptArgToObject(L, -1, true);
        lua_pop(L, 1);
        return thread;
    }
    static int EndCallbacks(int32_t id) {
        DialogInstance* instance = Manager().FindInstance(id);
        return instance ? instance->mEndCallbacks.Count() : -1;
    }
    // The solo item's chore ends; the updates after it end the instance.
    static void EndSolo(int32_t id) {
        ASSERT_NE(Manager().FindInstance(id), nullptr);
        Manager().FindInstance(id)->GetItemInstance()->GetPlaybackController()->Kill();
        for (int i = 0; i < 3 && Manager().FindInstance(id); ++i) Manager().Update();
        EXPECT_EQ(Manager().FindInstance(id), nullptr);
    }
};

TEST_F(DialogWaitScripts, EachWaitResumesItsThreadWithNoValuesWhenTheInstanceEnds) {
    // DialogRunAndWait: the new instance (the next id).
    const int32_t runID = Manager().GetNextID();
    StartWaiter("run", "DialogRunAndWait('talk', 'chat')");
    EXPECT_EQ(EndCallbacks(runID), 1);
    Manager().Update();
    ScriptManager::Update();
    EXPECT_EQ(Eval("log"), "");
    EndSolo(runID);
    EXPECT_EQ(Eval("log"), "run 0 ");

    // DialogWait on a pending solo item.
    Run("log = ''");
    const int32_t pending = EvalInt("DialogRun('talk', 'chat')");
    StartWaiter("wait", "DialogWait(" + std::to_string(pending) + ")");
    EXPECT_EQ(EndCallbacks(pending), 1);
    Manager().Update();
    EXPECT_EQ(Eval("log"), "");
    EndSolo(pending);
    EXPECT_EQ(Eval("log"), "wait 0 ");

    // DialogContinueAndWait on a running dialog.
    Run("log = ''");
    const int32_t talk = StartTalk();
    StartWaiter("continue", "DialogContinueAndWait(" + std::to_string(talk) + ", 'Talk', 'other')");
    Manager().Update();
    ScriptManager::Update();
    EXPECT_EQ(Eval("log"), "");
    Run("DialogStop(" + std::to_string(talk) + ")");
    EXPECT_EQ(Eval("log"), "continue 0 ");
}

TEST_F(DialogWaitScripts, NothingIsArmedForAnIdWithoutInstanceOrOutsideAThread) {
    const int32_t chat = StartSolo("chat");
    const std::string c = std::to_string(chat);
    const int32_t callbacks = EndCallbacks(chat);
    // Returned at once, without a yield.
    for (const char* wait : {"DialogWait(999)", "DialogWait(-1)", "DialogWait()", "DialogContinueAndWait(999, 'Talk')"}) {
        Run("log = ''");
        StartWaiter("t", wait);
        EXPECT_EQ(Eval("log"), "t 0 ") << wait;
    }
    // A name that starts nothing: no wait, one plain yield (the thread goes on at the next update).
    Run("log = ''");
    Ptr<ScriptObject> plain = StartWaiter("plain", "DialogRunAndWait('talk', 'nothing')");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(Eval("log"), "");
    EXPECT_NE(plain->GetThreadState(), uint32_t(ThreadData::kSleeping));
    ScriptManager::Update();
    EXPECT_EQ(Eval("log"), "plain 0 ");

    // Not the engine's thread to suspend (under pcall): the dialog starts, nothing waits.
    Run("log = ''");
    StartWaiter("p", "pcall(DialogRunAndWait, 'talk', 'quiet')");
    StartWaiter("q", "pcall(DialogWait, " + c + ")");
    EXPECT_EQ(Eval("log"), "p 1 q 1 ");
    EXPECT_EQ(EndCallbacks(chat), callbacks);
    EXPECT_EQ(Eval("DialogIsSoloItemRunning(" + std::to_string(chat + 1) + ")"), "true");
}

TEST_F(DialogWaitScripts, AKilledWaiterLeavesNoWakeAndAResetGivesTheThreadBack) {
    const int32_t chat = StartSolo("chat");
    const std::string c = std::to_string(chat);
    StartWaiter("killed", "DialogWait(" + c + ")");
    StartWaiter("kept", "DialogWait(" + c + ")");
    EXPECT_EQ(EndCallbacks(chat), 2);
    Run("ThreadKill(killed) killed = nil collectgarbage('collect')");
    EXPECT_EQ(EndCallbacks(chat), 1);
    EndSolo(chat);
    EXPECT_EQ(Eval("log"), "kept 0 ");

    // Reset deletes the instance without its end: the wake goes uncalled, the thread's
    // reference comes back and the thread sleeps on.
    Run("log = ''");
    const int32_t pending = EvalInt("DialogRun('talk', 'chat')");
    Ptr<ScriptObject> sleeper = StartWaiter("sleeper", "DialogWait(" + std::to_string(pending) + ")");
    ASSERT_NE(sleeper, nullptr);
    const int32_t withWake = sleeper->GetRefCount();
    Manager().Reset();
    EXPECT_EQ(sleeper->GetRefCount(), withWake - 1);
    Manager().Update();
    ScriptManager::Update();
    EXPECT_EQ(sleeper->GetThreadState(), uint32_t(ThreadData::kSleeping));
    EXPECT_EQ(Eval("log"), "");
    Run("ThreadKill(sleeper)");
}

// ---- Running, steering and stopping.

TEST_F(DialogScripts, ChoreAgentRemapTakesWholePairsTheLaterWinning) {
    const struct {
        const char* args;
        std::map<String, String> remap;
    } cases[] = {
        {"'P', 'Q', 'R', 'S'", {{"P", "Q"}, {"R", "S"}}},
        {"'P', 'Q', 'R'", {}},
        {"", {}},
        {"'P', 'Q', 'P', 'S'", {{"P", "S"}}},
        {"'P', 12, true, {}", {{"P", "12"}, {"", ""}}},
    };
    for (const auto& c : cases) {
        Manager().mChoreAgentRemap = {{"old", "value"}};
        Run(std::string("DialogSetChoreAgentRemap(") + c.args + ")");
        EXPECT_EQ(Manager().mChoreAgentRemap, c.remap) << c.args;
    }
}

TEST_F(DialogScripts, StopContinueAndTheRuntimeState) {
    // Waiting ids: the start slot and a pending solo item.
    const int32_t waiting = EvalInt("DialogRun('talk', 'Talk')");
    const int32_t pending = EvalInt("DialogRun('talk', 'chat')");
    EXPECT_EQ(Eval("DialogIsSoloItemRunning(" + std::to_string(pending) + ")"), "true");
    EXPECT_EQ(Eval("DialogStop(" + std::to_string(waiting) + ")"), "true");
    EXPECT_EQ(Eval("DialogStop(" + std::to_string(pending) + ")"), "true");
    EXPECT_EQ(Eval("DialogStop(" + std::to_string(pending) + ")"), "false");
    EXPECT_EQ(Eval("DialogIsRunning()"), "false");

    // A running one; continuing needs a running id.
    const int32_t talk = StartTalk();
    const std::string id = std::to_string(talk);
    EXPECT_EQ(Eval("DialogGetInstanceActiveDlgName(" + id + ")"), "Talk");
    EXPECT_EQ(Eval("DialogGetInstanceActiveDlgName(999)"), "");
    EXPECT_EQ(Eval("DialogContinue(999, 'Talk', 'other')"), "false");
    EXPECT_EQ(Eval("DialogContinue(" + id + ", 'Talk', 'other')"), "true");
    EXPECT_EQ(Eval("DialogStop(" + id + ")"), "true");
    EXPECT_EQ(Eval("DialogGetInstanceActiveDlgName(" + id + ")"), "");
    Run("DialogStopAll()");

    // The runtime set loses every key.
    PropertySet* runtime = Manager().GetRuntimePropertySet().GetObject();
    ASSERT_NE(runtime, nullptr);
    runtime->SetKeyValue(Symbol("kept"), int32_t(5), true);
    Run("DialogClearRuntimeState()");
    EXPECT_EQ(runtime->GetNumKeys(false), 0);
}

TEST_F(DialogScripts, BranchesAreSetAndJumpedToOnlyWhereThereIsOne) {
    // No current dialog: nil chooses nothing, although a dialog waits to start.
    const int32_t waiting = EvalInt("DialogRun('talk', 'Talk')");
    Run("DialogSetBranch(nil, 'Talk', 'other')");
    EXPECT_EQ(Manager().FindInstance(waiting)->FindDialogInstance("Talk"), nullptr);
    EXPECT_EQ(Eval("DialogJumpToBranch(nil, 'other')"), "false");
    Run("DialogSetBranch(" + std::to_string(waiting) + ", 'Talk', 'other')");
    ASSERT_NE(Manager().FindInstance(waiting)->FindDialogInstance("Talk"), nullptr);
    Run("DialogStopAll()");
    Manager().Update();

    const int32_t talk = StartTalk();
    const int32_t chat = StartSolo("chat");
    DialogBranchInstance* branch = Manager().FindInstance(talk)->GetCurrentBranchInstance();
    ASSERT_NE(branch, nullptr);
    const struct {
        std::string call;
        const char* result;
        const char* jump;
    } rows[] = {
        {"DialogJumpToBranch(nil, '')", "false", ""},
        {"DialogJumpToBranch(" + std::to_string(chat) + ", 'other')", "false", ""}, // a solo item
        {"DialogJumpToBranch(999, 'other')", "false", ""},
        {"DialogJumpToBranch(nil, 'other')", "true", "other"},
        {"DialogJumpToBranch(" + std::to_string(talk) + ", 'start')", "true", "start"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Eval(r.call), r.result) << r.call;
        EXPECT_EQ(std::string(branch->mJumpBranchName.c_str()), r.jump) << r.call;
    }
    branch->mJumpBranchName = String();

    // With a current dialog nil is that dialog; SetActiveBranch prepares "other" for the
    // dialog's next start (the active dialog does not change).
    Run("DialogSetBranch(nil, 'Talk', 'other')");
    EXPECT_EQ(Eval("DialogGetInstanceActiveDlgName(nil)"), "");
    EXPECT_EQ(Eval("DialogGetInstanceActiveDlgName(" + std::to_string(talk) + ")"), "Talk");
}

// ---- Queries.

TEST_F(DialogScripts, CurrentIDLineAndSoloItemQueries) {
    EXPECT_EQ(Eval("DialogGetCurrentID()"), "nil");
    EXPECT_EQ(Eval("DialogLineIsRunning()"), "false");

    // A pending solo item answers from its item before it starts.
    const int32_t chat = EvalInt("DialogRun('talk', 'chat')");
    const int32_t quiet = EvalInt("DialogRun('talk', 'quiet')");
    const std::string c = std::to_string(chat), q = std::to_string(quiet);
    EXPECT_EQ(Eval("DialogIsSoloItemCutscene(" + c + ")"), "true");
    EXPECT_EQ(Eval("DialogIsSoloItemCutscene(" + q + ")"), "false");
    EXPECT_EQ(Eval("DialogLineIsRunning()"), "true"); // no current dialog: any active
    EXPECT_EQ(Eval("DialogItemExitsDialog(" + c + ")"), "nil");

    Manager().Update();
    const int32_t talk = StartTalk();
    const std::string t = std::to_string(talk);
    EXPECT_EQ(Eval("DialogGetCurrentID()"), t);
    EXPECT_EQ(ItemPlaying(talk), "") << "the dialog offers its choices";

    struct Row {
        std::string call;
        const char* result;
    };
    const std::vector<Row> rows = {
        {"DialogLineIsRunning()", "true"}, // a solo item plays
        {"DialogIsSoloItemRunning(" + c + ")", "true"},
        {"DialogIsSoloItemRunning(" + t + ")", "false"},
        {"DialogIsSoloItemRunning(999)", "false"},
        {"DialogIsSoloItemCutscene(" + c + ")", "true"},
        {"DialogIsSoloItemCutscene(" + t + ")", "false"},
        // The item's trigger is 0, its current exchange's 2.
        {"DialogItemExitsDialog(" + c + ")", "false"},
        {"DialogExchangeExitsDialog(" + c + ")", "true"},
        {"DialogItemExitsDialog(" + t + ")", "nil"},
        {"DialogExchangeExitsDialog(" + t + ")", "nil"},
        {"DialogExchangeExitsDialog(999)", "nil"},
        {"DialogGetSoloItemChore(" + c + ") ~= nil", "true"},
        {"DialogGetSoloItemChore(" + q + ")", "nil"},
        {"DialogGetSoloItemChore(" + t + ")", "nil"},
    };
    for (const Row& r : rows) EXPECT_EQ(Eval(r.call), r.result) << r.call;

    // Without solo items the dialog's own line decides.
    Run("DialogStop(" + c + ") DialogStop(" + q + ")");
    Manager().Update();
    EXPECT_EQ(Eval("DialogLineIsRunning()"), "false");
    Run("DialogSelectChoice(" + t + ", 3)");
    EXPECT_EQ(ItemPlaying(talk), "C");
    EXPECT_EQ(Eval("DialogLineIsRunning()"), "true");
    // A running dialog's item is no solo item.
    EXPECT_EQ(Eval("DialogGetSoloItemChore(" + t + ")"), "nil");
    EXPECT_EQ(Eval("DialogExchangeExitsDialog(" + t + ")"), "false");
}

TEST_F(DialogScripts, PlaybackControllersOfTheItemChore) {
    const int32_t chat = StartSolo("chat");
    const std::string c = std::to_string(chat);
    EXPECT_EQ(Eval("DialogGetCurPlaybackController()"), "nil") << "no current dialog";
    EXPECT_EQ(Eval("ControllerGetPriority(DialogGetCurPlaybackController(" + c + "))"), "9900");
    EXPECT_EQ(Eval("ControllerGetPriority(DialogGetPlaybackController(" + c + "))"), "9900");
    EXPECT_EQ(Eval("DialogGetPlaybackController(999)"), "nil") << "no current dialog to fall back to";

    const int32_t talk = StartTalk();
    const std::string t = std::to_string(talk);
    Run("DialogSelectChoice(" + t + ", 3)");
    ASSERT_TRUE(Manager().FindInstance(talk)->GetActiveItemInstance()->GetPlaybackController());
    Run("cur = DialogGetCurPlaybackController() all = DialogGetPlaybackController() "
        "unknownCur = DialogGetCurPlaybackController(999) unknown = DialogGetPlaybackController(999) "
        "minus = DialogGetCurPlaybackController(-1) many = DialogGetCurPlaybackController(" + c + ", 1) "
        "solo = DialogGetPlaybackController(" + c + ")");
    EXPECT_EQ(Eval("cur ~= nil and cur == all and cur == unknown and cur == minus and cur == many"), "true");
    EXPECT_EQ(Eval("unknownCur"), "nil");
    EXPECT_EQ(Eval("solo ~= nil and solo ~= cur"), "true");
    Run("cur, all, unknown, minus, many, solo = nil");
}

TEST_F(DialogScripts, ATimedTextGivesItsControllerOnlyWhenShownAsAGeneratedChore) {
    for (const bool chores : {false, true}) {
        SCOPED_TRACE(chores ? "chore way" : "text way");
        if (chores) TimedText::UseCreateChores();
        const int32_t talk = StartTalk();
        const std::string t = std::to_string(talk);
        Run("DialogSelectChoice(" + t + ", 1)");
        ASSERT_EQ(ItemPlaying(talk), "A");
        TimedText* text = GetDialogUI().FindTimedText(talk);
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(bool(text->GetPlaybackController()), chores);

        const char* answer = chores ? "9900" : "nil";
        EXPECT_EQ(Eval("ControllerGetPriority(DialogGetCurPlaybackController())"), answer);
        EXPECT_EQ(Eval("ControllerGetPriority(DialogGetCurPlaybackController(" + t + "))"), answer);
        EXPECT_EQ(Eval("DialogGetPlaybackController()"), "nil");
        EXPECT_EQ(Eval("DialogGetPlaybackController(" + t + ")"), "nil");
        Run("DialogStopAll()");
        Manager().Update();
        GetDialogUI().ClearTimedTexts();
    }
}

// ---- Choices.

TEST_F(DialogScripts, ChoicesAreCountedAndSelectedOneBased) {
    const int32_t chat = StartSolo("chat");
    const int32_t talk = StartTalk();
    const std::string t = std::to_string(talk), c = std::to_string(chat);
    EXPECT_EQ(Eval("DialogGetNumChoices(999)"), "-1");
    EXPECT_EQ(Eval("DialogGetNumChoices(" + c + ")"), "0");
    EXPECT_EQ(Eval("DialogSelectChoice(" + c + ", 1)"), "false");
    EXPECT_EQ(Eval("DialogGetNumChoices(" + t + ")"), "3");
    for (const char* n : {"4", "0", "-1", "nil"}) {
        EXPECT_EQ(Eval("DialogSelectChoice(" + t + ", " + n + ")"), "false") << n;
        EXPECT_EQ(ItemPlaying(talk), "") << n;
    }
    EXPECT_EQ(Eval("DialogSelectChoice(" + t + ", 3)"), "true");
    EXPECT_EQ(ItemPlaying(talk), "C");
}

TEST_F(DialogScripts, ChoiceTextsNamesUserdataAndTextures) {
    LoadTexture();
    const int32_t talk = StartTalk();
    const std::string t = std::to_string(talk);
    const Symbol key("Strip director's comments");
    const struct {
        const char* what;
        int strip; // -1: absent
        const char* display;
        const char* firstLine;
    } prefs[] = {
        {"absent", -1, "Hello", "first words"},
        {"true", 1, "Hello", "first words"},
        {"false", 0, "[aside] Hello {wave}", "[x]  first words {y}"},
    };
    for (const auto& p : prefs) {
        mPrefs.Clear();
        if (p.strip >= 0) mPrefs.SetKeyValue(key, p.strip == 1, true);
        EXPECT_EQ(Eval("DialogGetChoiceDispText(" + t + ", 1)"), p.display) << p.what;
        EXPECT_EQ(Eval("DialogGetChoiceFirstLine(" + t + ", 1)"), p.firstLine) << p.what;
        EXPECT_EQ(Eval("DialogGetChoiceName(" + t + ", 2)"), "[aside] B {x}") << p.what;
    }
    mPrefs.Clear();
    mPrefs.SetKeyValue(key, int32_t(0), true); // not a bool: stripped
    EXPECT_EQ(Eval("DialogGetChoiceDispText(" + t + ", 1)"), "Hello");

    Run("u = DialogGetChoiceUserdata(" + t + ", 3)");
    EXPECT_EQ(GlobalSymbol("u"), Symbol("uC"));

    EXPECT_EQ(Eval("type(DialogGetChoiceTexture(" + t + ", 1))"), "table");
    EXPECT_EQ(Eval("DialogGetChoiceTexture(" + t + ", 2)"), "nil") << "names a texture that does not load";

    // Outside the choices: the empty results, never the instance.
    for (const char* n : {"0", "4"}) {
        const std::string args = t + ", " + n;
        EXPECT_EQ(Eval("DialogGetChoiceDispText(" + args + ")"), "") << n;
        EXPECT_EQ(Eval("DialogGetChoiceFirstLine(" + args + ")"), "") << n;
        EXPECT_EQ(Eval("DialogGetChoiceName(" + args + ")"), "") << n;
        EXPECT_EQ(Eval("DialogGetChoiceUserdata(" + args + ")"), "nil") << n;
        EXPECT_EQ(Eval("DialogGetChoiceTexture(" + args + ")"), "nil") << n;
    }
}

} // namespace
