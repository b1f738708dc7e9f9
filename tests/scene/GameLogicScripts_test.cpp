// The Rule, Rules and GameLogic script functions over a rule-set file in the script folder,
// rules held by the test (through their proxies and a cache record) and the game-logic set.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "meta/ValueOperations.h"
#include "scene/GameLogic.h"
#include "scene/LuaGameLogic.h"
#include "scene/LuaRules.h"
#include "scene/Rule.h"
#include "scene/Rules.h"
#include "scene/support/SceneScriptWorld.h"
#include "scene/support/SceneStreams.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/support/ScriptCacheFixture.h"

namespace {

template <class T> T Value(PropertySet* set, const char* key, T fallback) {
    if (set) set->GetKeyValue(Symbol(key), fallback, true);
    return fallback;
}

class GameLogicScriptsTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(scenetest::kSceneFamiliesInstalled); // this program's one family table
        ScriptCacheFixture::SetUp();
        InstallArithmeticOperations();
        InstallComparisonOperations();
        RegisterGameLogicMetaClasses();
        InitGameLogic(&mPrefs);
        Logic()->SetKeyValue(Symbol("count"), int32_t(0), true);
        Logic()->SetKeyValue(Symbol("ran"), int32_t(0), true);
        Logic()->SetKeyValue(Symbol("else"), int32_t(0), true);

        // "sample.rules": one rule without conditions that adds 1 to count.
        {
            Rules sample;
            Rule* step = sample.GetOrCreateRule("Step");
            LogicGroup::LogicItem* item = step->mActions.GetItem("", true);
            item->SetKeyValue(Symbol("count"), int32_t(1), true);
            item->mKeyActionList[Symbol("count")] = LogicGroup::eAction_Add;
            const std::vector<uint8_t> bytes = scenetest::StreamBytesOf(&sample, GetMetaClassDescription<Rules>());
            WriteScript("sample.rules", std::string(bytes.begin(), bytes.end()));
        }

        // Rules the test holds: an active one, an inactive one (runtime key set), and one
        // in a cache record.
        mActive = MakeRule("ran", "rt_active");
        mInactive = MakeRule("ran", "rt_inactive");
        mInactive->mhRuntimeProps->SetKeyValue(Symbol("Inactive"), true, true);
        HandleObjectInfo* record = MakeRecord("held.rule", GetMetaClassDescription<Rule>());
        auto* held = static_cast<Rule*>(record->GetObject());
        held->SetLogicProps(GetGameLogicProperties());
        held->mActions.GetItem("", true)->SetKeyValue(Symbol("ran"), int32_t(3), true);
        PushProxy("activeRule", mActive.get());
        PushProxy("inactiveRule", mInactive.get());
        PushHandle("heldRule", HandleBase(record));
        PushHandle("notARule", HandleBase(MakeRecord("note.snote", GetMetaClassDescription<test::ScriptNote>())));
        MakeSet("parent.prop");
        MakeSet("other.prop");
        PushHandle("parentSet", HandleBase(mCache->FindHandleObjectInfo(ResourceAddress("qmcache:parent.prop")).get()));
        PushHandle("otherSet", HandleBase(mCache->FindHandleObjectInfo(ResourceAddress("qmcache:other.prop")).get()));
        SetGameLogicParent(Handle<PropertySet>(mCache->FindHandleObjectInfo(ResourceAddress("qmcache:parent.prop")).get()));
        Logic()->SetKeyValue(Symbol("count"), int32_t(0), true);
        Logic()->SetKeyValue(Symbol("ran"), int32_t(0), true);
        Logic()->SetKeyValue(Symbol("else"), int32_t(0), true);
    }
    void TearDown() override {
        ScriptManager::Shutdown(); // proxies let go of the rules first
        mActive.reset();
        mInactive.reset();
        ShutdownGameLogic();
        ScriptCacheFixture::TearDown();
    }

    static PropertySet* Logic() { return GetGameLogicProperties().GetObject(); }

    // A rule read from a stream (so it has its runtime set) that sets key = 1, with else
    // actions that set "else" = 1.
    std::unique_ptr<Rule> MakeRule(const char* key, const char* runtimeName) {
        Rule made;
        made.mRuntimePropName = runtimeName;
        made.mActions.GetItem("", true)->SetKeyValue(Symbol(key), int32_t(1), true);
        made.mElse.GetItem("", true)->SetKeyValue(Symbol("else"), int32_t(1), true);
        auto rule = std::make_unique<Rule>();
        const std::vector<uint8_t> bytes = scenetest::StreamBytesOf(&made, GetMetaClassDescription<Rule>());
        EXPECT_EQ(scenetest::ReadStream(rule.get(), GetMetaClassDescription<Rule>(), bytes), eMetaOp_Succeed);
        return rule;
    }
    void PushProxy(const char* global, Rule* rule) {
        Ptr<ScriptObject> proxy = ScriptObject::FindOrCreate(rule, GetMetaClassDescription<Rule>());
        ASSERT_TRUE(proxy);
        proxy->Push(L, true);
        lua_setglobal(L, global);
    }
    void PushHandle(const char* global, const HandleBase& handle) {
        ScriptPushHandle(L, handle);
        lua_setglobal(L, global);
    }
    Rules* Sample() {
        Handle<Rules> h{ResourceAddress("sample.rules")};
        return h.GetObject();
    }

    PropertySet mPrefs;
    std::unique_ptr<Rule> mActive, mInactive;
};

