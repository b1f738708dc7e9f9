// Lookups and walks over a read dialog graph.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CallbackList.h"
#include "core/FunctionBase.h"
#include "dialog/DlgChoice.h"
#include "dialog/DlgNodeKinds.h"
#include "dialog/support/DlgGraphFixture.h"
#include "scene/support/SceneStreams.h"

namespace dlglookupstest {

// Scoped here: the graph builders stay out of the neighbours' names in a unity batch.
using namespace dlgtest;

// The graph every lookup reads, after a stored round trip:
//   folder "main": Start s1 -> Choices ask -> Text t1
//     ask's choice "ask.a": Marker m1 -> Exit x1; its pre-choice "ask.pre" leads nowhere
//   folder "other": Marker lone, whose mPrev names the missing node "ghost"; a second child
//     carries the id "ask.a" too
//   folder "third": Start s2 -> Jump j2
//   unreachable: Markers d1 and d2 both named "dup", Marker and Exit both with id "twin",
//     and loopA <-> loopB linked both ways
class DlgGraphLookups : public GraphWorld {
protected:
    void SetUp() override {
        GraphWorld::SetUp();
        Dlg* g = NewGraph();
        auto* s1 = AddNode<DlgNodeStart>(*g, "s1");
        auto* ask = AddNode<DlgNodeChoices>(*g, "ask");
        auto* t1 = AddNode<DlgNodeText>(*g, "t1");
        auto* m1 = AddNode<DlgNodeMarker>(*g, "m1");
        auto* x1 = AddNode<DlgNodeExit>(*g, "x1");
        auto* lone = AddNode<DlgNodeMarker>(*g, "lone");
        auto* s2 = AddNode<DlgNodeStart>(*g, "s2");
        auto* j2 = AddNode<DlgNodeJump>(*g, "j2");
        AddNode<DlgNodeMarker>(*g, "d1")->mName = Symbol("dup");
        AddNode<DlgNodeMarker>(*g, "d2")->mName = Symbol("dup");
        AddNode<DlgNodeMarker>(*g, "twin");
        AddNode<DlgNodeExit>(*g, "twin");
        auto* loopA = AddNode<DlgNodeMarker>(*g, "loopA");
        auto* loopB = AddNode<DlgNodeMarker>(*g, "loopB");
        ask->mChoices.AddChild(MakeChild<DlgChoice>("ask.a", "m1"));
        ask->mPreChoice.AddChild(MakeChild<DlgChoicesChildPre>("ask.pre", "nowhere"));
        AddFolder(*g, "main", {"s1"});
        DlgFolder* other = AddFolder(*g, "other", {"lone"});
        other->AddChild(MakeChild<DlgFolderChild>("ask.a", "m1"));
        AddFolder(*g, "third", {"s2"});
        Chain(Id("s1.chain"), {s1, ask, t1});
        Chain(Id("ask.a"), {m1, x1});
        lone->mPrev = DlgNodeLink(Id("ghost"), 1);
        Chain(Id("s2.chain"), {s2, j2});
        loopA->mNext = DlgNodeLink(Id("loopB"), 1);
        loopA->mPrev = DlgNodeLink(Id("loopB"), 1);
        loopB->mNext = DlgNodeLink(Id("loopA"), 1);
        loopB->mPrev = DlgNodeLink(Id("loopA"), 1);
        int result = 0;
        mGraph = Reread(*g, &result);
        ASSERT_EQ(result, eMetaOp_Succeed);
        DeleteGraph(g);
    }
    void TearDown() override {
        DeleteGraph(mGraph);
        GraphWorld::TearDown();
    }

    // The name of a node, or "-" for none.
    static std::string Name(const DlgNode* node) {
        if (!node) return "-";
        for (const char* name : {"s1", "ask", "t1", "m1", "x1", "lone", "s2", "j2", "dup", "twin", "loopA", "loopB"})
            if (node->mName == Symbol(name)) return name;
        return "?";
    }
    std::string Walk(const char* start) const {
        std::string out;
        mGraph->VisitNodesDepthFirst(Id(start), [&out](DlgNode& node) { out += Name(&node) + " "; });
        return out;
    }

