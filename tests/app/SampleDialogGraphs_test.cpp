// The committed sample dialog data as the engine reads it: the two graphs, their lines,
// the dialog settings and the 2.0 switch.
#include <gtest/gtest.h>

#include <string>

#include "Tools/SampleGameGenerator/SampleGameData.h"
#include "dialog/DialogLanguageSeam.h"
#include "dialog/Dlg20System.h"
#include "dialog/DlgChoice.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeKinds.h"
#include "dialog/DlgObjectProps.h"
#include "dialog/support/DlgGraphFixture.h"
#include "meta/Meta.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "scene/LogicGroup.h"
#include "text/DialogSeam.h"
#include "text/LanguageResProxy.h"

namespace sampledialogstest {

// The committed data folder mounted in a graph world (game language English).
class SampleDialogData : public dlgtest::GraphWorld {
protected:
    void SetUp() override {
        GraphWorld::SetUp();
        RegisterDlgGraphClasses(); // as the dialog system's start-up does
        Ptr<ResourceConcreteLocation> data = ResourceConcreteLocation_Directory::FindOrCreate(
            Symbol("<SampleDialogData>/"), String(GE_SOURCE_DIR) + "/data/", false);
        ASSERT_TRUE(data);
        ASSERT_TRUE(
            GetMasterLocation()->AddSubLocation(Symbol("SampleDialogData"), 0, Ptr<ResourceLogicalLocation>(data)));
        mSample = Handle<Dlg>(ResourceAddress(kSampleDialogFile));
        mOther = Handle<Dlg>(ResourceAddress(kSampleOtherDialogFile));
        ASSERT_TRUE(mSample.GetObject());
        ASSERT_TRUE(mOther.GetObject());
    }
    void TearDown() override {
        RemoveDialogLanguageSeam();
        mSample = Handle<Dlg>();
        mOther = Handle<Dlg>();
        ClearDlgGraphClasses();
        GraphWorld::TearDown();
    }

    Dlg& Sample() { return *mSample.GetObject(); }
    DlgNode* Node(const char* name) { return Sample().FindNodeByName(Symbol(name)); }
    template <class K> K* NodeAs(const char* name) {
        DlgNode* node = Node(name);
        return node && node->GetMetaClassDescription() == ::GetMetaClassDescription<K>() ? static_cast<K*>(node)
                                                                                          : nullptr;
    }
    // The sample's name of a node (names read back as bare Symbols), or "?".
    static std::string NameOf(const DlgNode* node) {
        static const char* const kNames[] = {"Intro", "NpcIdle", "Memo",  "Greeting", "Ask",    "Hold",  "Pre",
                                             "Clear", "End",     "Bye",   "Both",     "Nod",    "Pause", "Count",
                                             "Check", "CaseOne", "CaseTwo", "SetKey", "Seq",    "E1",    "E2",
                                             "E3",    "Aside",   "Back",  "Quit",     "Title",  "Unused", "Hello"};
        for (const char* name : kNames)
            if (node && node->mName == Symbol(name)) return name;
        return "?";
    }
    static std::string NameOf(Dlg& g, const DlgObjID& id) { return NameOf(g.FindNode(id)); }
    // The names of the chain the child heads, joined by " > ".
    std::string ChainOf(Dlg& g, const DlgChild* child) {
        std::string out;
        DlgNode* node = child ? g.FindNode(child->mLink.mDlgObjID) : nullptr;
        for (int guard = 0; node && guard < 20; ++guard) {
            out += (out.empty() ? "" : " > ") + NameOf(node);
            node = g.FindNode(node->mNext.mDlgObjID);
        }
        return out;
    }
    // The texts (prefix: text) of an exchange's lines in entry order.
    std::string LinesOf(DlgNodeExchange& exchange) {
        std::string out;
        for (const DlgNodeExchange::Entry& e : exchange.mEntries) {
            DlgLine* line = exchange.GetLine(e.mID);
            LanguageRes* res = line ? Sample().GetLangDB().FindResByID(line->mLangResProxy.GetID()) : nullptr;
            if (!res || res->mLocalData.GetSize() != 1) return "missing line";
            out += std::string(res->mLocalData[0].mPrefix.c_str()) + ": " + res->mLocalData[0].mText.c_str() +
                   (res->mFlags.Test(LanguageRes::eIsVoiced) ? " (voiced)" : "") + "|";
        }
        return out;
    }

