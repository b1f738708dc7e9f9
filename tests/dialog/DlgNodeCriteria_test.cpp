// Node criteria: the decision table, Clear and the walk over the registered kinds.
#include <gtest/gtest.h>

#include "dialog/DlgClassRegistry.h"
#include "dialog/DlgNodeCriteria.h"
#include "dialog/DlgNodeKinds.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/support/MainSection.h"

namespace {

using DlgCriteriaTestT = DlgNodeCriteria::EnumTestT;
using DlgCriteriaThr = DlgNodeCriteria::EnumThresholdT;
using DlgCriteriaDef = DlgNodeCriteria::EnumDefaultResultT;

// Criteria whose counts come out as (in use, matching) for a Choices node (type 1, 0x61):
// class ids {1} match, {2} do not; flags 0x1 match, 0x2 do not.
DlgNodeCriteria DlgCriteriaWithCounts(int used, int matching) {
    DlgNodeCriteria c;
    if (used >= 1) c.AddClassID(matching >= 1 ? 1 : 2);
    if (used >= 2) c.mClassFlags.mFlags = matching >= 2 ? 0x1 : 0x2;
    return c;
}

TEST(DlgNodeCriteriaDecision, WholeTable) {
    const DlgNodeChoices node;
    // (N, M) pairs: nothing in use, one missed, one met, two with one met, two met.
    const int counts[5][2] = {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}};
    struct Row {
        int32_t test, def, threshold;
        bool expect[5];
    };
    const Row rows[] = {
        {DlgCriteriaTestT::eRequired, DlgCriteriaDef::eDefaultToPass, DlgCriteriaThr::eAny, {true, false, true, true, true}},
        {DlgCriteriaTestT::eRequired, DlgCriteriaDef::eDefaultToPass, DlgCriteriaThr::eAll, {true, false, true, false, true}},
        {DlgCriteriaTestT::eRequired, DlgCriteriaDef::eDefaultToPass, 7, {true, true, true, true, true}},
        {DlgCriteriaTestT::eRequired, DlgCriteriaDef::eDefaultToNotPass, DlgCriteriaThr::eAny, {false, false, true, true, true}},
        {DlgCriteriaTestT::eRequired, DlgCriteriaDef::eDefaultToNotPass, DlgCriteriaThr::eAll, {false, false, true, false, true}},
        {DlgCriteriaTestT::eRequired, DlgCriteriaDef::eDefaultToNotPass, 7, {false, false, false, false, false}},
        {DlgCriteriaTestT::eRequired, DlgCriteriaDef::eDefaultToNotPassUnlessTransparent, DlgCriteriaThr::eAny, {false, false, true, true, true}},
        {DlgCriteriaTestT::eRequired, DlgCriteriaDef::eDefaultToNotPassUnlessTransparent, DlgCriteriaThr::eAll, {false, false, true, false, true}},
        {DlgCriteriaTestT::eRequired, DlgCriteriaDef::eDefaultToNotPassUnlessTransparent, 7, {false, false, false, false, false}},
        {DlgCriteriaTestT::eForbidden, DlgCriteriaDef::eDefaultToPass, DlgCriteriaThr::eAny, {true, true, false, false, false}},
        {DlgCriteriaTestT::eForbidden, DlgCriteriaDef::eDefaultToPass, DlgCriteriaThr::eAll, {true, true, false, true, false}},
        {DlgCriteriaTestT::eForbidden, DlgCriteriaDef::eDefaultToPass, 7, {true, true, true, true, true}},
        {DlgCriteriaTestT::eForbidden, DlgCriteriaDef::eDefaultToNotPass, DlgCriteriaThr::eAny, {false, true, false, false, false}},
        {DlgCriteriaTestT::eForbidden, DlgCriteriaDef::eDefaultToNotPass, DlgCriteriaThr::eAll, {false, true, false, true, false}},
        {DlgCriteriaTestT::eForbidden, DlgCriteriaDef::eDefaultToNotPass, 7, {false, false, false, false, false}},
        {DlgCriteriaTestT::eForbidden, DlgCriteriaDef::eDefaultToNotPassUnlessTransparent, DlgCriteriaThr::eAny, {false, false, false, false, false}},
        {DlgCriteriaTestT::eForbidden, DlgCriteriaDef::eDefaultToNotPassUnlessTransparent, DlgCriteriaThr::eAll, {false, false, false, false, false}},
        {DlgCriteriaTestT::eForbidden, 9, DlgCriteriaThr::eAny, {false, false, false, false, false}},
        {5, DlgCriteriaDef::eDefaultToPass, DlgCriteriaThr::eAny, {false, false, false, false, false}},
        {5, DlgCriteriaDef::eDefaultToNotPass, DlgCriteriaThr::eAll, {false, false, false, false, false}},
    };
    for (const Row& r : rows) {
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE(testing::Message() << "test " << r.test << " default " << r.def << " threshold "
                                            << r.threshold << " N " << counts[k][0] << " M " << counts[k][1]);
            DlgNodeCriteria c = DlgCriteriaWithCounts(counts[k][0], counts[k][1]);
            c.mTestType.mVal = r.test;
            c.mDefaultResult.mVal = r.def;
            c.mCriteriaThreshold.mVal = r.threshold;
            EXPECT_EQ(c.Test(&node), r.expect[k]);
        }
    }
    EXPECT_FALSE(DlgNodeCriteria().Test(nullptr));
}

