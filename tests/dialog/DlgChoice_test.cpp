// The children of a choices node and their sets.
#include <gtest/gtest.h>

#include <vector>

#include "dialog/DlgChoice.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"

namespace {

template <class T> T* DlgChoiceTestNew() {
    return static_cast<T*>(::GetMetaClassDescription<T>()->NewObject());
}

TEST(DlgChoiceEdgeCases, KindsAndTheirSets) {
    struct Row {
        DlgChild* child;
        DlgChildSet* set;
        int32_t type;
        const char* prefix;
    };
    DlgChildSetChoice choices;
    DlgChildSetChoicesChildPre pre;
    DlgChildSetChoicesChildPost post;
    const Row rows[] = {
        {DlgChoiceTestNew<DlgChoice>(), &choices, 100, "Choice:"},
        {DlgChoiceTestNew<DlgChoicesChildPre>(), &pre, 101, "Pre Choice:"},
        {DlgChoiceTestNew<DlgChoicesChildPost>(), &post, 102, "Post Choice:"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        EXPECT_EQ(r.child->GetType(), r.type);
        EXPECT_EQ(std::string(r.child->GetNamePrefix()), r.prefix);
        EXPECT_EQ(r.set->GetChildMetaClassDescription(), r.child->GetMetaClassDescription());
        ASSERT_TRUE(r.set->AddChild(r.child));
    }
}

TEST(DlgChoiceEdgeCases, AChoiceStoresItsChildPartBeforeItsConditions) {
    auto* choice = DlgChoiceTestNew<DlgChoice>();
    choice->mName = Symbol("ask");
    choice->mLink = DlgNodeLink(DlgObjID(String("answer")), 2);
    auto* timed = new DlgConditionTime();
    timed->mSeconds = 4.0f;
    choice->AddCondition(timed);
    MetaClassDescription* desc = ::GetMetaClassDescription<DlgChoice>();
    const std::vector<uint8_t> childPart =
        MainSectionOf(static_cast<DlgChild*>(choice), ::GetMetaClassDescription<DlgChild>());
    const std::vector<uint8_t> conditions =
        MainSectionOf(static_cast<DlgConditionSet*>(choice), ::GetMetaClassDescription<DlgConditionSet>());
    EXPECT_EQ(MainSectionOf(choice, desc), ByteBuilder().Block(ByteBuilder().Bytes(childPart)).Block(ByteBuilder().Bytes(conditions)).Get());

    // A set of choices reads back with each choice's conditions.
    DlgChildSetChoice set;
    set.AddChild(choice);
    set.AddChild(DlgChoiceTestNew<DlgChoice>());
    MetaClassDescription* setDesc = ::GetMetaClassDescription<DlgChildSetChoice>();
    DlgChildSetChoice back;
    EXPECT_EQ(ReadSection(&back, setDesc, MainSectionOf(&set, setDesc)), eMetaOp_Succeed);
    ASSERT_EQ(back.GetSize(), 2);
    auto* first = dynamic_cast<DlgChoice*>(back.GetChild(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mName, Symbol("ask"));
    EXPECT_EQ(first->mLink.mDlgObjID, DlgObjID(String("answer")));
    ASSERT_EQ(first->GetSize(), 1);
    EXPECT_EQ(static_cast<DlgConditionTime*>(first->GetCondition(0))->mSeconds, 4.0f);

    // A copied set owns copies of the choices and of their conditions.
    DlgChildSetChoice copy(set);
    auto* copied = dynamic_cast<DlgChoice*>(copy.GetChild(0));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, choice);
    ASSERT_EQ(copied->GetSize(), 1);
    EXPECT_NE(copied->GetCondition(0), choice->GetCondition(0));
}

TEST(DlgChoiceEdgeCases, OperationThirtyOneReachesChildrenAndTheirConditions) {
    DlgChildSetChoice set;
    auto* choice = DlgChoiceTestNew<DlgChoice>();
    choice->mDlgObjID = DlgObjID(String("choice"));
    choice->mLink = DlgNodeLink(DlgObjID(String("target")), 1);
    auto* input = new DlgConditionInput();
    input->mDlgObjID = DlgObjID(String("condition"));
    choice->AddCondition(input);
    set.AddChild(choice);
    set.mParent = DlgNodeLink(DlgObjID(String("node")), 1);
    EXPECT_EQ(Meta::PerformOperation(&set, ::GetMetaClassDescription<DlgChildSetChoice>(), nullptr,
                                     MetaOperation_ClearDlgObjIDs, nullptr),
              eMetaOp_Succeed);
    EXPECT_EQ(choice->mDlgObjID.Value(), 0u);
    EXPECT_EQ(input->mDlgObjID.Value(), 0u);
    // Links keep their targets.
    EXPECT_EQ(choice->mLink.mDlgObjID, DlgObjID(String("target")));
    EXPECT_EQ(set.mParent.mDlgObjID, DlgObjID(String("node")));
}

} // namespace