    Handle<Dlg> mSample;
    Handle<Dlg> mOther;
};

TEST_F(SampleDialogData, FoldersAndChainsAreTheDrawnGraph) {
    Dlg& g = Sample();
    ASSERT_EQ(g.mFolders.GetSize(), 3);
    const std::pair<const char*, const char*> folders[] = {
        {"main", "Intro > NpcIdle > Memo > Greeting > Ask > Hold"}, {"texts", "Title"}, {"cut", "Unused"}};
    for (int32_t i = 0; i < 3; ++i) {
        DlgFolder* folder = g.GetFolder(i);
        EXPECT_EQ(folder->mName, Symbol(folders[i].first));
        ASSERT_EQ(folder->GetSize(), 1) << folders[i].first;
        EXPECT_EQ(ChainOf(g, folder->GetChild(0)), folders[i].second);
    }
    EXPECT_EQ(g.mDefFolderID, g.GetFolder(0)->mDlgObjID);

    auto* ask = NodeAs<DlgNodeChoices>("Ask");
    ASSERT_TRUE(ask);
    EXPECT_EQ(ChainOf(g, ask->GetPreChoice()), "Pre");
    EXPECT_EQ(ChainOf(g, ask->GetPostChoice()), "Clear > End");
    ASSERT_EQ(ask->mChoices.GetSize(), 3);
    const char* const choices[] = {"Bye > Both", "Count > Check > SetKey > Seq > Aside > Back", "Quit"};
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(ChainOf(g, ask->mChoices.GetChild(i)), choices[i]) << i;

    auto* both = NodeAs<DlgNodeParallel>("Both");
    ASSERT_TRUE(both);
    ASSERT_EQ(both->mPElements.GetSize(), 2);
    EXPECT_EQ(ChainOf(g, both->mPElements.GetChild(0)), "Nod");
    EXPECT_EQ(ChainOf(g, both->mPElements.GetChild(1)), "Pause");
    auto* check = NodeAs<DlgNodeConditional>("Check");
    ASSERT_TRUE(check);
    ASSERT_EQ(check->mCases.GetSize(), 2);
    EXPECT_EQ(ChainOf(g, check->mCases.GetChild(0)), "CaseOne");
    EXPECT_EQ(ChainOf(g, check->mCases.GetChild(1)), "CaseTwo");
    auto* seq = NodeAs<DlgNodeSequence>("Seq");
    ASSERT_TRUE(seq);
    ASSERT_EQ(seq->mElements.GetSize(), 3);
    const int32_t positions[] = {DlgNodeSequence::Element::eFirst, DlgNodeSequence::Element::eUnspecified,
                                 DlgNodeSequence::Element::eLast};
    for (int32_t i = 0; i < 3; ++i) {
        auto* element = static_cast<DlgNodeSequence::Element*>(seq->mElements.GetChild(i));
        EXPECT_EQ(ChainOf(g, element), "E" + std::to_string(i + 1));
        EXPECT_EQ(element->mPlayPosition, positions[i]) << i;
    }
    EXPECT_EQ(seq->mPlaybackMode, DlgNodeSequence::eSequential);
    EXPECT_EQ(seq->mLifetimeMode, DlgNodeSequence::eSingleSequence);

    // Children know their parents, and the walk from the start reaches every node but the cut one.
    EXPECT_EQ(g.GetParentNodeID(ask->mChoices.GetChild(1)->mDlgObjID), ask->mDlgObjID);
    int visited = 0;
    g.VisitNodesDepthFirst(Node("Intro")->mDlgObjID, [&](DlgNode&) { ++visited; });
    EXPECT_EQ(visited, g.mNodes.GetSize() - 2); // not "Title", not "Unused"

    Dlg& other = *mOther.GetObject();
    ASSERT_EQ(other.mFolders.GetSize(), 1);
    EXPECT_EQ(other.GetFolder(0)->mName, Symbol("main"));
    EXPECT_EQ(ChainOf(other, other.GetFolder(0)->GetChild(0)), "Hello");
    EXPECT_EQ(other.mNodes.GetSize(), 1);
}

TEST_F(SampleDialogData, EveryIdIsMadeFromItsGraphAndPath) {
    EXPECT_EQ(Sample().mDlgObjID, DlgObjID(String(kSampleDialogFile)));
    for (const char* name : {"Intro", "Greeting", "Ask", "Hold", "Seq", "E3", "Back", "Quit", "Title", "Unused"})
        EXPECT_EQ(Node(name)->mDlgObjID, SampleDialogObjectID(kSampleDialogFile, name)) << name;
    const std::pair<const char*, int32_t> children[] = {{"Ask/A", 100}, {"Ask/B", 100}, {"Ask/Pre", 101},
                                                        {"Ask/Post", 102}, {"Check/One", 104}, {"Seq/E2", 103},
                                                        {"Both/Pause", 106}, {"main/Chain", 105}};
    for (const auto& [path, type] : children) {
        DlgChild* child = Sample().FindChild(SampleDialogObjectID(kSampleDialogFile, path));
        ASSERT_TRUE(child) << path;
        EXPECT_EQ(child->GetType(), type) << path;
    }
    EXPECT_EQ(mOther.GetObject()->FindNodeByName(Symbol("Hello"))->mDlgObjID,
              SampleDialogObjectID(kSampleOtherDialogFile, "Hello"));
}

TEST_F(SampleDialogData, NodesCarryTheirLinesConditionsRulesAndTargets) {
    auto* greeting = NodeAs<DlgNodeExchange>("Greeting");
    auto* bye = NodeAs<DlgNodeExchange>("Bye");
    ASSERT_TRUE(greeting && bye);
    EXPECT_EQ(LinesOf(*greeting), "GUARD: Halt. Who goes there? (voiced)|HERO: Just a traveller. (voiced)|");
    EXPECT_EQ(greeting->mhChore.GetObjectName(), Symbol(kSampleGreetingChoreFile));
    EXPECT_TRUE(greeting->mhChore.GetObject());
    EXPECT_EQ(LinesOf(*bye), "HERO: [soft] Goodbye. {nods}|");
    EXPECT_TRUE(bye->mhChore.IsEmpty());
    auto* nod = NodeAs<DlgNodeChore>("Nod");
    ASSERT_TRUE(nod);
    EXPECT_TRUE(nod->mChore.GetObject());

    // Waits: the one in the main chain holds for ever, the parallel one for a second.
    auto* hold = NodeAs<DlgNodeWait>("Hold");
    auto* pause = NodeAs<DlgNodeWait>("Pause");
    ASSERT_TRUE(hold && pause);
    ASSERT_EQ(hold->DlgConditionSet::GetSize(), 1);
    ASSERT_EQ(pause->DlgConditionSet::GetSize(), 1);
    auto* forever = dynamic_cast<DlgConditionTime*>(hold->GetCondition(0));
    auto* second = dynamic_cast<DlgConditionTime*>(pause->GetCondition(0));
    ASSERT_TRUE(forever && second);
    EXPECT_EQ(forever->mDurationClass, DlgConditionTime::eIndefinitely);
    EXPECT_EQ(second->mDurationClass, DlgConditionTime::eTimed);
    EXPECT_EQ(second->mSeconds, 1.0f);

    // Choices: one input condition each; B's own display text, C hidden by its script.
    auto* ask = NodeAs<DlgNodeChoices>("Ask");
    ASSERT_TRUE(ask);
    for (int32_t i = 0; i < 3; ++i) {
        auto* choice = static_cast<DlgChoice*>(ask->mChoices.GetChild(i));
        ASSERT_EQ(choice->DlgConditionSet::GetSize(), 1) << i;
        EXPECT_TRUE(dynamic_cast<DlgConditionInput*>(choice->GetCondition(0))) << i;
    }
    auto* b = static_cast<DlgChoice*>(ask->mChoices.GetChild(1));
    ASSERT_TRUE(b->mDlgObjectProps.HasProps(1));
    LanguageResProxy display;
    EXPECT_TRUE(b->mDlgObjectProps.GetProps(1)->GetKeyValue(Symbol("Choice Display Text"), display, false));
    EXPECT_EQ(display.GetID(), SampleDialogObjectID(kSampleDialogFile, "Ask/B/Display").LowWord());
    EXPECT_EQ(static_cast<DlgChoice*>(ask->mChoices.GetChild(2))->mVisCond.mScriptVisCond, String("return false"));
    PropertySet* aUser = static_cast<DlgChoice*>(ask->mChoices.GetChild(0))->mDlgObjectProps.GetProps(1);
    EXPECT_FALSE(aUser && aUser->GetKeyValue(Symbol("Choice Display Text"), display, false));

    // B's chain: blocking script, the case shown by the logic key, the key set, the jumps.
    auto* count = NodeAs<DlgNodeScript>("Count");
    ASSERT_TRUE(count);
    EXPECT_TRUE(count->mbBlocking);
    auto* check = NodeAs<DlgNodeConditional>("Check");
    ASSERT_TRUE(check);
    auto* one = static_cast<DlgConditionalCase*>(check->mCases.GetChild(0));
    auto* two = static_cast<DlgConditionalCase*>(check->mCases.GetChild(1));
    ASSERT_TRUE(one->mVisCond.HasRule(true));
    bool wanted = false;
    LogicGroup::LogicItem* shown = one->mVisCond.GetRule()->mConditions.GetItem(String(), false);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->GetKeyValue(Symbol(kSampleDialogKey), wanted, false));
    EXPECT_TRUE(wanted);
    EXPECT_FALSE(two->mVisCond.HasRule(true)); // the catch-all
    auto* setKey = NodeAs<DlgNodeLogic>("SetKey");
    ASSERT_TRUE(setKey);
    LogicGroup::LogicItem* sets = setKey->mRule.mActions.GetItem(String(), false);
    ASSERT_TRUE(sets);
    bool value = false;
    EXPECT_TRUE(sets->GetKeyValue(Symbol(kSampleDialogKey), value, false));
    EXPECT_TRUE(value);
    auto* aside = NodeAs<DlgNodeJump>("Aside");
    auto* back = NodeAs<DlgNodeJump>("Back");
    ASSERT_TRUE(aside && back);
    EXPECT_EQ(aside->mJumpBehavior, DlgNodeJump::eJumpExecuteAndReturn);
    EXPECT_EQ(aside->mhJumpToDlg.GetObject(), mOther.GetObject());
    EXPECT_EQ(NameOf(*mOther.GetObject(), aside->mJumpToLink.mDlgObjID), "Hello");
    EXPECT_EQ(back->mJumpBehavior, DlgNodeJump::eJumpAndExecute);
    EXPECT_EQ(NameOf(Sample(), back->mJumpToLink.mDlgObjID), "Intro");

