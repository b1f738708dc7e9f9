#include "dialog/DlgInstance.h"

#include "core/EventFrame.h"
#include "core/EventLog.h"
#include "dialog/Dlg.h"
#include "dialog/DlgCallbacks.h"

void PtrModifyRefCount(DlgInstance* instance, int delta) { instance->ModifyRefCount(delta); }

DlgInstance::DlgInstance(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, const DlgObjID& start)
    : DlgContext(context, dlg) {
    if (Dlg* graph = GetDlg().GetObject()) mpStartNode = graph->FindNode(start);
}

DlgInstance::~DlgInstance() {
    mpCurrentNodeInstance = nullptr;
    mEndCallbacks.Clear();
    mPendingNodes.clear();
}

void DlgInstance::Accept(const Ptr<DlgContextVisitor>& visitor) {
    if (visitor) visitor->VisitContext(Ptr<DlgContext>(this));
}

bool DlgInstance::TakeBudget() {
    const int32_t left = TakeNodeBudget();
    return left == kUnlimitedBudget || left >= 0;
}

void DlgInstance::Start() {
    DlgNode* start = mpStartNode.Get();
    if (start && TakeBudget()) mpCurrentNodeInstance = start->CreateInstance(Ptr<DlgContext>(this), Handle<Dlg>());
    mpStartNode = nullptr;
    if (!mpCurrentNodeInstance) ContinueWithPendingNode();
}

int32_t DlgInstance::StopPath() {
    PostStopCommand(kStopPriority);
    mbStopAfterCurrentNode = false;
    miStatus = eStopped;
    mpCurrentNodeInstance = nullptr;
    return eStopped;
}

int32_t DlgInstance::Update() {
    RunVisitorsOnce();
    mWalked.Clear();
    while (mpCurrentNodeInstance) {
        // Held here: the step may replace the current instance.
        const Ptr<DlgNodeInstance> current = mpCurrentNodeInstance;
        bool framed = false;
        if (current->GetState() == DlgNodeInstance::eNotStarted) {
            DlgNode* node = current->GetNode();
            if (node && !current->IsVisible(*node, current)) {
                if (mbStopAfterCurrentNode) return StopPath();
                AdvanceToNextNode();
                continue;
            }
            if (node && GetRunMode() == eRunPlay) {
                EventFrame::Begin(kEventSource, __LINE__);
                static const Symbol eventKey(kEventKey);
                EventLog::AddSymbolItem(eventKey, node->mDlgObjID.mID, 10, 0);
                framed = true;
            }
            current->CallBeginCallbacks();
        }
        const int32_t result = current->Update();
        if (framed) EventFrame::End();
        switch (result) {
        case DlgNodeInstance::eRunning:
            miStatus = eYielded;
            return eYielded;
        case DlgNodeInstance::eFinished:
            current->CallEndCallbacks();
            if (mbStopAfterCurrentNode) return StopPath();
            AdvanceToNextNode();
            break;
        case DlgNodeInstance::eStopped:
            if (mpCurrentNodeInstance == current) mpCurrentNodeInstance = nullptr;
            break;
        default:
            break;
        }
    }
    miStatus = eFinished;
    DlgCallbacks::CallWithInstance(mEndCallbacks, GetUniqueID());
    return eFinished;
}

void DlgInstance::AdvanceToNextNode() {
    DlgNode* node = nullptr;
    HandleLock<Dlg> graph;
    graph = GetDlg();
    if (mpCurrentNodeInstance) {
        node = mpCurrentNodeInstance->GetNode();
        if (!mpCurrentNodeInstance->GetDlg().IsEmpty()) graph = mpCurrentNodeInstance->GetDlg();
        if (GetRunMode() == eRunPlay && node) mpCurrentNodeInstance->MarkDiedOff(*node, mpCurrentNodeInstance);
        mpCurrentNodeInstance = nullptr;
    }
    if (HasHaltCommand()) return;
    Dlg* dlg = graph.GetObject();
    if (node) mWalked.Insert(node->mDlgObjID.Value());
    while (node && dlg) {
        const DlgObjID nextID = node->mNext.mDlgObjID;
        // A chain that loops back ends where it meets a node it has left in this update.
        if (mWalked.Contains(nextID.Value())) break;
        DlgNode* next = dlg->FindNode(nextID);
        if (!next || !TakeBudget()) break;
        Ptr<DlgNodeInstance> candidate = next->CreateInstance(Ptr<DlgContext>(this), graph);
        if (!candidate) break;
        if (candidate->IsVisible(*next, candidate)) {
            mpCurrentNodeInstance = candidate;
            break;
        }
        mWalked.Insert(nextID.Value());
        node = next;
    }
    if (!mpCurrentNodeInstance) ContinueWithPendingNode();
}

