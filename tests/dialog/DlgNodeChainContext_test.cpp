// Chain contexts: which chains are consistent, which nodes may join them and the insert
// criteria, for the action, data and unspecified contexts.
#include <gtest/gtest.h>

#include "dialog/DlgNodeChainContext.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/support/DlgRuntimeFixture.h"

namespace dlgchaincontexttest {

using namespace dlgtest;

class DlgChainContexts : public DlgRuntimeWorld {
protected:
    void SetUp() override {
        DlgRuntimeWorld::SetUp();
        DlgNodeChainContext::InitRegistry();
        mGraph = StoreGraph("chains.dlog", [](Dlg& g) {
            AddFolder(g, "f", {"a1", "a1x", "t1", "plain1", "x1", "e1"});
            // Choices -> Conditional (action) -> Exchange, and the same with the
            // conditional's type left unspecified.
            auto* cond = AddNode<DlgNodeConditional>(g, "a2");
            cond->mChainContextTypeID = eDlgCC_Action;
            Chain(Id("a1.chain"), {AddNode<DlgNodeChoices>(g, "a1"), cond, AddNode<DlgNodeExchange>(g, "a3")});
            Chain(Id("a1x.chain"), {AddNode<DlgNodeChoices>(g, "a1x"), AddNode<DlgNodeConditional>(g, "a2x"),
                                    AddNode<DlgNodeExchange>(g, "a3x")});
            // Text, a data-typed jump, text; then an action chain with a text in it.
            auto* dataJump = AddNode<DlgNodeJump>(g, "t2");
            dataJump->mChainContextTypeID = eDlgCC_Data;
            Chain(Id("t1.chain"), {AddNode<DlgNodeText>(g, "t1"), dataJump, AddNode<DlgNodeText>(g, "t3")});
            Chain(Id("x1.chain"), {AddNode<DlgNodeChore>(g, "x1"), AddNode<DlgNodeText>(g, "x2")});
            // Flow nodes only: no action or data class flag anywhere.
            Chain(Id("plain1.chain"), {AddNode<DlgNodeJump>(g, "plain1"), AddNode<DlgNodeJump>(g, "plain2")});
            Chain(Id("e1.chain"), {AddNode<DlgNodeJump>(g, "e1"), AddNode<DlgNodeExchange>(g, "e2")});
            // Broken: a previous link naming no node; looping: two nodes naming each other.
            AddNode<DlgNodeMarker>(g, "orphan")->mPrev = DlgNodeLink(Id("nowhere"), 1);
            DlgNode* p = AddNode<DlgNodeMarker>(g, "p");
            DlgNode* q = AddNode<DlgNodeMarker>(g, "q");
            p->mPrev = p->mNext = DlgNodeLink(Id("q"), 1);
            q->mPrev = q->mNext = DlgNodeLink(Id("p"), 1);
            // Looping forward from a proper chain head.
            DlgNode* r = AddNode<DlgNodeMarker>(g, "r");
            DlgNode* s = AddNode<DlgNodeMarker>(g, "s");
            Chain(Id("f"), {r, s});
            s->mNext = DlgNodeLink(Id("r"), 1);
            AddNode<DlgNodeChore>(g, "chore");
            AddNode<DlgNodeText>(g, "text3")->mChainContextTypeID = eDlgCC_Data;
            AddNode<DlgNodeJump>(g, "jump1");
            AddNode<DlgNodeJump>(g, "jump3")->mChainContextTypeID = eDlgCC_Data;
        });
    }
    void TearDown() override {
        mGraph.Clear();
        DlgRuntimeWorld::TearDown();
    }
    static DlgNodeChainContext& Context(int32_t type) { return *DlgNodeChainContext::Find(type); }
    Handle<Dlg> mGraph;
};

TEST_F(DlgChainContexts, TheRegistryHoldsOneObjectPerTypeAndARerunRefillsIt) {
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(DlgNodeChainContext::GetRegistry().size(), 3u);
        for (int32_t type : {1, 2, 3}) EXPECT_EQ(Context(type).GetType(), type);
        DlgNodeChainContext::InitRegistry();
    }
    EXPECT_EQ(DlgNodeChainContext::Find(4), nullptr);
    EXPECT_EQ(DlgNodeChainContextUnspecified::GetOtherContext(1), nullptr);
    EXPECT_EQ(DlgNodeChainContextUnspecified::GetOtherContext(2), &Context(2));
}

