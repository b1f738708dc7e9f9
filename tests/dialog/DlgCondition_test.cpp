// Conditions, condition sets, visibility conditions and the condition bit table.
#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <vector>

#include "dialog/DlgChoice.h"
#include "dialog/DlgCondition.h"
#include "dialog/DlgNodeKinds.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"
#include "scene/support/SceneStreams.h"
#include "resource/PropertySet.h"
#include "scene/GameLogic.h"
#include "stream/ResourceAddress.h"
#include "support/SelfAssign.h"

namespace {

// The stored members of a visibility object (a bool is stored as '1' or '0').
ByteBuilder DlgCondVisMembers(bool diesOff, uint32_t flags, uint32_t typeFlags, int32_t evals, const char* script) {
    ByteBuilder b;
    b.U8(diesOff ? '1' : '0').U32(flags);
    b.Block(ByteBuilder().U32(typeFlags).U32(uint32_t(evals)));
    b.Block(ByteBuilder().Str(script));
    return b;
}

// A rule with one condition item, so it is not empty.
void DlgCondFillRule(Rule& rule, const char* name) {
    rule.mName = name;
    PropertySet source;
    source.SetKeyValue(Symbol("Door Open"), true, true);
    rule.mConditions.AddItemFromProperties(source, "Game Logic");
    ASSERT_FALSE(rule.IsEmpty());
}

uint32_t DlgCondCrc(DlgVisibilityConditions& vis) {
    MetaObjectCrcArgs args;
    Meta::PerformOperation(&vis, ::GetMetaClassDescription<DlgVisibilityConditions>(), nullptr, MetaOperation_ObjectCrc,
                           &args);
    return args.mCrc;
}

TEST(DlgConditionEdgeCases, VisibilityStoredFormAndTheRule) {
    MetaClassDescription* desc = ::GetMetaClassDescription<DlgVisibilityConditions>();
    const std::vector<uint8_t> defaults = DlgCondVisMembers(false, 0, 0, -999, "").Get();

    DlgVisibilityConditions plain;
    EXPECT_EQ(MainSectionOf(&plain, desc), defaults);
    EXPECT_FALSE(plain.HasRule(false));
    const uint32_t plainCrc = DlgCondCrc(plain);

    // An empty rule is stored and checksummed as absent; memory keeps the rule and the bit.
    DlgVisibilityConditions empty;
    Rule* made = empty.GetRule();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(empty.GetRule(), made);
    EXPECT_TRUE(empty.HasRule(false));
    EXPECT_FALSE(empty.HasRule(true));
    EXPECT_EQ(MainSectionOf(&empty, desc), defaults);
    EXPECT_EQ(DlgCondCrc(empty), plainCrc);
    EXPECT_EQ(empty.PeekRule(), made);
    EXPECT_TRUE(empty.mFlags.Test(DlgVisibilityConditions::kFlagHasRule));

    // A rule with content follows the members and reads back into a new rule.
    DlgVisibilityConditions full;
    full.mbDiesOff = true;
    full.mScriptVisCond = "x > 1";
    DlgCondFillRule(*full.GetRule(), "seen door");
    EXPECT_TRUE(full.HasRule(true));
    EXPECT_NE(DlgCondCrc(full), DlgCondCrc(plain));
    const std::vector<uint8_t> stored = MainSectionOf(&full, desc);
    const std::vector<uint8_t> members = DlgCondVisMembers(true, 1, 0, -999, "x > 1").Get();
    ASSERT_GT(stored.size(), members.size());
    EXPECT_TRUE(std::equal(members.begin(), members.end(), stored.begin()));

    DlgVisibilityConditions back;
    EXPECT_EQ(ReadSection(&back, desc, stored), eMetaOp_Succeed);
    ASSERT_NE(back.PeekRule(), nullptr);
    EXPECT_EQ(std::string(back.PeekRule()->mName), "seen door");
    EXPECT_TRUE(back.HasRule(true));
    EXPECT_TRUE(back.mbDiesOff);

    // Copies own their rule.
    DlgVisibilityConditions copy(full);
    ASSERT_NE(copy.PeekRule(), nullptr);
    EXPECT_NE(copy.PeekRule(), full.PeekRule());
    test::AssignToItself(copy);
    EXPECT_TRUE(copy.HasRule(true));
    back = full;
    EXPECT_NE(back.PeekRule(), full.PeekRule());
}

TEST(DlgConditionEdgeCases, NewRuleIsBoundToTheGameLogicSetWithFlagsTwoClearedAndFourSet) {
    Handle<PropertySet>& logic = GetGameLogicProperties();
    const Handle<PropertySet> saved = logic;
    logic = Handle<PropertySet>(ResourceAddress("dlg_cond_logic.prop"));
    DlgVisibilityConditions vis;
    Rule* rule = vis.GetRule();
    EXPECT_TRUE(rule->mhLogicProps.IsSameObject(logic));
    EXPECT_FALSE(rule->mFlags.Test(2));
    EXPECT_TRUE(rule->mFlags.Test(4));
    EXPECT_TRUE(rule->mFlags.Test(1)); // the other new-rule bit stays
    logic = saved;
}

TEST(DlgConditionEdgeCases, ConditionBitTableSelectsNodeTypes) {
    struct Row {
        uint32_t flags;
        int typeCode;
        bool selected;
    };
    const Row rows[] = {
        {1u, 1, true},         {8u, 4, true},      {4u, 3, true},  {4u, 4, false},
        {65536u, 17, true},    {1u << 17, 18, false}, {0u, 1, false}, {0xFFFFFFFFu, 0, false},
    };
    DlgConditionBits::ClearAll();
    DlgDownstreamVisibilityConditions down;
    down.mNodeTypeFlags.mFlags = 8;
    EXPECT_FALSE(down.SelectsType(4)); // nothing selects before the table is filled
    DlgConditionBits::FillDefault();
    EXPECT_TRUE(down.SelectsType(4));
    EXPECT_EQ(DlgConditionBits::Get(17), 65536u);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.flags);
        EXPECT_EQ(DlgConditionBits::Selects(r.flags, r.typeCode), r.selected);
    }
    // 1 << 17 and above select no type at all.
    for (int n = 0; n < DlgConditionBits::kEntries; ++n) EXPECT_FALSE(DlgConditionBits::Selects(1u << 17, n));
    DlgConditionBits::ClearAll();
}

