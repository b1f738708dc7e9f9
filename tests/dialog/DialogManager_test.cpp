// The dialog manager: ids handed out at once, dialogs begun at the next update, instances
// removed the update after they finish, and what the dialog UI hears of it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "dialog/DialogLanguageSeam.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogUI.h"
#include "dialog/Dlg20System.h"
#include "dialog/support/DialogResourceFixture.h"
#include "meta/FunctionImpl.h"
#include "resource/PropertySet.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"

namespace {

std::vector<std::string> gDialogManagerEvents;

void DialogManagerSawBegin(int32_t id) { gDialogManagerEvents.push_back("begin " + std::to_string(id)); }
void DialogManagerSawEnd(int32_t id) { gDialogManagerEvents.push_back("end " + std::to_string(id)); }
void DialogManagerSawStop(int32_t id) { gDialogManagerEvents.push_back("stop " + std::to_string(id)); }

// Items named "hidden" are unavailable while the fixture runs.
bool DialogManagerItemVisible(DialogItem& item) { return !item.mName.IsEqualNoCase("hidden"); }

class DialogManagerFrames : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        ASSERT_TRUE(CreateEngineConsole(false));
        ResetDlg20SystemState();
        EnableDlg20System(false);
        DialogItem::SetVisibilityHook(&DialogManagerItemVisible);
        gDialogManagerEvents.clear();
        GetDialogUI().mDlgBeginCallbacks.Add(MakeFunctionCallback(&DialogManagerSawBegin));
        GetDialogUI().mDlgEndCallbacks.Add(MakeFunctionCallback(&DialogManagerSawEnd));
        PutTown();
    }
    void TearDown() override {
        Manager().Shutdown();
        GetDialogUI().mDlgBeginCallbacks.DeleteAll();
        GetDialogUI().mDlgEndCallbacks.DeleteAll();
        DialogItem::SetVisibilityHook(nullptr);
        ResetDlg20SystemState();
        DestroyEngineConsole();
        SceneFixture::TearDown();
        PropertySet::ProcessPendingChanges();
    }

public:
    static DialogManager& Manager() { return GetDialogManager(); }

protected:

    // town.dlg: dialogs "Intro", "Outro" and "Both"; solo items "chat", "mutter" (not
    // spoken), "hidden" and "both".
    void PutTown() {
        DialogResource town;
        int32_t id = 0;
        for (const char* name : {"Intro", "Outro", "Both"}) {
            ++id;
            DialogDialog* dialog = DialogResTestAdd(town, town.mResDialogs, id, 100 + uint32_t(id));
            dialog->mName = name;
        }
        DialogResTestIDs(town.mDialogs, {1, 2, 3});
        id = 0;
        for (const char* name : {"chat", "mutter", "hidden", "both"}) {
            ++id;
            DialogItem* item = DialogResTestAdd(town, town.mResItems, id, 300 + uint32_t(id));
            item->mName = name;
            item->mbSpoken = std::string(name) != "mutter";
        }
        DialogResTestIDs(town.mSoloItems, {1, 2, 3, 4});
        mGame->Put("town.dlg", scenetest::StreamBytesOf(&town, ::GetMetaClassDescription<DialogResource>()));
    }

    static Handle<DialogResource> Town() { return Handle<DialogResource>(ResourceAddress("town.dlg")); }

    // "Dialog System" lines holding part.
    static int ReportsWith(const std::string& part) {
        int hits = 0;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) {
            const auto& line = GetEngineConsole()->GetLine(i);
            hits += line.mChannel == "Dialog System" && std::string(line.mText.c_str()).find(part) != std::string::npos;
        }
        return hits;
    }

    // The events since the last call, ids written as the labels they were run under.
    std::vector<std::string> Events() {
        std::vector<std::string> out;
        for (std::string e : gDialogManagerEvents) {
            const size_t space = e.find(' ');
            const int32_t id = std::stoi(e.substr(space + 1));
            out.push_back(e.substr(0, space + 1) + (mLabels.count(id) ? mLabels[id] : e.substr(space + 1)));
        }
        gDialogManagerEvents.clear();
        return out;
    }

