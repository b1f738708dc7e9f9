// Rules, rule sets and the game-logic set: activity through the runtime key, reading and
// writing rules (bindings, dropped sub-groups), the rule-set stored form and execution
// order, and the game-logic set's start, parents and agent.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "meta/MethodOptimizedImpl.h"
#include "resource/SaveLoadManager.h"
#include "scene/support/LogicWorld.h"
#include "scene/support/SceneStreams.h"

namespace {

using scenetest::LogicWorld;

class RulesTest : public LogicWorld {
protected:
    // A rule that sets "open" when "unlocked" holds, and "else" = 1 otherwise.
    static void Fill(Rule& rule, const char* runtimeName, uint32_t flags) {
        rule.mName = "OpenDoor";
        rule.mRuntimePropName = runtimeName;
        rule.mFlags.mFlags = flags;
        Item(rule.mConditions, "", "unlocked", true);
        Item(rule.mActions, "", "open", true);
        Item(rule.mElse, "", "else", int32_t(1));
        rule.SetLogicProps(GetGameLogicProperties());
    }
    // rule written and read back into a new rule.
    static void ReadBack(Rule& rule, Rule& out) {
        const std::vector<uint8_t> bytes = scenetest::StreamBytesOf(&rule, GetMetaClassDescription<Rule>());
        ASSERT_EQ(scenetest::ReadStream(&out, GetMetaClassDescription<Rule>(), bytes), eMetaOp_Succeed);
    }
    static bool Inactive(Rule& rule) {
        bool inactive = false;
        EXPECT_TRUE(rule.mhRuntimeProps.GetObject() &&
                    rule.mhRuntimeProps->GetKeyValue(Symbol("Inactive"), inactive, false));
        return inactive;
    }
    void StartLogic(bool unlocked) {
        Logic().SetKeyValue(Symbol("unlocked"), unlocked, true);
        Logic().SetKeyValue(Symbol("open"), false, true);
        Logic().SetKeyValue(Symbol("else"), int32_t(0), true);
    }
};

TEST_F(RulesTest, ARuleReadWithFlag0x20SwitchesItselfOffAfterItsActions) {
    StartLogic(true);
    Rule made;
    Fill(made, "rt_rule_a", Rule::eNewRuleFlags | Rule::eDeactivateAfterActions);
    Rule rule;
    ReadBack(made, rule);
    EXPECT_FALSE(Inactive(rule)) << "reading adds Inactive = false";
    EXPECT_TRUE(rule.EvaluateConditions());
    EXPECT_TRUE(rule.Execute());
    EXPECT_TRUE(Value(Logic(), "open", false));
    EXPECT_TRUE(Inactive(rule));

    Logic().SetKeyValue(Symbol("open"), false, true);
    EXPECT_FALSE(rule.EvaluateConditions());
    EXPECT_TRUE(rule.PerformActions()) << "an inactive rule answers true";
    EXPECT_TRUE(rule.Execute());
    EXPECT_FALSE(Value(Logic(), "open", true)) << "...without writing";
    EXPECT_EQ(Value(Logic(), "else", -1), 0) << "its else actions are skipped too";

    // The runtime set of that name is shared: a second rule read with it starts inactive.
    Rule again;
    ReadBack(made, again);
    EXPECT_FALSE(again.IsActive());
    rule.mhRuntimeProps->SetKeyValue(Symbol("Inactive"), false, true);
    EXPECT_TRUE(again.IsActive()) << "a change of the key makes it active again";
}

TEST_F(RulesTest, FailedActionsAndRulesBuiltInMemoryStayActive) {
    StartLogic(true);
    Rule made;
    Fill(made, "rt_rule_b", Rule::eNewRuleFlags | Rule::eDeactivateAfterActions);
    Item(made.mActions, "nobody", "k", int32_t(1));
    Rule rule;
    ReadBack(made, rule);
    EXPECT_FALSE(rule.Execute());
    EXPECT_TRUE(Value(Logic(), "open", false)) << "the other item ran";
    EXPECT_TRUE(rule.IsActive()) << "failed actions leave the rule active";

    Rule memory;
    Fill(memory, "rt_rule_c", Rule::eNewRuleFlags | Rule::eDeactivateAfterActions);
    EXPECT_TRUE(memory.mhRuntimeProps.IsEmpty());
    EXPECT_TRUE(memory.Execute());
    memory.Deactivate();
    EXPECT_TRUE(memory.IsActive()) << "a rule built in memory has no runtime set";
    EXPECT_TRUE(memory.EvaluateConditions());

    // The else actions run when the conditions fail; they are not bound to the logic set.
    StartLogic(false);
    EXPECT_TRUE(memory.Execute());
    EXPECT_EQ(Value(Logic(), "else", 0), 1);
    EXPECT_TRUE(memory.mElse.FindItem("Game Logic")->GetParentList().empty());
    EXPECT_TRUE(memory.mConditions.FindItem("Game Logic")->IsParentOrSelf(mLogic, false));
}

TEST_F(RulesTest, SubGroupsBesideItemsAreDroppedAndTheReadingStreamFlagged) {
    // The actions and the else actions hold items and a sub-group each.
    Rule made;
    Fill(made, "rt_rule_d", Rule::eNewRuleFlags);
    Item(*made.mActions.mLogicGroups.EmplaceBack(), "", "x", int32_t(1));
    made.mElse.mLogicGroups.EmplaceBack();
    const std::vector<uint8_t> bytes = scenetest::StreamBytesOf(&made, GetMetaClassDescription<Rule>());
    EXPECT_EQ(made.mActions.mLogicGroups.GetSize(), 0) << "dropped once written";
    EXPECT_EQ(made.mElse.mLogicGroups.GetSize(), 1) << "else actions are left alone";

    for (const bool stored : {true, false}) {
        Rule read;
        MetaStream meta;
        ASSERT_TRUE(meta.Open(StreamOf(stored ? bytes : scenetest::StreamBytesOf(&made, GetMetaClassDescription<Rule>())),
                              MetaStreamInterface::eMode_Read, 0));
        EXPECT_EQ(Meta::PerformOperation(&read, GetMetaClassDescription<Rule>(), nullptr, MetaOperation_Serialize, &meta),
                  eMetaOp_Succeed);
        EXPECT_EQ((meta.GetStreamFlags() & MetaStreamInterface::eStreamFlag_Corrected) != 0, stored)
            << "flagged only when something was dropped";
        EXPECT_EQ(read.mActions.mLogicGroups.GetSize(), 0);
        EXPECT_EQ(read.mActions.mItems.size(), 1u);
        EXPECT_EQ(read.mElse.mLogicGroups.GetSize(), 1);
        EXPECT_EQ(read.mName, "OpenDoor");
        EXPECT_EQ(read.mRuntimePropName, "rt_rule_d");
    }
}

TEST_F(RulesTest, WrittenRulesHoldNoLogicSetAndAreBoundToTheCurrentOne) {
    Rule rule;
    Fill(rule, "rt_rule_e", Rule::eNewRuleFlags);
    Handle<PropertySet> other = StoredSet("other.prop");
    rule.SetLogicProps(other);
    const std::vector<uint8_t> bytes = scenetest::StreamBytesOf(&rule, GetMetaClassDescription<Rule>());
    for (const char* name : {"other.prop", kRuntimeGameLogicName}) {
        const uint64_t crc = Symbol(name).GetCRC();
        const auto* p = reinterpret_cast<const uint8_t*>(&crc);
        EXPECT_EQ(std::search(bytes.begin(), bytes.end(), p, p + 8), bytes.end()) << name << " is stored";
    }
    EXPECT_TRUE(rule.mhLogicProps.IsSameObject(mLogic)) << "after writing, bound to the game-logic set";
    EXPECT_TRUE(rule.mConditions.FindItem("Game Logic")->IsParentOrSelf(mLogic, false));
    EXPECT_FALSE(rule.mConditions.FindItem("Game Logic")->IsParentOrSelf(other, false));
}

TEST_F(RulesTest, EmptinessResetAndCopies) {
    Rule rule;
    EXPECT_EQ(rule.mFlags.mFlags, 3u);
    EXPECT_EQ(rule.mConditions.mType, LogicGroup::eType_Conditions);
    EXPECT_EQ(rule.mActions.mType, LogicGroup::eType_Actions);
    EXPECT_EQ(rule.mElse.mType, LogicGroup::eType_Actions);
    Item(rule.mElse, "", "k", int32_t(1));
    EXPECT_TRUE(rule.IsEmpty()) << "else actions do not count";
    Item(rule.mActions, "", "k", int32_t(1));
    EXPECT_FALSE(rule.IsEmpty());
    rule.Reset();
    EXPECT_TRUE(rule.IsEmpty());
    EXPECT_EQ(rule.mElse.mItems.size(), 1u) << "Reset leaves the else actions";

    rule.mhRuntimeProps = SaveLoadManager::CreateRuntimePropertySet(Symbol("rt_rule_f"));
    MetaClassDescription* d = GetMetaClassDescription<Rule>();
    EXPECT_EQ(Meta::PerformOperation(&rule, d, nullptr, MetaOperation_ScriptLock, nullptr), eMetaOp_Succeed);
    Rule copy(rule);
    EXPECT_EQ(copy.mScriptLockCount, 1);
    EXPECT_TRUE(copy.mhRuntimeProps.IsSameObject(rule.mhRuntimeProps));
    EXPECT_TRUE(copy.mhLogicProps.IsSameObject(mLogic));
    EXPECT_EQ(Meta::PerformOperation(&rule, d, nullptr, MetaOperation_ScriptUnlock, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(rule.mScriptLockCount, 0);
    rule.ToggleDeactivateAfterActions();
    EXPECT_EQ(rule.mFlags.mFlags, 0x23u);
}

// ---- rule sets

TEST_F(RulesTest, AnEmptyRuleSetStoresItsMembersAndAnEmptyNameSet) {
    Rules rules;
    EXPECT_EQ(rules.mFlags.mFlags, 1u);
    rules.SetActive(true);
    ByteBuilder expected;
    expected.U32(0)                                                       // mFlags, written before the set's bit
        .Block(ByteBuilder().Sym(kRuntimeGameLogicName))                  // mhLogicProps
        .Block(ByteBuilder().U32(0));                                     // the rule names
    EXPECT_EQ(MainSectionOf(&rules, GetMetaClassDescription<Rules>()), expected.Get());
    EXPECT_EQ(rules.mFlags.mFlags, 1u) << "saving sets the inactive bit";

    Rules read;
    read.SetActive(true);
    ASSERT_EQ(ReadSection(&read, GetMetaClassDescription<Rules>(), expected.Get()), eMetaOp_Succeed);
    EXPECT_EQ(read.mFlags.mFlags, 1u);
    EXPECT_TRUE(read.mRuleMap.empty());

    // A stream cut inside the block does not read as a whole set.
    std::vector<uint8_t> cut = expected.Get();
    cut.resize(cut.size() - 2);
    Rules partial;
    EXPECT_EQ(ReadSection(&partial, GetMetaClassDescription<Rules>(), cut), eMetaOp_Fail);
}

TEST_F(RulesTest, TwoRulesRoundTripInNameOrder) {
    Rules rules;
    Rule* b = rules.GetOrCreateRule("B");
    Rule* a = rules.GetOrCreateRule("A");
    EXPECT_EQ(rules.GetOrCreateRule("A"), a);
    Item(a->mConditions, "", "k", int32_t(1));
    Item(b->mActions, "", "j", 2.5f);
    a->mRuntimePropName = "rt_a";
    b->mAgentCategory = "props";

    const std::vector<uint8_t> bytes = scenetest::StreamBytesOf(&rules, GetMetaClassDescription<Rules>());
    Rules binary;
    ASSERT_EQ(scenetest::ReadStream(&binary, GetMetaClassDescription<Rules>(), bytes), eMetaOp_Succeed);
    Rules json;
    scenetest::JsonRoundTrip(&rules, &json, GetMetaClassDescription<Rules>());
    for (Rules* read : {&binary, &json}) {
        std::string names;
        for (auto& [name, rule] : read->mRuleMap) names += std::string(name.c_str()) + "=" + rule->mName.c_str() + ";";
        EXPECT_EQ(names, "A=A;B=B;");
        ASSERT_EQ(read->mRuleMap.size(), 2u);
        Rule* ra = read->mRuleMap["A"];
        Rule* rb = read->mRuleMap["B"];
        EXPECT_EQ(ra->mRuntimePropName, "rt_a");
        EXPECT_EQ(rb->mAgentCategory, "props");
        ASSERT_TRUE(ra->mConditions.FindItem("Game Logic"));
        EXPECT_EQ(Value(*ra->mConditions.FindItem("Game Logic"), "k", 0, false), 1);
        EXPECT_EQ(Value(*rb->mActions.FindItem("Game Logic"), "j", 0.0f, false), 2.5f);
        EXPECT_TRUE(rb->mActions.FindItem("Game Logic")->IsParentOrSelf(mLogic, false)) << "bound on reading";
        EXPECT_EQ(read->mFlags.mFlags & Rules::eInactive, 1u);
    }
}

TEST_F(RulesTest, ExecutionRunsEveryRuleInNameOrderWhateverTheInactiveBit) {
    Logic().SetKeyValue(Symbol("step"), int32_t(0), true);
    Rules made;
    // "A" moves step 0 -> 1, "B" needs step 1 and moves it to 2.
    for (const char* name : {"B", "A"}) {
        Rule* rule = made.GetOrCreateRule(name);
        const int32_t from = name[0] == 'A' ? 0 : 1;
        Item(rule->mConditions, "", "step", from);
        Item(rule->mActions, "", "step", from + 1);
    }
    const std::vector<uint8_t> bytes = scenetest::StreamBytesOf(&made, GetMetaClassDescription<Rules>());
    EXPECT_TRUE(made.mFlags.Test(Rules::eInactive));
    made.Execute();
    EXPECT_EQ(Value(Logic(), "step", -1), 2) << "B sees A's change";

    Logic().SetKeyValue(Symbol("step"), int32_t(0), true);
    Rules loaded;
    ASSERT_EQ(scenetest::ReadStream(&loaded, GetMetaClassDescription<Rules>(), bytes), eMetaOp_Succeed);
    EXPECT_TRUE(loaded.mFlags.Test(Rules::eInactive));
    loaded.Execute();
    EXPECT_EQ(Value(Logic(), "step", -1), 2);
}

TEST_F(RulesTest, RuleNamesThatAreMissingOrTaken) {
    Rules rules;
    Rule* a = rules.GetOrCreateRule("A");
    rules.GetOrCreateRule("B");
    rules.DeleteRule("missing");
    rules.ToggleRuleDeactivateAfterActions("missing");
    rules.RenameRule("missing", "C");
    EXPECT_EQ(rules.mRuleMap.size(), 2u);
    EXPECT_EQ(a->mFlags.mFlags, 3u);

    rules.ToggleRuleDeactivateAfterActions("A");
    EXPECT_EQ(a->mFlags.mFlags, 0x23u);
    rules.RenameRule("A", "A");
    EXPECT_EQ(rules.mRuleMap["A"], a);
    rules.RenameRule("A", "B"); // the displaced B is destroyed (the leak checker would see it)
    ASSERT_EQ(rules.mRuleMap.size(), 1u);
    EXPECT_EQ(rules.mRuleMap["B"], a);
    EXPECT_EQ(a->mName, "B");
    rules.DeleteRule("B");
    EXPECT_TRUE(rules.mRuleMap.empty());

    Handle<PropertySet> other = StoredSet("other.prop");
    Rule* c = rules.GetOrCreateRule("C");
    rules.SetLogicProps(other);
    EXPECT_TRUE(c->mhLogicProps.IsSameObject(other));
    EXPECT_TRUE(rules.GetOrCreateRule("D")->mhLogicProps.IsSameObject(other)) << "new rules take the set's logic set";
    Rules copy(rules);
    ASSERT_EQ(copy.mRuleMap.size(), 2u);
    EXPECT_NE(copy.mRuleMap["C"], c) << "a copy owns its own rules";
}

// ---- the game-logic set

struct Listener {
    std::vector<int> ints;
    void OnInt(int v) { ints.push_back(v); }
};

TEST_F(RulesTest, AFirstStartAddsThePreferenceAndNoParent) {
    String name("x");
    EXPECT_TRUE(mPrefs.GetKeyValue(Symbol(kDefaultGameLogicPropertiesKey), name, false));
    EXPECT_EQ(name, "");
    EXPECT_TRUE(Logic().GetParentList().empty());
    EXPECT_EQ(GetGameLogicProperties().GetObjectName(), Symbol(kRuntimeGameLogicName));
    EXPECT_TRUE(Logic().mPropertyFlags & PropertySet::eRuntimeSet);

    // A preference that names a stored set makes it the parent at the next start.
    StoredSet("defaults.prop", [](PropertySet& s) { s.SetKeyValue(Symbol("d"), 1, true); });
    mPrefs.SetKeyValue(Symbol(kDefaultGameLogicPropertiesKey), String("defaults.prop"), true);
    ShutdownGameLogic();
    EXPECT_TRUE(GetGameLogicProperties().IsEmpty());
    InitGameLogic(&mPrefs);
    EXPECT_EQ(Value(Logic(), "d", 0), 1);
    EXPECT_EQ(GetDefaultGameLogicName(nullptr), "");
}

TEST_F(RulesTest, SetGameLogicParentKeepsOrClearsTheKeys) {
    Handle<PropertySet> grand = StoredSet("grand.prop");
    Handle<PropertySet> parent = StoredSet("parent.prop");
    parent->AddParent(grand, false);
    SetGameLogicParent(parent);
    Logic().SetKeyValue(Symbol("k"), 1, true);
    Listener listener;
    Logic().AddKeyCallback(Symbol("k"), MakeMethodCallback(&listener, &Listener::OnInt));

    for (const Handle<PropertySet>* same : {&parent, &grand, &mLogic}) {
        SetGameLogicParent(*same);
        EXPECT_EQ(Value(Logic(), "k", 0), 1);
        EXPECT_TRUE(Logic().HasKeyCallback(Symbol("k")));
    }
    Handle<PropertySet> other = StoredSet("other.prop");
    SetGameLogicParent(other);
    EXPECT_FALSE(Logic().HasKey(Symbol("k"), true));
    EXPECT_FALSE(Logic().HasKeyCallback(Symbol("k")));
    ASSERT_EQ(Logic().GetParentList().size(), 1u);
    EXPECT_TRUE(Logic().IsParentOrSelf(other, false));

    for (const Handle<PropertySet>& gone : {Handle<PropertySet>(), Handle<PropertySet>(ResourceAddress("missing.prop"))}) {
        SetGameLogicParent(other);
        Logic().SetKeyValue(Symbol("k"), 1, true);
        SetGameLogicParent(gone);
        EXPECT_TRUE(Logic().GetParentList().empty());
        EXPECT_FALSE(Logic().HasKey(Symbol("k"), true));
    }
    SetGameLogicParent(other);
    Logic().SetKeyValue(Symbol("k"), 1, true);
    ClearGameLogic();
    EXPECT_TRUE(Logic().GetParentList().empty());
    EXPECT_EQ(Logic().GetNumKeys(true), 0);
}

TEST_F(RulesTest, AGameLogicAgentBindsOnlyRulesMadeAfterIt) {
    Rule before;
    Rules setBefore;
    SetGameLogicAgent(nullptr);
    EXPECT_TRUE(GetGameLogicProperties().IsSameObject(mLogic));
    Agent* agent = MakeAgent("narrator");
    SetGameLogicAgent(agent);
    Handle<PropertySet> props;
    agent->GetProperties(props);
    EXPECT_TRUE(GetGameLogicProperties().IsSameObject(props));
    Rule after;
    EXPECT_TRUE(after.mhLogicProps.IsSameObject(props));
    EXPECT_TRUE(before.mhLogicProps.IsSameObject(mLogic));
    EXPECT_TRUE(setBefore.mhLogicProps.IsSameObject(mLogic));
}

} // namespace
