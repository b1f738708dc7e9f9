// Every node and child kind through the binary and the JSON meta streams, and damaged
// stored kinds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeKinds.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "stream/ResourceAddress.h"

namespace {

class DlgNodeKindsStored : public scenetest::SceneFixture {};

MetaClassDescription* DlgExchangeDesc() { return ::GetMetaClassDescription<DlgNodeExchange>(); }

template <class T> T* DlgStoredNew() { return static_cast<T*>(::GetMetaClassDescription<T>()->NewObject()); }

// Gives the node and child parts values that differ from their defaults.
void DlgStoredMarkNode(DlgNode& node) {
    node.mDlgObjID = DlgObjID(String("node"));
    node.mName = Symbol("name");
    node.mNext = DlgNodeLink(DlgObjID(String("next")), 2);
    node.mChainContextTypeID = 2;
}

template <class C> C* DlgStoredChild(const char* id) {
    C* child = DlgStoredNew<C>();
    child->mDlgObjID = DlgObjID(String(id));
    child->mName = Symbol(id);
    child->mLink = DlgNodeLink(DlgObjID(String(std::string(id) + "-target")), 2);
    return child;
}

struct DlgStoredRow {
    const char* kind;
    std::function<void()> check;
};

// Writes a filled object, reads it back through both streams and writes the copies again.
template <class T> void DlgStoredRoundTrip(const std::function<void(T&)>& fill) {
    MetaClassDescription* desc = ::GetMetaClassDescription<T>();
    T* source = DlgStoredNew<T>();
    DlgStoredMarkNode(*source);
    fill(*source);
    const std::vector<uint8_t> bytes = MainSectionOf(source, desc);
    T* binary = DlgStoredNew<T>();
    EXPECT_EQ(ReadSection(binary, desc, bytes), eMetaOp_Succeed);
    EXPECT_EQ(MainSectionOf(binary, desc), bytes);
    T* json = DlgStoredNew<T>();
    scenetest::JsonRoundTrip(source, json, desc);
    EXPECT_EQ(MainSectionOf(json, desc), bytes);
    for (T* obj : {source, binary, json}) desc->DeleteObject(obj);
}

template <class T> DlgStoredRow DlgStoredKind(const char* kind, std::function<void(T&)> fill) {
    return {kind, [fill] { DlgStoredRoundTrip<T>(fill); }};
}

TEST_F(DlgNodeKindsStored, EveryKindRoundTripsThroughBinaryAndJson) {
    const std::vector<DlgStoredRow> rows = {
        DlgStoredKind<DlgNodeCancelChoices>("Cancel Choices", [](auto& n) { n.mCancelGroup = 3; }),
        DlgStoredKind<DlgNodeChoices>("Choices",
                                      [](auto& n) {
                                          auto* choice = DlgStoredChild<DlgChoice>("c1");
                                          choice->AddCondition(new DlgConditionInput());
                                          n.mChoices.AddChild(choice);
                                          n.mPreChoice.AddChild(DlgStoredChild<DlgChoicesChildPre>("pre"));
                                          n.mPostChoice.AddChild(DlgStoredChild<DlgChoicesChildPost>("post"));
                                      }),
        DlgStoredKind<DlgNodeConditional>("Conditional",
                                          [](auto& n) {
                                              n.mCases.AddChild(DlgStoredChild<DlgConditionalCase>("a"));
                                              n.mCases.AddChild(DlgStoredChild<DlgConditionalCase>("b"));
                                          }),
        DlgStoredKind<DlgNodeChore>("Chore",
                                    [](auto& n) {
                                        n.mChore = Handle<Chore>(ResourceAddress("wave.chore"));
                                        n.mPriority = 5;
                                        n.mLooping = true;
                                    }),
        DlgStoredKind<DlgNodeExchange>("Exchange",
                                       [](auto& n) {
                                           n.mPriority = 1.5f;
                                           n.mhChore = Handle<Chore>(ResourceAddress("talk.chore"));
                                           const int32_t key = n.GetLines().GetNextUniqueID(true);
                                           n.GetLines().mLines[key].mLangResProxy = LanguageResProxy(20);
                                           Note* note = nullptr;
                                           n.GetNotes().AddNote(&note);
                                           n.mEntries.EmplaceBack(DlgNodeExchange::Entry{key, 1});
                                           n.mEntries.EmplaceBack(DlgNodeExchange::Entry{note->GetUniqueID(), 2});
                                       }),
        DlgStoredKind<DlgNodeExit>("Exit", [](auto&) {}),
        DlgStoredKind<DlgNodeIdle>("Idle",
                                   [](auto& n) {
                                       n.mhIdle = Handle<Chore>(ResourceAddress("idle.chore"));
                                       n.mOverrideOptionTime = 2;
                                       n.mOverrideOptionStyle = 2;
                                       n.mTransitionTimeOverride = 1.0f;
                                       n.mTransitionStyleOverride = 3;
                                       n.mIdleSlot = 2;
                                   }),
        DlgStoredKind<DlgNodeJump>("Jump",
                                   [](auto& n) {
                                       n.mJumpToLink = DlgNodeLink(DlgObjID(String("far")), 3);
                                       n.mJumpToName = Symbol("far");
                                       n.mJumpTargetClass = 2;
                                       n.mJumpBehavior = 2;
                                       n.mChoiceTransparency = 4;
                                       n.mVisibilityBehavior = 3;
                                       n.mhJumpToDlg = Handle<Dlg>(ResourceAddress("other.dlog"));
                                   }),
        DlgStoredKind<DlgNodeLogic>("Logic", [](auto& n) { n.mRule.mName = String("rule"); }),
        DlgStoredKind<DlgNodeNotes>("Notes", [](auto& n) { n.mNoteText = String("remember"); }),
        DlgStoredKind<DlgNodeMarker>("Marker", [](auto&) {}),
        DlgStoredKind<DlgNodeScript>("Script",
                                     [](auto& n) {
                                         n.mScriptText = String("print(1)");
                                         n.mbBlocking = true;
                                         n.mbExecuteOnInstanceRetire = true;
                                     }),
        DlgStoredKind<DlgNodeSequence>("Sequence",
                                       [](auto& n) {
                                           auto* e = DlgStoredChild<DlgNodeSequence::Element>("e");
                                           e->mRepeat = 1;
                                           e->mPlayPosition = 2;
                                           n.mElements.AddChild(e);
                                           n.mPlaybackMode = 2;
                                           n.mLifetimeMode = 2;
                                           n.mElemUseCriteria.AddClassID(12);
                                           n.mElemUseCriteria.mTestType.mVal = 2;
                                       }),
        DlgStoredKind<DlgNodeParallel>("Parallel",
                                       [](auto& n) {
                                           n.mPElements.AddChild(DlgStoredChild<DlgNodeParallel::PElement>("p"));
                                           n.mElemUseCriteria.mClassFlags.mFlags = 0x40;
                                       }),
        DlgStoredKind<DlgNodeStart>("Start", [](auto&) {}),
        DlgStoredKind<DlgNodeText>("Text", [](auto& n) { n.mLangResProxy = LanguageResProxy(77); }),
        DlgStoredKind<DlgNodeWait>("Wait",
                                   [](auto& n) {
                                       auto* time = new DlgConditionTime();
                                       time->mSeconds = 2.0f;
                                       n.AddCondition(time);
                                   }),
    };
    ASSERT_EQ(rows.size(), 17u);
    for (const DlgStoredRow& r : rows) {
        SCOPED_TRACE(r.kind);
        r.check();
    }
}

// How many "Dlg System" lines say text.
int DlgStoredReports(const std::string& text) {
    int n = 0;
    for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) {
        const ConsoleBase::Line line = GetEngineConsole()->GetLine(i);
        n += line.mChannel == "Dlg System" && std::string(line.mText.c_str()) == text;
    }
    return n;
}

