#include "dialog/DlgManager.h"

#include "chore/IdleManager.h"
#include "dialog/Dlg20System.h"
#include "dialog/DlgCallbacks.h"
#include "dialog/DlgCondition.h"
#include "dialog/Dlg.h"
#include "resource/SaveLoadManager.h"
#include "script/ScriptLoader.h"

DlgManager* DlgManager::spInstance = nullptr;

namespace {
DlgManager::InitStep gDlgChainContextStep = nullptr;
DlgManager::InitStep gDlgKindRegistrationStep = nullptr;
DlgManager::InitStep gDlgKindClearingStep = nullptr;
DlgManager::ChoiceStep gDlgChoiceStep = nullptr;
DlgManager::ChoiceClear gDlgChoiceClear = nullptr;
} // namespace

void DlgManager::SetChainContextStep(InitStep step) { gDlgChainContextStep = step; }
void DlgManager::SetKindRegistrationStep(InitStep step) { gDlgKindRegistrationStep = step; }
void DlgManager::SetKindClearingStep(InitStep step) { gDlgKindClearingStep = step; }
void DlgManager::SetChoiceStep(ChoiceStep step) { gDlgChoiceStep = step; }
void DlgManager::SetChoiceClear(ChoiceClear clear) { gDlgChoiceClear = clear; }

DlgManager::DlgManager() { mFlags = eFlagJumpAndStop | eFlagJump; }

DlgManager::~DlgManager() { mStopCommands.clear(); }

void DlgManager::Initialize() {
    if (!IsDlg20SystemEnabled() || spInstance) return;
    spInstance = new DlgManager;
    if (gDlgChainContextStep) gDlgChainContextStep();
    DlgConditionBits::FillDefault();
    if (gDlgKindRegistrationStep) gDlgKindRegistrationStep();
    spInstance->mbInitialized = true;
}

void DlgManager::Shutdown() {
    DlgManager* manager = spInstance;
    if (!manager || !manager->mbInitialized) return;
    DlgCallbacks::ClearAll();
    manager->RemoveAll();
    if (gDlgKindClearingStep) gDlgKindClearingStep();
    manager->mbInitialized = false;
    spInstance = nullptr;
    delete manager;
}

Handle<PropertySet> DlgManager::GetRuntimeStateProps() {
    return SaveLoadManager::CreateRuntimePropertySet(Symbol(DlgContext::kStatePropsName));
}

void DlgManager::ClearRuntimeState() {
    Handle<PropertySet> state = GetRuntimeStateProps();
    if (PropertySet* set = state.GetObject()) set->ClearKeys(false);
}

void DlgManager::Update() {
    mbInUpdate = true;
    if (gDlgChoiceStep) {
        for (int32_t id : GetInstanceIDs())
            if (Ptr<DlgInstance> instance = FindInstance(id)) gDlgChoiceStep(instance);
    }
    DlgExecutor::Update();
    mbInUpdate = false;
    // Replayed from a copy: a stop's notification may ask for more stops, which now go
    // straight through.
    const std::vector<StopCommand> stops = std::move(mStopCommands);
    mStopCommands.clear();
    for (const StopCommand& stop : stops) DlgExecutor::StopDlg(stop.miInstanceID, stop.mbImmediate, stop.mbNotify);
}

void DlgManager::StopDlg(int32_t id, bool immediate, bool notify) {
    if (mbInUpdate) {
        mStopCommands.push_back({id, immediate, notify});
        return;
    }
    DlgExecutor::StopDlg(id, immediate, notify);
}

void DlgManager::OnInstanceStarted(const Ptr<DlgInstance>& instance) {
    if (instance->GetRunMode() == DlgContext::eRunPlay)
        DlgCallbacks::CallWithInstance(DlgCallbacks::DialogBegin(), instance->GetUniqueID());
}

void DlgManager::OnInstanceEnded(const Ptr<DlgInstance>& instance) {
    if (instance->GetRunMode() != DlgContext::eRunPlay) return;
    if (gDlgChoiceClear) gDlgChoiceClear(instance);
    if (IdleGroup* group = IdleManager::Get().GetIdleGroup(instance->GetIdleGroupName(), false)) group->EndAll(1, -1.0f);
    if (!mbStoppingAll) DlgCallbacks::CallWithInstance(DlgCallbacks::DialogEnd(), instance->GetUniqueID());
    DCArray<String> calls;
    instance->GetPostExitScriptCalls(calls);
    // A call that fails is reported by the script manager; the others still run.
    for (int32_t i = 0; i < calls.GetSize(); ++i)
        if (!calls[i].empty()) ScriptExecuteString(calls[i]);
}

DlgNode* DlgManager::FindNode(const Ptr<DlgContext>& context, const DlgNodeCriteria& criteria, Symbol name) {
    Dlg* graph = context ? context->GetDlg().GetObject() : nullptr;
    DlgNode* node = graph ? graph->FindNodeByName(name) : nullptr;
    return node && criteria.Test(node) ? node : nullptr;
}

void DlgManager::StopAllDialogs() {
    // A quit or a load is no dialog's end: a game that saves when a dialog ends must not
    // save then.
    mbStoppingAll = true;
    StopAll();
    mbStoppingAll = false;
    mExchangeChoreAgentRemap.clear();
}
