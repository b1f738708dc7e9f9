// Children and child sets: stored forms, ownership, look-ups and bad input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "dialog/DlgChild.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"

namespace {

// Two small child kinds; the first carries a value so copies and reads can be told apart.
struct DlgChildTestKindA : DlgChild {
    int32_t mValue = 0;
    int32_t GetType() const override { return 900; }
    String GetNamePrefix() const override { return String("A"); }
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObjectPtr() override { return this; }
    GE_META_CLASS("DlgChildTestKindA", 8) {
        GE_META_BASE(d, DlgChildTestKindA, DlgChild);
        GE_META_MEMBER(d, DlgChildTestKindA, mValue, 0);
    }
};
MetaClassDescription* DlgChildTestKindA::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgChildTestKindA>();
}

struct DlgChildTestKindB : DlgChild {
    int32_t GetType() const override { return 901; }
    String GetNamePrefix() const override { return String("B"); }
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObjectPtr() override { return this; }
    GE_META_CLASS("DlgChildTestKindB", 8) { GE_META_BASE(d, DlgChildTestKindB, DlgChild); }
};
MetaClassDescription* DlgChildTestKindB::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgChildTestKindB>();
}

// A set of any child, and a set that holds only kind A.
struct DlgChildTestAnySet : DlgChildSet {
    MetaClassDescription* GetChildMetaClassDescription() const override { return ::GetMetaClassDescription<DlgChild>(); }
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObjectPtr() override { return this; }
    GE_META_CLASS("DlgChildTestAnySet", 0) { GE_META_BASE(d, DlgChildTestAnySet, DlgChildSet); }
};
MetaClassDescription* DlgChildTestAnySet::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgChildTestAnySet>();
}

struct DlgChildTestASet : DlgChildSet {
    MetaClassDescription* GetChildMetaClassDescription() const override {
        return ::GetMetaClassDescription<DlgChildTestKindA>();
    }
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObjectPtr() override { return this; }
    GE_META_CLASS("DlgChildTestASet", 0) { GE_META_BASE(d, DlgChildTestASet, DlgChildSet); }
};
MetaClassDescription* DlgChildTestASet::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgChildTestASet>();
}

DlgChildTestKindA* DlgChildTestNewA(const char* id, int32_t value, const char* target = nullptr) {
    auto* a = static_cast<DlgChildTestKindA*>(::GetMetaClassDescription<DlgChildTestKindA>()->NewObject());
    a->mDlgObjID = DlgObjID(String(id));
    a->mValue = value;
    if (target) a->mLink = DlgNodeLink(DlgObjID(String(target)), 2);
    return a;
}

DlgChildTestKindB* DlgChildTestNewB(const char* id) {
    auto* b = static_cast<DlgChildTestKindB*>(::GetMetaClassDescription<DlgChildTestKindB>()->NewObject());
    b->mDlgObjID = DlgObjID(String(id));
    return b;
}

int DlgChildTestReports(const std::string& text) {
    int n = 0;
    for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) {
        const ConsoleBase::Line line = GetEngineConsole()->GetLine(i);
        n += line.mChannel == "Dlg System" && std::string(line.mText.c_str()) == text;
    }
    return n;
}

TEST(DlgChildSetEdgeCases, WrittenSetReadsBackInOrderAndAppends) {
    DlgChildTestAnySet set;
    set.mParent = DlgNodeLink(DlgObjID(String("node")), 3);
    ASSERT_TRUE(set.AddChild(DlgChildTestNewA("one", 11, "n1")));
    ASSERT_TRUE(set.AddChild(DlgChildTestNewB("two")));
    ASSERT_TRUE(set.AddChild(DlgChildTestNewA("three", 33)));
    MetaClassDescription* desc = ::GetMetaClassDescription<DlgChildTestAnySet>();
    const std::vector<uint8_t> bytes = MainSectionOf(&set, desc);
    // Only the children are stored: the count, then each child's class Symbol and the child.
    // (The kind's set stores its base block first.)
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 16),
              ByteBuilder().U32(3).Sym("DlgChildTestKindA").Get());

    DlgChildTestAnySet back;
    ASSERT_EQ(ReadSection(&back, desc, bytes), eMetaOp_Succeed);
    ASSERT_EQ(back.GetSize(), 3);
    EXPECT_EQ(back.GetChild(0)->GetType(), 900);
    EXPECT_EQ(back.GetChild(1)->GetType(), 901);
    EXPECT_EQ(back.GetChild(2)->GetType(), 900);
    EXPECT_EQ(static_cast<DlgChildTestKindA*>(back.GetChild(0))->mValue, 11);
    EXPECT_EQ(back.GetChild(0)->mLink.mDlgObjID, DlgObjID(String("n1")));
    EXPECT_EQ(back.GetChild(1)->mDlgObjID, DlgObjID(String("two")));
    EXPECT_EQ(static_cast<DlgChildTestKindA*>(back.GetChild(2))->mValue, 33);
    EXPECT_TRUE(back.mParent.mDlgObjID.IsNull());
    EXPECT_EQ(back.mParent.mRequiredCCType, 1);

    // A second read follows the children already present.
    ASSERT_EQ(ReadSection(&back, desc, bytes), eMetaOp_Succeed);
    ASSERT_EQ(back.GetSize(), 6);
    EXPECT_EQ(back.GetChild(3)->mDlgObjID, DlgObjID(String("one")));
}

