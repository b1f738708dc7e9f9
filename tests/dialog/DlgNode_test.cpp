// The node base: chain-context defaults, child set table, look-ups, stored form.
#include <gtest/gtest.h>

#include <vector>

#include "core/WeakPtr.h"
#include "dialog/DlgNode.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"

namespace {

struct DlgNodeTestChild : DlgChild {
    int32_t GetType() const override { return 910; }
    String GetNamePrefix() const override { return String("T"); }
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObjectPtr() override { return this; }
    GE_META_CLASS("DlgNodeTestChild", 8) { GE_META_BASE(d, DlgNodeTestChild, DlgChild); }
};
MetaClassDescription* DlgNodeTestChild::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgNodeTestChild>();
}

struct DlgNodeTestSet : DlgChildSet {
    MetaClassDescription* GetChildMetaClassDescription() const override {
        return ::GetMetaClassDescription<DlgNodeTestChild>();
    }
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObjectPtr() override { return this; }
    GE_META_CLASS("DlgNodeTestSet", 0) { GE_META_BASE(d, DlgNodeTestSet, DlgChildSet); }
};
MetaClassDescription* DlgNodeTestSet::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgNodeTestSet>();
}

// A kind with two sets: "pre" listed first, "main" second (the table orders them by value).
struct DlgNodeTestKind : DlgNode {
    DlgNodeTestKind() : DlgNode(1) { RegisterSets(); }
    DlgNodeTestKind(const DlgNodeTestKind& o) : DlgNode(o), mPre(o.mPre), mMain(o.mMain), mClassFlags(o.mClassFlags) {
        RegisterSets();
    }
    void RegisterSets() {
        AddChildSet(Symbol("pre"), &mPre);
        AddChildSet(Symbol("main"), &mMain);
    }
    const uint32_t* GetClassFlags() const override { return &mClassFlags; }
    int32_t GetType() const override { return 99; }
    int32_t GetChildSets(std::vector<DlgChildSet*>& out) const override {
        out.push_back(const_cast<DlgNodeTestSet*>(&mPre));
        out.push_back(const_cast<DlgNodeTestSet*>(&mMain));
        return int32_t(out.size());
    }
    DlgChildSet* GetChildSet() const override { return const_cast<DlgNodeTestSet*>(&mMain); }
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObjectPtr() override { return this; }

    DlgNodeTestSet mPre;
    DlgNodeTestSet mMain;
    uint32_t mClassFlags = 0;
    GE_META_CLASS("DlgNodeTestKind", 8) {
        GE_META_BASE(d, DlgNodeTestKind, DlgNode);
        GE_META_MEMBER(d, DlgNodeTestKind, mPre, 0);
        GE_META_MEMBER(d, DlgNodeTestKind, mMain, 0);
    }
};
MetaClassDescription* DlgNodeTestKind::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgNodeTestKind>();
}

DlgNodeTestChild* DlgNodeTestNewChild(const char* id, const char* target, const char* name = "") {
    auto* c = static_cast<DlgNodeTestChild*>(::GetMetaClassDescription<DlgNodeTestChild>()->NewObject());
    c->mDlgObjID = DlgObjID(String(id));
    if (target) c->mLink = DlgNodeLink(DlgObjID(String(target)), 1);
    c->mName = Symbol(name);
    return c;
}

TEST(DlgNodeEdgeCases, ResolveDefaultsSetsTheContextTypeInAllThreePlaces) {
    struct Row {
        uint32_t classFlags;
        int32_t before, after;
    };
    const Row rows[] = {{0x61, 1, 2}, {0x01, 1, 2}, {0x54, 1, 3}, {0x02, 1, 1}, {0x61, 3, 3}, {0x54, 2, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.classFlags);
        DlgNodeTestKind n;
        EXPECT_EQ(n.mChainContextTypeID, 1);
        EXPECT_EQ(n.mPrev.mRequiredCCType, 1);
        EXPECT_EQ(n.mNext.mRequiredCCType, 1);
        n.mClassFlags = r.classFlags;
        n.mChainContextTypeID = r.before;
        n.ResolveDefaults();
        EXPECT_EQ(n.mChainContextTypeID, r.after);
        // An already set type leaves the links as they were.
        const int32_t links = r.before == 1 ? r.after : 1;
        EXPECT_EQ(n.mPrev.mRequiredCCType, links);
        EXPECT_EQ(n.mNext.mRequiredCCType, links);
    }
}