    auto* title = NodeAs<DlgNodeText>("Title");
    ASSERT_TRUE(title);
    EXPECT_TRUE(Sample().GetLangDB().FindResByID(title->mLangResProxy.GetID()));
}

TEST_F(SampleDialogData, TheGraphsReadBackWithTheSameChecksum) {
    for (Dlg* g : {mSample.GetObject(), mOther.GetObject()}) {
        int result = 0;
        Dlg* back = dlgtest::Reread(*g, &result);
        EXPECT_EQ(result, eMetaOp_Succeed);
        MetaObjectCrcArgs a, b;
        EXPECT_EQ(Meta::PerformOperation(g, dlgtest::GraphClass(), nullptr, MetaOperation_ObjectCrc, &a),
                  eMetaOp_Succeed);
        EXPECT_EQ(Meta::PerformOperation(back, dlgtest::GraphClass(), nullptr, MetaOperation_ObjectCrc, &b),
                  eMetaOp_Succeed);
        EXPECT_EQ(a.mCrc, b.mCrc) << g->mName.c_str();
        EXPECT_EQ(back->mNodes.GetSize(), g->mNodes.GetSize());
        dlgtest::DeleteGraph(back);
    }
}

TEST_F(SampleDialogData, ARecordSearchByIdFindsASampleLineThroughTheSeam) {
    InstallDialogLanguageSeam();
    auto* greeting = NodeAs<DlgNodeExchange>("Greeting");
    ASSERT_TRUE(greeting);
    const uint32_t id = greeting->GetLine(greeting->mEntries[1].mID)->mLangResProxy.GetID();
    LanguageDB* db = nullptr;
    LanguageRes* res = LanguageDB::FindLanguageResByID(id, &db, false);
    ASSERT_TRUE(res);
    EXPECT_EQ(db, &Sample().GetLangDB());
    EXPECT_EQ(res->mLocalData[0].mText, String("Just a traveller."));
    EXPECT_EQ(LanguageResProxy(id).GetText(), String("Just a traveller."));
    HandleBase graph;
    ASSERT_TRUE(GetLanguageDialogSeam().FindByLangDB(db, graph));
    EXPECT_EQ(graph.GetObject(), mSample.GetObject());
    EXPECT_EQ(GetLanguageDialogSeam().GetLangDB(mSample.GetObject()), db);
    // A database no graph answers with.
    LanguageDB loose;
    EXPECT_FALSE(GetLanguageDialogSeam().FindByLangDB(&loose, graph));
}