TEST_F(GameLogicScriptsTest, EveryFunctionInOneTable) {
    struct Case {
        const char* call;
        const char* result; // the first result through tostring, or "none"
        std::function<void()> check;
    };
    PropertySet* logic = Logic();
    auto counts = [logic](int count, int ran, int elseRan) {
        return [=] {
            EXPECT_EQ(Value(logic, "count", -1), count);
            EXPECT_EQ(Value(logic, "ran", -1), ran);
            EXPECT_EQ(Value(logic, "else", -1), elseRan);
        };
    };
    const Case cases[] = {
        {"RuleTestCondition(nil)", "true", counts(0, 0, 0)},
        {"RuleTestCondition(activeRule)", "true", counts(0, 0, 0)},
        {"RuleTestCondition(inactiveRule)", "false", counts(0, 0, 0)},
        {"RuleExecute(inactiveRule)", "none", counts(0, 0, 0)}, // neither actions nor else actions
        {"RulePerformActions(inactiveRule)", "none", counts(0, 0, 0)},
        {"RuleExecute(activeRule)", "none", counts(0, 1, 0)},
        {"RulePerformActions(heldRule)", "none", counts(0, 3, 0)},
        {"RuleExecute(nil)", "none", counts(0, 3, 0)},
        {"RulesExecute('sample')", "none", counts(1, 3, 0)},
        {"RulesSetActive('sample', false)", "none",
         [this] { EXPECT_TRUE(Sample()->mFlags.Test(Rules::eInactive)); }},
        {"RulesExecute('sample.rules')", "none", counts(2, 3, 0)}, // an inactive set still runs
        {"RulesSetActive('sample', true)", "none", [this] { EXPECT_FALSE(Sample()->mFlags.Test(Rules::eInactive)); }},
        {"RulesExecute('missing')", "none", counts(2, 3, 0)},
        {"RulesExecute(heldRule)", "none", counts(2, 3, 0)}, // another type's record: no rule set
        {"GameLogicSetAgent('nobody')", "none", [logic] { EXPECT_EQ(GetGameLogicProperties().GetObject(), logic); }},
        {"GameLogicSetAgent(nil)", "none", [logic] { EXPECT_EQ(GetGameLogicProperties().GetObject(), logic); }},
        {"PropertyGet(GameLogicGet(), 'count')", "2", nullptr},
        {"GameLogicSetChangedCallback('OnChange')", "none", counts(2, 3, 0)},
        {"RulesEdit('sample')", "none", counts(2, 3, 0)},
        {"RulesAddAgentSelectionFilter('a', 'b')", "none", counts(2, 3, 0)},
        {"GameLogicSet(parentSet)", "none", counts(2, 3, 0)}, // the current parent: keys kept
        {"GameLogicSet(otherSet)", "none",
         [this, logic] {
             EXPECT_FALSE(logic->HasKey(Symbol("count"), true));
             ASSERT_EQ(logic->GetParentList().size(), 1u);
             EXPECT_EQ(logic->GetParentList()[0].GetHandleObjectInfo(),
                       mCache->FindHandleObjectInfo(ResourceAddress("qmcache:other.prop")).get());
         }},
        {"GameLogicClear()", "none",
         [logic] {
             EXPECT_TRUE(logic->GetParentList().empty());
             EXPECT_EQ(logic->GetNumKeys(true), 0);
         }},
        // Arguments of every wrong kind: no Lua error.
        {"RulesExecute(42)", "none", nullptr},
        {"RulesSetActive({}, 'x')", "none", nullptr},
        {"RuleTestCondition(7)", "true", nullptr},
        {"RulePerformActions('x')", "none", nullptr},
        {"GameLogicSetAgent({})", "none", nullptr},
        {"GameLogicSetChangedCallback()", "none", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(Call(c.call), c.result);
        if (c.check) c.check();
    }
}

TEST_F(GameLogicScriptsTest, GameLogicSetOfAnotherSetClearsTheKeysFirst) {
    PropertySet* logic = Logic();
    logic->SetKeyValue(Symbol("k"), 1, true);
    EXPECT_EQ(Call("GameLogicSet(otherSet)"), "none");
    EXPECT_FALSE(logic->HasKey(Symbol("k"), true));
    ASSERT_EQ(logic->GetParentList().size(), 1u);
    EXPECT_EQ(logic->GetParentList()[0].GetHandleObjectInfo(),
              mCache->FindHandleObjectInfo(ResourceAddress("qmcache:other.prop")).get());
    logic->SetKeyValue(Symbol("k"), 1, true);
    EXPECT_EQ(Call("GameLogicSet(nil)"), "none") << "an empty handle clears the set";
    EXPECT_TRUE(logic->GetParentList().empty());
    EXPECT_FALSE(logic->HasKey(Symbol("k"), true));
}

// The report names the other resource by its file name, whichever rule function meets it.
TEST_F(GameLogicScriptsTest, ARuleProxyOfAnotherTypeIsNamedByItsFileName) {
    for (const char* function : {"RuleExecute", "RuleTestCondition", "RulePerformActions"}) {
        SCOPED_TRACE(function);
        const std::vector<std::string> before = Lines("ScriptError");
        Call(std::string(function) + "(notARule)");
        const std::vector<std::string> after = Lines("ScriptError");
        ASSERT_EQ(after.size(), before.size() + 1);
        EXPECT_EQ(after.back(), std::string(function) + ": 'note.snote' is not a rule");
    }
}

TEST_F(GameLogicScriptsTest, ARuleProxyOfAnotherTypeIsReportedOnceAndIsNoRule) {
    const size_t before = Errors();
    EXPECT_EQ(Call("RuleTestCondition(notARule)"), "true");
    EXPECT_EQ(Errors(), before + 1);
    EXPECT_EQ(Call("RuleExecute(notARule)"), "none");
    EXPECT_EQ(Errors(), before + 2);
    EXPECT_EQ(Value(Logic(), "ran", -1), 0);
    EXPECT_EQ(Call("RuleTestCondition(activeRule)"), "true");
    EXPECT_EQ(Errors(), before + 2) << "a rule's proxy is no error";
}

} // namespace
