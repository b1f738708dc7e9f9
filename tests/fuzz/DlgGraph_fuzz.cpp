// Dialog graphs ("dlog") in their stored form: a graph that reads writes a form that reads
// back to the same folders, nodes and bytes; every graph read, whole or not, can be walked
// and looked up without end, also when its links loop.
#include <algorithm>
#include <vector>

#include "dialog/DlgChoice.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeKinds.h"
#include "dialog/support/DlgGraphBuild.h"
#include "dialog/support/DlgHandWrittenGraph.h"
#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"

namespace dlggraphfuzz {

using namespace dlgtest;

// Stored graphs name their kinds and conditions by class: all known by name.
void DlgGraphFuzzKinds() {
    static const bool known = [] {
        RegisterDlgGraphClasses();
        return true;
    }();
    (void)known;
}

bool DlgGraphFuzzRead(const std::vector<uint8_t>& bytes, Dlg& g) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return false;
    return Meta::PerformOperation(&g, GraphClass(), nullptr, MetaOperation_Serialize, &s) == eMetaOp_Succeed;
}

std::vector<uint8_t> DlgGraphFuzzBytes(Dlg& g) {
    MetaStream s;
    Ptr<DataStream> out = EmptyStream();
    if (!s.Open(out, MetaStreamInterface::eMode_Write, 0)) return {};
    if (Meta::PerformOperation(&g, GraphClass(), nullptr, MetaOperation_Serialize, &s) != eMetaOp_Succeed) return {};
    if (!s.Close()) return {};
    return BytesOf(out);
}

// Every walk and chain query from every node and every folder child.
void DlgGraphFuzzWalk(Dlg& g) {
    int32_t visits = 0;
    const int32_t nodes = g.mNodes.GetSize();
    auto count = [&visits](DlgNode&) { ++visits; };
    for (const Ptr<DlgFolder>& folder : g.mFolders)
        for (const Ptr<DlgChild>& child : folder->mChildren) {
            visits = 0;
            g.VisitNodesDepthFirst(child->mLink.mDlgObjID, count);
            FUZZ_CHECK(visits <= nodes);
            (void)g.ResolveChainContextTypeOf(child->mDlgObjID);
            (void)g.FindChainFirstNode(child->mDlgObjID);
        }
    for (const Ptr<DlgNode>& node : g.mNodes) {
        const DlgObjID id = node->mDlgObjID;
        visits = 0;
        g.VisitNodesDepthFirst(id, count);
        FUZZ_CHECK(visits <= nodes);
        (void)g.FindChainFirstNode(id);
        (void)g.FindChainHeadChild(id);
        (void)g.FindNodeInChain(id, DlgObjID(), DlgObjID());
        (void)g.ResolveChainContextType(id);
    }
    DCArray<Ptr<DlgNode>> collected;
    g.CollectNodesOfType(collected, 20);
}

// A graph with one node of kind K, heading the chain of folder "f".
template <class K> std::vector<uint8_t> DlgGraphFuzzOneKind() {
    Dlg* g = NewGraph();
    K* node = AddNode<K>(*g, "only");
    AddFolder(*g, "f", {"only"});
    Chain(Id("only.chain"), {node});
    std::vector<uint8_t> bytes = DlgGraphFuzzBytes(*g);
    DeleteGraph(g);
    return bytes;
}

// A two-folder graph in the shape of the sample: a chain through choices whose choices
// lead to further chains, lines in the embedded database.
Dlg* DlgGraphFuzzSample() {
    Dlg* g = NewGraph();
    g->mName = "sample.dlog";
    auto* start = AddNode<DlgNodeStart>(*g, "Intro");
    auto* talk = AddNode<DlgNodeExchange>(*g, "Greeting");
    const int32_t key = talk->GetLines().GetNextUniqueID(true);
    talk->GetLines().mLines[key].mLangResProxy = LanguageResProxy(1);
    talk->mEntries.EmplaceBack(DlgNodeExchange::Entry{key, 1});
    auto* ask = AddNode<DlgNodeChoices>(*g, "Ask");
    auto* wait = AddNode<DlgNodeWait>(*g, "Hold");
    auto* bye = AddNode<DlgNodeExit>(*g, "End");
    auto* marker = AddNode<DlgNodeMarker>(*g, "Unused");
    ask->mChoices.AddChild(MakeChild<DlgChoice>("A", "End"));
    AddFolder(*g, "main", {"Intro"});
    AddFolder(*g, "cut", {"Unused"});
    Chain(Id("Intro.chain"), {start, talk, ask, wait});
    Chain(Id("A"), {bye});
    Chain(Id("Unused.chain"), {marker});
    LanguageRes& res = g->mLangDB.mLanguageResources[MetaULong(1)];
    res.mID = 1;
    return g;
}

} // namespace dlggraphfuzz