TEST(DlgNodeEdgeCases, SetsLookupsAndLinkedIds) {
    DlgNodeTestKind n;
    n.mDlgObjID = DlgObjID(String("node"));
    n.mPre.AddChild(DlgNodeTestNewChild("p1", "after-p1", "first"));
    n.mPre.AddChild(DlgNodeTestNewChild("p2", nullptr));
    n.mMain.AddChild(DlgNodeTestNewChild("m1", "after-m1", "shared"));
    n.mMain.AddChild(DlgNodeTestNewChild("m2", "after-m2"));

    std::vector<DlgChildSet*> sets;
    EXPECT_EQ(n.GetChildSets(sets), 2);
    EXPECT_EQ(n.GetChildSets(sets), 4);
    EXPECT_EQ(sets[2], &n.mPre);

    // Child targets set by set, null ids left out, then the next node.
    std::vector<DlgObjID> linked;
    EXPECT_EQ(n.CollectLinkedIDs(linked), 3);
    n.mNext = DlgNodeLink(DlgObjID(String("next")), 1);
    EXPECT_EQ(n.CollectLinkedIDs(linked), 4);
    const std::vector<DlgObjID> expected = {DlgObjID(String("after-p1")), DlgObjID(String("after-m1")),
                                            DlgObjID(String("after-m2")), DlgObjID(String("after-p1")),
                                            DlgObjID(String("after-m1")), DlgObjID(String("after-m2")),
                                            DlgObjID(String("next"))};
    EXPECT_EQ(linked, expected);

    std::vector<DlgObjID> ids;
    EXPECT_EQ(n.CollectObjIDs(ids, true), 5);
    EXPECT_EQ(ids[0], n.mDlgObjID);
    EXPECT_EQ(n.CollectObjIDs(ids, false), 4);

    Symbol name("untouched");
    int32_t index = 5;
    EXPECT_EQ(n.FindChild(DlgObjID(String("m2")), &name, &index), n.mMain.GetChild(1));
    EXPECT_EQ(name, Symbol("main"));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(n.FindChild(DlgObjID(String("missing")), &name, &index), nullptr);
    EXPECT_EQ(name, Symbol());
    EXPECT_EQ(index, -1);
    EXPECT_EQ(n.FindChildByName(Symbol("shared")), n.mMain.GetChild(0));
    EXPECT_EQ(n.FindChildByName(Symbol("nobody")), nullptr);
    EXPECT_EQ(n.FindChildSet(Symbol("pre")), &n.mPre);
    EXPECT_EQ(n.FindChildSet(Symbol("post")), nullptr);

    Set<Symbol, DlgNodeSetNameLess> names;
    EXPECT_EQ(n.CollectChildSetNames(names), 2);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(names.count(Symbol("main")), 1u);
    Set<DlgChild*> children;
    EXPECT_TRUE(n.CollectChildren(children));
    EXPECT_EQ(children.size(), 4u);
    EXPECT_EQ(children.count(n.mPre.GetChild(1)), 1u);
    DlgNodeTestKind empty;
    EXPECT_FALSE(empty.CollectChildren(children));
}

TEST(DlgNodeEdgeCases, ChainHeadIdOnlyWhenTheNodeHeadsItsChain) {
    DlgNodeTestKind n;
    n.mPrev = DlgNodeLink(DlgObjID(String("previous")), 1);
    EXPECT_TRUE(n.GetChainHeadID().IsNull());
    n.mFlags.Set(DlgNode::kFlagChainHead);
    EXPECT_EQ(n.GetChainHeadID(), DlgObjID(String("previous")));
}