TEST(DlgConditionEdgeCases, ConditionDefaultsAndTheSetsStoredForm) {
    DlgConditionTime time;
    EXPECT_EQ(time.mDurationClass, DlgConditionTime::eTimed);
    EXPECT_EQ(time.mSeconds, 1.0f);
    EXPECT_TRUE(time.mDlgObjID.IsNull());

    MetaClassDescription* setDesc = ::GetMetaClassDescription<DlgConditionSet>();
    DlgConditionSet none;
    EXPECT_EQ(none.GetSize(), 0);
    EXPECT_EQ(MainSectionOf(&none, setDesc), ByteBuilder().U32(0).Get());

    // Count, then each condition's class Symbol and the condition.
    DlgConditionSet set;
    auto* timed = new DlgConditionTime();
    timed->mSeconds = 2.5f;
    set.AddCondition(timed);
    set.AddCondition(new DlgConditionInput());
    const std::vector<uint8_t> stored = MainSectionOf(&set, setDesc);
    const std::vector<uint8_t> head = ByteBuilder().U32(2).Sym("DlgConditionTime").Get();
    ASSERT_GT(stored.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), stored.begin()));

    // Reading empties the set after the count: the condition present goes.
    DlgConditionSet back;
    back.AddCondition(new DlgConditionRule());
    EXPECT_EQ(ReadSection(&back, setDesc, stored), eMetaOp_Succeed);
    ASSERT_EQ(back.GetSize(), 2);
    auto* readTime = dynamic_cast<DlgConditionTime*>(back.GetCondition(0));
    ASSERT_NE(readTime, nullptr);
    EXPECT_EQ(readTime->mSeconds, 2.5f);
    EXPECT_NE(dynamic_cast<DlgConditionInput*>(back.GetCondition(1)), nullptr);

    // Copies own their conditions.
    DlgConditionSet copy(set);
    ASSERT_EQ(copy.GetSize(), 2);
    EXPECT_NE(copy.GetCondition(0), set.GetCondition(0));
    EXPECT_EQ(static_cast<DlgConditionTime*>(copy.GetCondition(0))->mSeconds, 2.5f);
    test::AssignToItself(copy);
    EXPECT_EQ(copy.GetSize(), 2);
}

