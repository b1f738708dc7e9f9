// Dialog object ids, their owners, links and chain heads.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dialog/DlgNodeLink.h"
#include "dialog/DlgObjID.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"

namespace {

const Symbol kDlgObjIDNullText("_*_**_TheEnd_**_*_");

// An owner holding a nested owner, a link and a chain head, as graph objects do.
struct DlgObjIDTestHolder : DlgObjIDOwner {
    DlgObjIDOwner mInner;
    DlgNodeLink mLink;
    DlgChainHead mHead;
    int32_t mCount = 7;

    MetaClassDescription* GetMetaClassDescription() const override;

    GE_META_CLASS("DlgObjIDTestHolder", 0) {
        GE_META_BASE(d, DlgObjIDTestHolder, DlgObjIDOwner);
        GE_META_MEMBER(d, DlgObjIDTestHolder, mInner, 0);
        GE_META_MEMBER(d, DlgObjIDTestHolder, mLink, 0);
        GE_META_MEMBER(d, DlgObjIDTestHolder, mHead, 0);
        GE_META_MEMBER(d, DlgObjIDTestHolder, mCount, 0);
    }
};
MetaClassDescription* DlgObjIDTestHolder::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgObjIDTestHolder>();
}

int DlgObjIDClear(void* obj, MetaClassDescription* desc) {
    return Meta::PerformOperation(obj, desc, nullptr, MetaOperation_ClearDlgObjIDs, nullptr);
}

TEST(DlgObjIDEdgeCases, NullClearedOrderAndConstruction) {
    // New ids of every kind hold the null id, the Symbol of the marker text and not 0.
    const DlgObjID plain;
    const DlgObjIDOwner owner;
    const DlgObjIDAndDlg pair;
    const DlgNodeLink link;
    const DlgChainHead head;
    for (const DlgObjID* id : {&plain, &owner.mDlgObjID, &pair.mID, &link.mDlgObjID, &head.mDlgObjID,
                               &head.mLink.mDlgObjID}) {
        EXPECT_EQ(id->mID, kDlgObjIDNullText);
        EXPECT_TRUE(id->IsNull());
        EXPECT_NE(id->Value(), 0u);
    }
    EXPECT_EQ(link.mRequiredCCType, 1);
    EXPECT_EQ(head.mLink.mRequiredCCType, 1);
    EXPECT_EQ(pair.mDlg.GetObjectName(), Symbol());

    // Operation 31 writes the cleared id (0), which is not the null id.
    DlgObjIDOwner cleared;
    EXPECT_EQ(DlgObjIDClear(&cleared, ::GetMetaClassDescription<DlgObjIDOwner>()), eMetaOp_Succeed);
    EXPECT_EQ(cleared.mDlgObjID.Value(), 0u);
    EXPECT_FALSE(cleared.mDlgObjID.IsNull());
    DlgObjID byClear(String("x"));
    byClear.Clear();
    EXPECT_EQ(byClear.Value(), 0u);
    EXPECT_FALSE(byClear == DlgObjID());

    // Unsigned order of the 64-bit value, higher word first; hash tables use the lower word.
    struct Row {
        uint64_t a, b;
        bool less;
    };
    const Row rows[] = {
        {0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, true},
        {0x8000000000000000ull, 0x7FFFFFFFFFFFFFFFull, false},
        {0x00000001FFFFFFFFull, 0x0000000200000000ull, true},
        {0x0000000100000000ull, 0x00000000FFFFFFFFull, false},
        {5, 5, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.a);
        EXPECT_EQ(DlgObjIDLess()(DlgObjID(Symbol(r.a)), DlgObjID(Symbol(r.b))), r.less);
    }
    EXPECT_EQ(DlgObjIDHash()(DlgObjID(Symbol(0x1234567889ABCDEFull))), 0x89ABCDEFu);
    EXPECT_EQ(DlgObjID(String("Chain A")), DlgObjID(Symbol("chain a")));
}

