// The choice script functions (reading, selecting and looking ahead of offered choices, the
// display properties of a choices node, where a dialog is) and the dialog seam's text node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/DialogLanguageSeam.h"
#include "dialog/support/DlgChoiceFixture.h"
#include "scene/support/HostileArguments.h"
#include "script/ScriptManager.h"
#include "text/DialogSeam.h"

extern "C" {
#include <lua.h>
}

namespace luadialogchoicestest {

using namespace dlgtest;

class DlgChoiceScripts : public DlgChoiceWorld {
protected:
    std::string Eval(const std::string& expression) {
        const std::vector<std::string> out = Exec("return tostring(" + expression + ")");
        return out.empty() ? "" : out[0];
    }
    void Run(const std::string& text) { EXPECT_EQ(Exec(text), std::vector<std::string>{}) << text; }
    // Plays "Ask" for one frame: A, B and C offered (C leaves with the next frame's pass).
    std::string PlayAsk() {
        Run("function graphOf(d) if d == nil then return 'none' end "
            "if DlgFindNode(d, 'Hello') then return 'other' end "
            "if DlgFindNode(d, 'Ask') then return 'choose' end return '?' end");
        mDialog = Play("Ask");
        EXPECT_NE(mDialog, nullptr);
        Manager().Update();
        return std::to_string(mDialog->GetUniqueID());
    }
    std::string Input(const char* choice) { return std::to_string(InputID(OfferedChoice(mDialog, choice))); }