TEST(DlgNodeEdgeCases, NodePartStoredForm) {
    DlgNodeTestKind n;
    n.mDlgObjID = DlgObjID(Symbol(0x10ull));
    n.mTaskID = 6;
    n.mPrev = DlgNodeLink(DlgObjID(Symbol(0x20ull)), 2);
    n.mNext = DlgNodeLink(DlgObjID(Symbol(0x30ull)), 2);
    n.mName = Symbol(0x40ull);
    n.mFlags.Set(DlgNode::kFlagChainHead);
    n.mChainContextTypeID = 2;
    n.mVisCond.mDownstreamVisCond.mNodeTypeFlags.Set(8);
    n.mDlgObjectProps.GetProps(1); // no keys of its own: not stored
    auto link = [](uint64_t id, uint32_t type) {
        return ByteBuilder().Block(ByteBuilder().Block(ByteBuilder().U64(id))).U32(type);
    };
    // Id, visibility, properties, task, previous, next, name, flags, chain-context type.
    ByteBuilder expected;
    expected.Block(ByteBuilder().Block(ByteBuilder().U64(0x10ull)));
    expected.Block(ByteBuilder().Block(
        ByteBuilder().U8('0').U32(0).Block(ByteBuilder().U32(8).U32(uint32_t(-999))).Block(ByteBuilder().Str(""))));
    expected.Block(ByteBuilder().Block(ByteBuilder().U32(0)));
    expected.Block(ByteBuilder().U32(6));
    expected.Block(link(0x20ull, 2)).Block(link(0x30ull, 2)).U64(0x40ull).U32(DlgNode::kFlagChainHead).U32(2);
    MetaClassDescription* nodeDesc = ::GetMetaClassDescription<DlgNode>();
    EXPECT_EQ(MainSectionOf(static_cast<DlgNode*>(&n), nodeDesc), expected.Get());
    EXPECT_EQ(n.mDlgObjectProps.mFlags.mFlags, 1u); // the write changed nothing
}

TEST(DlgNodeEdgeCases, SerializeAnswersOneCopiesOwnTheirSetsAndWeakPointersDie) {
    auto* n = new DlgNodeTestKind();
    n->mName = Symbol("node name");
    n->mMain.AddChild(DlgNodeTestNewChild("m1", "t"));
    MetaClassDescription* desc = ::GetMetaClassDescription<DlgNodeTestKind>();
    const std::vector<uint8_t> bytes = MainSectionOf(n, desc);
    DlgNodeTestKind back;
    // The node part alone answers plain success.
    MetaClassDescription* nodeDesc = ::GetMetaClassDescription<DlgNode>();
    DlgNode* part = &back;
    EXPECT_EQ(ReadSection(part, nodeDesc, MainSectionOf(static_cast<DlgNode*>(n), nodeDesc)), eMetaOp_Succeed);
    EXPECT_EQ(back.mName, Symbol("node name"));
    back.mName = Symbol();
    EXPECT_EQ(ReadSection(&back, desc, bytes), eMetaOp_Succeed);
    EXPECT_EQ(back.mName, Symbol("node name"));
    ASSERT_EQ(back.mMain.GetSize(), 1);

    // A copy's table points at the copy's own sets, which hold copies of the children.
    DlgNodeTestKind copy(*n);
    EXPECT_EQ(copy.FindChildSet(Symbol("main")), &copy.mMain);
    ASSERT_EQ(copy.mMain.GetSize(), 1);
    EXPECT_NE(copy.mMain.GetChild(0), n->mMain.GetChild(0));

    WeakPtr<DlgNodeTestKind> weak(n);
    EXPECT_EQ(weak.Get(), n);
    delete n;
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_EQ(copy.mMain.GetChild(0)->mDlgObjID, DlgObjID(String("m1")));
}

} // namespace