TEST_F(DlgChainContexts, ChainValidity) {
    struct Case {
        int32_t context;
        const char* node;
        bool valid;
    };
    const Case cases[] = {
        {2, "a3", true},      // choices, action conditional, exchange
        {2, "a3x", false},    // the conditional of no type
        {2, "x2", false},     // a text in an action chain
        {3, "t3", true},      // texts and a data jump
        {3, "a1", false},     // an action chain for the data context
        {2, "orphan", false}, // a previous link that names no node
        {2, "p", false},      // previous links that loop: no chain start
        {2, "s", false},      // next links that loop back to the head
        {2, "missing", false},
        {1, "a3x", false},    // the unspecified context defers to the resolved type
        {1, "t3", true},
        {1, "plain2", true},  // resolves to no type: nothing to defer to
    };
    for (const Case& c : cases)
        EXPECT_EQ(Context(c.context).IsChainValid(mGraph, Id(c.node)), c.valid) << c.context << " " << c.node;
    // Without a loaded graph the unspecified context finds nothing to defer to.
    EXPECT_TRUE(Context(1).IsChainValid(Handle<Dlg>(), Id("a3")));
    EXPECT_FALSE(Context(2).IsChainValid(Handle<Dlg>(), Id("a3")));
}

TEST_F(DlgChainContexts, WhichNodesMayJoin) {
    struct Case {
        int32_t context;
        const char* node;
        bool allowed;
    };
    const Case cases[] = {
        {2, "chore", true},  {2, "text3", false}, {2, "jump1", true}, {2, "jump3", false},
        {3, "text3", true},  {3, "jump3", true},  {3, "chore", true}, // a node of no type yet goes anywhere
        {2, "missing", false}, {1, "chore", true}, {1, "missing", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Context(c.context).IsNodeAllowed(mGraph, Id(c.node)), c.allowed) << c.context << " " << c.node;
        if (c.context == 1) continue;
        // The chain node plays no part for the category contexts.
        EXPECT_EQ(Context(c.context).IsNodeAllowedAt(mGraph, Id("missing"), Id(c.node)), c.allowed) << c.node;
        EXPECT_EQ(Context(c.context).IsNodeAllowedAt2(mGraph, Id("t1"), Id(c.node)), c.allowed) << c.node;
    }
    EXPECT_FALSE(Context(1).IsNodeAllowed(Handle<Dlg>(), Id("chore")));
    // The unspecified context asks the context of the chain's type: an action chain refuses
    // the data-typed text; a chain of no type takes anything.
    EXPECT_FALSE(Context(1).IsNodeAllowedAt(mGraph, Id("a1"), Id("text3")));
    EXPECT_FALSE(Context(1).IsNodeAllowedAt2(mGraph, Id("a1"), Id("text3")));
    EXPECT_TRUE(Context(1).IsNodeAllowedAt(mGraph, Id("plain1"), Id("text3")));
}

TEST_F(DlgChainContexts, InsertCriteria) {
    struct Case {
        int32_t context;
        const char* node;
        uint32_t classFlags;
    };
    const Case cases[] = {
        {2, "t1", 0xB}, {3, "a1", 0xE},
        {1, "plain1", 0xF}, // neither 0x1 nor 0x4 on the chain
        {1, "a1", 0xB},     {1, "t3", 0xE},
        {1, "e1", 0xB},     // a jump, then an exchange: the only action node
        {1, "", 0xF},       // the null id
    };
    for (const Case& c : cases) {
        DlgNodeCriteria criteria;
        criteria.AddClassID(7);
        criteria.mDefaultResult.mVal = DlgNodeCriteria::EnumDefaultResultT::eDefaultToPass;
        const DlgObjID id = *c.node ? Id(c.node) : DlgObjID();
        Context(c.context).FillInsertCriteria(criteria, mGraph, id);
        EXPECT_EQ(criteria.mClassFlags.mFlags, c.classFlags) << c.context << " " << c.node;
        EXPECT_TRUE(criteria.mClassIDs.empty());
        EXPECT_EQ(criteria.mTestType.mVal, DlgNodeCriteria::EnumTestT::eRequired);
        EXPECT_EQ(criteria.mFlagsThreshold.mVal, DlgNodeCriteria::EnumThresholdT::eAny);
        EXPECT_EQ(criteria.mCriteriaThreshold.mVal, DlgNodeCriteria::EnumThresholdT::eAny);
        EXPECT_EQ(criteria.mDefaultResult.mVal, DlgNodeCriteria::EnumDefaultResultT::eDefaultToNotPass);
        // The criteria at a node are the same for every row.
        for (bool second : {false, true}) {
            DlgNodeCriteria at;
            if (second) Context(c.context).FillCriteriaAtNode2(mGraph, id, at);
            else Context(c.context).FillCriteriaAtNode(mGraph, id, at);
            EXPECT_EQ(at.mClassFlags.mFlags, c.classFlags) << c.context << " " << c.node << " " << second;
        }
    }
    // No graph: nothing to defer to.
    DlgNodeCriteria none;
    Context(1).FillInsertCriteria(none, Handle<Dlg>(), Id("a1"));
    EXPECT_EQ(none.mClassFlags.mFlags, 0xFu);
}

} // namespace dlgchaincontexttest