TEST_F(SampleDialogData, SettingsSwitchDialogTwoOnAndNameTheSharedSets) {
    ResetDlg20SystemState();
    EXPECT_TRUE(IsDlg20SystemEnabled());
    ResetDlg20SystemState();

    DlgSystemSettings* settings = GetDlgSystemSettings().GetObject();
    ASSERT_TRUE(settings);
    ASSERT_EQ(settings->mPropsMapUser.GetSize(), 1);
    ASSERT_EQ(settings->mPropsMapProduction.GetSize(), 1);
    EXPECT_EQ(settings->mPropsMapUser.GetDefinition(0)->mGroupCat, eDlgCat_AllChildren);
    EXPECT_EQ(settings->mPropsMapUser.GetDefinition(0)->mhProps.GetObjectName(), Symbol(kDlgChoicePresentationFile));
    EXPECT_EQ(settings->mPropsMapProduction.GetDefinition(0)->mGroupCat, 11);
    EXPECT_EQ(settings->mPropsMapProduction.GetDefinition(0)->mhProps.GetObjectName(),
              Symbol("module_dlgProps_OutputIndex.prop"));

    Handle<PropertySet> logic{ResourceAddress("sample_logic_defaults.prop")};
    ASSERT_TRUE(logic.GetObject());
    bool taken = true;
    EXPECT_TRUE(logic.GetObject()->GetKeyValue(Symbol(kSampleDialogKey), taken, false));
    EXPECT_FALSE(taken);
}

} // namespace sampledialogstest
