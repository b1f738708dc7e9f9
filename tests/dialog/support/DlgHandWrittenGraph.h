#pragma once
// A "dlog" graph written byte by byte from the stored member lists (no writer involved), and
// the same graph built in memory. One folder heads a chain through every node kind of the
// graph model but choices; the composite kinds hold children, the wait node conditions of
// all three kinds. No test framework needed: the fuzz harness seeds with it too.
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "dialog/DlgCondition.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeKinds.h"
#include "dialog/support/DlgGraphBuild.h"
#include "meta/support/ByteBuilder.h"
#include "resource/Handle.h"
#include "stream/ResourceAddress.h"

namespace dlgtest {

// The chain's nodes in stored order: kind class, node name.
struct HandWrittenDlogNode {
    const char* kind;
    const char* name;
};
inline constexpr HandWrittenDlogNode kHandWrittenDlogNodes[] = {
    {"DlgNodeStart", "start"},   {"DlgNodeCancelChoices", "cancel"}, {"DlgNodeChore", "chore"},
    {"DlgNodeConditional", "cond"}, {"DlgNodeExchange", "talk"},     {"DlgNodeIdle", "idle"},
    {"DlgNodeJump", "jump"},     {"DlgNodeLogic", "logic"},          {"DlgNodeMarker", "mark"},
    {"DlgNodeNotes", "notes"},   {"DlgNodeParallel", "par"},         {"DlgNodeScript", "script"},
    {"DlgNodeSequence", "seq"},  {"DlgNodeText", "text"},            {"DlgNodeWait", "wait"},
    {"DlgNodeExit", "exit"},
};
inline constexpr int kHandWrittenDlogNodeCount = int(std::size(kHandWrittenDlogNodes));

namespace handwritten {

inline constexpr uint64_t kNullID = 0x988d0903f713877bull; // Symbol of "_*_**_TheEnd_**_*_"

inline ByteBuilder Blocked(const ByteBuilder& content) { return ByteBuilder().Block(content); }

// DlgObjIDOwner: a block holding the DlgObjID's block holding its Symbol.
inline ByteBuilder IDOwner(const char* id) {
    ByteBuilder sym;
    if (id) sym.Sym(id);
    else sym.U64(kNullID);
    return Blocked(Blocked(sym));
}

// DlgNodeLink: the owner part, then the bare required chain-context type.
inline ByteBuilder Link(const char* id, uint32_t ccType) {
    return Blocked(ByteBuilder().Bytes(IDOwner(id).Get()).U32(ccType));
}

// The visibility part with nothing set: dies-off '0', flags, downstream (flags, -999), script.
inline ByteBuilder Visibility() {
    ByteBuilder downstream;
    downstream.U32(0).U32(uint32_t(-999));
    ByteBuilder vis;
    vis.U8('0').U32(0).Block(downstream).Block(ByteBuilder().Str(""));
    return Blocked(Blocked(vis));
}

// The property part without sets: the props' flags word alone.
inline ByteBuilder Props() { return Blocked(Blocked(ByteBuilder().U32(0))); }

inline ByteBuilder TaskOwnerPart() { return Blocked(ByteBuilder().U32(0)); }

inline ByteBuilder HandleName(const char* name) { return Blocked(ByteBuilder().Sym(name)); }

inline ByteBuilder Text(const char* text) { return Blocked(ByteBuilder().Str(text)); }

inline ByteBuilder Bool(bool v) { return ByteBuilder().U8(v ? '1' : '0'); }

// Baseclass_DlgNode: id, visibility, properties, task id, prev, next, name, flags, type.
inline ByteBuilder NodePart(const char* name, const char* prev, const char* next, uint32_t flags) {
    ByteBuilder b;
    b.Bytes(IDOwner(name).Get())
        .Bytes(Visibility().Get())
        .Bytes(Props().Get())
        .Bytes(TaskOwnerPart().Get())
        .Bytes(Link(prev, 1).Get())
        .Bytes(Link(next, 1).Get())
        .Sym(name)
        .U32(flags)
        .U32(1);
    return Blocked(b);
}

// Baseclass_DlgChild: chain head (id, link), name, visibility, properties, parent link.
inline ByteBuilder ChildPart(const char* id, const char* head) {
    ByteBuilder chainHead;
    chainHead.Bytes(IDOwner(id).Get()).Bytes(Link(head, 1).Get());
    ByteBuilder b;
    b.Block(chainHead).Sym(id).Bytes(Visibility().Get()).Bytes(Props().Get()).Bytes(Link(nullptr, 1).Get());
    return Blocked(b);
}

// A logic group of the default rule: operator, items, groups, group operator, type, name "0".
inline ByteBuilder RuleGroup(uint32_t type) {
    ByteBuilder g;
    g.U32(1).Block(ByteBuilder().U32(0)).Block(ByteBuilder().U32(0)).U32(1).U32(type).Block(ByteBuilder().Str("0"));
    return Blocked(g);
}

// A new rule: name, runtime property name, flags 3, conditions, actions, else, agent category.
inline ByteBuilder DefaultRule() {
    ByteBuilder r;
    r.Bytes(Text("").Get())
        .Bytes(Text("").Get())
        .U32(3)
        .Bytes(RuleGroup(1).Get())
        .Bytes(RuleGroup(2).Get())
        .Bytes(RuleGroup(2).Get())
        .Bytes(Text("").Get());
    return Blocked(r);
}

inline ByteBuilder ConditionPart(const char* id) { return Blocked(IDOwner(id)); }

// Criteria: test type, flags threshold, criteria threshold, default result (each a wrapper
// in its block), class flags, class ids.
inline ByteBuilder Criteria(uint32_t test, uint32_t defaultResult, std::vector<uint32_t> ids) {
    ByteBuilder set;
    set.U32(uint32_t(ids.size()));
    for (uint32_t id : ids) set.U32(id);
    ByteBuilder c;
    c.Block(ByteBuilder().U32(test))
        .Block(ByteBuilder().U32(1))
        .Block(ByteBuilder().U32(2))
        .Block(ByteBuilder().U32(defaultResult))
        .U32(0x10)
        .Block(set);
    return Blocked(c);
}

// A node's child set: the set class's base part in its block, holding the count, then each
// child's class Symbol and the child.

// A node's own members after the class Symbol, by kind.
inline ByteBuilder NodeBody(int index) {
    const char* name = kHandWrittenDlogNodes[index].name;
    const char* prev = index == 0 ? "start.chain" : kHandWrittenDlogNodes[index - 1].name;
    const char* next = index + 1 < kHandWrittenDlogNodeCount ? kHandWrittenDlogNodes[index + 1].name : nullptr;
    const ByteBuilder node = NodePart(name, prev, next, index == 0 ? 4 : 0);
    const std::string_view kind = kHandWrittenDlogNodes[index].kind;
    ByteBuilder b;
    if (kind == "DlgNodeCancelChoices") return b.Bytes(node.Get()).U32(2);
    if (kind == "DlgNodeChore")
        return b.Bytes(HandleName("wave.chore").Get()).U32(50).Bytes(Bool(true).Get()).Bytes(node.Get());
    if (kind == "DlgNodeConditional") {
        ByteBuilder set;
        set.U32(1).Sym("DlgConditionalCase").Bytes(ChildPart("cond/one", "mark").Get());
        return b.Bytes(node.Get()).Block(Blocked(set));
    }
    if (kind == "DlgNodeExchange") {
        ByteBuilder entries;
        entries.U32(2).U32(1).U32(1).U32(2).U32(2);
        return b.F32(10.5f).Bytes(HandleName("talk.chore").Get()).Bytes(node.Get()).Block(entries);
    }
    if (kind == "DlgNodeIdle")
        return b.Bytes(node.Get()).Bytes(HandleName("idle.chore").Get()).U32(2).U32(1).F32(0.5f).U32(3).U32(2);
    if (kind == "DlgNodeJump")
        return b.Bytes(node.Get())
            .Bytes(Link("start", 2).Get())
            .Sym("start")
            .U32(1)  // to name
            .U32(2)  // jump, execute and return
            .U32(0)  // choice transparency
            .U32(2)  // obey visibility
            .Bytes(HandleName("other.dlog").Get());
    if (kind == "DlgNodeLogic") return b.Bytes(node.Get()).Bytes(DefaultRule().Get());
    if (kind == "DlgNodeNotes") return b.Bytes(node.Get()).Bytes(Text("remember").Get());
    if (kind == "DlgNodeParallel") {
        ByteBuilder set;
        set.U32(1).Sym("DlgNodeParallel::PElement").Bytes(ChildPart("par/a", "mark").Get());
        return b.Bytes(node.Get()).Block(Blocked(set)).Bytes(Criteria(1, 2, {}).Get());
    }
    if (kind == "DlgNodeScript")
        return b.Bytes(node.Get()).Bytes(Text("print(1)").Get()).Bytes(Bool(true).Get()).Bytes(Bool(false).Get());
    if (kind == "DlgNodeSequence") {
        ByteBuilder set;
        set.U32(2)
            .Sym("DlgNodeSequence::Element")
            .Bytes(ChildPart("seq/e1", "mark").Get())
            .U32(4) // three plays
            .U32(2) // first
            .Sym("DlgNodeSequence::Element")
            .Bytes(ChildPart("seq/e2", "exit").Get())
            .U32(8) // the bound itself, as stored
            .U32(1);
        return b.Bytes(node.Get()).Block(Blocked(set)).U32(2).U32(1).Bytes(Criteria(2, 3, {4, 7}).Get());
    }
    if (kind == "DlgNodeText") return b.Bytes(node.Get()).Block(ByteBuilder().U32(42)); // the record id
    if (kind == "DlgNodeWait") {
        ByteBuilder conditions;
        conditions.U32(3)
            .Sym("DlgConditionTime")
            .Bytes(ConditionPart("wait/time").Get())
            .U32(2)
            .F32(3.0f)
            .Sym("DlgConditionRule")
            .Bytes(ConditionPart("wait/rule").Get())
            .Bytes(DefaultRule().Get())
            .Sym("DlgConditionInput")
            .Bytes(ConditionPart("wait/input").Get());
        return b.Bytes(node.Get()).Block(conditions);
    }
    return b.Bytes(node.Get()); // start, marker, exit
}

} // namespace handwritten

// The graph's main section.
inline std::vector<uint8_t> HandWrittenDlogSection() {
    using namespace handwritten;
    ByteBuilder langDB;
    langDB.Block(ByteBuilder().U32(uint32_t(-1)))          // UID::Owner
        .Block(ByteBuilder().U32(1))                       // UID::Generator
        .Block(ByteBuilder().U32(0))                       // resources
        .Block(ByteBuilder().Block(ByteBuilder().U32(0)).Block(ByteBuilder().U32(0))) // registry
        .U32(0)                                            // flags
        .U32(0)                                            // project id
        .Block(ByteBuilder().U32(0));                      // expanded id ranges
    ByteBuilder b;
    b.Bytes(IDOwner("fixture.dlog").Get())
        .Bytes(TaskOwnerPart().Get())
        .Bytes(Text("fixture.dlog").Get())
        .U32(1)                            // version
        .Bytes(Blocked(ByteBuilder().Sym("main")).Get()) // default folder
        .Block(langDB)
        .U32(7)                            // project id
        .U64(0)                            // resource location
        .U32(4)                            // chronology
        .U32(0)                            // flags
        .Block(ByteBuilder().U8('0'));     // dependencies
    ByteBuilder children;
    children.U32(1).Sym("DlgFolderChild").Bytes(ChildPart("start.chain", "start").Get());
    b.U32(1)
        .Bytes(IDOwner("main").Get())
        .Bytes(Props().Get())
        .Block(children)
        .Bytes(TaskOwnerPart().Get())
        .Sym("main");
    b.U32(uint32_t(kHandWrittenDlogNodeCount));
    for (int i = 0; i < kHandWrittenDlogNodeCount; ++i) b.Sym(kHandWrittenDlogNodes[i].kind).Bytes(NodeBody(i).Get());
    return b.Get();
}

// The same graph built in memory. Free it with DeleteGraph.
inline Dlg* BuildHandWrittenDlogGraph() {
    Dlg* g = NewGraph();
    g->mDlgObjID = Id("fixture.dlog");
    g->mName = "fixture.dlog";
    g->mDefFolderID = Id("main");
    g->mProjectID = 7;
    g->mChronology = 4;
    AddFolder(*g, "main", {"start"});

    std::vector<DlgNode*> chain;
    chain.push_back(AddNode<DlgNodeStart>(*g, "start"));
    chain.push_back(AddNode<DlgNodeCancelChoices>(*g, "cancel"));
    static_cast<DlgNodeCancelChoices*>(chain.back())->mCancelGroup = 2;
    auto* chore = AddNode<DlgNodeChore>(*g, "chore");
    chore->mChore = Handle<Chore>(ResourceAddress("wave.chore"));
    chore->mPriority = 50;
    chore->mLooping = true;
    chain.push_back(chore);
    auto* cond = AddNode<DlgNodeConditional>(*g, "cond");
    cond->mCases.AddChild(MakeChild<DlgConditionalCase>("cond/one", "mark"));
    chain.push_back(cond);
    auto* talk = AddNode<DlgNodeExchange>(*g, "talk");
    talk->mPriority = 10.5f;
    talk->mhChore = Handle<Chore>(ResourceAddress("talk.chore"));
    talk->mEntries.EmplaceBack(DlgNodeExchange::Entry{1, DlgNodeExchange::Entry::eLine});
    talk->mEntries.EmplaceBack(DlgNodeExchange::Entry{2, DlgNodeExchange::Entry::eNote});
    chain.push_back(talk);
    auto* idle = AddNode<DlgNodeIdle>(*g, "idle");
    idle->mhIdle = Handle<Chore>(ResourceAddress("idle.chore"));
    idle->mOverrideOptionTime = DlgNodeIdle::eOverride;
    idle->mOverrideOptionStyle = DlgNodeIdle::eUseDefaults;
    idle->mTransitionTimeOverride = 0.5f;
    idle->mTransitionStyleOverride = 3;
    idle->mIdleSlot = 2;
    chain.push_back(idle);
    auto* jump = AddNode<DlgNodeJump>(*g, "jump");
    jump->mJumpToLink = DlgNodeLink(Id("start"), 2);
    jump->mJumpToName = Symbol("start");
    jump->mJumpTargetClass = DlgNodeJump::eToName;
    jump->mJumpBehavior = DlgNodeJump::eJumpExecuteAndReturn;
    jump->mVisibilityBehavior = DlgNodeJump::eObeyVisibility;
    jump->mhJumpToDlg = Handle<Dlg>(ResourceAddress("other.dlog"));
    chain.push_back(jump);
    chain.push_back(AddNode<DlgNodeLogic>(*g, "logic"));
    chain.push_back(AddNode<DlgNodeMarker>(*g, "mark"));
    auto* notes = AddNode<DlgNodeNotes>(*g, "notes");
    notes->mNoteText = "remember";
    chain.push_back(notes);
    auto* par = AddNode<DlgNodeParallel>(*g, "par");
    par->mPElements.AddChild(MakeChild<DlgNodeParallel::PElement>("par/a", "mark"));
    par->mElemUseCriteria.mCriteriaThreshold.mVal = DlgNodeCriteria::EnumThresholdT::eAll;
    par->mElemUseCriteria.mClassFlags.mFlags = 0x10;
    chain.push_back(par);
    auto* script = AddNode<DlgNodeScript>(*g, "script");
    script->mScriptText = "print(1)";
    script->mbBlocking = true;
    script->mbExecuteOnInstanceRetire = false;
    chain.push_back(script);
    auto* seq = AddNode<DlgNodeSequence>(*g, "seq");
    auto* e1 = MakeChild<DlgNodeSequence::Element>("seq/e1", "mark");
    e1->mRepeat = DlgNodeSequence::Element::eThree;
    e1->mPlayPosition = DlgNodeSequence::Element::eFirst;
    auto* e2 = MakeChild<DlgNodeSequence::Element>("seq/e2", "exit");
    e2->mRepeat = DlgNodeSequence::Element::eMaxPlusOne;
    e2->mPlayPosition = DlgNodeSequence::Element::eUnspecified;
    seq->mElements.AddChild(e1);
    seq->mElements.AddChild(e2);
    seq->mPlaybackMode = DlgNodeSequence::eShuffle;
    seq->mLifetimeMode = DlgNodeSequence::eLooping;
    seq->mElemUseCriteria.mTestType.mVal = DlgNodeCriteria::EnumTestT::eForbidden;
    seq->mElemUseCriteria.mCriteriaThreshold.mVal = DlgNodeCriteria::EnumThresholdT::eAll;
    seq->mElemUseCriteria.mDefaultResult.mVal = DlgNodeCriteria::EnumDefaultResultT::eDefaultToNotPassUnlessTransparent;
    seq->mElemUseCriteria.mClassFlags.mFlags = 0x10;
    seq->mElemUseCriteria.AddClassID(4);
    seq->mElemUseCriteria.AddClassID(7);
    chain.push_back(seq);
    auto* text = AddNode<DlgNodeText>(*g, "text");
    text->mLangResProxy = LanguageResProxy(42);
    chain.push_back(text);
    auto* wait = AddNode<DlgNodeWait>(*g, "wait");
    auto* time = new DlgConditionTime();
    time->mDlgObjID = Id("wait/time");
    time->mDurationClass = DlgConditionTime::eIndefinitely;
    time->mSeconds = 3.0f;
    auto* rule = new DlgConditionRule();
    rule->mDlgObjID = Id("wait/rule");
    auto* input = new DlgConditionInput();
    input->mDlgObjID = Id("wait/input");
    wait->AddCondition(time);
    wait->AddCondition(rule);
    wait->AddCondition(input);
    chain.push_back(wait);
    chain.push_back(AddNode<DlgNodeExit>(*g, "exit"));

    // Every node links to its neighbours; the first heads the folder's chain.
    for (size_t i = 0; i < chain.size(); ++i) {
        chain[i]->mPrev = DlgNodeLink(i == 0 ? Id("start.chain") : chain[i - 1]->mDlgObjID, 1);
        if (i + 1 < chain.size()) chain[i]->mNext = DlgNodeLink(chain[i + 1]->mDlgObjID, 1);
    }
    chain[0]->mFlags.Set(DlgNode::kFlagChainHead);
    return g;
}

} // namespace dlgtest