    Dlg* mGraph = nullptr;
};

TEST_F(DlgGraphLookups, NodesByIdAndNameAndParents) {
    EXPECT_EQ(Name(mGraph->FindNodeByName(Symbol("dup"))), "dup");
    EXPECT_EQ(mGraph->FindNodeByName(Symbol("dup"))->mDlgObjID, Id("d1")); // the one read first
    EXPECT_EQ(mGraph->FindNode(Id("twin"))->GetType(), 5);                  // the one read last
    EXPECT_EQ(mGraph->FindNode(Id("nothing")), nullptr);
    EXPECT_EQ(mGraph->GetNodePrevID(Id("t1")), Id("ask"));

    struct Case {
        const char* child;
        bool found;
        const char* node;
        const char* folder;
    };
    const Case cases[] = {
        {"s1.chain", true, nullptr, "main"}, // a folder child: its folder
        {"ask.a", true, "ask", nullptr},     // a node parent replaces the folder parent
        {"ask.pre", true, "ask", nullptr},
        {"s1", false, nullptr, nullptr},     // a node id is no child
        {"ghost", false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        DlgNode* node = reinterpret_cast<DlgNode*>(1);
        DlgFolder* folder = reinterpret_cast<DlgFolder*>(1);
        EXPECT_EQ(mGraph->FindParent(Id(c.child), node, folder), c.found) << c.child;
        EXPECT_EQ(node ? node->mDlgObjID : DlgObjID(), c.node ? Id(c.node) : DlgObjID()) << c.child;
        EXPECT_EQ(folder ? folder->mDlgObjID : DlgObjID(), c.folder ? Id(c.folder) : DlgObjID()) << c.child;
    }
    EXPECT_TRUE(mGraph->GetParentNodeID(Id("s1.chain")).IsNull());
    EXPECT_EQ(mGraph->GetParentNodeID(Id("ask.a")), Id("ask"));
    EXPECT_EQ(mGraph->FindChild(Id("ask.a"))->GetType(), 100);
    EXPECT_EQ(mGraph->FindChild(Id("s1.chain"))->GetType(), 105);
    EXPECT_EQ(mGraph->FindChild(Id("s1")), nullptr);
    EXPECT_EQ(mGraph->FindChildByName(Symbol("ask.pre"))->GetType(), 101);
    EXPECT_EQ(mGraph->FindChildByName(Symbol("s1.chain")), nullptr); // folders are not asked
}

TEST_F(DlgGraphLookups, FoldersByIdNameChainStartAndChild) {
    int32_t index = -1;
    EXPECT_EQ(mGraph->FindFolder(Id("third"), &index), mGraph->GetFolder(2));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(mGraph->FindFolder(Id("s1")), nullptr);
    EXPECT_EQ(mGraph->FindFolderByName(String("other"), &index), mGraph->GetFolder(1));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(mGraph->FindFolderByName(String("none")), nullptr);
    EXPECT_EQ(mGraph->FindFolderByChainStart(Id("s2")), mGraph->GetFolder(2));
    EXPECT_EQ(mGraph->FindFolderByChainStart(Id("m1")), mGraph->GetFolder(1));
    EXPECT_EQ(mGraph->FindFolderByChainStart(Id("t1")), nullptr);
    EXPECT_EQ(mGraph->FindFolderOfChild(Id("lone.chain")), mGraph->GetFolder(1));
    EXPECT_EQ(mGraph->FindFolderOfChild(Id("ask.pre")), nullptr);
}

TEST_F(DlgGraphLookups, ChainFirstNodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"t1", "s1"},      // in a folder's chain
        {"x1", "s1"},      // in a choice's chain: the chain holding the choices node
        {"ask.a", "s1"},   // a choice id
        {"s2", "s2"},
        {"lone", "-"},     // mPrev names a missing node
        {"s1.chain", "-"}, // a folder child itself
        {"loopA", "-"},    // links that loop end as a broken chain
        {"nothing", "-"},
    };
    for (const auto& [id, first] : cases) EXPECT_EQ(Name(mGraph->FindChainFirstNode(Id(id))), first) << id;
}

