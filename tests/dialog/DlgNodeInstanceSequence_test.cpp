// Sequence node instances: successive runs of play order, repeats, lifetimes and
// shuffles, the position kept in the state set (and saved games), and saved orders that no
// longer fit the node.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/SharedRandom.h"
#include "dialog/DlgExecutor.h"
#include "dialog/DlgNodeInstanceParallel.h"
#include "dialog/DlgNodeInstanceSequence.h"
#include "dialog/support/DlgRuntimeFixture.h"
#include "meta/support/MainSection.h"
#include "script/ScriptLoader.h"

namespace dlgsequencetest {

using namespace dlgtest;
using Element = DlgNodeSequence::Element;

struct DlgSeqElem {
    const char* id; // the element's chain is one marker "m<id>"
    int32_t repeat = Element::eOne;
    int32_t position = Element::eUnspecified;
    const char* script = ""; // a visibility script
};

class DlgSequenceRuns : public DlgRuntimeWorld {
protected:
    void TearDown() override {
        mGraph.Clear();
        DlgRuntimeWorld::TearDown();
    }

    // A graph whose node "seq" holds the elements, each leading to its marker.
    void Build(int32_t playback, int32_t lifetime, const std::vector<DlgSeqElem>& elements) {
        mIDs.clear();
        for (const DlgSeqElem& e : elements) mIDs.push_back(e.id);
        // A name of its own each time: a stored graph stays loaded under its name.
        const std::string name = "seq" + std::to_string(++mBuilds) + ".dlog";
        mGraph = StoreGraph(name.c_str(), [&](Dlg& g) {
            auto* seq = AddNode<DlgNodeSequence>(g, "seq");
            seq->mPlaybackMode = playback;
            seq->mLifetimeMode = lifetime;
            std::set<std::string> markers;
            for (const DlgSeqElem& e : elements) {
                const std::string marker = std::string("m") + e.id;
                auto* element = MakeChild<Element>(e.id, marker.c_str());
                element->mRepeat = e.repeat;
                element->mPlayPosition = e.position;
                element->mVisCond.mScriptVisCond = e.script;
                seq->mElements.AddChild(element);
                if (markers.insert(marker).second) Chain(Id(e.id), {AddNode<DlgNodeMarker>(g, marker.c_str())});
            }
        });
    }

    // Runs the sequence node once in mode; the element whose marker was counted, "-" for none.
    std::string RunOnce(int32_t mode = DlgContext::eRunPlay) {
        std::vector<int32_t> before;
        Ptr<DlgContext> probe = Root(DlgContext::eRunPlay, mGraph);
        for (const std::string& id : mIDs) before.push_back(probe->GetNodeVisitCount(Id(("m" + id).c_str())));
        DlgExecutor executor;
        executor.Run(Root(mode, mGraph), Id("seq"), true);
        executor.Update();
        for (size_t i = 0; i < mIDs.size(); ++i)
            if (probe->GetNodeVisitCount(Id(("m" + mIDs[i]).c_str())) > before[i]) return mIDs[i];
        return "-";
    }
    std::string Runs(int count) {
        std::string played;
        for (int i = 0; i < count; ++i) played += RunOnce() + " ";
        return played;
    }

    // A fresh instance of the node, as a visit makes it (its state loaded).
    Ptr<DlgNodeInstanceSequence> Instance(int32_t mode = DlgContext::eRunPlay) {
        DlgNode* node = mGraph.GetObject()->FindNode(Id("seq"));
        Ptr<DlgNodeInstance> made = node->CreateInstance(Root(mode, mGraph), Handle<Dlg>());
        return Ptr<DlgNodeInstanceSequence>(static_cast<DlgNodeInstanceSequence*>(made.get()));
    }

    Symbol Key(const char* name) { return Symbol(Id("seq").mID).Concat(name); }
    int32_t IntKey(const char* name) {
        int32_t value = -100;
        State().GetKeyValue(Key(name), value, false);
        return value;
    }
    void SetScriptGlobal(const char* text) { ScriptExecuteString(text); }

