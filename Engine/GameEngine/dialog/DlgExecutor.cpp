#include "dialog/DlgExecutor.h"

#include "dialog/Dlg.h"
#include "dialog/DlgCallbacks.h"
#include "dialog/DlgNodeInstanceChoices.h"

DlgExecutor::~DlgExecutor() { RemoveAll(); }

int32_t DlgExecutor::Run(const Ptr<DlgContext>& context, const DlgObjID& start, bool stepNow) {
    if (!context) return -1;
    Dlg* graph = context->GetDlg().GetObject();
    DlgNode* node = graph ? graph->FindNode(start) : nullptr;
    if (!node) return -1;
    Ptr<DlgInstance> instance(new DlgInstance(context, Handle<Dlg>(), start));
    instance->Start();
    {
        Ptr<DlgNodeInstance> probe = node->CreateInstance(context, Handle<Dlg>());
        if (probe && !CanStartNode(*probe, &node->mVisCond, instance)) return -1;
    }
    mInstances.insert(instance);
    if (mbCaptureStarted) mpLastStarted = instance;
    OnInstanceStarted(instance);
    if (stepNow) {
        instance->Update();
        instance->ProcessCommand(GetCommandMask());
    }
    return context->GetUniqueID();
}

int32_t DlgExecutor::RunFromChild(const Ptr<DlgContext>& context, const DlgObjID& nodeID, const DlgObjID& childID,
                                  bool stepNow) {
    if (!context) return -1;
    Dlg* graph = context->GetDlg().GetObject();
    DlgNode* node = graph ? graph->FindNode(nodeID) : nullptr;
    if (!node) return -1;
    DlgChild* child = node->FindChild(childID, nullptr, nullptr);
    if (!child) return -1;
    const DlgObjID target = child->mLink.mDlgObjID;
    Ptr<DlgNodeInstance> nodeInstance = node->CreateInstance(context, Handle<Dlg>());
    Ptr<DlgChildInstance> childInstance;
    if (nodeInstance) childInstance = nodeInstance->FindChildInstance(childID);
    // Kinds that keep no child instances of their own get a plain one.
    if (!childInstance) childInstance = child->CreateInstance(context, Handle<Dlg>(), node, childID);
    if (!CanStartNode(*childInstance, &child->mVisCond, childInstance)) return -1;
    childInstance->RunVisitorsOnce();
    if (context->GetRunMode() == DlgContext::eRunPlay) childInstance->MarkDiedOff(*child, childInstance);
    return Run(context, target, stepNow);
}

void DlgExecutor::StopDlg(int32_t id, bool immediate, bool notify) {
    if (Ptr<DlgInstance> instance = FindInstance(id)) {
        instance->StopCurrentNode();
        if (notify) DlgCallbacks::CallWithInstance(instance->GetEndCallbacks(), id);
    }
    if (immediate) RemoveInstance(id);
    else mPendingStops.push_back(id);
}

int32_t DlgExecutor::GetCommandMask() const {
    int32_t mask = 0;
    if (mFlags & (eFlagJumpAndStop | eFlagJump)) mask |= DlgInstance::eMaskJump;
    if (mFlags & (eFlagJumpAndStop | eFlagStop)) mask |= DlgInstance::eMaskStop;
    if ((mFlags & eFlagJump) && !(mFlags & eFlagJumpAndStop)) mask |= DlgInstance::eMaskLeaveNode;
    return mask;
}

void DlgExecutor::Update() {
    const int32_t mask = GetCommandMask();
    std::vector<int32_t> removals;
    // Instances started during the pass sort after the current one (higher ids) and are
    // reached in this pass. The walk goes on from the current one's place, so a stop that
    // removes an instance at once cannot leave it dangling.
    Ptr<DlgInstance> instance = mInstances.empty() ? nullptr : *mInstances.begin();
    while (instance) {
        bool paused = false;
        if (PropertySet* run = instance->GetRunProps()) run->GetKeyValue(Symbol(kPausedKey), paused, true);
        for (int cycles = 0; !paused;) {
            if (instance->Update() == DlgInstance::eFinished) {
                removals.push_back(instance->GetUniqueID());
                break;
            }
            if (!instance->ProcessCommand(mask)) break;
            if (++cycles >= kMaxCycles) {
                removals.push_back(instance->GetUniqueID());
                break;
            }
        }
        auto next = mInstances.upper_bound(instance);
        instance = next == mInstances.end() ? nullptr : *next;
    }
    for (int32_t id : removals) RemoveInstance(id);
    const std::vector<int32_t> stops = std::move(mPendingStops);
    mPendingStops.clear();
    for (int32_t id : stops) RemoveInstance(id);
}

Ptr<DlgInstance> DlgExecutor::FindInstance(int32_t id) const {
    for (const Ptr<DlgInstance>& instance : mInstances)
        if (instance->GetUniqueID() == id) return instance;
    return nullptr;
}

void DlgExecutor::RemoveInstance(int32_t id) {
    Ptr<DlgInstance> instance = FindInstance(id);
    if (!instance) return;
    OnInstanceEnded(instance);
    mInstances.erase(instance);
}

std::vector<int32_t> DlgExecutor::GetInstanceIDs() const {
    std::vector<int32_t> ids;
    for (const Ptr<DlgInstance>& instance : mInstances) ids.push_back(instance->GetUniqueID());
    return ids;
}

void DlgExecutor::RemoveAll() {
    for (int32_t id : GetInstanceIDs()) RemoveInstance(id);
}

void DlgExecutor::StopAll() {
    for (int32_t id : GetInstanceIDs()) StopDlg(id, true, false);
}

void DlgExecutor::Pause(int32_t id) {
    Ptr<DlgInstance> instance = FindInstance(id);
    if (!instance) return;
    if (PropertySet* run = instance->GetRunProps()) run->SetKeyValue(Symbol(kPausedKey), true, true);
    instance->GetInnermostInstance()->PauseCurrentNode();
    DlgChoices::PauseChoices(Ptr<DlgContext>(instance.get()), true);
}

void DlgExecutor::Resume(int32_t id) {
    Ptr<DlgInstance> instance = FindInstance(id);
    if (!instance) return;
    instance->GetInnermostInstance()->ResumeCurrentNode();
    if (PropertySet* run = instance->GetRunProps()) run->SetKeyValue(Symbol(kPausedKey), false, true);
    DlgChoices::PauseChoices(Ptr<DlgContext>(instance.get()), false);
}

void DlgExecutor::StopAfterNodeCompletes(int32_t id) {
    if (Ptr<DlgInstance> instance = FindInstance(id)) instance->SetStopAfterCurrentNode(true);
}