TEST_F(DlgGraphLookups, DepthFirstWalksAndChainContextTypes) {
    EXPECT_EQ(Walk("s1"), "s1 ask m1 x1 t1 ");
    EXPECT_EQ(Walk("ask"), "ask m1 x1 t1 ");
    EXPECT_EQ(Walk("nothing"), "");
    EXPECT_EQ(Walk("loopA"), "loopA loopB "); // each node once

    // The callback list form gets each node's id.
    struct Recorder : FunctionBase {
        explicit Recorder(std::vector<DlgObjID>* out) : mOut(out) {}
        bool Equals(const FunctionBase&) const override { return false; }
        void Call1(void* v, const MetaClassDescription* d) override {
            EXPECT_EQ(d, ::GetMetaClassDescription<DlgObjID>());
            mOut->push_back(*static_cast<DlgObjID*>(v));
        }
        std::vector<DlgObjID>* mOut;
    };
    std::vector<DlgObjID> ids;
    CallbackList callbacks;
    callbacks.Add(new Recorder(&ids));
    mGraph->VisitNodesDepthFirst(Id("s2"), callbacks);
    EXPECT_EQ(ids, (std::vector<DlgObjID>{Id("s2"), Id("j2")}));
    ids.clear();
    mGraph->VisitNodesDepthFirst(Id("nothing"), callbacks);
    EXPECT_TRUE(ids.empty());

    const std::pair<const char*, int> types[] = {
        {"ask", 3},  // Choices then Text: the last node with a type flag is data
        {"s2", 1},   // Start and Jump: neither action nor data
        {"m1", 2},
        {"nothing", 1},
    };
    for (const auto& [id, type] : types) EXPECT_EQ(mGraph->ResolveChainContextType(Id(id)), type) << id;
    EXPECT_EQ(mGraph->ResolveChainContextTypeOf(Id("ask.a")), 3);     // the owning node
    EXPECT_EQ(mGraph->ResolveChainContextTypeOf(Id("s2.chain")), 1);  // the folder child's chain
    EXPECT_EQ(mGraph->ResolveChainContextTypeOf(Id("lone.chain")), 2);
    EXPECT_EQ(mGraph->ResolveChainContextTypeOf(Id("nothing")), 1);
}

