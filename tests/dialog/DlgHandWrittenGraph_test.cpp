// A "dlog" graph written by hand from the stored member lists: it reads into the graph built
// in memory, writes back the same bytes through the binary and the JSON stream, and every
// truncation and seeded mutation of it loads or fails cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dialog/DlgClassRegistry.h"
#include "dialog/support/DlgGraphFixture.h"
#include "dialog/support/DlgHandWrittenGraph.h"
#include "meta/Meta.h"
#include "scene/support/SceneStreams.h"

namespace dlghandwrittentest {

using namespace dlgtest;

class DlgHandWrittenGraph : public GraphWorld {
protected:
    void SetUp() override {
        GraphWorld::SetUp();
        RegisterDlgGraphClasses();
    }
};

// Reads bytes into a new graph; the read's answer. The graph is deleted unless kept.
int DlgHandWrittenRead(const std::vector<uint8_t>& bytes, Dlg** keep = nullptr) {
    Dlg* g = NewGraph();
    const int result = ReadSection(g, GraphClass(), bytes);
    if (keep) *keep = g;
    else DeleteGraph(g);
    return result;
}

// Where two stored forms part, with the bytes around it, for a failure message.
std::string DlgHandWrittenDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    if (at == a.size() && at == b.size()) return "same";
    std::string out = "first difference at " + std::to_string(at) + " of " + std::to_string(a.size()) + "/" +
                      std::to_string(b.size()) + ":";
    for (const std::vector<uint8_t>* v : {&a, &b}) {
        out += "\n ";
        for (size_t i = at < 8 ? 0 : at - 8; i < v->size() && i < at + 24; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x ", (*v)[i]);
            out += hex;
        }
    }
    return out;
}

TEST_F(DlgHandWrittenGraph, ReadsIntoTheGraphBuiltInMemoryAndWritesTheSameBytes) {
    const std::vector<uint8_t> fixture = HandWrittenDlogSection();
    Dlg* built = BuildHandWrittenDlogGraph();
    EXPECT_EQ(DlgHandWrittenDifference(MainSectionOf(built, GraphClass()), fixture), "same");

    Dlg* read = nullptr;
    ASSERT_EQ(DlgHandWrittenRead(fixture, &read), eMetaOp_Succeed);
    EXPECT_EQ(MainSectionOf(read, GraphClass()), fixture);
    EXPECT_TRUE(scenetest::Equivalent(*read, *built));

    ASSERT_EQ(read->mNodes.GetSize(), kHandWrittenDlogNodeCount);
    for (int i = 0; i < kHandWrittenDlogNodeCount; ++i) {
        SCOPED_TRACE(kHandWrittenDlogNodes[i].name);
        DlgNode* node = read->FindNodeByName(Symbol(kHandWrittenDlogNodes[i].name));
        ASSERT_EQ(node, read->mNodes[i].get());
        EXPECT_EQ(node->GetMetaClassDescription()->GetTypeName(), String(kHandWrittenDlogNodes[i].kind));
    }
    ASSERT_EQ(read->mFolders.GetSize(), 1);
    EXPECT_EQ(read->FindChainFirstNode(Id("exit")), read->mNodes[0].get());
    EXPECT_EQ(read->FindChainHeadChild(Id("exit")), read->mFolders[0]->GetChild(0));

    // Spot checks of what the member lists put where.
    auto* jump = static_cast<DlgNodeJump*>(read->FindNodeByName(Symbol("jump")));
    EXPECT_EQ(jump->mJumpBehavior, DlgNodeJump::eJumpExecuteAndReturn);
    EXPECT_EQ(jump->mVisibilityBehavior, DlgNodeJump::eObeyVisibility);
    EXPECT_EQ(jump->mhJumpToDlg.GetObjectName(), Symbol("other.dlog"));
    auto* seq = static_cast<DlgNodeSequence*>(read->FindNodeByName(Symbol("seq")));
    ASSERT_EQ(seq->mElements.GetSize(), 2);
    EXPECT_EQ(static_cast<DlgNodeSequence::Element*>(seq->mElements.GetChild(1))->mRepeat,
              DlgNodeSequence::Element::eMaxPlusOne);
    EXPECT_EQ(seq->mElemUseCriteria.mDefaultResult.mVal,
              DlgNodeCriteria::EnumDefaultResultT::eDefaultToNotPassUnlessTransparent);
    EXPECT_EQ(seq->mElemUseCriteria.mClassIDs, (Set<int32_t>{4, 7}));
    auto* wait = static_cast<DlgNodeWait*>(read->FindNodeByName(Symbol("wait")));
    ASSERT_EQ(wait->GetSize(), 3);
    auto* time = dynamic_cast<DlgConditionTime*>(wait->GetCondition(0));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->mDurationClass, DlgConditionTime::eIndefinitely);
    EXPECT_EQ(time->mSeconds, 3.0f);
    EXPECT_NE(dynamic_cast<DlgConditionRule*>(wait->GetCondition(1)), nullptr);
    EXPECT_NE(dynamic_cast<DlgConditionInput*>(wait->GetCondition(2)), nullptr);
    auto* talk = static_cast<DlgNodeExchange*>(read->FindNodeByName(Symbol("talk")));
    EXPECT_EQ(talk->mPriority, 10.5f);
    ASSERT_EQ(talk->mEntries.GetSize(), 2);
    EXPECT_EQ(talk->mEntries[1].mType, DlgNodeExchange::Entry::eNote);
    EXPECT_EQ(talk->PeekLines(), nullptr); // entries naming nothing held stay as read

    // Every node kind of the graph through the JSON stream too.
    Dlg* json = NewGraph();
    scenetest::JsonRoundTrip(read, json, GraphClass());
    EXPECT_EQ(MainSectionOf(json, GraphClass()), fixture);
    for (Dlg* g : {built, read, json}) DeleteGraph(g);
}

