#include "dialog/DlgNodeInstanceJump.h"

#include "dialog/Dlg.h"
#include "dialog/DlgNodeKinds.h"

DlgNodeInstanceJump::DlgNodeInstanceJump(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* node)
    : DlgNodeInstance(context, dlg, node) {}

void DlgNodeInstanceJump::Accept(const Ptr<DlgContextVisitor>& visitor) {
    if (visitor) visitor->VisitJump(Ptr<DlgNodeInstanceJump>(this));
}

DlgNodeJump* DlgNodeInstanceJump::GetJumpNode() const { return dynamic_cast<DlgNodeJump*>(GetNode()); }

Handle<Dlg> DlgNodeInstanceJump::GetTargetDlg() {
    DlgNodeJump* jump = GetJumpNode();
    if (jump && !jump->mhJumpToDlg.IsEmpty() && jump->mhJumpToDlg.GetObject()) return jump->mhJumpToDlg;
    return GetDlg();
}

DlgObjID DlgNodeInstanceJump::ResolveTarget() {
    DlgNodeJump* jump = GetJumpNode();
    if (!jump) return DlgObjID();
    switch (jump->mJumpTargetClass) {
    case DlgNodeJump::eToName: {
        if (jump->mJumpToName.IsEmpty()) return DlgObjID();
        Dlg* graph = GetTargetDlg().GetObject();
        DlgNode* node = graph ? graph->FindNodeByName(jump->mJumpToName) : nullptr;
        return node ? node->mDlgObjID : DlgObjID();
    }
    case DlgNodeJump::eToParent: {
        Dlg* graph = GetDlg().GetObject();
        return graph ? graph->GetChainOwnerID(jump->mDlgObjID) : DlgObjID();
    }
    default:
        return DlgObjID();
    }
}

bool DlgNodeInstanceJump::IsTargetPlayable(const Handle<Dlg>& graph, const DlgObjID& target,
                                           const Ptr<DlgContext>& asker, bool obeyVisibility) {
    Dlg* loaded = graph.GetObject();
    DlgNode* node = loaded ? loaded->FindNode(target) : nullptr;
    if (!node) return false;
    if (!obeyVisibility) return true;
    Ptr<DlgNodeInstance> probe = node->CreateInstance(asker, graph);
    if (!probe) return false;
    probe->SetVisDiedOff();
    return probe->IsVisible(*node, probe);
}

DlgObjID DlgNodeInstanceJump::ChooseChild(int32_t, DlgObjID& child, bool, bool, Handle<Dlg>& dlg) {
    child = DlgObjID();
    const DlgObjID target = ResolveTarget();
    dlg = GetTargetDlg();
    return target;
}

int32_t DlgNodeInstanceJump::Update() {
    if (int32_t early = BeginStep()) return early;
    DlgNodeJump* jump = GetJumpNode();
    if (!jump) {
        mState = eFinished;
        return mState;
    }
    if (jump->mJumpBehavior == DlgNodeJump::eJumpExecuteAndReturn) {
        if (mState == eNotStarted && mExecutor.GetInstanceCount() == 0 &&
            jump->mVisibilityBehavior == DlgNodeJump::eObeyVisibility) {
            const DlgObjID target = ResolveTarget();
            if (!target.IsNull() && !IsTargetPlayable(GetTargetDlg(), target, Ptr<DlgContext>(this), true)) {
                mState = eFinished;
                return mState;
            }
        }
        return DlgNodeInstanceOrganizer::Update(*this);
    }
    if (mState == eNotStarted) return PostCommand(*jump);
    if (mState == eRunning && jump->mJumpBehavior == DlgNodeJump::eReturn && HasCommandQueue()) {
        // Play does not act on a leave-node command: the return point takes its own back.
        CommandQueue* queue = GetCommandQueue();
        const Command* head = queue->Front();
        if (head && head->mKind == Command::eLeaveNode) {
            queue->PopFront();
            mState = eFinished;
        }
    }
    return mState;
}

int32_t DlgNodeInstanceJump::PostCommand(DlgNodeJump& jump) {
    // Silent evaluations write no counts.
    if (GetRunMode() != eRunSilent) CountNodeVisit(jump.mDlgObjID);
    if (GetRunMode() == eRunPlay) MarkDiedOff(jump, Ptr<DlgContext>(this));
    CommandQueue* queue = GetCommandQueue();
    switch (jump.mJumpBehavior) {
    case DlgNodeJump::eReturn:
        if (queue) queue->Post(Command::eLeaveNode, kCommandPriority);
        break;
    case DlgNodeJump::eJumpAndExecute: {
        const DlgObjID target = ResolveTarget();
        // Nowhere to go: the dialog goes on after the jump.
        if (target.IsNull()) {
            mState = eFinished;
            return mState;
        }
        const Handle<Dlg> graph = GetTargetDlg();
        const bool obey = jump.mVisibilityBehavior == DlgNodeJump::eObeyVisibility;
        if (!IsTargetPlayable(graph, target, Ptr<DlgContext>(this), obey) || !queue) {
            mState = eFinished;
            return mState;
        }
        Command* command = queue->Post(Command::eJump, kCommandPriority);
        command->mArgs.SetKeyValue(Symbol(DlgInstance::kJumpNodeKey), target, true);
        command->mArgs.SetKeyValue(Symbol(DlgInstance::kJumpDlgKey), graph, true);
        break;
    }
    default:
        // A behaviour of no known kind does nothing.
        mState = eFinished;
        return mState;
    }
    mState = eRunning;
    return mState;
}