TEST_F(DlgGraphLookups, FurtherQueries) {
    // Ids by type (19: every node), and an object with its children.
    Set<DlgObjID, DlgObjIDLess> ids;
    mGraph->CollectNodeIDsOfType(ids, 17);
    EXPECT_EQ(ids.size(), 7u); // m1, lone, d1, d2, twin, loopA, loopB
    ids.clear();
    mGraph->CollectNodeIDsOfType(ids, 19);
    EXPECT_EQ(ids.size(), 13u); // 14 nodes, two share "twin"
    mGraph->CollectIDsUnder(Id("ask"), ids);
    EXPECT_EQ(ids, (Set<DlgObjID, DlgObjIDLess>{Id("ask"), Id("ask.a"), Id("ask.pre")}));
    mGraph->CollectIDsUnder(Id("nothing"), ids);
    EXPECT_TRUE(ids.empty());

    // Nodes of a type reached from the folders' chains.
    DCArray<Ptr<DlgNode>> nodes;
    mGraph->CollectNodesOfType(nodes, 17);
    std::string names;
    for (const Ptr<DlgNode>& n : nodes) names += Name(n.get()) + " ";
    EXPECT_EQ(names, "m1 lone m1 ");
    mGraph->CollectNodesOfType(nodes, 20);
    EXPECT_EQ(nodes.GetSize(), 10); // s1 ask m1 x1 t1, lone, m1 x1, s2 j2

    // Chain heads, next ids and chain searches.
    EXPECT_EQ(mGraph->FindChainHeadChild(Id("t1"))->mDlgObjID, Id("s1.chain"));
    EXPECT_EQ(mGraph->FindChainHeadChild(Id("x1"))->mDlgObjID, Id("ask.a"));
    EXPECT_EQ(mGraph->FindChainHeadChild(Id("ask.pre"))->mDlgObjID, Id("ask.pre"));
    EXPECT_EQ(mGraph->FindChainHeadChild(Id("loopA")), nullptr);
    EXPECT_EQ(mGraph->GetNextID(Id("s1")), Id("ask"));
    EXPECT_EQ(mGraph->GetNextID(Id("ask.a")), Id("m1"));
    EXPECT_TRUE(mGraph->GetNextID(Id("nothing")).IsNull());
    EXPECT_EQ(Name(mGraph->FindNodeInChain(Id("s1"), Id("t1"), Id("zzz"))), "t1");
    EXPECT_EQ(Name(mGraph->FindNodeInChain(Id("ask.a"), Id("zzz"), Id("x1"))), "x1");
    EXPECT_EQ(mGraph->FindNodeInChain(Id("s1"), Id("x1"), Id("zzz")), nullptr); // not in its own chain
    EXPECT_EQ(mGraph->FindNodeInChain(Id("loopA"), Id("zzz"), Id("zzz")), nullptr);

    // What an id names.
    mGraph->mDlgObjID = Id("graph");
    const std::pair<const char*, MetaClassDescription*> kinds[] = {
        {"graph", ::GetMetaClassDescription<Dlg>()},
        {"ask", ::GetMetaClassDescription<DlgNodeChoices>()},
        {"third", ::GetMetaClassDescription<DlgFolder>()},
        {"ask.a", ::GetMetaClassDescription<DlgChoice>()},
        {"nothing", nullptr},
    };
    for (const auto& [id, desc] : kinds) {
        EXPECT_EQ(mGraph->GetObjectDescription(Id(id)), desc) << id;
        EXPECT_EQ(mGraph->ContainsID(Id(id)), desc != nullptr) << id;
    }
    EXPECT_EQ(mGraph->FindChildOrChainHead(Id("m1"))->mDlgObjID, Id("ask.a"));
    EXPECT_EQ(mGraph->FindChildOrChainHead(Id("x1")), nullptr);
    EXPECT_EQ(mGraph->FindChildOrChainHead(Id("lone.chain"))->GetType(), 105);
    EXPECT_EQ(mGraph->FindChildOrChainHead(Id("ask.pre"))->GetType(), 101);

    // The parent index takes entries by hand and can be emptied.
    mGraph->SetParent(Id("orphan"), Id("third"));
    DlgNode* node = nullptr;
    DlgFolder* folder = nullptr;
    EXPECT_TRUE(mGraph->FindParent(Id("orphan"), node, folder));
    EXPECT_EQ(folder, mGraph->GetFolder(2));
    mGraph->ClearParentIndex();
    EXPECT_FALSE(mGraph->FindParent(Id("s1.chain"), node, folder));
}

TEST_F(DlgGraphLookups, GraphsAreFoundByIdOnlyThroughALoadedResource) {
    Dlg* g = NewGraph();
    g->mName = "named.dlog";
    g->mDlgObjID = Id("named");
    mGame->Put("named.dlog", scenetest::StreamBytesOf(g, GraphClass()));
    DeleteGraph(g);
    EXPECT_TRUE(Dlg::FindByID(Id("named")).IsEmpty());
    Handle<Dlg> loaded(ResourceAddress("named.dlog"));
    ASSERT_NE(loaded.GetObject(), nullptr);
    EXPECT_EQ(Dlg::FindByID(Id("named")).GetObject(), loaded.GetObject());
    EXPECT_TRUE(Dlg::FindByID(Id("nothing")).IsEmpty());
}

} // namespace dlglookupstest