TEST_F(DlgHandWrittenGraph, EveryTruncationFailsCleanly) {
    const std::vector<uint8_t> fixture = HandWrittenDlogSection();
    for (size_t n = 0; n < fixture.size(); ++n) {
        const std::vector<uint8_t> cut(fixture.begin(), fixture.begin() + std::ptrdiff_t(n));
        ASSERT_NE(DlgHandWrittenRead(cut), eMetaOp_Succeed) << n << " of " << fixture.size() << " bytes";
    }
}

// What may change a byte: a random value, a flipped bit, a count or size word made huge
// or zero, a class Symbol replaced by another kind's.
std::vector<uint8_t> DlgHandWrittenMutate(std::vector<uint8_t> bytes, std::mt19937& rng) {
    static const char* const kClasses[] = {"DlgNodeMarker", "DlgNodeWait", "DlgConditionInput",
                                           "DlgNodeSequence::Element", "DlgFolderChild", "Dlg", "Rule"};
    const int edits = 1 + int(rng() % 3);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const size_t at = rng() % bytes.size();
        switch (rng() % 5) {
        case 0: bytes[at] = uint8_t(rng()); break;
        case 1: bytes[at] ^= uint8_t(1u << (rng() % 8)); break;
        case 2:
        case 3:
            for (size_t k = 0; k < 4 && at + k < bytes.size(); ++k) bytes[at + k] = (rng() % 2) ? 0xFF : 0x00;
            break;
        default: {
            const uint64_t sym = Symbol(kClasses[rng() % std::size(kClasses)]).GetCRC();
            for (size_t k = 0; k < 8 && at + k < bytes.size(); ++k) bytes[at + k] = uint8_t(sym >> (8 * k));
        }
        }
    }
    return bytes;
}

TEST_F(DlgHandWrittenGraph, SeededMutationsLoadOrFailCleanly) {
    const std::vector<uint8_t> fixture = HandWrittenDlogSection();
    std::mt19937 rng(156);
    int loaded = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::vector<uint8_t> mutated = DlgHandWrittenMutate(fixture, rng);
        Dlg* g = nullptr;
        const int result = DlgHandWrittenRead(mutated, &g);
        if (result == eMetaOp_Succeed) {
            // What reads writes a form that reads back to the same bytes.
            ++loaded;
            const std::vector<uint8_t> written = MainSectionOf(g, GraphClass());
            Dlg* again = nullptr;
            EXPECT_EQ(DlgHandWrittenRead(written, &again), eMetaOp_Succeed) << "mutation " << i;
            EXPECT_EQ(MainSectionOf(again, GraphClass()), written) << "mutation " << i;
            DeleteGraph(again);
        }
        DeleteGraph(g);
    }
    // Changed values inside members still load: the mutations reach past the framing.
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, 2000);
}

} // namespace dlghandwrittentest