TEST_F(DlgNodeKindsStored, DamagedKindsFailWithoutOverreaching) {
    // The parts before the damaged member, written from fresh nodes.
    DlgNodeExchange exchange;
    DlgNodeSequence sequence;
    DlgNodeConditional conditional;
    DlgNodeChoices choices;
    const std::vector<uint8_t> handle = MainSectionOf(&exchange.mhChore, ::GetMetaClassDescription<Handle<Chore>>());
    auto nodePart = [](DlgNode& n) {
        return ByteBuilder().Block(
            ByteBuilder().Bytes(MainSectionOf(static_cast<DlgNode*>(&n), ::GetMetaClassDescription<DlgNode>())));
    };
    auto exchangeWith = [&](const ByteBuilder& entries) {
        return ByteBuilder().F32(1.0f).Block(ByteBuilder().Bytes(handle)).Bytes(nodePart(exchange).Get()).Block(entries);
    };
    // A set member: the set's base block around the count and children.
    auto set = [](const ByteBuilder& children) { return ByteBuilder().Block(ByteBuilder().Block(children)); };
    const std::vector<uint8_t> pelement = [] {
        DlgNodeParallel::PElement p;
        return MainSectionOf(&p, ::GetMetaClassDescription<DlgNodeParallel::PElement>());
    }();
    const std::vector<uint8_t> aCase = [] {
        DlgConditionalCase c;
        return MainSectionOf(&c, ::GetMetaClassDescription<DlgConditionalCase>());
    }();
    ::GetMetaClassDescription<DlgNodeParallel::PElement>();
    ::GetMetaClassDescription<DlgConditionalCase>();

    struct Row {
        const char* what;
        MetaClassDescription* desc;
        std::vector<uint8_t> bytes;
        const char* report;
    };
    const Row rows[] = {
        {"exchange entry count of 4 billion", DlgExchangeDesc(), exchangeWith(ByteBuilder().U32(0xFFFFFFF0u).U32(1)).Get(),
         nullptr},
        {"sequence element count of 4 billion", ::GetMetaClassDescription<DlgNodeSequence>(),
         ByteBuilder().Bytes(nodePart(sequence).Get()).Bytes(set(ByteBuilder().U32(0xFFFFFFF0u)).Get()).Get(), nullptr},
        {"sequence holding a parallel element", ::GetMetaClassDescription<DlgNodeSequence>(),
         ByteBuilder()
             .Bytes(nodePart(sequence).Get())
             .Bytes(set(ByteBuilder().U32(1).Sym("DlgNodeParallel::PElement").Bytes(pelement)).Get())
             .Get(),
         "Stored child of class DlgNodeParallel::PElement is not a DlgNodeSequence::Element"},
        {"conditional holding a parallel element", ::GetMetaClassDescription<DlgNodeConditional>(),
         ByteBuilder()
             .Bytes(nodePart(conditional).Get())
             .Bytes(set(ByteBuilder().U32(1).Sym("DlgNodeParallel::PElement").Bytes(pelement)).Get())
             .Get(),
         "Stored child of class DlgNodeParallel::PElement is not a DlgConditionalCase"},
        {"choices holding a case", ::GetMetaClassDescription<DlgNodeChoices>(),
         ByteBuilder()
             .Bytes(nodePart(choices).Get())
             .Bytes(set(ByteBuilder().U32(1).Sym("DlgConditionalCase").Bytes(aCase)).Get())
             .Get(),
         "Stored child of class DlgConditionalCase is not a DlgChoice"},
    };
    ASSERT_TRUE(CreateEngineConsole(false));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        GetEngineConsole()->ClearLines();
        void* obj = r.desc->NewObject();
        EXPECT_EQ(ReadSection(obj, r.desc, r.bytes), eMetaOp_Fail);
        if (r.report) {
            EXPECT_EQ(DlgStoredReports(r.report), 1);
        }
        r.desc->DeleteObject(obj);
    }
    DestroyEngineConsole();

    // An entry naming a line or note the node does not hold is kept and finds nothing.
    DlgNodeExchange dangling;
    const std::vector<uint8_t> bytes =
        exchangeWith(ByteBuilder().U32(2).U32(5).U32(1).U32(6).U32(2)).Get();
    ASSERT_EQ(ReadSection(&dangling, DlgExchangeDesc(), bytes), eMetaOp_Succeed);
    ASSERT_EQ(dangling.mEntries.GetSize(), 2);
    EXPECT_EQ(dangling.mEntries[0].mID, 5);
    EXPECT_EQ(dangling.PeekLines(), nullptr);
    EXPECT_EQ(dangling.GetLine(5), nullptr);
    EXPECT_EQ(dangling.GetNotes().GetNote(6), nullptr);
    Set<int32_t> ids;
    EXPECT_EQ(dangling.CollectLangResIDs(ids), 0);
}

} // namespace