void DlgInstance::ContinueWithPendingNode() {
    mpCurrentNodeInstance = nullptr;
    if (mPendingNodes.empty()) return;
    const DlgObjIDAndDlg entry = mPendingNodes.front();
    mPendingNodes.pop_front();
    HandleLock<Dlg> graph;
    graph = entry.mDlg.IsEmpty() ? GetDlg() : entry.mDlg;
    Dlg* dlg = graph.GetObject();
    DlgNode* node = dlg ? dlg->FindNode(entry.mID) : nullptr;
    if (node && TakeBudget()) mpCurrentNodeInstance = node->CreateInstance(Ptr<DlgContext>(this), entry.mDlg);
}

bool DlgInstance::ProcessCommand(int32_t mask) {
    if (!HasCommandQueue()) return false;
    CommandQueue* queue = GetCommandQueue();
    Command* head = queue->Front();
    if (!head) return false;
    switch (head->mKind) {
    case Command::eStop:
        if (!(mask & eMaskStop)) return false;
        DropCurrentNode();
        queue->Clear();
        return true;
    case Command::eJump: {
        if (!(mask & eMaskJump)) return false;
        DlgObjID target;
        Handle<Dlg> dlg;
        head->mArgs.GetKeyValue(Symbol(kJumpNodeKey), target, true);
        head->mArgs.GetKeyValue(Symbol(kJumpDlgKey), dlg, true);
        DCArray<DlgObjIDAndDlg> pending;
        const bool hasPending = head->mArgs.GetKeyValue(Symbol(kJumpPendingKey), pending, true);
        JumpTo(dlg, target, hasPending ? &pending : nullptr);
        queue->Clear();
        return true;
    }
    case Command::eLeaveNode:
        if (!(mask & eMaskLeaveNode)) return false;
        DropCurrentNode();
        queue->Clear();
        return true;
    default:
        return false;
    }
}

void DlgInstance::StopCurrentNode() {
    if (!mpCurrentNodeInstance) return;
    const Ptr<DlgNodeInstance> current = mpCurrentNodeInstance;
    current->Stop();
    if (mpCurrentNodeInstance == current) mpCurrentNodeInstance = nullptr;
}

void DlgInstance::DropCurrentNode() { mpCurrentNodeInstance = nullptr; }

void DlgInstance::PauseCurrentNode() {
    if (mpCurrentNodeInstance) mpCurrentNodeInstance->Pause();
}

void DlgInstance::ResumeCurrentNode() {
    if (mpCurrentNodeInstance) mpCurrentNodeInstance->Resume();
}

Ptr<DlgInstance> DlgInstance::GetInnermostInstance() {
    if (mpCurrentNodeInstance) {
        if (Ptr<DlgInstance> sub = mpCurrentNodeInstance->GetSubInstance()) return sub->GetInnermostInstance();
    }
    return Ptr<DlgInstance>(this);
}

void DlgInstance::SetStopAfterCurrentNode(bool stop) { GetInnermostInstance()->mbStopAfterCurrentNode = stop; }

void DlgInstance::PostStopCommand(int32_t priority) {
    if (CommandQueue* queue = GetCommandQueue()) queue->Post(Command::eStop, priority);
}

bool DlgInstance::HasHaltCommand() {
    if (!HasCommandQueue()) return false;
    const Command* head = GetCommandQueue()->Front();
    return head && head->mKind == Command::eHalt;
}

void DlgInstance::JumpTo(const Handle<Dlg>& dlg, const DlgObjID& target, const DCArray<DlgObjIDAndDlg>* pending) {
    StopCurrentNode();
    HandleLock<Dlg> graph;
    graph = dlg.IsEmpty() ? GetDlg() : dlg;
    Dlg* loaded = graph.GetObject();
    DlgNode* node = loaded ? loaded->FindNode(target) : nullptr;
    if (node && TakeBudget()) mpCurrentNodeInstance = node->CreateInstance(Ptr<DlgContext>(this), dlg);
    mPendingNodes.clear();
    if (pending) {
        for (int32_t i = 0; i < pending->GetSize(); ++i) mPendingNodes.push_back((*pending)[i]);
    }
}