TEST(DlgConditionEdgeCases, SetsWaitNodesAndChoicesCompareByTheirConditions) {
    using Fill = std::function<void(DlgConditionSet&)>;
    const auto timed = [](float seconds, const char* id = "") {
        auto* c = new DlgConditionTime();
        c->mSeconds = seconds;
        c->mDlgObjID = DlgObjID(String(id));
        return c;
    };
    const auto ruled = [](const char* name) {
        auto* c = new DlgConditionRule();
        DlgCondFillRule(c->mRule, name);
        return c;
    };
    struct Row {
        const char* what;
        Fill a, b;
        bool equal;
    };
    const Row rows[] = {
        {"both empty", [](DlgConditionSet&) {}, [](DlgConditionSet&) {}, true},
        {"same kinds and values",
         [&](DlgConditionSet& s) { s.AddCondition(timed(2.5f)), s.AddCondition(new DlgConditionInput()); },
         [&](DlgConditionSet& s) { s.AddCondition(timed(2.5f)), s.AddCondition(new DlgConditionInput()); }, true},
        {"ids of the conditions do not count", [&](DlgConditionSet& s) { s.AddCondition(timed(2.5f, "x")); },
         [&](DlgConditionSet& s) { s.AddCondition(timed(2.5f, "y")); }, true},
        {"equal rules", [&](DlgConditionSet& s) { s.AddCondition(ruled("r")); },
         [&](DlgConditionSet& s) { s.AddCondition(ruled("r")); }, true},
        {"rules named apart", [&](DlgConditionSet& s) { s.AddCondition(ruled("r")); },
         [&](DlgConditionSet& s) { s.AddCondition(ruled("q")); }, false},
        {"another value", [&](DlgConditionSet& s) { s.AddCondition(timed(2.5f)); },
         [&](DlgConditionSet& s) { s.AddCondition(timed(3.0f)); }, false},
        {"another kind", [&](DlgConditionSet& s) { s.AddCondition(timed(1.0f)); },
         [&](DlgConditionSet& s) { s.AddCondition(new DlgConditionInput()); }, false},
        {"another order",
         [&](DlgConditionSet& s) { s.AddCondition(timed(1.0f)), s.AddCondition(new DlgConditionInput()); },
         [&](DlgConditionSet& s) { s.AddCondition(new DlgConditionInput()), s.AddCondition(timed(1.0f)); }, false},
        {"one more condition", [&](DlgConditionSet& s) { s.AddCondition(timed(1.0f)); },
         [&](DlgConditionSet& s) { s.AddCondition(timed(1.0f)), s.AddCondition(timed(1.0f)); }, false},
    };
    // The same rows for a bare set, a Wait node and a choice, each compared both ways.
    const auto check = [&](auto* kind, const char* holder) {
        using T = std::remove_pointer_t<decltype(kind)>;
        for (const Row& row : rows) {
            T a, b;
            row.a(a);
            row.b(b);
            EXPECT_EQ(scenetest::Equivalent(a, b), row.equal) << holder << ": " << row.what;
            EXPECT_EQ(scenetest::Equivalent(b, a), row.equal) << holder << ": " << row.what;
            EXPECT_EQ(static_cast<DlgConditionSet&>(a) == b, row.equal) << holder << ": " << row.what;
        }
    };
    check(static_cast<DlgConditionSet*>(nullptr), "set");
    check(static_cast<DlgNodeWait*>(nullptr), "Wait node");
    check(static_cast<DlgChoice*>(nullptr), "choice");
}

TEST(DlgConditionEdgeCases, OperationThirtyOneClearsConditionIds) {
    DlgConditionRule rule;
    rule.mDlgObjID = DlgObjID(String("cond"));
    EXPECT_EQ(Meta::PerformOperation(&rule, ::GetMetaClassDescription<DlgConditionRule>(), nullptr,
                                     MetaOperation_ClearDlgObjIDs, nullptr),
              eMetaOp_Succeed);
    EXPECT_EQ(rule.mDlgObjID.Value(), 0u);
}

} // namespace