public:
    int32_t Run(const std::string& label, const char* name, const char* branch = "") {
        const int32_t id = Manager().RunDialog(Town(), name, branch);
        if (id > 0) {
            mLabels[id] = label;
            mIDs[label] = id;
            if (DialogInstance* instance = Manager().FindInstance(id))
                instance->mEndCallbacks.Add(MakeFunctionCallback(&DialogManagerSawStop));
        }
        return id;
    }

    std::map<int32_t, std::string> mLabels;
    std::map<std::string, int32_t> mIDs;
};

using DialogManagerEvents = std::vector<std::string>;

TEST_F(DialogManagerFrames, RequestSequencesFrameByFrame) {
    struct Frame {
        std::function<void(DialogManagerFrames&)> requests;
        DialogManagerEvents afterUpdate;
    };
    struct Case {
        const char* what;
        std::vector<Frame> frames;
    };
    auto run = [](const char* label, const char* name) {
        return [label, name](DialogManagerFrames& f) { f.Run(label, name); };
    };
    const std::vector<Case> cases = {
        {"the second of two dialogs in one frame runs; a stand-in dialog ends at its first update",
         {{[](DialogManagerFrames& f) {
               f.Run("a", "Intro");
               f.Run("b", "outro");
               EXPECT_EQ(f.Manager().FindInstance(f.mIDs["a"]), nullptr);
               EXPECT_NE(f.Manager().FindInstance(f.mIDs["b"]), nullptr);
           },
           {"begin b"}},
          // the end callbacks run once the update is over
          {nullptr, {"end b", "stop b"}},
          {nullptr, {}}}},
        {"dialog before solo item",
         {{[](DialogManagerFrames& f) {
               f.Run("a", "Intro");
               f.Run("i", "chat");
           },
           {"begin a", "begin i"}},
          {nullptr, {"end a", "end i", "stop a", "stop i"}}}},
        {"solo item requested first still begins after the dialog",
         {{[](DialogManagerFrames& f) {
               f.Run("i", "chat");
               f.Run("a", "Intro");
           },
           {"begin a", "begin i"}}}},
        {"an unspoken solo item raises neither begin nor end",
         {{run("m", "mutter"), {}}, {nullptr, {"stop m"}}, {nullptr, {}}}},
        {"an unavailable solo item begins and stops at once",
         {{run("h", "hidden"), {"begin h", "stop h"}}, {nullptr, {"end h"}}}},
        {"stopping an id of the same frame: it never begins, no end callbacks",
         {{[](DialogManagerFrames& f) {
               f.Run("a", "Intro");
               f.Run("i", "chat");
               EXPECT_TRUE(f.Manager().StopDialog(f.mIDs["a"]));
               EXPECT_TRUE(f.Manager().StopDialog(f.mIDs["i"]));
               EXPECT_FALSE(f.Manager().StopDialog(f.mIDs["a"]));
               EXPECT_FALSE(f.Manager().IsAnyDialogActive());
           },
           {}}}},
        {"stop all: spoken ones end in ascending id order",
         {{[](DialogManagerFrames& f) {
               f.Run("i", "chat");
               f.Run("m", "mutter");
               f.Run("j", "chat");
           },
           {"begin i", "begin j"}},
          // the end callbacks run at the call, each once; the update removes them all
          {[](DialogManagerFrames& f) { f.Manager().StopAllDialogs(); },
           {"stop i", "stop m", "stop j", "end i", "end j"}},
          {nullptr, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mLabels.clear();
        mIDs.clear();
        Events();
        int frame = 0;
        for (const Frame& f : c.frames) {
            SCOPED_TRACE("frame " + std::to_string(frame++));
            if (f.requests) f.requests(*this);
            std::vector<std::string> before = Events();
            Manager().Update();
            std::vector<std::string> events = before;
            for (const std::string& e : Events()) events.push_back(e);
            EXPECT_EQ(events, f.afterUpdate);
        }
        Manager().StopAllDialogs();
        Manager().Update();
        Manager().Update();
        EXPECT_FALSE(Manager().IsAnyDialogActive());
    }
}

TEST_F(DialogManagerFrames, RefusedRequestsReportTheResourceAndChangeNothing) {
    const struct {
        const char* what;
        const char* resource;
        const char* name;
    } cases[] = {
        {"both a dialog and a solo item", "town.dlg", "both"},
        {"neither", "town.dlg", "nowhere"},
        {"a resource that does not load", "missing.dlg", "Intro"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GetEngineConsole()->ClearLines();
        const int32_t next = Manager().GetNextID();
        EXPECT_EQ(Manager().RunDialog(Handle<DialogResource>(ResourceAddress(c.resource)), c.name, ""), -1);
        EXPECT_EQ(Manager().GetNextID(), next);
        EXPECT_FALSE(Manager().IsAnyDialogActive());
        EXPECT_EQ(ReportsWith(c.resource), 1);
    }
}

TEST_F(DialogManagerFrames, ContinuingTheCurrentDialogByItsNameRestartsNothing) {
    const int32_t a = Run("a", "Intro");
    GetEngineConsole()->ClearLines();
    // Not running yet: only running ids continue.
    EXPECT_FALSE(Manager().ContinueDialog(a, "Intro", ""));
    Manager().Update();
    EXPECT_EQ(Manager().mCurrentID, a);
    Events();
    EXPECT_TRUE(Manager().ContinueDialog(a, "INTRO", ""));
    EXPECT_EQ(ReportsWith("Intro"), 1);
    EXPECT_FALSE(Manager().ContinueDialog(a + 1000, "Intro", ""));
    Manager().Update();
    EXPECT_EQ(Events(), (DialogManagerEvents{"end a", "stop a"})); // no second begin
}

TEST_F(DialogManagerFrames, AContinueOfAnInstanceThatFinishesInTheSameUpdateIsDropped) {
    const int32_t a = Run("a", "Intro");
    Manager().Update();
    Events();
    // The stand-in dialog finishes at this update; the waiting continue must not outlive it.
    ASSERT_TRUE(Manager().ContinueDialog(a, "Outro", ""));
    Manager().Update();
    EXPECT_EQ(Events(), (DialogManagerEvents{"end a", "stop a"}));
    EXPECT_FALSE(Manager().IsAnyDialogActive());
    Manager().Update();
    EXPECT_TRUE(Events().empty());
}

TEST_F(DialogManagerFrames, IdsWrapToOneSkippingRunningOnesAndDlg20StartsNothing) {
    Manager().SetNextID(1);
    const int32_t first = Run("i", "chat");
    EXPECT_EQ(first, 1);
    Manager().Update(); // 1 runs
    Manager().SetNextID(2147483647);
    EXPECT_EQ(Run("j", "chat"), 2147483647);
    EXPECT_EQ(Run("k", "chat"), 2); // 1 is running
    Manager().StopAllDialogs();
    Manager().Update();

    EnableDlg20System(true);
    Events();
    const int32_t id = Run("d", "Intro");
    EXPECT_GT(id, 0);
    Manager().Update();
    Manager().Update();
    EXPECT_TRUE(Events().empty());
    EXPECT_NE(Manager().FindInstance(id), nullptr);
    EXPECT_EQ(Manager().mCurrentID, -1);
}

TEST_F(DialogManagerFrames, ResetRaisesNothingAndKeepsTheSettings) {
    Manager().mBehaviorFlags = 0x5;
    Manager().SetExchangeRepeatedCallback("OnRepeat");
    Manager().SetChoreAgentRemap({{"Ann", "Bob"}});
    PropertySet* runtime = Manager().GetRuntimePropertySet().GetObject();
    ASSERT_NE(runtime, nullptr);
    runtime->SetKeyValue(Symbol("kept"), int32_t(3), true);
    Run("a", "Intro");
    Manager().Update();
    Run("i", "chat");
    Run("b", "Outro");
    const int32_t next = Manager().GetNextID();
    Events();
    Manager().Reset();
    EXPECT_TRUE(Events().empty());
    EXPECT_FALSE(Manager().IsAnyDialogActive());
    EXPECT_EQ(Manager().mCurrentID, -1);
    EXPECT_TRUE(Manager().mChoreAgentRemap.empty());
    EXPECT_EQ(Manager().GetNextID(), next);
    EXPECT_EQ(Manager().mBehaviorFlags, 0x5u);
    EXPECT_EQ(Manager().mExchangeRepeatedCallback, "OnRepeat");
    EXPECT_TRUE(Manager().GetRuntimePropertySet().GetObject()->HasKey(Symbol("kept"), false));
    Manager().Shutdown();
    EXPECT_FALSE(Manager().GetRuntimePropertySet().GetObject()->HasKey(Symbol("kept"), false));
    Manager().mBehaviorFlags = 0;
    Manager().SetExchangeRepeatedCallback("");
}

TEST_F(DialogManagerFrames, ActiveInstanceIsTheCurrentDialogElseTheOnlySoloItem) {
    EXPECT_EQ(Manager().GetActiveInstanceID(), -1);
    Run("i", "chat");
    Run("j", "chat");
    Manager().Update();
    EXPECT_EQ(Manager().GetActiveInstanceID(), -1); // two solo items
    Manager().Update();
    const int32_t i = Run("k", "chat");
    Manager().Update();
    EXPECT_EQ(Manager().GetActiveInstanceID(), i);
    const int32_t a = Run("a", "Intro");
    Manager().Update();
    EXPECT_EQ(Manager().GetActiveInstanceID(), a);
}

TEST_F(DialogManagerFrames, TheSeamAnswersWhetherAnInstanceIsSpoken) {
    const int32_t i = Run("i", "chat");
    const int32_t m = Run("m", "mutter");
    Manager().Update();
    DialogLanguageSeam seam;
    EXPECT_TRUE(seam.IsOldInstanceCreated(i));
    EXPECT_FALSE(seam.IsOldInstanceCreated(m));
    EXPECT_FALSE(seam.IsOldInstanceCreated(999999));
}

std::vector<int32_t> gDialogInstanceActingEnded;
void DialogInstanceActingEnded(int32_t id) { gDialogInstanceActingEnded.push_back(id); }

TEST_F(DialogManagerFrames, InstancesRefuseOrStopOnBadRequestsAndEndTheirActing) {
    gDialogInstanceActingEnded.clear();
    DialogInstance::SetEndActingHook(&DialogInstanceActingEnded);
    {
        DialogInstance solo(Town(), nullptr);
        solo.SetID(41);
        solo.mEndCallbacks.Add(MakeFunctionCallback(&DialogManagerSawStop));
        solo.RunSoloItem("chat");
        ASSERT_NE(solo.GetItemInstance(), nullptr);
        GetEngineConsole()->ClearLines();
        solo.RunSoloItem("chat");
        solo.Start("Intro", "");
        EXPECT_EQ(ReportsWith("\"chat\""), 1);
        EXPECT_EQ(ReportsWith("\"Intro\""), 1);
        EXPECT_FALSE(solo.IsFinished());
        EXPECT_EQ(solo.GetNumChoices(), 0);
        EXPECT_EQ(solo.GetChoiceName(0), "");
        EXPECT_TRUE(solo.GetChoiceTexture(0).IsEmpty());
        solo.Stop();
        EXPECT_EQ(Events(), (DialogManagerEvents{"stop 41"}));
    }
    EXPECT_EQ(gDialogInstanceActingEnded, (std::vector<int32_t>{41}));

    const struct {
        const char* what;
        const char* resource;
        bool solo;
        const char* name;
        const char* report;
    } cases[] = {
        {"unknown dialog", "town.dlg", false, "Nowhere", "Error, unable to find dialog \"Nowhere\""},
        {"unavailable solo item", "town.dlg", true, "hidden", nullptr},
        {"dialog of an unloadable resource", "missing.dlg", false, "Intro", nullptr},
        {"solo item of an unloadable resource", "missing.dlg", true, "chat", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GetEngineConsole()->ClearLines();
        DialogInstance instance(Handle<DialogResource>(ResourceAddress(c.resource)), nullptr);
        instance.SetID(42);
        instance.mEndCallbacks.Add(MakeFunctionCallback(&DialogManagerSawStop));
        if (c.solo)
            instance.RunSoloItem(c.name);
        else
            instance.Start(c.name, "");
        EXPECT_TRUE(instance.IsFinished());
        EXPECT_EQ(Events(), (DialogManagerEvents{"stop 42"}));
        if (c.report) {
            EXPECT_EQ(ReportsWith(c.report), 1);
        }
    }
    DialogInstance::SetEndActingHook(nullptr);
}

} // namespace
