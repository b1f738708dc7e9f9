#include "dialog/DlgVisibilityInstance.h"

#include <strings.h>

#include "dialog/Dlg.h"
#include "dialog/DlgNode.h"
#include "dialog/DlgNodeCriteria.h"
#include "script/ScriptLoader.h"

// ---- the downstream test

namespace {
DlgDownstreamVisibilityConditions::Run gDlgDownstreamRun = nullptr;
} // namespace

void DlgDownstreamVisibilityConditions::SetRun(Run run) { gDlgDownstreamRun = run; }

bool DlgDownstreamVisibilityConditions::Evaluate(const Ptr<DlgContext>& context, int32_t& budget, DlgNode* node,
                                                 DlgChild* child) const {
    if (mNodeTypeFlags.mFlags == 0) return true;
    if (!context || !context->GetDlg().GetObject() || (!node && !child)) return false;
    DlgNodeCriteria criteria;
    for (int n = 0; n < DlgConditionBits::kEntries; ++n) {
        if (mNodeTypeFlags.mFlags & DlgConditionBits::Get(n)) criteria.AddClassID(n);
    }
    // A silent run of its own on the dialog's state set, so the running dialog's run set
    // and queue are untouched.
    Ptr<DlgContext> evaluation(
        new DlgContext(context->GetDlg(), DlgContext::eRunSilent, nullptr, context->GetStatePropsHandle()));
    evaluation->SetNodeBudget(budget);
    bool found = false;
    if (node) {
        const DlgObjID start = child ? child->mLink.mDlgObjID : node->mNext.mDlgObjID;
        // Until a silent run is put in, the test hides nothing.
        found = gDlgDownstreamRun ? gDlgDownstreamRun(evaluation, start, criteria) : true;
    }
    budget = evaluation->GetNodeBudget();
    return found;
}

void DlgVisibilityConditionsOwnerInstance::RegisterDiedOffKey(DlgStatePropKeyOwner& owner, const DlgObjID& id) {
    owner.RegisterStateKey(id, kDiedOffKey, String(kDiedOffName));
}

namespace {

// The state set and the owner's died-off key; false when either is missing.
bool DlgDiedOffKeyOf(DlgStatePropKeyOwner& owner, const Ptr<DlgContext>& context, PropertySet*& state, Symbol& key) {
    if (!context) return false;
    state = context->GetStateProps();
    key = owner.GetStateKey(DlgVisibilityConditionsOwnerInstance::kDiedOffKey);
    return state && !(key == Symbol());
}

} // namespace

bool DlgVisibilityConditionsOwnerInstance::HasDiedOffKey(DlgStatePropKeyOwner& owner,
                                                         const Ptr<DlgContext>& context) const {
    PropertySet* state = nullptr;
    Symbol key;
    return DlgDiedOffKeyOf(owner, context, state, key) && state->GetKeyValuePtr<bool>(key, true) != nullptr;
}

void DlgVisibilityConditionsOwnerInstance::LoadDiedOff(DlgStatePropKeyOwner& owner, const Ptr<DlgContext>& context) {
    PropertySet* state = nullptr;
    Symbol key;
    if (DlgDiedOffKeyOf(owner, context, state, key)) state->GetKeyValue(key, mbDiedOff, true);
}

void DlgVisibilityConditionsOwnerInstance::SaveDiedOff(DlgStatePropKeyOwner& owner, const Ptr<DlgContext>& context) {
    PropertySet* state = nullptr;
    Symbol key;
    if (DlgDiedOffKeyOf(owner, context, state, key)) state->SetKeyValue(key, mbDiedOff, true);
}

void DlgVisibilityConditionsOwnerInstance::MarkDiedOff(DlgStatePropKeyOwner& owner, const Ptr<DlgContext>& context) {
    DlgVisibilityConditions* conditions = GetConditions();
    if (!conditions || !conditions->mbDiesOff) return;
    mbDiedOff = true;
    SaveDiedOff(owner, context);
}

bool DlgVisibilityConditionsOwnerInstance::ScriptHides(const String& script) {
    String text = script;
    text.Trim();
    if (text.empty()) return false;
    if (text.find("return ") == String::npos) text = String("return ") + text + String("\n");
    // A script that fails gives its error text (or "FAILED"), which hides nothing.
    const DCArray<String> results = ScriptExecuteString(text);
    for (int32_t i = 0; i < results.GetSize(); ++i) {
        const String& r = results[i];
        if (strcasecmp(r.c_str(), "false") == 0 || strcasecmp(r.c_str(), "nil") == 0) return true;
    }
    return false;
}

bool DlgVisibilityConditionsOwnerInstance::IsVisible(DlgStatePropKeyOwner& owner, const Ptr<DlgContext>& context) {
    DlgVisibilityConditions* conditions = GetConditions();
    if (!conditions) return true;
    bool result = true;
    if (HasDiedOffKey(owner, context)) LoadDiedOff(owner, context);
    if (conditions->HasRule(false)) result = conditions->GetRule()->EvaluateConditions();
    if (conditions->mbDiesOff) result = result && !mbDiedOff;
    if (conditions->mDownstreamVisCond.mNodeTypeFlags.mFlags != 0) result = IsDownstreamVisible() && result;
    // The script runs on every test, whatever the steps before decided.
    if (ScriptHides(conditions->mScriptVisCond)) result = false;
    return result;
}
