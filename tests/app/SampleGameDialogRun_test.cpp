// The sample game run by the program in this process: its boot script loads the sample
// dialog graph, which reads whole because start-up made every class it names known by name,
// and Dlg 2.0 (on for the sample game) registered the dialog kinds.
#include <gtest/gtest.h>

#include <string>

#include "dialog/Dlg.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/DlgCondition.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeKinds.h"
#include "meta/Meta.h"
#include "support/SampleGameRun.h"

namespace {

// What the running game holds of "sample.dlog", taken on the first pass that finds it loaded.
struct SampleGameDialogSeen {
    bool loaded = false;
    int32_t nodes = 0;
    int32_t folders = 0;
    int32_t nodeKinds = 0;
    int32_t childKinds = 0;
    std::string holdCondition; // class of the Wait "Hold"'s condition, and its duration class
    std::string byeLine;       // the Exchange "Bye"'s line in the graph's own database
};

SampleGameDialogSeen SampleGameDialogLook(Dlg& g) {
    SampleGameDialogSeen seen;
    seen.loaded = true;
    seen.nodes = g.mNodes.GetSize();
    seen.folders = g.mFolders.GetSize();
    seen.nodeKinds = GetDlgNodeClasses().GetSize();
    seen.childKinds = GetDlgChildClasses().GetSize();
    DlgNode* hold = g.FindNodeByName(Symbol("Hold"));
    if (hold && hold->GetMetaClassDescription() == ::GetMetaClassDescription<DlgNodeWait>()) {
        auto* wait = static_cast<DlgNodeWait*>(hold);
        if (wait->mConditions.GetSize() == 1) {
            DlgCondition* condition = wait->mConditions[0].get();
            if (condition->GetMetaClassDescription() == ::GetMetaClassDescription<DlgConditionTime>())
                seen.holdCondition = "time " + std::to_string(static_cast<DlgConditionTime*>(condition)->mDurationClass);
        }
    }
    DlgNode* bye = g.FindNodeByName(Symbol("Bye"));
    if (bye && bye->GetMetaClassDescription() == ::GetMetaClassDescription<DlgNodeExchange>()) {
        auto* exchange = static_cast<DlgNodeExchange*>(bye);
        DlgLine* line = exchange->mEntries.GetSize() == 1 ? exchange->GetLine(exchange->mEntries[0].mID) : nullptr;
        LanguageRes* res = line ? g.GetLangDB().FindResByID(line->mLangResProxy.GetID()) : nullptr;
        if (res && res->mLocalData.GetSize() == 1)
            seen.byeLine = std::string(res->mLocalData[0].mPrefix.c_str()) + ": " + res->mLocalData[0].mText.c_str();
    }
    return seen;
}

class SampleGameDialogRun : public test::SampleGameInProcess {};

TEST_F(SampleGameDialogRun, TheBootScriptsGraphReadsWholeWithTheDialogKindsRegistered) {
    SampleGameDialogSeen seen;
    mOnPass = [&seen] {
        if (seen.loaded) return;
        Handle<Dlg> graph(ResourceAddress("sample.dlog"));
        if (Dlg* g = graph.GetObjectIfPresent()) seen = SampleGameDialogLook(*g);
    };
    EXPECT_EQ(RunSampleGame(), 0);
    ASSERT_TRUE(seen.loaded) << "the boot script loads sample.dlog";
    EXPECT_EQ(seen.nodes, 27);
    EXPECT_EQ(seen.folders, 3);
    EXPECT_EQ(seen.nodeKinds, 17);
    EXPECT_EQ(seen.childKinds, 6);
    EXPECT_EQ(seen.holdCondition, "time 2");
    EXPECT_EQ(seen.byeLine, "HERO: [soft] Goodbye. {nods}");
    // The program's shutdown emptied the kind registry again.
    EXPECT_EQ(GetDlgNodeClasses().GetSize(), 0);
}

} // namespace
