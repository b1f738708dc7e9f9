#pragma once
// "choose.dlog", a graph of choices for the runtime's choice, evaluation and script tests:
//   Ask (choices) -> Hold (waits for input). Choices: A (input) -> Ea (exchange "[mood] Hello
//   there {x}") -> Ha (waits); B (input and an endless time) -> Eb (exchange "Bye."); C (no
//   condition) -> Mc (marker); D (input) -> Tx (a text node: no action, never offered).
//   Pre-choice P -> Pn (marker), post-choice Q -> Qn (marker).
//   Ask2 (choices) -> Hold2; choice E (input) -> Me (marker).
//   Cancel (cancel choices) -> Hold3.
//   Cond (conditional) -> After (marker) -> Hold4; cases K1 (hidden) -> K1n, K2 -> K2n -> K2w
//   (waits), K3 -> K3n.
//   S (start) -> X (exit): an exit runs on in a silent run, so a test visitor can post jumps.
//   Tx speaks "The title".
//   Group 1 of A: "Choice Display Text" "Say A" and "Mood" 3; of Ea: "Choice Icon" "face".
#include <initializer_list>

#include "dialog/DlgChoice.h"
#include "dialog/DlgCondition.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeKinds.h"
#include "dialog/support/DlgGraphBuild.h"
#include "text/LanguageRes.h"

namespace dlgtest {

inline void DlgChoiceGraphLine(Dlg& g, DlgNodeExchange& ex, int32_t key, uint32_t record, const char* text) {
    ex.GetLines().mLines[key].mLangResProxy = LanguageResProxy(record);
    ex.mEntries.PushBack(DlgNodeExchange::Entry{key, DlgNodeExchange::Entry::eLine});
    LanguageRes& res = g.mLangDB.mLanguageResources[MetaULong(record)];
    res.mID = record;
    res.mLocalData.PushBack(LanguageResLocal{"Bob", text, {}});
}

template <class C> C* DlgChoiceGraphChild(DlgNode& parent, DlgChildSet& set, const char* id, const char* head) {
    C* child = MakeChild<C>(id, head);
    child->mParent = DlgNodeLink(parent.mDlgObjID, 1);
    set.AddChild(child);
    return child;
}

inline Dlg* BuildDlgChoiceGraph() {
    Dlg* g = NewGraph();
    g->mName = "choose.dlog";
    Dlg& d = *g;
    auto* ask = AddNode<DlgNodeChoices>(d, "Ask");
    auto* hold = AddNode<DlgNodeWait>(d, "Hold");
    hold->AddCondition(new DlgConditionInput);
    Chain(Id("Ask.chain"), {ask, hold});

    auto* a = DlgChoiceGraphChild<DlgChoice>(*ask, ask->mChoices, "A", "Ea");
    a->AddCondition(new DlgConditionInput);
    auto* b = DlgChoiceGraphChild<DlgChoice>(*ask, ask->mChoices, "B", "Eb");
    b->AddCondition(new DlgConditionInput);
    auto* endless = new DlgConditionTime;
    endless->mDurationClass = DlgConditionTime::eIndefinitely;
    b->AddCondition(endless);
    DlgChoiceGraphChild<DlgChoice>(*ask, ask->mChoices, "C", "Mc");
    DlgChoiceGraphChild<DlgChoice>(*ask, ask->mChoices, "D", "Tx")->AddCondition(new DlgConditionInput);
    DlgChoiceGraphChild<DlgChoicesChildPre>(*ask, ask->mPreChoice, "P", "Pn");
    DlgChoiceGraphChild<DlgChoicesChildPost>(*ask, ask->mPostChoice, "Q", "Qn");
    auto* ea = AddNode<DlgNodeExchange>(d, "Ea");
    DlgChoiceGraphLine(d, *ea, 1, 201, "[mood] Hello there {x}");
    auto* ha = AddNode<DlgNodeWait>(d, "Ha");
    ha->AddCondition(new DlgConditionInput);
    Chain(Id("A"), {ea, ha});
    auto* eb = AddNode<DlgNodeExchange>(d, "Eb");
    DlgChoiceGraphLine(d, *eb, 1, 202, "Bye.");
    Chain(Id("B"), {eb});
    Chain(Id("C"), {AddNode<DlgNodeMarker>(d, "Mc")});
    auto* tx = AddNode<DlgNodeText>(d, "Tx");
    tx->mLangResProxy = LanguageResProxy(203);
    LanguageRes& title = d.mLangDB.mLanguageResources[MetaULong(203)];
    title.mID = 203;
    title.mLocalData.PushBack(LanguageResLocal{"", "The title", {}});
    Chain(Id("D"), {tx});
    Chain(Id("P"), {AddNode<DlgNodeMarker>(d, "Pn")});
    Chain(Id("Q"), {AddNode<DlgNodeMarker>(d, "Qn")});
    a->mDlgObjectProps.GetProps(DlgObjectProps::eGroup_User)
        ->SetKeyValue(Symbol("Choice Display Text"), String("Say A"), true);
    a->mDlgObjectProps.GetProps(DlgObjectProps::eGroup_User)->SetKeyValue(Symbol("Mood"), int32_t(3), true);
    ea->mDlgObjectProps.GetProps(DlgObjectProps::eGroup_User)
        ->SetKeyValue(Symbol("Choice Icon"), String("face"), true);

    auto* ask2 = AddNode<DlgNodeChoices>(d, "Ask2");
    auto* hold2 = AddNode<DlgNodeWait>(d, "Hold2");
    hold2->AddCondition(new DlgConditionInput);
    Chain(Id("Ask2.chain"), {ask2, hold2});
    DlgChoiceGraphChild<DlgChoice>(*ask2, ask2->mChoices, "E", "Me")->AddCondition(new DlgConditionInput);
    Chain(Id("E"), {AddNode<DlgNodeMarker>(d, "Me")});

    auto* hold3 = AddNode<DlgNodeWait>(d, "Hold3");
    hold3->AddCondition(new DlgConditionInput);
    Chain(Id("Cancel.chain"), {AddNode<DlgNodeCancelChoices>(d, "Cancel"), hold3});

    auto* cond = AddNode<DlgNodeConditional>(d, "Cond");
    auto* hold4 = AddNode<DlgNodeWait>(d, "Hold4");
    hold4->AddCondition(new DlgConditionInput);
    Chain(Id("Cond.chain"), {cond, AddNode<DlgNodeMarker>(d, "After"), hold4});
    DlgChoiceGraphChild<DlgConditionalCase>(*cond, cond->mCases, "K1", "K1n")->mVisCond.mScriptVisCond = "false";
    DlgChoiceGraphChild<DlgConditionalCase>(*cond, cond->mCases, "K2", "K2n");
    DlgChoiceGraphChild<DlgConditionalCase>(*cond, cond->mCases, "K3", "K3n");
    Chain(Id("K1"), {AddNode<DlgNodeMarker>(d, "K1n")});
    auto* k2w = AddNode<DlgNodeWait>(d, "K2w");
    k2w->AddCondition(new DlgConditionInput);
    Chain(Id("K2"), {AddNode<DlgNodeMarker>(d, "K2n"), k2w});
    Chain(Id("K3"), {AddNode<DlgNodeMarker>(d, "K3n")});

    Chain(Id("S.chain"), {AddNode<DlgNodeStart>(d, "S"), AddNode<DlgNodeExit>(d, "X")});
    return g;
}

} // namespace dlgtest