    Handle<Dlg> mGraph;
    std::vector<std::string> mIDs;
    int mBuilds = 0;
};

TEST_F(DlgSequenceRuns, SuccessiveRuns) {
    struct Case {
        const char* what;
        int32_t playback;
        int32_t lifetime;
        std::vector<DlgSeqElem> elements;
        int runs;
        const char* played;
    };
    const Case cases[] = {
        {"sequential looping", DlgNodeSequence::eSequential, DlgNodeSequence::eLooping,
         {{"1"}, {"2"}, {"3"}}, 6, "1 2 3 1 2 3 "},
        {"single pass", DlgNodeSequence::eSequential, DlgNodeSequence::eSingleSequence,
         {{"1"}, {"2"}}, 4, "1 2 - - "},
        {"repeat final", DlgNodeSequence::eSequential, DlgNodeSequence::eSingleSequenceRepeatFinal,
         {{"1"}, {"2"}}, 5, "1 2 2 2 2 "},
        {"eTwo on two visits in a row", DlgNodeSequence::eSequential, DlgNodeSequence::eLooping,
         {{"1", Element::eTwo}, {"2"}}, 6, "1 1 2 1 1 2 "},
        {"eMaxPlusOne seven times", DlgNodeSequence::eSequential, DlgNodeSequence::eLooping,
         {{"1", Element::eMaxPlusOne}, {"2"}}, 9, "1 1 1 1 1 1 1 2 1 "},
        {"first and last", DlgNodeSequence::eSequential, DlgNodeSequence::eLooping,
         {{"1", Element::eOne, Element::eLast}, {"2"}, {"3", Element::eOne, Element::eFirst}}, 6, "3 2 1 3 2 1 "},
        {"indefinitely stays", DlgNodeSequence::eSequential, DlgNodeSequence::eLooping,
         {{"1", Element::eIndefinitely}, {"2"}}, 3, "1 1 1 "},
        {"a repeat of no known value never plays", DlgNodeSequence::eSequential, DlgNodeSequence::eLooping,
         {{"1", 0}, {"2"}}, 3, "2 2 2 "},
        {"an unknown playback mode drops the middle", 7, DlgNodeSequence::eLooping,
         {{"1", Element::eOne, Element::eFirst}, {"2"}}, 3, "1 1 1 "},
        {"no elements", DlgNodeSequence::eSequential, DlgNodeSequence::eLooping, {}, 2, "- - "},
        {"every element invisible", DlgNodeSequence::eSequential, DlgNodeSequence::eLooping,
         {{"1", Element::eOne, Element::eUnspecified, "false"}, {"2", Element::eOne, Element::eUnspecified, "nil"}},
         2, "- - "},
    };
    for (const Case& c : cases) {
        State().ClearKeys(false);
        Build(c.playback, c.lifetime, c.elements);
        EXPECT_EQ(Runs(c.runs), c.played) << c.what;
    }
}

TEST_F(DlgSequenceRuns, CyclesCountWhenThePositionPassesTheEndAndASinglePassEndsInvisible) {
    Build(DlgNodeSequence::eSequential, DlgNodeSequence::eLooping, {{"1"}, {"2"}, {"3"}});
    const int32_t cycles[] = {0, 0, 1, 1, 1, 2};
    for (int32_t expected : cycles) {
        RunOnce();
        EXPECT_EQ(IntKey("complete cycles"), expected);
    }

    State().ClearKeys(false);
    Build(DlgNodeSequence::eSequential, DlgNodeSequence::eSingleSequence, {{"1"}, {"2"}});
    EXPECT_EQ(Runs(2), "1 2 ");
    bool finished = false;
    EXPECT_TRUE(State().GetKeyValue(Key("finished"), finished, false));
    EXPECT_TRUE(finished);
    Ptr<DlgNodeInstanceSequence> seq = Instance();
    EXPECT_FALSE(seq->IsVisible(*seq->GetNode(), Ptr<DlgContext>(seq.get())));
    // Clearing the state starts it over.
    State().ClearKeys(false);
    EXPECT_EQ(Runs(1), "1 ");
}

TEST_F(DlgSequenceRuns, AnInvisibleElementIsSkippedForThePassAndOfferedAgainOnTheNext) {
    SetScriptGlobal("gDlgSeqShow = false");
    Build(DlgNodeSequence::eSequential, DlgNodeSequence::eLooping,
          {{"1"}, {"2", Element::eOne, Element::eUnspecified, "gDlgSeqShow"}, {"3"}});
    EXPECT_EQ(RunOnce(), "1");
    SetScriptGlobal("gDlgSeqShow = true");
    EXPECT_EQ(Runs(4), "3 1 2 3 ");
}

TEST_F(DlgSequenceRuns, ShufflesKeepFirstAndLastAndNeverRepeatAcrossARebuild) {
    SharedRandom::Seed(77);
    Build(DlgNodeSequence::eShuffle, DlgNodeSequence::eLooping,
          {{"F", Element::eOne, Element::eFirst}, {"a"}, {"b"}, {"c"}, {"L", Element::eOne, Element::eLast}});
    std::string previousEnd;
    std::set<std::string> openers;
    for (int cycle = 0; cycle < 30; ++cycle) {
        std::vector<std::string> played;
        for (int i = 0; i < 5; ++i) played.push_back(RunOnce());
        ASSERT_EQ(played.front(), "F") << cycle;
        ASSERT_EQ(played.back(), "L") << cycle;
        std::set<std::string> middle(played.begin() + 1, played.end() - 1);
        ASSERT_EQ(middle, (std::set<std::string>{"a", "b", "c"})) << cycle;
        if (!previousEnd.empty()) {
            EXPECT_NE(played[1], previousEnd) << cycle;
        }
        previousEnd = played[3];
        openers.insert(played[1]);
    }
    EXPECT_EQ(openers.size(), 3u); // the draws do vary
    DlgObjID final;
    EXPECT_TRUE(State().GetKeyValue(Key("final shuffle"), final, false));
    EXPECT_EQ(final, Id(previousEnd.c_str()));
}

// Middle elements that all carry the id the last shuffle ended with: avoid-repeat gives up
// instead of drawing for ever.
TEST_F(DlgSequenceRuns, AShuffleOfOneRepeatedIdEnds) {
    Build(DlgNodeSequence::eShuffle, DlgNodeSequence::eLooping, {{"d"}, {"d"}, {"d"}});
    EXPECT_EQ(Runs(7), "d d d d d d d ");
}

TEST_F(DlgSequenceRuns, SilentChoicesUseNothing) {
    Build(DlgNodeSequence::eSequential, DlgNodeSequence::eLooping, {{"1", Element::eTwo}, {"2"}});
    EXPECT_EQ(RunOnce(), "1");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(RunOnce(DlgContext::eRunSilent), "-"); // markers count nothing silently
    Ptr<DlgNodeInstanceSequence> seq = Instance();
    DlgObjID active;
    EXPECT_TRUE(seq->HasActiveChild(active));
    EXPECT_EQ(active, Id("1"));
    ASSERT_EQ(seq->mPlayOrder.size(), 2u);
    EXPECT_EQ(seq->mPlayOrder[0]->miCurNumUsesRemaining, 1);
    EXPECT_EQ(IntKey("elem uses in cycle"), 1);
    seq = nullptr;
    EXPECT_EQ(Runs(3), "1 2 1 ");
}

TEST_F(DlgSequenceRuns, TheStateKeysAreTheNodeIdAndTheirNames) {
    Build(DlgNodeSequence::eSequential, DlgNodeSequence::eLooping, {{"1", Element::eThree}, {"2"}});
    RunOnce();
    PropertySet& state = State();
    EXPECT_NE(state.GetKeyValuePtr<int32_t>(Key("complete cycles"), false), nullptr);
    EXPECT_EQ(IntKey("cur elem index"), 0);
    EXPECT_NE(state.GetKeyValuePtr<bool>(Key("finished"), false), nullptr);
    EXPECT_NE(state.GetKeyValuePtr<DlgObjID>(Key("final shuffle"), false), nullptr);
    EXPECT_EQ(IntKey("elem uses in cycle"), 1);
    auto* data = state.GetKeyValuePtr<DCArray<DlgNodeInstanceSequence::ElemInstanceData>>(Key("elem data"), false);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->GetSize(), 2);
    EXPECT_EQ((*data)[0].mElemID, Id("1"));
    EXPECT_EQ((*data)[0].miCurNumUsesRemaining, 2);
    EXPECT_EQ((*data)[1].mElemID, Id("2"));
    EXPECT_EQ((*data)[1].miCurNumUsesRemaining, 1);
    // The node's key table names them too (3 is not used).
    DlgNode* node = mGraph.GetObject()->FindNode(Id("seq"));
    EXPECT_EQ(node->GetStateKey(6), Key("elem data"));
    EXPECT_EQ(node->GetStateKey(3), Symbol());
}

