// Logic items and groups: comparisons (codes, negation, types), the early stops, targets
// (the logic set, agents, missing agents), actions (set, add, subtract, equal values, type
// clashes) and the item helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meta/MethodOptimizedImpl.h"
#include "scene/support/LogicWorld.h"

namespace {

using scenetest::LogicWorld;
using LItem = LogicGroup::LogicItem;

class LogicGroupsTest : public LogicWorld {};

struct ComparisonCase {
    int32_t code;
    bool negate;
    int itemValue; // the target holds 5
    bool expected;
};

// Negated: 0 tests inequality, 1 acts as 4, 2 as 3, 3 as 2, 4 as 1; code 7 never holds.
const ComparisonCase kComparisons[] = {
    {0, false, 5, true},  {0, false, 6, false}, {0, true, 5, false},  {0, true, 6, true},
    {1, false, 6, true},  {1, false, 5, false}, {1, true, 5, true},   {1, true, 6, false},
    {2, false, 4, true},  {2, false, 5, false}, {2, true, 5, true},   {2, true, 4, false},
    {3, false, 5, true},  {3, false, 4, false}, {3, true, 4, true},   {3, true, 5, false},
    {4, false, 5, true},  {4, false, 6, false}, {4, true, 6, true},   {4, true, 5, false},
    {7, false, 5, false}, {7, true, 5, false},
};

TEST_F(LogicGroupsTest, ComparisonCodesOverIntAndFloatKeys) {
    Logic().SetKeyValue(Symbol("i"), int32_t(5), true);
    Logic().SetKeyValue(Symbol("f"), 5.0f, true);
    for (const ComparisonCase& c : kComparisons) {
        for (const bool useFloat : {false, true}) {
            LogicGroup group;
            LItem* item = useFloat ? Item(group, "", "f", float(c.itemValue)) : Item(group, "", "i", int32_t(c.itemValue));
            const Symbol key(useFloat ? "f" : "i");
            item->mKeyComparisonList[key] = c.code;
            item->mKeyNegateList[key] = c.negate;
            EXPECT_EQ(item->Evaluate(mLogic, LogicGroup::eOp_All), c.expected)
                << "code " << c.code << (c.negate ? " negated" : "") << " item " << c.itemValue
                << (useFloat ? " float" : " int");
        }
    }
}

TEST_F(LogicGroupsTest, TypesWithoutComparisonOrOfAnotherTypeTestFalse) {
    Logic().SetKeyValue(Symbol("b"), true, true);
    Logic().SetKeyValue(Symbol("i"), int32_t(5), true);
    for (int32_t code = 0; code <= 4; ++code) {
        LogicGroup group;
        LItem* item = Item(group, "", "b", true);
        item->mKeyComparisonList[Symbol("b")] = code;
        EXPECT_EQ(item->Evaluate(mLogic, 1), code == 0) << "bool has equality only, code " << code;
    }
    // An item value of another type than the target key's is never read as that type.
    for (const bool negate : {false, true}) {
        LogicGroup group;
        LItem* item = Item(group, "", "i", 5.0f);
        item->mKeyNegateList[Symbol("i")] = negate;
        EXPECT_FALSE(item->Evaluate(mLogic, 1)) << "negated: " << negate;
        item->mKeyComparisonList[Symbol("i")] = 4;
        EXPECT_FALSE(item->Evaluate(mLogic, 1)) << "negated: " << negate;
    }
}

TEST_F(LogicGroupsTest, AKeyMissingFromTheTargetFailsTheItemAtOnce) {
    // Two keys in Symbol order: the first is missing from the target, the second matches.
    Symbol a("alpha"), b("beta");
    if (b < a) std::swap(a, b);
    Logic().SetKeyValue(b, int32_t(1), true);
    LogicGroup group;
    LItem* item = group.GetItem("", true);
    item->SetKeyValue(a, int32_t(1), true);
    item->SetKeyValue(b, int32_t(1), true);
    EXPECT_FALSE(item->Evaluate(mLogic, LogicGroup::eOp_Any)) << "the missing first key ends the test";

    // The other way round, operator 2 stops at the first key that holds.
    Logic().RemoveKey(b);
    Logic().SetKeyValue(a, int32_t(1), true);
    EXPECT_TRUE(item->Evaluate(mLogic, LogicGroup::eOp_Any));
    EXPECT_FALSE(item->Evaluate(mLogic, LogicGroup::eOp_All));
}

TEST_F(LogicGroupsTest, ItemsWithoutKeysOrTargetAreFalse) {
    Logic().SetKeyValue(Symbol("k"), int32_t(1), true);
    LogicGroup group;
    EXPECT_FALSE(group.GetItem("", true)->Evaluate(mLogic, 1)) << "no keys";
    EXPECT_FALSE(Item(group, "nobody", "k", int32_t(1))->Evaluate(mLogic, 1)) << "no agent: every key skipped";
    EXPECT_FALSE(Item(group, "", "k", int32_t(1))->Evaluate(Handle<PropertySet>(), 1)) << "no logic set";
    EXPECT_TRUE(group.GetItem("", false)->Evaluate(mLogic, 1));
}

TEST_F(LogicGroupsTest, AgentItemsReadTheAgentsSetAndTheNameIsCaseSensitive) {
    Agent* agent = MakeAgent("game logic");
    ASSERT_TRUE(agent);
    Handle<PropertySet> props;
    agent->GetProperties(props)->SetKeyValue(Symbol("k"), int32_t(1), true);
    Logic().SetKeyValue(Symbol("k"), int32_t(2), true);
    LogicGroup group;
    EXPECT_TRUE(Item(group, "game logic", "k", int32_t(1))->Evaluate(mLogic, 1)) << "another letter case: an agent";
    EXPECT_FALSE(Item(group, "Game Logic", "k", int32_t(1))->Evaluate(mLogic, 1));
    EXPECT_TRUE(Item(group, "Game Logic", "k", int32_t(2))->Evaluate(mLogic, 1));
}

TEST_F(LogicGroupsTest, GroupsRunItemsInNameOrderAndStopEarly) {
    Logic().SetKeyValue(Symbol("k"), int32_t(1), true);
    Agent* zeta = MakeAgent("zeta");
    Handle<PropertySet> props;
    zeta->GetProperties(props)->SetKeyValue(Symbol("k"), int32_t(1), true);

    struct Case {
        int32_t op;
        int logicItem, zetaItem; // the value each item expects (1 holds, 0 fails)
        bool expected;
    };
    // "Game Logic" sorts before "zeta". Without an early stop the last item decides.
    const Case cases[] = {
        {3, 1, 0, false}, {3, 0, 1, true},                    // no early stop: the last item
        {LogicGroup::eOp_All, 0, 1, false},                   // stops at the first false
        {LogicGroup::eOp_Any, 1, 0, true},                    // stops at the first true
        {LogicGroup::eOp_All, 1, 1, true}, {LogicGroup::eOp_Any, 0, 0, false},
    };
    for (const Case& c : cases) {
        LogicGroup group(c.op, LogicGroup::eType_Conditions);
        Item(group, "zeta", "k", int32_t(c.zetaItem));
        Item(group, "", "k", int32_t(c.logicItem));
        EXPECT_EQ(group.Evaluate(mLogic), c.expected) << c.op << " " << c.logicItem << c.zetaItem;
    }

    // Sub-groups count only without items.
    LogicGroup mixed;
    Item(mixed, "", "k", int32_t(1));
    Item(*mixed.mLogicGroups.EmplaceBack(), "", "k", int32_t(0));
    EXPECT_TRUE(mixed.Evaluate(mLogic));
    mixed.mItems.clear();
    EXPECT_FALSE(mixed.Evaluate(mLogic));
}

TEST_F(LogicGroupsTest, EmptyGroupsAreFalseInsideAndTrueAtTheTop) {
    LogicGroup top;
    top.mLogicGroups.EmplaceBack();
    EXPECT_TRUE(top.IsEmpty());
    EXPECT_FALSE(top.Evaluate(mLogic)) << "an empty sub-group evaluates false";
    EXPECT_TRUE(top.Test(mLogic)) << "an empty top group tests true";
    EXPECT_FALSE(top.Test(Handle<PropertySet>())) << "but not without a logic set";
    EXPECT_FALSE(LogicGroup().Evaluate(mLogic));
}

TEST_F(LogicGroupsTest, ItemHelpers) {
    LogicGroup group;
    EXPECT_EQ(group.GetItem("", false), nullptr);
    LItem* logicItem = group.GetItem("", true);
    ASSERT_TRUE(logicItem);
    EXPECT_EQ(logicItem->mName, "Game Logic");
    EXPECT_EQ(group.FindItem("Game Logic"), logicItem);
    EXPECT_TRUE(logicItem->mPropertyFlags & PropertySet::eLogicItem);

    // A source with parent keys only adds nothing.
    Handle<PropertySet> parent = StoredSet("parent.prop", [](PropertySet& s) { s.SetKeyValue(Symbol("p"), 1, true); });
    PropertySet source;
    source.AddParent(parent, false);
    LogicGroup other;
    other.AddItemFromProperties(source, "");
    EXPECT_TRUE(other.mItems.empty());

    source.SetKeyValue(Symbol("a"), int32_t(2), true);
    source.SetKeyValue(Symbol("b"), true, true);
    other.AddItemFromProperties(source, "");
    LItem* added = other.FindItem("Game Logic");
    ASSERT_TRUE(added);
    for (const char* key : {"a", "b"}) {
        const Symbol k(key);
        ASSERT_EQ(added->mKeyNegateList.count(k), 1u) << key;
        EXPECT_FALSE(added->mKeyNegateList[k]);
        EXPECT_EQ(added->mKeyComparisonList.at(k), 0);
        EXPECT_EQ(added->mKeyActionList.at(k), 0);
    }
    EXPECT_EQ(added->mKeyNegateList.size(), 2u) << "parent keys get no entries";
    EXPECT_EQ(added->GetNumKeys(false), 2);
    EXPECT_EQ(added->GetParentList().size(), 1u) << "the source's parents come along";
}

TEST_F(LogicGroupsTest, HasAllGameLogicKeysLooksAtLogicItemsOnly) {
    Handle<PropertySet> defaults = StoredSet("defaults.prop", [](PropertySet& s) { s.SetKeyValue(Symbol("a"), 1, true); });
    Logic().AddParent(defaults, false);
    LogicGroup group;
    Item(group, "", "a", int32_t(0));
    Item(group, "someone", "zzz", int32_t(0));
    EXPECT_TRUE(group.HasAllGameLogicKeys(mLogic)) << "a comes through the parent; agents' keys are not asked";
    EXPECT_FALSE(group.HasAllGameLogicKeys(Handle<PropertySet>()));
    EXPECT_FALSE(group.HasAllGameLogicKeys(Handle<PropertySet>(ResourceAddress("missing.prop"))));

    LogicGroup nested;
    *nested.mLogicGroups.EmplaceBack() = group;
    Item(*nested.mLogicGroups.EmplaceBack(), "", "b", int32_t(0));
    EXPECT_FALSE(nested.HasAllGameLogicKeys(mLogic));
    Logic().SetKeyValue(Symbol("b"), 0, true);
    EXPECT_TRUE(nested.HasAllGameLogicKeys(mLogic));
}

struct Listener {
    std::vector<int> ints;
    void OnInt(int v) { ints.push_back(v); }
};

TEST_F(LogicGroupsTest, ActionsSetAddAndSubtract) {
    struct Case {
        int32_t code;
        float expected; // the target holds 5, the item 2
    };
    const Case cases[] = {{0, 2}, {1, 7}, {2, 3}, {5, 5}};
    for (const Case& c : cases) {
        Logic().SetKeyValue(Symbol("i"), int32_t(5), true);
        Logic().SetKeyValue(Symbol("f"), 5.0f, true);
        LogicGroup group(1, LogicGroup::eType_Actions);
        LItem* item = Item(group, "", "i", int32_t(2));
        item->SetKeyValue(Symbol("f"), 2.0f, true);
        item->mKeyActionList[Symbol("i")] = c.code;
        item->mKeyActionList[Symbol("f")] = c.code;
        EXPECT_TRUE(group.PerformActions(mLogic)) << c.code;
        EXPECT_EQ(Value(Logic(), "i", 0), int32_t(c.expected)) << c.code;
        EXPECT_EQ(Value(Logic(), "f", 0.0f), c.expected) << c.code;
    }
}

TEST_F(LogicGroupsTest, ActionsWriteOnlyChangedValues) {
    Handle<PropertySet> defaults =
        StoredSet("defaults.prop", [](PropertySet& s) { s.SetKeyValue(Symbol("k"), int32_t(1), true); });
    Logic().AddParent(defaults, false);
    Listener listener;
    Logic().AddKeyCallback(Symbol("k"), MakeMethodCallback(&listener, &Listener::OnInt));

    LogicGroup group(1, LogicGroup::eType_Actions);
    LItem* item = Item(group, "", "k", int32_t(1));
    EXPECT_TRUE(group.PerformActions(mLogic));
    PropertySet::ProcessPendingChanges();
    EXPECT_FALSE(Logic().HasKey(Symbol("k"), false)) << "an equal value is not written";
    EXPECT_TRUE(listener.ints.empty());

    item->SetKeyValue(Symbol("k"), int32_t(4), true);
    EXPECT_TRUE(group.PerformActions(mLogic));
    PropertySet::ProcessPendingChanges();
    EXPECT_TRUE(Logic().HasKey(Symbol("k"), false)) << "an inherited key becomes the target's own";
    EXPECT_EQ(Value(Logic(), "k", 0, false), 4);
    EXPECT_EQ(listener.ints, std::vector<int>{4});
    EXPECT_EQ(Value(*defaults.GetObject(), "k", 0), 1);
}

TEST_F(LogicGroupsTest, FailedActionsLeaveTheirKeysAndTheOtherItemsRun) {
    Logic().SetKeyValue(Symbol("i"), int32_t(5), true);
    Logic().SetKeyValue(Symbol("b"), false, true);
    Agent* agent = MakeAgent("door");
    Handle<PropertySet> doorProps;
    agent->GetProperties(doorProps)->SetKeyValue(Symbol("open"), false, true);

    LogicGroup group(1, LogicGroup::eType_Actions);
    Item(group, "nobody", "k", int32_t(1));
    Item(group, "door", "open", true);
    Item(group, "", "i", int32_t(7));
    EXPECT_FALSE(group.PerformActions(mLogic)) << "a missing agent fails its item";
    EXPECT_EQ(Value(Logic(), "i", 0), 7) << "the other items still ran";
    EXPECT_TRUE(Value(*doorProps.GetObject(), "open", false));

    struct Case {
        const char* what;
        const char* key;
        bool isFloat;
        int32_t code;
    };
    // Nothing is written in each case, and the item answers false.
    const Case failing[] = {
        {"a key the target lacks", "missing", false, 0},
        {"a value of another type", "i", true, 0},
        {"an add on a type without arithmetic", "b", false, 1},
    };
    for (const Case& c : failing) {
        LogicGroup one(1, LogicGroup::eType_Actions);
        LItem* item = c.isFloat ? Item(one, "", c.key, 1.0f)
                               : (std::string(c.key) == "b" ? Item(one, "", c.key, true) : Item(one, "", c.key, int32_t(1)));
        item->mKeyActionList[Symbol(c.key)] = c.code;
        EXPECT_FALSE(one.PerformActions(mLogic)) << c.what;
        EXPECT_EQ(Value(Logic(), "i", 0), 7) << c.what;
        EXPECT_FALSE(Value(Logic(), "b", true)) << c.what;
        EXPECT_FALSE(Logic().HasKey(Symbol("missing"), true)) << c.what;
    }

    // "Game Logic" items are skipped without a logic set.
    LogicGroup skipped(1, LogicGroup::eType_Actions);
    Item(skipped, "", "i", int32_t(9));
    EXPECT_TRUE(skipped.PerformActions(Handle<PropertySet>()));
    EXPECT_EQ(Value(Logic(), "i", 0), 7);
}

TEST_F(LogicGroupsTest, BindingAndDroppingSubGroups) {
    LogicGroup group;
    LogicGroup* sub = group.mLogicGroups.EmplaceBack();
    Item(*sub, "", "k", int32_t(1));
    Item(*sub, "someone", "k", int32_t(1));
    group.BindGameLogic(mLogic);
    ASSERT_EQ(sub->FindItem("Game Logic")->GetParentList().size(), 1u) << "without an own item, sub-groups are bound";
    EXPECT_TRUE(sub->FindItem("Game Logic")->IsParentOrSelf(mLogic, false));
    EXPECT_TRUE(sub->FindItem("someone")->GetParentList().empty());

    Item(group, "", "k", int32_t(1));
    Handle<PropertySet> other = StoredSet("other.prop");
    group.BindGameLogic(other);
    EXPECT_TRUE(group.FindItem("Game Logic")->IsParentOrSelf(other, false));
    EXPECT_TRUE(sub->FindItem("Game Logic")->IsParentOrSelf(mLogic, false)) << "sub-groups beside an own item are not visited";
    group.UnbindGameLogic();
    EXPECT_TRUE(group.FindItem("Game Logic")->GetParentList().empty());

    bool changed = false;
    LogicGroup clean;
    clean.mLogicGroups.EmplaceBack();
    clean.DropSubGroupsBesideItems(changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(clean.mLogicGroups.GetSize(), 1);
    group.DropSubGroupsBesideItems(changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(group.mLogicGroups.GetSize(), 0);
    EXPECT_EQ(group.mItems.size(), 1u);
}

} // namespace
