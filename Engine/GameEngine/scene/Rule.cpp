#include "scene/Rule.h"

#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "resource/SaveLoadManager.h"
#include "scene/GameLogic.h"

const String kRuleInactiveKey("Inactive");

namespace {

int ScriptLock(void* obj, MetaClassDescription*, MetaMemberDescription*, void*) {
    if (obj) ++static_cast<Rule*>(obj)->mScriptLockCount;
    return eMetaOp_Succeed;
}

int ScriptUnlock(void* obj, MetaClassDescription*, MetaMemberDescription*, void*) {
    if (obj) --static_cast<Rule*>(obj)->mScriptLockCount;
    return eMetaOp_Succeed;
}

PropertySet* Loaded(const Handle<PropertySet>& h) { return h.IsEmpty() ? nullptr : h.GetObject(); }

} // namespace

Rule::Rule() {
    mFlags.mFlags = eNewRuleFlags;
    SetLogicProps(GetGameLogicProperties());
}

void Rule::SetLogicProps(const Handle<PropertySet>& h) {
    mhLogicProps = h;
    mConditions.BindGameLogic(h);
    mActions.BindGameLogic(h);
}

bool Rule::IsActive() {
    PropertySet* runtime = Loaded(mhRuntimeProps);
    if (!runtime) return true;
    bool inactive = false;
    runtime->GetKeyValue(Symbol(kRuleInactiveKey), inactive, true);
    return !inactive;
}

void Rule::Deactivate() {
    if (PropertySet* runtime = Loaded(mhRuntimeProps)) runtime->SetKeyValue(Symbol(kRuleInactiveKey), true, true);
}

bool Rule::EvaluateConditions() { return IsActive() && mConditions.Test(mhLogicProps); }

bool Rule::Perform(LogicGroup& group) {
    if (!IsActive()) return true;
    const bool ok = group.PerformActions(mhLogicProps);
    if (ok && mFlags.Test(eDeactivateAfterActions)) Deactivate();
    return ok;
}

bool Rule::PerformActions() { return Perform(mActions); }

bool Rule::PerformElse() { return Perform(mElse); }

bool Rule::Execute() {
    if (IsActive() && mConditions.Test(mhLogicProps)) return PerformActions();
    return PerformElse();
}

bool Rule::IsEmpty() const { return mActions.IsEmpty() && mConditions.IsEmpty(); }

void Rule::Reset() {
    mConditions.Reset();
    mActions.Reset();
}

void Rule::ToggleDeactivateAfterActions() { mFlags.mFlags ^= eDeactivateAfterActions; }

int Rule::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    auto* rule = static_cast<Rule*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!rule || !s) return eMetaOp_Fail;
    rule->mConditions.UnbindGameLogic();
    rule->mActions.UnbindGameLogic();
    const bool ok = Meta::MetaOperation_Serialize(obj, desc, m, arg) != eMetaOp_Fail;
    bool dropped = false;
    rule->mConditions.DropSubGroupsBesideItems(dropped);
    if (dropped) s->SetStreamFlags(s->GetStreamFlags() | MetaStreamInterface::eStreamFlag_Corrected);
    dropped = false;
    rule->mActions.DropSubGroupsBesideItems(dropped);
    if (dropped) s->SetStreamFlags(s->GetStreamFlags() | MetaStreamInterface::eStreamFlag_Corrected);
    if (s->IsRead()) {
        rule->mhRuntimeProps = SaveLoadManager::CreateRuntimePropertySet(Symbol(rule->mRuntimePropName));
        if (PropertySet* runtime = Loaded(rule->mhRuntimeProps)) {
            const Symbol key(kRuleInactiveKey);
            if (!runtime->HasKey(key, true)) {
                runtime->AddKey(key, GetMetaClassDescription<bool>());
                runtime->SetKeyValue(key, false, true);
            }
        }
    }
    // Saved or loaded, a rule ends up bound to the game-logic set of now.
    rule->SetLogicProps(GetGameLogicProperties());
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

void Rule::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Rule, mName, 0);
    GE_META_MEMBER(d, Rule, mRuntimePropName, 0);
    GE_META_MEMBER(d, Rule, mFlags, 0);
    GE_META_MEMBER(d, Rule, mConditions, 0);
    GE_META_MEMBER(d, Rule, mActions, 0);
    GE_META_MEMBER(d, Rule, mElse, 0);
    GE_META_MEMBER(d, Rule, mAgentCategory, 0);
    d.InstallOperation(::MetaOperation_Serialize, &Rule::MetaOperation_Serialize);
    d.InstallOperation(MetaOperation_ScriptLock, &ScriptLock);
    d.InstallOperation(MetaOperation_ScriptUnlock, &ScriptUnlock);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d);
}