TEST(DlgNodeCriteriaDecision, EdgeCases) {
    const DlgNodeChoices choices;
    const DlgNodeText text;
    // Defaults: every node fails.
    const DlgNodeCriteria defaults;
    EXPECT_FALSE(defaults.Test(&choices));
    EXPECT_FALSE(defaults.Test(&text));

    // {20} matches every node.
    DlgNodeCriteria all;
    all.AddClassID(DlgNodeCriteria::kAnyClassID);
    EXPECT_TRUE(all.Test(&choices));
    EXPECT_TRUE(all.Test(&text));
    all.mTestType.mVal = DlgCriteriaTestT::eForbidden;
    all.mDefaultResult.mVal = DlgCriteriaDef::eDefaultToPass;
    EXPECT_FALSE(all.Test(&choices));

    // Flag threshold: 0x3 against 0x61.
    struct FlagRow {
        int32_t threshold;
        bool pass;
    };
    for (const FlagRow& r : {FlagRow{DlgCriteriaThr::eAll, false}, FlagRow{DlgCriteriaThr::eAny, true}, FlagRow{3, false}}) {
        DlgNodeCriteria c;
        c.mClassFlags.mFlags = 0x3;
        c.mFlagsThreshold.mVal = r.threshold;
        EXPECT_EQ(c.Test(&choices), r.pass) << r.threshold;
    }

    // A transparent jump fails under "unless transparent" even when its type is listed.
    DlgNodeJump jump;
    DlgNodeCriteria transparent;
    transparent.AddClassID(7);
    transparent.mDefaultResult.mVal = DlgCriteriaDef::eDefaultToNotPassUnlessTransparent;
    jump.mChoiceTransparency = 1;
    EXPECT_FALSE(transparent.Test(&jump));
    jump.mChoiceTransparency = 0;
    EXPECT_TRUE(transparent.Test(&jump));

    // Clear drops the criteria, keeps all four enums.
    DlgNodeCriteria cleared;
    cleared.mTestType.mVal = DlgCriteriaTestT::eForbidden;
    cleared.mFlagsThreshold.mVal = DlgCriteriaThr::eAll;
    cleared.mCriteriaThreshold.mVal = DlgCriteriaThr::eAll;
    cleared.mDefaultResult.mVal = DlgCriteriaDef::eDefaultToPass;
    cleared.mClassFlags.mFlags = 0x40;
    cleared.AddClassID(3);
    cleared.AddClassID(3);
    EXPECT_EQ(cleared.mClassIDs.size(), 1u);
    cleared.Clear();
    EXPECT_EQ(cleared.mTestType.mVal, DlgCriteriaTestT::eForbidden);
    EXPECT_EQ(cleared.mFlagsThreshold.mVal, DlgCriteriaThr::eAll);
    EXPECT_EQ(cleared.mCriteriaThreshold.mVal, DlgCriteriaThr::eAll);
    EXPECT_EQ(cleared.mDefaultResult.mVal, DlgCriteriaDef::eDefaultToPass);
    EXPECT_EQ(cleared.mClassFlags.mFlags, 0u);
    EXPECT_TRUE(cleared.mClassIDs.empty());
}

TEST(DlgNodeCriteriaDecision, CollectClassIDsWalksTheRegistry) {
    ClearDlgNodeClasses(); // whatever an earlier suite of the process registered
    DlgNodeCriteria all;
    all.AddClassID(DlgNodeCriteria::kAnyClassID);
    Set<int32_t> ids{99};
    all.CollectClassIDs(ids);
    EXPECT_TRUE(ids.empty()) << "nothing registered";

    RegisterDlgNodeClasses();
    all.CollectClassIDs(ids);
    EXPECT_EQ(ids.size(), 17u);
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), 17);
    DlgNodeCriteria().CollectClassIDs(ids);
    EXPECT_TRUE(ids.empty());
    // Kinds owning child sets.
    DlgNodeCriteria owners;
    owners.mClassFlags.mFlags = 0x20;
    owners.CollectClassIDs(ids);
    EXPECT_EQ(ids, (Set<int32_t>{1, 2, 10, 16}));
    ClearDlgNodeClasses();
}

TEST(DlgNodeCriteriaDecision, StoredAsSixMembers) {
    DlgNodeCriteria c;
    c.mTestType.mVal = 2;
    c.mClassFlags.mFlags = 0x12;
    c.AddClassID(4);
    c.AddClassID(7);
    MetaClassDescription* desc = ::GetMetaClassDescription<DlgNodeCriteria>();
    const std::vector<uint8_t> bytes = MainSectionOf(&c, desc);
    EXPECT_EQ(bytes, ByteBuilder()
                         .Block(ByteBuilder().U32(2))
                         .Block(ByteBuilder().U32(1))
                         .Block(ByteBuilder().U32(1))
                         .Block(ByteBuilder().U32(2))
                         .U32(0x12)
                         .Block(ByteBuilder().U32(2).U32(4).U32(7))
                         .Get());
    DlgNodeCriteria back;
    ASSERT_EQ(ReadSection(&back, desc, bytes), eMetaOp_Succeed);
    EXPECT_EQ(back.mTestType.mVal, 2);
    EXPECT_EQ(back.mClassIDs, (Set<int32_t>{4, 7}));
}

} // namespace
