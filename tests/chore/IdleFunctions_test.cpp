#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lua.h>
}

#include "chore/IdleSlotDefaults.h"
#include "chore/support/ChoreScriptFamilies.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptValues.h"
#include "script/support/ScriptCacheFixture.h"

namespace {

IdleSlotDefaults SlotDefaultsWithPriority(int32_t priority) {
    IdleSlotDefaults d;
    d.mBasePriority = priority;
    return d;
}

// The preferences (qmcache:prefs.prop) hold "Own" and "Hidden" (an int); their parent
// (qmcache:parent.prop) holds "Inherited" and "Hidden" as slot defaults.
class IdleFunctionsTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ScriptCacheFixture::SetUp();
        GetMetaClassDescription<IdleSlotDefaults>();
        mPrefs = MakeSet("prefs.prop");
        HandleObjectInfo* parentRecord = nullptr;
        mParent = MakeSet("parent.prop", &parentRecord);
        mPrefs->SetKeyValue(Symbol("Own"), SlotDefaultsWithPriority(1), true);
        mPrefs->SetKeyValue(Symbol("Hidden"), int32_t(5), true);
        mParent->SetKeyValue(Symbol("Inherited"), SlotDefaultsWithPriority(2), true);
        mParent->SetKeyValue(Symbol("Hidden"), SlotDefaultsWithPriority(3), true);
        ASSERT_TRUE(mPrefs->AddParent(Handle<PropertySet>(parentRecord), false));
        mParentRecord = parentRecord;
        mHost.mpPreferences = mPrefs;
    }
    IdleSlotDefaults& Value(PropertySet* set, const char* key) {
        return *set->GetKeyValuePtr<IdleSlotDefaults>(Symbol(key), false);
    }
    std::string Eval(const std::string& expression) {
        EXPECT_TRUE(Run("result = tostring(" + expression + ")")) << expression;
        return Global("result");
    }

    PropertySet* mPrefs = nullptr;
    PropertySet* mParent = nullptr;
    HandleObjectInfo* mParentRecord = nullptr;
};

