#include "dialog/DlgNodeInstanceOrganizer.h"

#include <vector>

namespace {

// Organizer steps on the stack: each child's step runs inside its parent's.
int32_t gDlgOrganizerDepth = 0;

} // namespace

int32_t DlgNodeInstanceOrganizer::GetNestingDepth() { return gDlgOrganizerDepth; }
DlgNodeInstanceOrganizer::Nesting::Nesting() { ++gDlgOrganizerDepth; }
DlgNodeInstanceOrganizer::Nesting::~Nesting() { --gDlgOrganizerDepth; }

int32_t DlgNodeInstanceOrganizer::Update(DlgNodeInstance& node) {
    bool started = false;
    if (node.mState == DlgNodeInstance::eNotStarted) {
        started = true;
        node.mState = StartChild(node);
    }
    if (node.mState == DlgNodeInstance::eRunning) {
        if (!started && mExecutor.GetInstanceCount() > 0) {
            Nesting nesting;
            mExecutor.Update();
        }
        if (mExecutor.GetInstanceCount() == 0) node.mState = DlgNodeInstance::eFinished;
    }
    return node.mState;
}

int32_t DlgNodeInstanceOrganizer::StartChild(DlgNodeInstance& node) {
    const int32_t mode = node.GetRunMode();
    const bool counts = mode == DlgContext::eRunPlay || mode == DlgContext::eRunCounting;
    if (counts) {
        if (DlgNode* n = node.GetNode()) node.CountNodeVisit(n->mDlgObjID);
    }
    DlgObjID child;
    Handle<Dlg> dlg = node.GetDlg();
    const DlgObjID start = ChooseChild(mode, child, true, counts, dlg);
    // Past the bound the chain is not run: as if there were none.
    if (start.IsNull() || gDlgOrganizerDepth >= kMaxNesting) return DlgNodeInstance::eFinished;

    const Handle<Dlg> own = node.GetDlg();
    node.SetDlg(dlg);
    int32_t id = -1;
    {
        Nesting nesting;
        id = mExecutor.Run(Ptr<DlgContext>(&node), start, true);
    }
    node.SetDlg(own);
    // A node the graph does not hold starts no child: nothing to run.
    const Ptr<DlgInstance> instance = id == -1 ? nullptr : mExecutor.FindInstance(id);
    if (!instance) return DlgNodeInstance::eFinished;
    switch (instance->GetStatus()) {
    case DlgInstance::eFinished:
        // Done within its first step: it goes now, so a kind that runs another chain
        // later starts from an empty executor.
        mExecutor.RemoveInstance(id);
        return DlgNodeInstance::eFinished;
    case DlgInstance::eYielded:
        return DlgNodeInstance::eRunning;
    default:
        return node.mState;
    }
}

Ptr<DlgInstance> DlgNodeInstanceOrganizer::GetChildInstance() const {
    const std::vector<int32_t> ids = mExecutor.GetInstanceIDs();
    return ids.empty() ? nullptr : mExecutor.FindInstance(ids.front());
}

Ptr<DlgNodeInstance> DlgNodeInstanceOrganizer::GetChildActiveNodeInstance() const {
    const Ptr<DlgInstance> child = GetChildInstance();
    if (!child) return nullptr;
    const Ptr<DlgNodeInstance> current = child->GetCurrentNodeInstance();
    if (!current) return nullptr;
    // The innermost active instance when the current one runs a child of its own.
    Ptr<DlgNodeInstance> active = current->GetActiveNodeInstance();
    return active ? active : current;
}