TEST(DlgObjIDEdgeCases, ClearingReachesMemberOwnersButNotLinkTargets) {
    DlgObjIDTestHolder h;
    h.mDlgObjID = DlgObjID(String("holder"));
    h.mInner.mDlgObjID = DlgObjID(String("inner"));
    h.mLink = DlgNodeLink(DlgObjID(String("target")), 2);
    h.mHead.mDlgObjID = DlgObjID(String("head"));
    h.mHead.mLink = DlgNodeLink(DlgObjID(String("first")), 3);

    EXPECT_EQ(DlgObjIDClear(&h, ::GetMetaClassDescription<DlgObjIDTestHolder>()), eMetaOp_Succeed);
    EXPECT_EQ(h.mDlgObjID.Value(), 0u);
    EXPECT_EQ(h.mInner.mDlgObjID.Value(), 0u);
    EXPECT_EQ(h.mHead.mDlgObjID.Value(), 0u);
    EXPECT_EQ(h.mLink.mDlgObjID, DlgObjID(String("target")));
    EXPECT_EQ(h.mLink.mRequiredCCType, 2);
    EXPECT_EQ(h.mHead.mLink.mDlgObjID, DlgObjID(String("first")));
    EXPECT_EQ(h.mCount, 7);

    // A link reached alone keeps its target too.
    DlgNodeLink alone(DlgObjID(String("kept")), 1);
    EXPECT_EQ(DlgObjIDClear(&alone, ::GetMetaClassDescription<DlgNodeLink>()), eMetaOp_Succeed);
    EXPECT_EQ(alone.mDlgObjID, DlgObjID(String("kept")));
}

TEST(DlgObjIDEdgeCases, StoredFormsAndEquivalence) {
    // A link stores its target id inside the base block, then the context type; a chain
    // head its own id, then the link.
    DlgChainHead head;
    head.mDlgObjID = DlgObjID(Symbol(0x1122334455667788ull));
    head.mLink = DlgNodeLink(DlgObjID(Symbol(0x99ull)), 3);
    ByteBuilder idBlock, ownerBlock, linkOwner, link, expected;
    idBlock.U64(0x1122334455667788ull);
    ownerBlock.Block(idBlock);
    linkOwner.Block(ByteBuilder().U64(0x99ull));
    link.Block(linkOwner).U32(3);
    expected.Block(ownerBlock).Block(link);
    const std::vector<uint8_t> bytes = MainSectionOf(&head, ::GetMetaClassDescription<DlgChainHead>());
    EXPECT_EQ(bytes, expected.Get());

    DlgChainHead back;
    ASSERT_EQ(ReadSection(&back, ::GetMetaClassDescription<DlgChainHead>(), bytes), eMetaOp_Succeed);
    EXPECT_EQ(back.mDlgObjID, head.mDlgObjID);
    EXPECT_EQ(back.mLink.mDlgObjID, head.mLink.mDlgObjID);
    EXPECT_EQ(back.mLink.mRequiredCCType, 3);

    // The owner's id (so also a link's target) and a task id are left out of equivalence.
    auto equal = [](void* a, void* b, MetaClassDescription* desc) {
        MetaEquivalenceArgs args;
        args.mpOther = b;
        Meta::PerformOperation(a, desc, nullptr, MetaOperation_Equivalence, &args);
        return args.mbEqual;
    };
    DlgObjIDOwner o1, o2;
    o2.mDlgObjID = DlgObjID(String("other"));
    EXPECT_TRUE(equal(&o1, &o2, ::GetMetaClassDescription<DlgObjIDOwner>()));
    TaskOwner t1, t2;
    t2.mTaskID = 9;
    EXPECT_TRUE(equal(&t1, &t2, ::GetMetaClassDescription<TaskOwner>()));
    EXPECT_EQ(t1.mTaskID, 0u);
    EXPECT_FALSE(t1.QueryTask());
    DlgNodeLink l1, l2(DlgObjID(String("elsewhere")), 1), l3(DlgObjID(), 2);
    EXPECT_TRUE(equal(&l1, &l2, ::GetMetaClassDescription<DlgNodeLink>()));
    EXPECT_FALSE(equal(&l1, &l3, ::GetMetaClassDescription<DlgNodeLink>()));
}

TEST(DlgObjIDEdgeCases, TaskOwnerStoresItsIdAndAnswersOperationFour) {
    TaskOwner t;
    t.mTaskID = 0xA1B2C3D4u;
    const std::vector<uint8_t> bytes = MainSectionOf(&t, ::GetMetaClassDescription<TaskOwner>());
    EXPECT_EQ(bytes, ByteBuilder().U32(0xA1B2C3D4u).Get());
    TaskOwner back;
    ASSERT_EQ(ReadSection(&back, ::GetMetaClassDescription<TaskOwner>(), bytes), eMetaOp_Succeed);
    EXPECT_EQ(back.mTaskID, 0xA1B2C3D4u);
    EXPECT_EQ(Meta::PerformOperation(&t, ::GetMetaClassDescription<TaskOwner>(), nullptr, MetaOperation_Op4, nullptr),
              eMetaOp_Succeed);
    EXPECT_EQ(t.mTaskID, 0xA1B2C3D4u);
}

} // namespace