TEST(DlgChildSetEdgeCases, LookupsAnswerNullAndMinusOneWhenAbsent) {
    DlgChildTestAnySet set;
    set.AddChild(DlgChildTestNewA("one", 1, "target"));
    set.AddChild(DlgChildTestNewB("two"));
    set.AddChild(DlgChildTestNewA("two", 2));
    int32_t index = 7;
    EXPECT_EQ(set.FindChildByID(DlgObjID(String("missing")), &index), nullptr);
    EXPECT_EQ(index, -1);
    // The first child with the id wins.
    EXPECT_EQ(set.FindChildByID(DlgObjID(String("two")), &index), set.GetChild(1));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(set.FindChildByLink(DlgObjID(String("target"))), set.GetChild(0));
    EXPECT_EQ(set.FindChildByLink(DlgObjID(String("nowhere"))), nullptr);
    // The null id of children without a link finds the first such child.
    EXPECT_EQ(set.FindChildByLink(DlgObjID()), set.GetChild(1));
}

TEST(DlgChildSetEdgeCases, CopiesAreDeepAndSelfAssignmentKeepsChildren) {
    auto* source = new DlgChildTestAnySet();
    source->AddChild(DlgChildTestNewA("one", 5));
    source->AddChild(DlgChildTestNewB("two"));
    DlgChildTestAnySet copy(*source);
    DlgChildTestAnySet assigned;
    assigned.AddChild(DlgChildTestNewB("old"));
    assigned = *source;
    const DlgChildTestAnySet& same = assigned;
    assigned = same;
    for (DlgChildTestAnySet* c : {&copy, &assigned}) {
        ASSERT_EQ(c->GetSize(), 2);
        EXPECT_NE(c->GetChild(0), source->GetChild(0));
        EXPECT_EQ(c->GetChild(0)->GetType(), 900);
        EXPECT_EQ(static_cast<DlgChildTestKindA*>(c->GetChild(0))->mValue, 5);
        EXPECT_EQ(c->GetChild(1)->GetType(), 901);
    }
    // The copies outlive their source (ASan reports a use after free or a leak otherwise).
    delete source;
    EXPECT_EQ(copy.GetChild(1)->mDlgObjID, DlgObjID(String("two")));
}

TEST(DlgChildSetEdgeCases, ObjectCrcCoversOnlyTheChildren) {
    auto crc = [](DlgChildSet& s) {
        MetaObjectCrcArgs args;
        EXPECT_EQ(Meta::PerformOperation(&s, ::GetMetaClassDescription<DlgChildTestAnySet>(), nullptr,
                                         MetaOperation_ObjectCrc, &args),
                  eMetaOp_Succeed);
        return args.mCrc;
    };
    DlgChildTestAnySet a, b;
    a.AddChild(DlgChildTestNewA("x", 1));
    b.AddChild(DlgChildTestNewA("x", 1));
    b.mParent = DlgNodeLink(DlgObjID(String("elsewhere")), 2);
    EXPECT_EQ(crc(a), crc(b));
    static_cast<DlgChildTestKindA*>(b.GetChild(0))->mValue = 2;
    EXPECT_NE(crc(a), crc(b));
}

TEST(DlgChildSetEdgeCases, CollectingObjectsReachesTheSetAndEveryChild) {
    DlgChildTestAnySet set;
    set.mParent = DlgNodeLink(DlgObjID(String("node")), 1);
    set.AddChild(DlgChildTestNewA("one", 1, "first"));
    set.AddChild(DlgChildTestNewB("two"));
    set.GetChild(1)->mParent = DlgNodeLink(DlgObjID(String("node")), 1);
    std::vector<DlgNodeLink*> found;
    MetaCollectObjectsArgs args;
    args.mpWantedType = ::GetMetaClassDescription<DlgNodeLink>();
    args.mpContext = &found;
    args.mpCollect = [](void* context, void* obj, MetaClassDescription*) {
        static_cast<std::vector<DlgNodeLink*>*>(context)->push_back(static_cast<DlgNodeLink*>(obj));
    };
    EXPECT_EQ(Meta::PerformOperation(&set, ::GetMetaClassDescription<DlgChildTestAnySet>(), nullptr,
                                     MetaOperation_CollectObjectsOfType, &args),
              eMetaOp_Succeed);
    // The set's parent, then each child's link and parent.
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found[0], &set.mParent);
    EXPECT_EQ(found[1], &set.GetChild(0)->mLink);
    EXPECT_EQ(found[2], &set.GetChild(0)->mParent);
    EXPECT_EQ(found[3], &set.GetChild(1)->mLink);
    EXPECT_EQ(found[4], &set.GetChild(1)->mParent);
}

