// Choices: what a choices node offers and publishes, the selection pass that jumps into the
// chosen chain, and the cancel-choices and conditional node instances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/support/DlgChoiceFixture.h"

namespace dlgchoicestest {

using namespace dlgtest;

class DlgChoiceRuns : public DlgChoiceWorld {
protected:
    void SetUp() override {
        DlgChoiceWorld::SetUp();
        Run("begins = {} function onBegin(dlg, node, id, count) "
            "begins[#begins + 1] = node .. ' ' .. id .. ' ' .. count end");
    }
    std::string Eval(const std::string& expression) {
        const std::vector<std::string> out = Exec("return tostring(" + expression + ")");
        return out.empty() ? "" : out[0];
    }
    void Run(const std::string& text) { EXPECT_EQ(Exec(text), std::vector<std::string>{}) << text; }
    static std::string Name(const char* node) { return DlgIdText(node); }
};

TEST_F(DlgChoiceRuns, AChoicesNodePublishesTheVisibleChoicesThatLeadSomewhereAndFinishes) {
    PutPresentationSet();
    Ptr<DlgInstance> dialog = Play("Ask");
    ASSERT_NE(dialog, nullptr);
    Manager().Update();
    EXPECT_EQ(Current(dialog), "Hold"); // the choices node finished in its step
    // D leads only to a text node: not offered. C has no input condition: offered, uncounted.
    EXPECT_EQ(Offered(dialog), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(DlgChoiceEvents(), std::vector<std::string>{"available " + std::to_string(dialog->GetUniqueID())});

    struct Case {
        const char* choice;
        const char* text;
        const char* display;
        const char* icon;
    } cases[] = {{"A", "[mood] Hello there {x}", "Say A", "face"}, {"B", "Bye.", nullptr, nullptr}, {"C", "", nullptr, nullptr}};
    for (const Case& c : cases) {
        Ptr<DlgChoiceInstance> choice = OfferedChoice(dialog, c.choice);
        ASSERT_NE(choice, nullptr) << c.choice;
        EXPECT_EQ(choice->GetDisplayText(), c.text) << c.choice;
        EXPECT_EQ(choice->mNodeID, Id("Ask")) << c.choice;
        String display, icon;
        EXPECT_EQ(choice->mDisplayProps.GetKeyValue(Symbol("Choice Display Text"), display, false), c.display != nullptr);
        EXPECT_EQ(choice->mDisplayProps.GetKeyValue(Symbol("Choice Icon"), icon, false), c.icon != nullptr);
        if (c.display) {
            EXPECT_EQ(display, c.display);
        }
        if (c.icon) {
            EXPECT_EQ(icon, c.icon);
        }
        // Only keys the presentation set knows are collected.
        EXPECT_FALSE(choice->mDisplayProps.HasKey(Symbol("Mood"), true)) << c.choice;
    }

    // The node run again publishes its choices once; another node's list stays by it (the
    // lists go in ascending order of the nodes' ids).
    Ptr<DlgNodeInstance> again = Node("Ask")->CreateInstance(Ptr<DlgContext>(dialog.get()), Handle<Dlg>());
    EXPECT_EQ(again->Update(), DlgNodeInstance::eFinished);
    Ptr<DlgNodeInstance> other = Node("Ask2")->CreateInstance(Ptr<DlgContext>(dialog.get()), Handle<Dlg>());
    other->Update();
    ASSERT_LT(Id("Ask2").Value(), Id("Ask").Value());
    EXPECT_EQ(Offered(dialog), (std::vector<std::string>{"E", "A", "B", "C"}));

    // Two new instances for one id.
    EXPECT_NE(again->FindChildInstance(Id("A")).get(), again->FindChildInstance(Id("A")).get());
    EXPECT_EQ(again->FindChildInstance(Id("nothing")), nullptr);

    // The dialog's end takes its published choices with it.
    PropertySet* run = dialog->GetRunProps();
    Manager().StopDlg(dialog->GetUniqueID(), true, false);
    EXPECT_FALSE(run->HasKey(Symbol(DlgChoices::kActiveKey), false));
    EXPECT_FALSE(run->HasKey(Symbol(DlgChoices::kPendingKey), false));
}

TEST_F(DlgChoiceRuns, OnlyVisibleChoicesArePublishedAndOnlyThoseWithAnInputCallBack) {
    struct Case {
        const char* what;
        std::vector<const char*> hidden;
        std::vector<std::string> offered;
        bool available;
    } cases[] = {
        {"all hidden", {"A", "B", "C", "D"}, {}, false},
        {"none with an input condition", {"A", "B", "D"}, {"C"}, false},
        {"one with an input condition", {"B", "C", "D"}, {"A"}, true},
    };
    for (const Case& c : cases) {
        DlgNode* ask = Node("Ask");
        for (const char* choice : {"A", "B", "C", "D"})
            ask->FindChild(Id(choice), nullptr, nullptr)->mVisCond.mScriptVisCond = "";
        for (const char* choice : c.hidden) ask->FindChild(Id(choice), nullptr, nullptr)->mVisCond.mScriptVisCond = "false";
        DlgChoiceEvents().clear();
        Ptr<DlgInstance> dialog = Play("Ask");
        Manager().Update();
        EXPECT_EQ(Current(dialog), "Hold") << c.what; // finished in its one step
        EXPECT_EQ(Offered(dialog), c.offered) << c.what;
        EXPECT_EQ(DlgChoiceEvents().size(), c.available ? 1u : 0u) << c.what;
        Manager().StopDlg(dialog->GetUniqueID(), true, false);
    }
}

TEST_F(DlgChoiceRuns, TheSelectionPassJumpsIntoThePreChoiceThenTheChoiceThenThePostChoice) {
    Run("DlgSetCallbackNodeBegin('onBegin', 'choices child') DlgSetCallbackNodeBegin('onBegin', 'all')");
    Node("Ask")->FindChild(Id("A"), nullptr, nullptr)->mVisCond.mbDiesOff = true;
    Ptr<DlgInstance> dialog = Play("Ask");
    Manager().Update();
    Ptr<DlgNodeInstance> ask2 = Node("Ask2")->CreateInstance(Ptr<DlgContext>(dialog.get()), Handle<Dlg>());
    ask2->Update();
    Run("begins = {}");

    // A fired: in the next pass both A and C (no conditions) hold; the first posted is taken.
    DlgConditionInstanceInput::SetFired(InputID(OfferedChoice(dialog, "A")), true);
    Manager().Update();
    const std::string id = std::to_string(dialog->GetUniqueID());
    // The choice's own callback has instance 0 and count 0 and no "all" call; then the pre-
    // choice's chain, then the choice's (its exchange plays), the post-choice waiting behind
    // it (a node's count is read before its first visit is counted).
    EXPECT_EQ(Eval("table.concat(begins, ',')"), Name("A") + " 0 0," + Name("C") + " 0 0," + Name("Pn") + " " + id +
                                                     " 0," + Name("Ea") + " " + id + " 0");
    EXPECT_EQ(Current(dialog), "Ea");
    ASSERT_EQ(dialog->GetPendingNodes().size(), 1u);
    EXPECT_EQ(dialog->GetPendingNodes().front().mID, Id("Qn"));
    // Ask's list went from both sub-sets; Ask2's stays.
    EXPECT_EQ(Offered(dialog), std::vector<std::string>{"E"});
    EXPECT_FALSE(DlgChoices::GetChoiceSubset(Ptr<DlgContext>(dialog.get()), Symbol(DlgChoices::kPendingKey))
                     ->HasKey(Id("Ask").mID, false));

    // A dies off when chosen: the next run of the node does not offer it.
    Ptr<DlgInstance> later = Play("Ask");
    Manager().Update();
    EXPECT_EQ(Offered(later), (std::vector<std::string>{"B", "C"}));
}

TEST_F(DlgChoiceRuns, ASelectionWithoutPreOrPostChoiceNamesNoPendingNodes) {
    Ptr<DlgInstance> dialog = Play("Ask2");
    Manager().Update();
    Ptr<DlgChoiceInstance> e = OfferedChoice(dialog, "E");
    DlgConditionInstanceInput::SetFired(InputID(e), true);
    DlgChoices::ProcessChoiceSelection(dialog);
    DlgContext::Command* jump = dialog->GetCommandQueue()->Front();
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->mKind, DlgContext::Command::eJump);
    EXPECT_EQ(jump->miPriority, 500);
    DlgObjID target;
    EXPECT_TRUE(jump->mArgs.GetKeyValue(Symbol(DlgInstance::kJumpNodeKey), target, false));
    EXPECT_EQ(target, Id("Me"));
    EXPECT_FALSE(jump->mArgs.HasKey(Symbol(DlgInstance::kJumpPendingKey), false));
    EXPECT_EQ(Offered(dialog), std::vector<std::string>{});
}

TEST_F(DlgChoiceRuns, CancelChoicesWithdrawsEveryOfferedChoiceAndAnotherKindCancelsNothing) {
    Ptr<DlgInstance> dialog = Play("Ask");
    Manager().Update();
    DlgChoiceEvents().clear();
    const Ptr<DlgContext> context(dialog.get());
    struct Case {
        const char* what;
        const char* node;
        bool cancels;
    } cases[] = {{"another kind", "Mc", false}, {"cancel choices", "Cancel", true}, {"nothing left", "Cancel", true}};
    for (const Case& c : cases) {
        const int32_t before = dialog->GetNodeVisitCount(Id(c.node));
        Ptr<DlgNodeInstance> cancel(new DlgNodeInstanceCancelChoices(context, Handle<Dlg>(), Node(c.node)));
        EXPECT_EQ(cancel->Update(), DlgNodeInstance::eFinished) << c.what;
        EXPECT_EQ(dialog->GetNodeVisitCount(Id(c.node)), before + 1) << c.what;
        EXPECT_EQ(Offered(dialog).empty(), c.cancels) << c.what;
    }
    // Both sub-sets emptied, their keys kept; choices-changed ran each time.
    PropertySet* run = dialog->GetRunProps();
    for (const char* key : {DlgChoices::kActiveKey, DlgChoices::kPendingKey}) {
        PropertySet* subset = run->GetKeyValuePtr<PropertySet>(Symbol(key), false);
        ASSERT_NE(subset, nullptr) << key;
        EXPECT_EQ(subset->GetNumKeys(false), 0) << key;
    }
    const std::string changed = "changed " + std::to_string(dialog->GetUniqueID());
    EXPECT_EQ(DlgChoiceEvents(), (std::vector<std::string>{changed, changed}));
}

TEST_F(DlgChoiceRuns, AConditionalPlaysTheFirstCaseThatHoldsAsANestedDialog) {
    Run("DlgSetCallbackNodeBegin('onBegin', 'conditional child')");
    Ptr<DlgInstance> dialog = Play("Cond");
    Manager().Update();
    // K1 is hidden; K2 plays and waits in K2w; K3 is never visited.
    EXPECT_EQ(Current(dialog), "K2w");
    EXPECT_EQ(Eval("table.concat(begins, ',')"), Name("K2") + " 0 0");
    auto* conditional = dynamic_cast<DlgNodeInstanceConditional*>(dialog->GetCurrentNodeInstance().get());
    ASSERT_NE(conditional, nullptr);
    EXPECT_EQ(conditional->GetState(), DlgNodeInstance::eRunning);
    ASSERT_NE(conditional->GetSubInstance(), nullptr);
    for (int n = 0; n < 2; ++n) {
        DlgObjID chosen;
        EXPECT_TRUE(conditional->HasActiveChild(chosen));
        EXPECT_EQ(chosen, Id("K2"));
    }
    EXPECT_EQ(Eval("#begins"), "1"); // asking calls nothing back
    EXPECT_EQ(dialog->GetNodeVisitCount(Id("K3n")), 0);
    EXPECT_EQ(conditional->mCaseInstances.size(), 3u);
    EXPECT_NE(conditional->FindChildInstance(Id("anything")), nullptr);

    // A stop stops the nested dialog.
    conditional->Stop();
    EXPECT_EQ(conditional->GetSubInstance(), nullptr);
}

TEST_F(DlgChoiceRuns, AConditionalWithoutACaseThatHoldsFinishesAtOnce) {
    for (const char* hidden : {"K2", "K3"})
        Node("Cond")->FindChild(Id(hidden), nullptr, nullptr)->mVisCond.mScriptVisCond = "false";
    Ptr<DlgInstance> dialog = Play("Cond");
    Manager().Update();
    // The dialog went on with the node after the conditional in the same update.
    EXPECT_EQ(Current(dialog), "Hold4");
    EXPECT_EQ(dialog->GetNodeVisitCount(Id("After")), 1);
    EXPECT_EQ(dialog->GetNodeVisitCount(Id("Cond")), 1);
    EXPECT_EQ(dialog->GetNodeVisitCount(Id("K2n")), 0);
}

} // namespace dlgchoicestest