TEST_F(DlgSequenceRuns, AReloadedSaveGoesOnWithTheNextElement) {
    Build(DlgNodeSequence::eSequential, DlgNodeSequence::eLooping, {{"1"}, {"2"}, {"3"}});
    EXPECT_EQ(Runs(2), "1 2 ");
    const std::vector<uint8_t> saved = scenetest::StreamBytesOf(&State(), GetMetaClassDescription<PropertySet>());
    EXPECT_EQ(Runs(2), "3 1 ");
    State().ClearKeys(false);
    ASSERT_EQ(scenetest::ReadStream(&State(), GetMetaClassDescription<PropertySet>(), saved), eMetaOp_Succeed);
    EXPECT_EQ(Runs(2), "3 1 ");
}

// Saved state that does not fit is rebuilt: the first element plays, not the saved index's.
TEST_F(DlgSequenceRuns, SavedStateThatDoesNotFitIsRebuilt) {
    using Data = DCArray<DlgNodeInstanceSequence::ElemInstanceData>;
    auto entries = [](std::initializer_list<std::pair<const char*, int32_t>> list) {
        Data data;
        for (const auto& [id, uses] : list) {
            DlgNodeInstanceSequence::ElemInstanceData entry;
            entry.mElemID = Id(id);
            entry.miCurNumUsesRemaining = uses;
            data.PushBack(entry);
        }
        return data;
    };
    struct Case {
        const char* what;
        int32_t lifetime;
        Data data;
        bool cyclesAsString;
        const char* next;
    };
    const Case cases[] = {
        {"fits: the saved index plays", DlgNodeSequence::eLooping, entries({{"1", 1}, {"2", 1}, {"3", 1}}), false, "2"},
        {"an element removed", DlgNodeSequence::eLooping, entries({{"1", 1}, {"2", 1}}), false, "1"},
        {"an element added", DlgNodeSequence::eLooping, entries({{"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}}), false, "1"},
        {"an id not found", DlgNodeSequence::eLooping, entries({{"1", 1}, {"x", 1}, {"3", 1}}), false, "1"},
        {"unlimited uses an eOne does not give", DlgNodeSequence::eLooping, entries({{"1", -1}, {"2", 1}, {"3", 1}}),
         false, "1"},
        {"unlimited uses of the final element", DlgNodeSequence::eSingleSequenceRepeatFinal,
         entries({{"1", 1}, {"2", 1}, {"3", -1}}), false, "2"},
        {"a key of another type", DlgNodeSequence::eLooping, entries({{"1", 1}, {"2", 1}, {"3", 1}}), true, "1"},
    };
    for (const Case& c : cases) {
        State().ClearKeys(false);
        Build(DlgNodeSequence::eSequential, c.lifetime, {{"1"}, {"2"}, {"3"}});
        if (c.cyclesAsString) State().SetKeyValue(Key("complete cycles"), String("0"), true);
        else State().SetKeyValue(Key("complete cycles"), int32_t(0), true);
        State().SetKeyValue(Key("cur elem index"), int32_t(1), true);
        State().SetKeyValue(Key("elem data"), c.data, true);
        EXPECT_EQ(RunOnce(), c.next) << c.what;
    }
    // Elem data of another type reads as no order, which is rebuilt.
    State().ClearKeys(false);
    State().SetKeyValue(Key("complete cycles"), int32_t(0), true);
    State().SetKeyValue(Key("cur elem index"), int32_t(1), true);
    State().SetKeyValue(Key("elem data"), int32_t(5), true);
    EXPECT_EQ(Runs(2), "1 2 ");
    EXPECT_NE(State().GetKeyValuePtr<Data>(Key("elem data"), false), nullptr);
}

// The element records' members, and the stored order: the count, then each entry's id and
// uses, in play order.
TEST_F(DlgSequenceRuns, TheElementRecordsAndTheirStoredOrder) {
    using SeqData = DlgNodeInstanceSequence::ElemInstanceData;
    using ParData = DlgNodeInstanceParallel::ElemInstanceData;
    auto members = [](MetaClassDescription* d) {
        std::string list;
        for (MetaMemberDescription* m = d->mpFirstMember; m; m = m->mpNextMember)
            list += std::string(m->mpName) + ":" + m->mpGetTypeDesc()->GetTypeName().c_str() + "/" +
                    std::to_string(m->mFlags & 0xFFFF) + " ";
        return list;
    };
    EXPECT_EQ(members(GetMetaClassDescription<SeqData>()), "mElemID:DlgObjID/0 miCurNumUsesRemaining:int/0 ");
    EXPECT_EQ(members(GetMetaClassDescription<ParData>()), "mElemID:DlgObjID/0 ");
    EXPECT_EQ(GetMetaClassDescription<DCArray<SeqData>>()->GetTypeName(),
              String("DCArray<DlgNodeInstanceSequence::ElemInstanceData>"));

    DCArray<SeqData> order;
    SeqData a{Id("a"), 2}, b{Id("b"), -1};
    order.PushBack(a);
    order.PushBack(b);
    DlgObjID ids[] = {Id("a"), Id("b")};
    // Each id in a block of its own.
    auto id = [&](int i) { return ByteBuilder().Bytes(MainSectionOf(&ids[i], GetMetaClassDescription<DlgObjID>())); };
    ByteBuilder expected;
    expected.U32(2).Block(id(0)).U32(2).Block(id(1)).U32(uint32_t(-1));
    EXPECT_EQ(MainSectionOf(&order, GetMetaClassDescription<DCArray<SeqData>>()), expected.Get());
    DCArray<SeqData> read;
    ASSERT_EQ(ReadSection(&read, GetMetaClassDescription<DCArray<SeqData>>(), expected.Get()), eMetaOp_Succeed);
    ASSERT_EQ(read.GetSize(), 2);
    EXPECT_EQ(read[1].mElemID, Id("b"));
    EXPECT_EQ(read[1].miCurNumUsesRemaining, -1);
}

// A stored element array that claims 4 billion entries in a few bytes fails to read.
TEST_F(DlgSequenceRuns, AStoredOrderClaimingBillionsOfEntriesFails) {
    ByteBuilder keys;
    keys.U32(1).Sym("seq.elem data").U32(0xEE6B2800u).U64(Id("1").Value()).U32(1);
    ByteBuilder set;
    set.U32(1).U32(0).U32(0).U32(1).Sym("DCArray<DlgNodeInstanceSequence::ElemInstanceData>").Block(keys);
    GetMetaClassDescription<DCArray<DlgNodeInstanceSequence::ElemInstanceData>>();
    PropertySet read;
    EXPECT_NE(ReadSection(&read, GetMetaClassDescription<PropertySet>(), set.Get()), eMetaOp_Succeed);
}

} // namespace dlgsequencetest