TEST(DlgChildEdgeCases, StoredFormResolveDefaultsAndEquivalence) {
    DlgChildTestKindA a;
    EXPECT_TRUE(a.mDlgObjID.IsNull());
    EXPECT_EQ(a.mName, Symbol());
    EXPECT_TRUE(a.mParent.mDlgObjID.IsNull());
    EXPECT_EQ(a.mParent.mRequiredCCType, 1);

    // Chain head, name, visibility, properties, parent link, then the kind's own members.
    a.mDlgObjID = DlgObjID(Symbol(0x10ull));
    a.mLink = DlgNodeLink(DlgObjID(Symbol(0x20ull)), 2);
    a.mName = Symbol(0x30ull);
    a.mParent = DlgNodeLink(DlgObjID(Symbol(0x40ull)), 3);
    a.mValue = 9;
    a.mVisCond.mbDiesOff = true;
    a.mVisCond.mScriptVisCond = "ok";
    ByteBuilder head, link, parent, vis, props, child, expected;
    link.Block(ByteBuilder().Block(ByteBuilder().U64(0x20ull))).U32(2);
    head.Block(ByteBuilder().Block(ByteBuilder().U64(0x10ull))).Block(link);
    parent.Block(ByteBuilder().Block(ByteBuilder().U64(0x40ull))).U32(3);
    // A bool is stored as the character '1' or '0'.
    vis.Block(ByteBuilder().U8('1').U32(0).Block(ByteBuilder().U32(0).U32(uint32_t(-999))).Block(ByteBuilder().Str("ok")));
    props.Block(ByteBuilder().U32(0));
    child.Block(head).U64(0x30ull).Block(vis).Block(props).Block(parent);
    expected.Block(child).U32(9);
    MetaClassDescription* desc = ::GetMetaClassDescription<DlgChildTestKindA>();
    EXPECT_EQ(MainSectionOf(&a, desc), expected.Get());

    // The own id, the link and the parent are left out of equivalence; the name is not.
    auto equal = [desc](DlgChildTestKindA& x, DlgChildTestKindA& y) {
        MetaEquivalenceArgs args;
        args.mpOther = &y;
        Meta::PerformOperation(&x, desc, nullptr, MetaOperation_Equivalence, &args);
        return args.mbEqual;
    };
    DlgChildTestKindA b;
    b.mName = a.mName;
    b.mValue = 9;
    EXPECT_FALSE(equal(a, b)); // the visibility data is compared
    b.mVisCond = a.mVisCond;
    EXPECT_TRUE(equal(a, b));
    b.mName = Symbol(0x31ull);
    EXPECT_FALSE(equal(a, b));

    a.ResolveDefaults(false);
    EXPECT_EQ(a.mDlgObjID.Value(), 0x10ull);
    a.ResolveDefaults(true);
    EXPECT_EQ(a.mDlgObjID.Value(), 0u);
    EXPECT_FALSE(a.mDlgObjID.IsNull());
}

TEST(DlgChildBadInput, StoredChildrenOfUnknownOrForeignClassesFailTheRead) {
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* report; // null: no report expected
    };
    // The kind's set stores its base block around the children.
    auto inSet = [](const ByteBuilder& children) { return ByteBuilder().Block(children).Get(); };
    const Row rows[] = {
        {"unknown class", inSet(ByteBuilder().U32(1).U64(0x0BADC1A55ull).U32(0)),
         "Stored child of class 00000000badc1a55 is not a DlgChildTestKindA"},
        {"child of another kind", inSet(ByteBuilder().U32(1).Sym("DlgChildTestKindB").U32(0)),
         "Stored child of class DlgChildTestKindB is not a DlgChildTestKindA"},
        {"not a child at all", inSet(ByteBuilder().U32(1).Sym("DlgNodeLink").U32(0)),
         "Stored child of class DlgNodeLink is not a DlgChildTestKindA"},
        {"count claiming 4 billion children", inSet(ByteBuilder().U32(0xFFFFFFF0u).Sym("DlgChildTestKindA")), nullptr},
        {"count larger than the bytes left", inSet(ByteBuilder().U32(1000).Sym("DlgChildTestKindA")), nullptr},
    };
    // Make sure the names are known to the registry.
    ::GetMetaClassDescription<DlgChildTestKindB>();
    ::GetMetaClassDescription<DlgNodeLink>();
    ASSERT_TRUE(CreateEngineConsole(false));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        GetEngineConsole()->ClearLines();
        DlgChildTestASet set;
        set.AddChild(DlgChildTestNewA("present", 1));
        EXPECT_EQ(ReadSection(&set, ::GetMetaClassDescription<DlgChildTestASet>(), r.bytes), eMetaOp_Fail);
        // Nothing is appended to the children present.
        EXPECT_EQ(set.GetSize(), 1);
        if (r.report) {
            EXPECT_EQ(DlgChildTestReports(r.report), 1);
        }
    }
    DestroyEngineConsole();
}

} // namespace
