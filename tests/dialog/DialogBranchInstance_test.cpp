// Running branches on their own: which items play, what the choices are, what the dialog
// UI hears and how the branch reports its end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialog/DialogBranchInstance.h"
#include "dialog/support/DialogRunFixture.h"

namespace {

using dialogtest::DialogRunBuild;
using DialogBranchLog = std::vector<std::string>;

class DialogBranchShapes : public dialogtest::DialogRunFixture {
protected:
    // Logs "play:<item>" for an item started since the last look, and the choices on offer.
    static void Probe(DialogBranchInstance& branch) {
        DialogItemInstance* item = branch.GetItemInstance();
        if (item && item->mUpdates == 0) dialogtest::DialogRunSay(std::string("play:") + item->GetItem()->mName.c_str());
        if (!item && branch.GetNumChoices() > 0 && branch.mLinkRequest == 0) {
            std::string names;
            for (int32_t i = 0; i < branch.GetNumChoices(); ++i)
                names += (i ? "," : "") + std::string(branch.GetChoiceName(i).c_str());
            dialogtest::DialogRunSay("choices:" + names);
        }
    }

    // Begins the branch, then selects the given choices in turn, updating until the branch
    // reports an end or waits with nothing left to select.
    static void Drive(DialogBranchInstance& branch, std::vector<int32_t> selects) {
        branch.Begin();
        Probe(branch);
        for (int frame = 0; frame < 12 && branch.mLinkRequest == 0; ++frame) {
            if (!branch.GetItemInstance() && branch.GetNumChoices() > 0) {
                if (selects.empty()) return;
                dialogtest::DialogRunSay(std::string("select:") + branch.GetChoiceName(selects.front()).c_str());
                branch.SelectChoice(selects.front());
                selects.erase(selects.begin());
            }
            branch.Update();
            Probe(branch);
        }
    }
};

TEST_F(DialogBranchShapes, ShapesGiveTheirCallbacksItemsAndRequests) {
    struct Case {
        const char* what;
        std::function<DialogBranch*(DialogRunBuild&)> build;
        std::vector<int32_t> selects;
        DialogBranchLog log;
        int32_t linkRequest;
        int32_t exitRequest;
        const char* linkName;
        uint32_t behaviour = 0;
        const char* game = "";
    };
    const std::vector<Case> cases = {
        {"a chosen item with a link and exit trigger 0 links; no exit item, no branch end",
         [](DialogRunBuild& b) { return b.Branch(nullptr, "A", {}, {b.Item("C", "B")}, {b.Item("X")}); },
         {0},
         {"bbegin", "choices:C", "select:C"},
         2, 0, "B"},
        {"exit trigger 1 plays the exit item, whose trigger 0 then stands",
         [](DialogRunBuild& b) { return b.Branch(nullptr, "A", {}, {b.Item("C", "", 1)}, {b.Item("X")}); },
         {0},
         {"bbegin", "choices:C", "select:C", "play:X", "bend"},
         1, 0, ""},
        {"exit trigger 2 without an exit item ends the dialog",
         [](DialogRunBuild& b) { return b.Branch(nullptr, "A", {}, {b.Item("C", "", 2)}, {}); },
         {0},
         {"bbegin", "choices:C", "select:C", "bend"},
         1, 2, ""},
        {"an empty branch: begin, enter script, exit script, end at its first Begin",
         [](DialogRunBuild& b) {
             DialogBranch* branch = b.Branch(nullptr, "A", {}, {}, {});
             branch->mEnterScript = "print('enter')";
             branch->mExitScript = "print('exit')";
             return branch;
         },
         {},
         {"bbegin", "enter", "exit", "bend"},
         1, 0, ""},
        {"enter item, then the offered items in list order, offered again after each",
         [](DialogRunBuild& b) {
             return b.Branch(nullptr, "A", {b.Item("E")}, {b.Item("C1"), b.Item("hiddenC"), b.Item("C2")}, {});
         },
         {1, 0},
         {"bbegin", "play:E", "choices:C1,C2", "select:C2", "choices:C1,C2", "select:C1", "choices:C1,C2"},
         0, 0, ""},
        {"an unavailable enter item does not play",
         [](DialogRunBuild& b) { return b.Branch(nullptr, "A", {b.Item("hiddenE")}, {}, {}); },
         {},
         {"bbegin", "bend"},
         1, 0, ""},
        {"behaviour bit 0x1 plays the first enter item whatever its state",
         [](DialogRunBuild& b) { return b.Branch(nullptr, "A", {b.Item("hiddenE"), b.Item("E2")}, {}, {}); },
         {},
         {"bbegin", "play:hiddenE", "bend"},
         1, 0, "", DialogManager::eBCEnterItem},
        {"fallback items stand in when no regular item is offered (0 read by list)",
         [](DialogRunBuild& b) {
             return b.Branch(nullptr, "A", {b.Fallback("FE", 0)}, {b.Item("hiddenA"), b.Fallback("F", 0, 1)},
                             {b.Fallback("FX", 0)});
         },
         {0},
         {"bbegin", "play:FE", "choices:F", "select:F", "play:FX", "bend"},
         1, 0, ""},
        {"fallback items stay out beside regular ones and when their condition fails",
         [](DialogRunBuild& b) {
             return b.Branch(nullptr, "A", {b.Fallback("FE3", 3)}, {b.Fallback("F", 0), b.Item("A", "", 1)},
                             {b.Item("X")});
         },
         {0},
         {"bbegin", "choices:A", "select:A", "play:X", "bend"},
         1, 0, ""},
        {"an exit item that is not offered is passed over",
         [](DialogRunBuild& b) { return b.Branch(nullptr, "A", {}, {}, {b.Item("hiddenX"), b.Item("Y")}); },
         {},
         {"bbegin", "play:Y", "bend"},
         1, 0, ""},
        {"with that game name in capitals the first exit item plays whatever its state",
         [](DialogRunBuild& b) { return b.Branch(nullptr, "A", {}, {}, {b.Item("hiddenX"), b.Item("Y")}); },
         {},
         {"bbegin", "play:hiddenX", "bend"},
         1, 0, "", 0, "TARN1"},
        {"reset items are restarted once per branch instance, before the branch begins",
         [](DialogRunBuild& b) {
             DialogItem* enter = b.Item("E");
             DialogItem* choice = b.Item("C", "", 1);
             DialogItem* plain = b.Item("P");
             enter->mbResetCurExchangeOnBranchReEntry = true;
             choice->mbResetCurExchangeOnBranchReEntry = true;
             return b.Branch(nullptr, "A", {enter}, {choice, plain}, {});
         },
         {1, 0},
         {"bbegin r2", "play:E", "choices:C,P", "select:P", "choices:C,P", "select:C", "bend"},
         1, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogRunBuild build;
        DialogBranch* shape = c.build(build);
        GetDialogManager().mBehaviorFlags = c.behaviour;
        SetGameName(c.game);
        dialogtest::DialogRunRestartBase() = DialogItemInstance::GetRestartCount();
        Log();
        {
            DialogBranchInstance branch(shape, String(), 7, -978);
            Drive(branch, c.selects);
            EXPECT_EQ(Log(), c.log);
            EXPECT_EQ(branch.mLinkRequest, c.linkRequest);
            EXPECT_EQ(branch.mExitRequest, c.exitRequest);
            EXPECT_EQ(branch.mLinkBranchName, c.linkName);
        }
        EXPECT_EQ(DialogItemInstance::GetRestartCount() - dialogtest::DialogRunRestartBase(),
                  std::string(c.log.front()) == "bbegin r2" ? 2 : 0);
    }
}

TEST_F(DialogBranchShapes, AJumpRequestActsAtTheNextUpdateOrReplacesThePlayingItemsLink) {
    DialogRunBuild build;
    DialogBranch* shape = build.Branch(nullptr, "A", {}, {build.Item("C", "B")}, {});

    DialogBranchInstance waiting(shape, String(), 7, -978);
    waiting.Begin();
    waiting.mJumpBranchName = "J";
    EXPECT_EQ(waiting.mLinkRequest, 0); // nothing until the next update
    EXPECT_EQ(waiting.GetNumChoices(), 1);
    waiting.Update();
    EXPECT_EQ(waiting.mLinkRequest, DialogBranchInstance::eLinkJump);
    EXPECT_EQ(waiting.mLinkBranchName, "J");
    EXPECT_EQ(waiting.GetNumChoices(), 0);
    EXPECT_TRUE(waiting.mJumpBranchName.empty());

    DialogBranchInstance playing(shape, String(), 7, -978);
    playing.Begin();
    playing.SelectChoice(0);
    playing.mJumpBranchName = "J";
    playing.Update();
    EXPECT_EQ(playing.mLinkRequest, DialogBranchInstance::eLinkJump);
    EXPECT_EQ(playing.mLinkBranchName, "J"); // not the item's own "B"
}

TEST_F(DialogBranchShapes, ChoiceQueriesOutsideTheChoicesGiveTheDefaults) {
    DialogRunBuild build;
    DialogItem* item = build.Item("C");
    DialogBranch* shape = build.Branch(nullptr, "A", {}, {item}, {});
    DialogBranchInstance branch(shape, String(), 7, -978);
    branch.Begin();
    ASSERT_EQ(branch.GetNumChoices(), 1);
    EXPECT_EQ(branch.GetChoiceUserdata(0), Symbol("uC"));
    for (int32_t index : {-1, 1, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(branch.GetChoiceName(index), "");
        EXPECT_EQ(branch.GetChoiceUserdata(index), Symbol());
        EXPECT_EQ(branch.GetChoiceDispText(index), "");
        EXPECT_TRUE(branch.GetChoiceTexture(index).IsEmpty());
        branch.SelectChoice(index);
        EXPECT_EQ(branch.GetItemInstance(), nullptr);
    }
}

TEST_F(DialogBranchShapes, AStoppedInstanceMakesTheBranchExitWithTrigger2AfterItsItem) {
    DialogRunBuild build;
    DialogDialog* dialog = build.Dialog("D");
    build.Branch(dialog, "start", {}, {build.Item("W")}, {});
    mGame->Put("stop.dlg", scenetest::StreamBytesOf(&build.r, ::GetMetaClassDescription<DialogResource>()));
    const int32_t id = GetDialogManager().RunDialog(Handle<DialogResource>(ResourceAddress("stop.dlg")), "D", "");
    GetDialogManager().Update();
    ASSERT_TRUE(GetDialogManager().StopDialog(id));

    DialogBranch* shape = build.Branch(nullptr, "A", {}, {build.Item("C")}, {});
    DialogBranchInstance branch(shape, String(), id, -978);
    branch.Begin();
    branch.SelectChoice(0);
    Log();
    branch.Update();
    EXPECT_EQ(Log(), (DialogBranchLog{"bend"}));
    EXPECT_EQ(branch.mExitRequest, 2);
    EXPECT_EQ(branch.mLinkRequest, DialogBranchInstance::eLinkReturn);
}

} // namespace