TEST_F(IdleFunctionsTest, SlotDefaultsAreFoundInThePreferencesAndTheirParents) {
    const struct {
        const char* name;
        const char* type;
        size_t errors;
    } cases[] = {
        {"Own", "table", 0},
        {"Inherited", "table", 0},
        {"Hidden", "nil", 1}, // the preferences' own int hides the parent's defaults
        {"Missing", "nil", 1},
        {"", "nil", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GetEngineConsole()->ClearLines();
        EXPECT_EQ(Eval(std::string("type(IdleGetSlotDefaults('") + c.name + "'))"), c.type);
        EXPECT_EQ(Errors(), c.errors);
    }
    EXPECT_EQ(Eval("rawequal(IdleGetSlotDefaults('Own'), IdleGetSlotDefaults('Own'))"), "true");
    // The set holding a value handed out stays loaded while the proxy lives.
    EXPECT_GT(mParentRecord->GetLockCount(), 0);
    mHost.mpPreferences = nullptr;
    EXPECT_EQ(Eval("IdleGetSlotDefaults('Own')"), "nil");
}

TEST_F(IdleFunctionsTest, SettersChangeTheValueInPlaceAndIgnoreUnknownTexts) {
    ASSERT_TRUE(Run("d = IdleGetSlotDefaults('Inherited')"));
    const struct {
        const char* call;
    } calls[] = {
        {"IdleSetSlotDefaultsBasePriority(d, 7.9)"},
        {"IdleSetSlotDefaultsFriendlyName(d, 'Background')"},
        {"IdleSetSlotDefaultsTransitionStyle(d, 'IN', 'LINEAR')"},
        {"IdleSetSlotDefaultsTransitionStyle(d, 'transition', 'Immediate')"},
        {"IdleSetSlotDefaultsTransitionStyle(d, 'out', 'ease')"},
        {"IdleSetSlotDefaultsTransitionStyle(d, 'sideways', 'immediate')"}, // changes nothing
        {"IdleSetSlotDefaultsTransitionStyle(d, 'out', 'bouncy')"},         // changes nothing
        {"IdleSetSlotDefaultsTransitionTime(d, 'Out', 1.5)"},
        {"IdleSetSlotDefaultsTransitionTime(d, 'nowhere', 9)"},
    };
    mParent->GetKeyValuePtr<IdleSlotDefaults>(Symbol("Inherited"), false)->mTransitionOutDefault.mTransitionStyle = 3;
    for (const auto& c : calls) ASSERT_TRUE(Run(c.call)) << c.call;
    const IdleSlotDefaults& d = Value(mParent, "Inherited");
    EXPECT_EQ(d.mBasePriority, 7);
    EXPECT_EQ(d.mSlotFriendlyName, Symbol("Background"));
    EXPECT_EQ(d.mTransitionInDefault.mTransitionStyle, 3);
    EXPECT_EQ(d.mTransitionDefault.mTransitionStyle, 2);
    EXPECT_EQ(d.mTransitionOutDefault.mTransitionStyle, 4);
    EXPECT_EQ(d.mTransitionOutDefault.mTransitionTime, 1.5f);
    EXPECT_EQ(d.mTransitionInDefault.mTransitionTime, 0.25f);
    EXPECT_EQ(d.mTransitionDefault.mTransitionTime, 0.25f);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(IdleFunctionsTest, APriorityWithoutAWholeValueReadsZeroAfterOneReport) {
    ASSERT_TRUE(Run("d = IdleGetSlotDefaults('Inherited')"));
    for (const char* priority : {"0/0", "math.huge", "-math.huge", "1e308", "-1e308"}) {
        SCOPED_TRACE(priority);
        Value(mParent, "Inherited").mBasePriority = 9;
        GetEngineConsole()->ClearLines();
        ASSERT_TRUE(Run(std::string("IdleSetSlotDefaultsBasePriority(d, ") + priority + ")"));
        EXPECT_EQ(Value(mParent, "Inherited").mBasePriority, 0);
        EXPECT_EQ(Errors(), 1u);
    }
}

TEST_F(IdleFunctionsTest, ARecordHoldingSlotDefaultsServesAndAnyOtherArgumentIsReported) {
    MetaClassDescription* type = GetMetaClassDescription<IdleSlotDefaults>();
    HandleObjectInfo* slotRecord = MakeRecord("slot.defaults", type);
    ScriptPushHandle(L, HandleBase(slotRecord));
    lua_setglobal(L, "slotRecord");
    ScriptPushHandle(L, HandleBase(mParentRecord));
    lua_setglobal(L, "setRecord");

    ASSERT_TRUE(Run("IdleSetSlotDefaultsBasePriority(slotRecord, 42)"));
    EXPECT_EQ(static_cast<IdleSlotDefaults*>(slotRecord->GetObject())->mBasePriority, 42);
    EXPECT_EQ(Errors(), 0u);

    const char* refused[] = {
        "IdleSetSlotDefaultsBasePriority(setRecord, 9)", // a record of another class
        "IdleSetSlotDefaultsBasePriority(nil, 9)",
        "IdleSetSlotDefaultsBasePriority(9, 9)",
        "IdleSetSlotDefaultsFriendlyName('Own', 'x')",
        "IdleSetSlotDefaultsTransitionStyle({}, 'in', 'linear')",
        "IdleSetSlotDefaultsTransitionTime(setRecord, 'in', 3)",
    };
    for (const char* call : refused) {
        SCOPED_TRACE(call);
        GetEngineConsole()->ClearLines();
        ASSERT_TRUE(Run(call));
        EXPECT_GE(Errors(), 1u);
    }
    EXPECT_EQ(Value(mParent, "Inherited").mBasePriority, 2);
    EXPECT_EQ(Value(mPrefs, "Own").mBasePriority, 1);
    EXPECT_EQ(static_cast<IdleSlotDefaults*>(slotRecord->GetObject())->mBasePriority, 42);
    EXPECT_FALSE(mPrefs->HasKey(Symbol("x"), true));
}

} // namespace