    Ptr<DlgInstance> mDialog;
};

TEST_F(DlgChoiceScripts, GetChoicesListsTheOfferedChoicesWithAnInputOrATimeCondition) {
    const std::string id = PlayAsk();
    // Without the presentation set every key of group 1 is collected: A's "Mood" too.
    ASSERT_TRUE(OfferedChoice(mDialog, "A")->mDisplayProps.HasKey(Symbol("Mood"), false));
    Run("choices = DlgGetChoices(" + id + ") timed = DlgGetChoices(" + id + ", true)");
    // C has no input condition; the numbering has no gap.
    EXPECT_EQ(Eval("#choices"), "2");
    struct Case {
        std::string expression;
        std::string value;
    } cases[] = {
        {"choices[1]['Choice ID']", Input("A")},
        {"choices[1]['Choice Object ID']", DlgIdText("A")},
        {"choices[1]['First Line']", "Hello there"},
        {"choices[1]['Choice Display Text']", "Say A"},
        {"choices[1]['Choice Icon']", "face"},
        {"choices[1]['Mood']", "nil"}, // a third key is skipped, not pushed
        {"choices[1]['Total']", "nil"},
        {"graphOf(choices[1]['Dlog'])", "choose"},
        {"choices[2]['Choice Object ID']", DlgIdText("B")},
        {"choices[2]['First Line']", "Bye."},
        {"choices[2]['Choice Display Text']", "nil"},
        // B also has a time condition: the timed form lists it alone, with the endless time.
        {"#timed", "1"},
        {"timed[1]['Choice Object ID']", DlgIdText("B")},
        {"timed[1]['Total']", "-1"},
        {"timed[1]['Remaining']", "10000"},
        {"select('#', DlgGetChoices(" + id + "))", "1"},
        {"#DlgGetChoices(9999)", "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
    EXPECT_EQ(lua_gettop(ScriptManager::GetState()), 0);
}

TEST_F(DlgChoiceScripts, SelectChoiceTakesEffectInTheNextUpdate) {
    const std::string id = PlayAsk();
    const std::string a = Input("A");
    // Bad input changes nothing: a text id, another dialog, an unknown input id.
    Run("DlgSelectChoice(" + id + ", 'x') DlgSelectChoice(9999, " + a + ") DlgSelectChoice(" + id + ", 123456)");
    EXPECT_FALSE(OfferedChoice(mDialog, "A")->Evaluate(Ptr<DlgContext>(mDialog.get())));

    Run("DlgSelectChoice(" + id + ", " + a + " + 0.75) DlgSelectChoice(" + id + ", " + a + ")");
    EXPECT_EQ(Eval("DlgGetCurrentNode(" + id + ")"), DlgIdText("Hold")); // still the node before
    EXPECT_EQ(Eval("DlgGetCurPlaybackController(" + id + ")"), "nil"); // a wait plays nothing
    Manager().Update();
    // The pre-choice's marker, then the choice's exchange, which plays its lines' chore.
    EXPECT_EQ(Eval("DlgGetCurrentNode(" + id + ")"), DlgIdText("Ea"));
    EXPECT_EQ(Eval("graphOf(DlgGetCurrentDialog(" + id + "))"), "choose");
    EXPECT_EQ(Eval("type(DlgGetCurPlaybackController(" + id + "))"), "table");

    // An ended dialog: nothing.
    Manager().StopDlg(mDialog->GetUniqueID(), true, false);
    Run("DlgSelectChoice(" + id + ", " + a + ")");
    EXPECT_EQ(Eval("DlgGetCurrentNode(" + id + ")"), "nil");
    EXPECT_EQ(Eval("DlgGetCurrentDialog(" + id + ")"), "nil");
}

TEST_F(DlgChoiceScripts, CurrentDialogNamesTheOtherGraphAfterAJumpIntoIt) {
    Dlg* other = NewGraph();
    other->mName = "other.dlog";
    auto* wait = AddNode<DlgNodeWait>(*other, "Hello");
    wait->AddCondition(new DlgConditionInput);
    Chain(Id("Hello.chain"), {wait});
    mGame->Put("other.dlog", scenetest::StreamBytesOf(other, GraphClass()));
    DeleteGraph(other);
    const std::string id = PlayAsk();
    DlgContext::Command* jump = mDialog->GetCommandQueue()->Post(DlgContext::Command::eJump, 900);
    jump->mArgs.SetKeyValue(Symbol(DlgInstance::kJumpNodeKey), Id("Hello"), true);
    jump->mArgs.SetKeyValue(Symbol(DlgInstance::kJumpDlgKey), Handle<Dlg>(ResourceAddress("other.dlog")), true);
    Manager().Update();
    EXPECT_EQ(Eval("graphOf(DlgGetCurrentDialog(" + id + "))"), "other");
    EXPECT_EQ(Eval("DlgGetCurrentNode(" + id + ")"), DlgIdText("Hello"));
}

TEST_F(DlgChoiceScripts, LeadsToUnplayedNodeAsksAheadOfAnOfferedChoice) {
    const std::string id = PlayAsk();
    const std::string a = Input("A");
    struct Case {
        std::string call;
        const char* answer;
    } cases[] = {
        {"'exchange', " + id + ", " + a + ", 0", "true"}, // Ea was never played
        {"'marker', " + id + ", " + a + ", 0", "false"},
        {"'exchange', " + id + ", " + a + ", -1", "false"},
        {"'nonsense', " + id + ", " + a + ", 0", "false"},
        {"'exchange', 9999, " + a + ", 0", "false"},
        {"'exchange', " + id + ", 123456, 0", "false"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval("DlgChoiceLeadsToUnplayedNode(" + c.call + ")"), c.answer) << c.call;
    // Asking wrote no visit count; the counts read are the runtime state's.
    Ptr<DlgContext> runtime(new DlgContext(mDlg, DlgContext::eRunPlay, nullptr, Handle<PropertySet>()));
    EXPECT_EQ(runtime->GetNodeVisitCount(Id("Ea")), 0);
    runtime->CountNodeVisit(Id("Ea"));
    EXPECT_EQ(Eval("DlgChoiceLeadsToUnplayedNode('exchange', " + id + ", " + a + ", 0)"), "false");
}

TEST_F(DlgChoiceScripts, DisplayPropsAreKeyedByTheChoicesThatWouldBeOffered) {
    PutPresentationSet();
    Run("props = DlgChoicesGetDisplayProps('choose', 'Ask') n = 0 for k in pairs(props) do n = n + 1 end");
    // A, B and C; not D (no action below it), not the pre- and post-choices.
    EXPECT_EQ(Eval("n"), "3");
    EXPECT_EQ(Eval("props['" + DlgIdText("A") + "']['Choice Display Text']"), "Say A");
    EXPECT_EQ(Eval("props['" + DlgIdText("A") + "']['Choice Icon']"), "face");
    EXPECT_EQ(Eval("next(props['" + DlgIdText("C") + "'])"), "nil");
    EXPECT_EQ(Eval("props['" + DlgIdText("P") + "']"), "nil");
    // A child, a node without choices, an unknown graph: nil.
    for (const char* call : {"'choose', 'A'", "'choose', 'Hold'", "'nothing', 'Ask'"})
        EXPECT_EQ(Eval(std::string("DlgChoicesGetDisplayProps(") + call + ")"), "nil") << call;
    EXPECT_EQ(Manager().GetInstanceCount(), 0);
}

TEST_F(DlgChoiceScripts, PauseAlsoPausesTheOfferedChoicesConditions) {
    const std::string id = PlayAsk();
    auto* time = dynamic_cast<DlgConditionInstanceTime*>(OfferedChoice(mDialog, "B")->mConditions.back());
    ASSERT_NE(time, nullptr);
    Run("DlgPause(" + id + ")");
    EXPECT_TRUE(time->mbPaused);
    Run("DlgResume(" + id + ")");
    EXPECT_FALSE(time->mbPaused);
}

TEST_F(DlgChoiceScripts, HostileArgumentsFailNothing) {
    PlayAsk();
    EXPECT_EQ(Eval(scenetest::HostileCallFailures(
                  "'DlgGetChoices', 'DlgSelectChoice', 'DlgChoiceLeadsToUnplayedNode', 'DlgChoicesGetDisplayProps', "
                  "'DlgGetCurrentNode', 'DlgGetCurrentDialog', 'DlgGetCurPlaybackController'")),
              "");
}

TEST_F(DlgChoiceScripts, TheSeamFindsAGraphsTextNodeByNameWithoutCountingIt) {
    InstallDialogLanguageSeam();
    LanguageDialogSeam& seam = GetLanguageDialogSeam();
    const int keys = State().GetNumKeys(true);
    struct Case {
        const char* dlg;
        const char* node;
        const char* text;
    } cases[] = {{"choose.dlog", "Tx", "The title"}, {"choose.dlog", "Mc", ""}, {"choose.dlog", "nothing", ""},
                 {"missing.dlog", "Tx", ""}};
    for (const Case& c : cases) EXPECT_EQ(seam.GetDlgNodeText(Symbol(c.dlg), Symbol(c.node)), c.text) << c.node;
    EXPECT_EQ(State().GetNumKeys(true), keys);
    EXPECT_EQ(DlgManager::GetRuntimeStateProps().GetObject()->GetNumKeys(false), 0);
    DlgManager::Shutdown();
    EXPECT_EQ(seam.GetDlgNodeText(Symbol("choose.dlog"), Symbol("Tx")), "");
    RemoveDialogLanguageSeam();
}

// The evaluations from scripts, on "choose.dlog" without a running dialog.
class DlgEvaluationScripts : public DlgChoiceScripts {};

TEST_F(DlgEvaluationScripts, EvaluationsAnswerWhereARunWouldGoWithoutPlaying) {
    struct Case {
        const char* call;
        std::string answer;
    } cases[] = {
        {"DlgEvaluateToNode('choose', 'A', 'exchange')['Node ID']", DlgIdText("Ea")},
        {"DlgEvaluateToNode('choose', 'Ea', 'all')['Node ID']", DlgIdText("Ea")},
        {"DlgEvaluateToNode('choose', 'Ea', 'nonsense')", "nil"},
        {"DlgEvaluateToNode('nothing', 'Ea', 'all')", "nil"},
        {"DlgEvaluateToNodeMultiType('choose', 'Ask', 'marker', 'wait')['Node ID']", DlgIdText("Hold")},
        {"DlgEvaluateToNodeMultiType('choose', 'Ask')", "nil"},
        {"#DlgCollectNodesOfType('choose', 'K2', 'all')", "2"},
        {"DlgCollectNodesOfType('choose', 'K2', 'all')[2]['Node ID']", DlgIdText("K2w")},
        {"DlgCollectNodesOfType('choose', 'K2', 'nonsense')", "nil"},
        {"DlgCollectNodesOfType('choose', 'K2', 'exchange')", "nil"},
        {"DlgObjectLeadsToUnplayedNode('marker', 'choose', 'C', 0)", "true"},
        {"DlgObjectLeadsToUnplayedNode('marker', 'choose', 'C', -1)", "false"},
        {"DlgObjectLeadsToUnplayedNode('marker', 'choose', 'Ask', 0)", "false"},
        {"DlgObjectLeadsToUnplayedNode('marker', 'choose', 'Ask', 1)", "true"},
        {"DlgObjectLeadsToUnplayedNode('nonsense', 'choose', 'C', 0)", "false"},
        {"DlgIsObjVisible('choose', 'K1')", "false"},
        {"DlgIsObjVisible('choose', 'K2')", "true"},
        {"DlgIsObjVisible('choose', 'Ask')", "true"},
        {"DlgIsObjVisible('choose', 'nothing')", "false"},
        {"#DlgNodeGetChildNodes('choose', 'Cond')", "3"},
        {"#DlgNodeGetChildNodes('choose', 'Cond', true)", "2"},
        {"DlgNodeGetChildNodes('choose', 'Cond', true)[1]['Node ID']", DlgIdText("K2")},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.call), c.answer) << c.call;
    // Only a counting evaluation writes visits: one per node passed, in the runtime state.
    Ptr<DlgContext> runtime(new DlgContext(mDlg, DlgContext::eRunPlay, nullptr, Handle<PropertySet>()));
    EXPECT_EQ(runtime->GetNodeVisitCount(Id("K2n")), 0);
    Run("DlgCollectNodesOfType('choose', 'K2', 'all', true) DlgEvaluateToNode('choose', 'K2', 'wait', true)");
    EXPECT_EQ(runtime->GetNodeVisitCount(Id("K2n")), 2);
    EXPECT_EQ(runtime->GetNodeVisitCount(Id("K2w")), 1); // the node a run halts at stops uncounted
    EXPECT_EQ(Manager().GetInstanceCount(), 0);
    EXPECT_EQ(Eval(scenetest::HostileCallFailures("'DlgEvaluateToNode', 'DlgEvaluateToNodeMultiType', "
                                                  "'DlgCollectNodesOfType', 'DlgObjectLeadsToUnplayedNode', "
                                                  "'DlgIsObjVisible', 'DlgNodeGetChildNodes'")),
              "");
}

} // namespace luadialogchoicestest
