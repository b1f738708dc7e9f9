// The sample game's door logic from the committed data: the defaults the project's
// preference names, the rule set "sample.rules", and SampleLogicOnDoor opening the door once.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/ScriptFamilyTable.h"
#include "meta/ValueOperations.h"
#include "scene/GameLogic.h"
#include "scene/Rules.h"
#include "script/support/ScriptCacheFixture.h"

namespace {

const bool kFamilyTableInstalled = (InstallScriptFamilyTable(), true);

class SampleGameLogic : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(kFamilyTableInstalled);
        ScriptCacheFixture::SetUp();
        InstallArithmeticOperations();
        InstallComparisonOperations();
        RegisterGameLogicMetaClasses();
        for (const char* name : {"sample_logic.lua", "sample.rules", "sample_logic_defaults.prop", "project.prop"}) {
            std::ifstream in(std::string(GE_SOURCE_DIR) + "/data/" + name, std::ios::binary);
            ASSERT_TRUE(in) << name;
            WriteScript(name, std::string(std::istreambuf_iterator<char>(in), {}));
        }
        mProject = Handle<PropertySet>(ResourceAddress("project.prop"));
        ASSERT_TRUE(mProject.GetObject());
    }
    void TearDown() override {
        ScriptManager::Shutdown();
        ShutdownGameLogic();
        mProject.Clear();
        ScriptCacheFixture::TearDown();
    }

    template <class T> static T Value(const char* key, T fallback) {
        if (PropertySet* set = GetGameLogicProperties().GetObject()) set->GetKeyValue(Symbol(key), fallback, true);
        return fallback;
    }

    Handle<PropertySet> mProject;
};

TEST_F(SampleGameLogic, TheDataHoldsTheDefaultsTheirPreferenceAndTheRule) {
    String name;
    EXPECT_TRUE(mProject->GetKeyValue(Symbol(kDefaultGameLogicPropertiesKey), name, false));
    EXPECT_EQ(name, "sample_logic_defaults.prop");

    Handle<Rules> rules{ResourceAddress("sample.rules")};
    ASSERT_TRUE(rules.GetObject());
    ASSERT_EQ(rules->mRuleMap.size(), 1u);
    Rule* rule = rules->mRuleMap["OpenDoor"];
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->mName, "OpenDoor");
    EXPECT_EQ(rule->mRuntimePropName, "rt_rule_opendoor");
    EXPECT_TRUE(rule->mFlags.Test(Rule::eDeactivateAfterActions));
    LogicGroup::LogicItem* condition = rule->mConditions.FindItem("Game Logic");
    LogicGroup::LogicItem* action = rule->mActions.FindItem("Game Logic");
    ASSERT_TRUE(condition && action);
    bool unlocked = false, open = false;
    int32_t visits = 0;
    EXPECT_TRUE(condition->GetKeyValue(Symbol("door_unlocked"), unlocked, false) && unlocked);
    EXPECT_TRUE(action->GetKeyValue(Symbol("door_open"), open, false) && open);
    EXPECT_TRUE(action->GetKeyValue(Symbol("visits"), visits, false));
    EXPECT_EQ(visits, 1);
    EXPECT_EQ(action->mKeyActionList[Symbol("visits")], LogicGroup::eAction_Add);
}

TEST_F(SampleGameLogic, EnteringTheDoorOpensItAndCountsOneVisit) {
    InitGameLogic(mProject.GetObject());
    EXPECT_FALSE(Value("door_unlocked", true)) << "the defaults are the game-logic set's parent";
    EXPECT_EQ(Value("visits", -1), 0);
    EXPECT_FALSE(Value("door_open", true));

    ASSERT_TRUE(Run("dofile('sample_logic.lua')"));
    EXPECT_EQ(Call("SampleLogicOnDoor()"), "none");
    EXPECT_TRUE(Value("door_unlocked", false));
    EXPECT_TRUE(Value("door_open", false));
    EXPECT_EQ(Value("visits", -1), 1);

    EXPECT_EQ(Call("SampleLogicOnDoor()"), "none");
    EXPECT_TRUE(Value("door_open", false));
    EXPECT_EQ(Value("visits", -1), 1) << "the rule switched itself off";
    EXPECT_EQ(Errors(), 0u);
}

} // namespace
