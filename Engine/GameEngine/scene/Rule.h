#pragma once
// Rule: a game rule held as data. Conditions, actions and else actions are LogicGroup trees
// (scene/LogicGroup.h); "Game Logic" items of the conditions and actions are bound to the
// logic property set (mhLogicProps), the else actions are not. A rule can switch itself off
// through the bool key "Inactive" of its runtime property set (named mRuntimePropName,
// bound only when the rule is read from a stream, so a rule built in memory is always
// active). With flag 0x20 a rule deactivates itself the first time its actions or else
// actions succeed. Dialogs embed rules and call the same operations.
//
// Stored members in order: mName, mRuntimePropName, mFlags, mConditions, mActions, mElse,
// mAgentCategory. See docs/game-logic.md. Main thread only.
#include <cstdint>

#include "core/String.h"
#include "meta/Flags.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "scene/LogicGroup.h"

// The runtime key that switches a rule off.
extern const String kRuleInactiveKey; // "Inactive"

class Rule {
public:
    enum : uint32_t {
        eNewRuleFlags = 0x3,
        eDeactivateAfterActions = 0x20,
    };

    // Empty strings, flags 3, conditions (1, 1), actions and else (1, 2), bound to the
    // current game-logic set.
    Rule();
    // Copies take every field: both handles and the lock count too.
    Rule(const Rule&) = default;
    Rule& operator=(const Rule&) = default;

    // mhLogicProps := h, and the conditions and actions are bound to it.
    void SetLogicProps(const Handle<PropertySet>& h);
    // Not "Inactive" in the runtime set (and its parents); true without a loadable one.
    bool IsActive();
    // "Inactive" := true in the runtime set (made when missing); nothing without one.
    void Deactivate();
    // False when inactive; else the conditions' Test.
    bool EvaluateConditions();
    // True at once when inactive; else the actions' answer, deactivating the rule (flag
    // 0x20) when they succeeded.
    bool PerformActions();
    // The same with the else actions.
    bool PerformElse();
    // Active and conditions hold: PerformActions; otherwise PerformElse.
    bool Execute();
    // Conditions and actions empty (the else actions do not count).
    bool IsEmpty() const;
    // Conditions and actions reset (the else actions stay).
    void Reset();
    void ToggleDeactivateAfterActions();

    // Operation 20. Unbinds the logic set (so it is never stored as a parent), runs the
    // default member serialisation, drops sub-groups beside items in the conditions and
    // actions (setting the stream's flag bit 0 when any went), binds the runtime set when
    // reading (adding "Inactive" false when missing) and binds the current game-logic set.
    // Fails when a member did not serialise.
    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

    Handle<PropertySet> mhLogicProps;
    String mName;
    String mRuntimePropName;
    String mAgentCategory;
    Flags mFlags;
    int32_t mScriptLockCount = 0;
    Handle<PropertySet> mhRuntimeProps;
    LogicGroup mConditions;
    LogicGroup mActions{LogicGroup::eOp_All, LogicGroup::eType_Actions};
    LogicGroup mElse{LogicGroup::eOp_All, LogicGroup::eType_Actions};

    // Scripts own the proxies of rules.
    GE_META_CLASS("Rule", MetaFlag_ValueType | MetaFlag_ScriptGcOwned);

private:
    bool Perform(LogicGroup& group);
};