GE_FUZZ_BUDGET(DlgGraph, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(DlgGraph, 1 << 21, fuzz::kRoundTripPerByte) {
    using namespace dlggraphfuzz;
    DlgGraphFuzzKinds();
    const std::vector<uint8_t> input(data, data + size);
    Dlg* first = NewGraph();
    const bool read = DlgGraphFuzzRead(input, *first);
    DlgGraphFuzzWalk(*first);
    if (read) {
        const std::vector<uint8_t> written = DlgGraphFuzzBytes(*first);
        FUZZ_CHECK(!written.empty());
        Dlg* second = NewGraph();
        FUZZ_CHECK(DlgGraphFuzzRead(written, *second));
        FUZZ_CHECK(second->mFolders.GetSize() == first->mFolders.GetSize());
        FUZZ_CHECK(second->mNodes.GetSize() == first->mNodes.GetSize());
        FUZZ_CHECK(DlgGraphFuzzBytes(*second) == written);
        DeleteGraph(second);
    }
    DeleteGraph(first);
}

GE_FUZZ_SEEDS(DlgGraph) {
    using namespace dlggraphfuzz;
    fuzz::EnsureEngine();
    DlgGraphFuzzKinds();
    fuzz::Seeds seeds;
    Dlg* sample = DlgGraphFuzzSample();
    const std::vector<uint8_t> sampleBytes = DlgGraphFuzzBytes(*sample);
    seeds.push_back(sampleBytes);
    Dlg* other = NewGraph();
    other->mName = "other.dlog";
    AddFolder(*other, "main", {"Hello"});
    Chain(Id("Hello.chain"), {AddNode<DlgNodeMarker>(*other, "Hello")});
    seeds.push_back(DlgGraphFuzzBytes(*other));
    DeleteGraph(other);
    // Written by hand from the member lists (every kind but choices, children, conditions):
    // read without version records, stored again with them as a game file holds it.
    {
        const std::vector<uint8_t> section = HandWrittenDlogSection();
        ByteBuilder stored;
        stored.U32(MetaStream::kTagVersion5).U32(uint32_t(section.size())).U32(0).U32(0).U32(0).Bytes(section);
        MetaStream s;
        Dlg* handWritten = NewGraph();
        if (s.Open(StreamOf(stored.Get()), MetaStream::eMode_Read, 0)) {
            s.SetStreamFlags(s.GetStreamFlags() | MetaStreamInterface::eStreamFlag_SkipVersionCheck);
            if (Meta::PerformOperation(handWritten, GraphClass(), nullptr, MetaOperation_Serialize, &s) ==
                eMetaOp_Succeed)
                seeds.push_back(DlgGraphFuzzBytes(*handWritten));
        }
        DeleteGraph(handWritten);
    }
    for (const std::vector<uint8_t>& kind :
         {DlgGraphFuzzOneKind<DlgNodeCancelChoices>(), DlgGraphFuzzOneKind<DlgNodeChoices>(),
          DlgGraphFuzzOneKind<DlgNodeConditional>(), DlgGraphFuzzOneKind<DlgNodeChore>(),
          DlgGraphFuzzOneKind<DlgNodeExchange>(), DlgGraphFuzzOneKind<DlgNodeExit>(),
          DlgGraphFuzzOneKind<DlgNodeIdle>(), DlgGraphFuzzOneKind<DlgNodeJump>(), DlgGraphFuzzOneKind<DlgNodeLogic>(),
          DlgGraphFuzzOneKind<DlgNodeNotes>(), DlgGraphFuzzOneKind<DlgNodeMarker>(),
          DlgGraphFuzzOneKind<DlgNodeScript>(), DlgGraphFuzzOneKind<DlgNodeSequence>(),
          DlgGraphFuzzOneKind<DlgNodeParallel>(), DlgGraphFuzzOneKind<DlgNodeStart>(),
          DlgGraphFuzzOneKind<DlgNodeText>(), DlgGraphFuzzOneKind<DlgNodeWait>()})
        seeds.push_back(kind);

    // Links that loop: each node names the other as previous and next.
    Dlg* loop = NewGraph();
    auto* a = AddNode<DlgNodeMarker>(*loop, "a");
    auto* b = AddNode<DlgNodeMarker>(*loop, "b");
    AddFolder(*loop, "f", {"a"});
    a->mNext = b->mPrev = DlgNodeLink(Id("b"), 1);
    b->mNext = a->mPrev = DlgNodeLink(Id("a"), 1);
    seeds.push_back(DlgGraphFuzzBytes(*loop));
    DeleteGraph(loop);

    // Hostile counts and classes, made from the sample's last node: its class Symbol is
    // the only place "DlgNodeMarker" occurs.
    Dlg* empty = NewGraph();
    std::vector<uint8_t> huge = DlgGraphFuzzBytes(*empty);
    DeleteGraph(empty);
    if (huge.size() >= 8) std::fill(huge.end() - 8, huge.end() - 4, uint8_t(0xFF)); // 4 billion folders
    seeds.push_back(huge);
    if (huge.size() >= 8) {
        std::fill(huge.end() - 8, huge.end() - 4, uint8_t(0));
        std::fill(huge.end() - 4, huge.end(), uint8_t(0xFF)); // 4 billion nodes
    }
    seeds.push_back(huge);
    const uint64_t marker = Symbol("DlgNodeMarker").GetCRC();
    for (uint64_t replacement : {uint64_t(0xbadc1a55), Symbol("DlgFolderChild").GetCRC(), Symbol("Dlg").GetCRC()}) {
        std::vector<uint8_t> bytes = sampleBytes;
        for (size_t i = 0; i + 8 <= bytes.size(); ++i) {
            uint64_t word = 0;
            for (int k = 0; k < 8; ++k) word |= uint64_t(bytes[i + k]) << (8 * k);
            if (word != marker) continue;
            for (int k = 0; k < 8; ++k) bytes[i + k] = uint8_t(replacement >> (8 * k));
        }
        seeds.push_back(bytes);
    }
    DeleteGraph(sample);
    return seeds;
}
