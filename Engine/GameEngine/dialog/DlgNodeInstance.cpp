#include "dialog/DlgNodeInstance.h"

#include <vector>

#include "dialog/DlgCallbacks.h"

DlgNodeInstance::DlgNodeInstance(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* node)
    : DlgContext(context, dlg), DlgVisibilityConditionsOwnerInstance(node ? &node->mVisCond : nullptr),
      mpNode(node) {}

DlgNodeInstance::~DlgNodeInstance() = default;

void DlgNodeInstance::SetVisDiedOff() {
    if (DlgNode* node = GetNode()) RegisterDiedOffKey(*node, node->mDlgObjID);
}

Ptr<DlgChildInstance> DlgNodeInstance::FindChildInstance(const DlgObjID&) { return nullptr; }

bool DlgNodeInstance::IsDownstreamVisible() { return GetNode() != nullptr; }

void DlgNodeInstance::StopIfRequested() {
    if (!mbStopRequested || mState == eStopped) return;
    OnStop();
    mState = eStopped;
}

int32_t DlgNodeInstance::BeginStep() {
    DlgNode* node = GetNode();
    if (!node || IsVisible(*node, Ptr<DlgContext>(this))) RunVisitorsOnce();
    StopIfRequested();
    if (mState == eStopped) return eStopped;
    // A node gone before its first step cannot be counted or run: it is over.
    if (!GetNode() && mState == eNotStarted) {
        mState = eFinished;
        return eFinished;
    }
    return 0;
}

bool DlgNodeInstance::FinishEvaluationStep() {
    switch (GetRunMode()) {
    case eRunSilent:
        mState = eFinished;
        return true;
    case eRunCounting:
        if (mState == eNotStarted) {
            if (DlgNode* node = GetNode()) CountNodeVisit(node->mDlgObjID);
        }
        mState = eFinished;
        return true;
    default:
        return false;
    }
}

void DlgNodeInstance::CallBeginCallbacks() {
    DlgNode* node = GetNode();
    if (GetRunMode() != eRunPlay || !node) return;
    DlgCallbacks::FireNodeBegin(node->GetType(), GetDlg(), node->mDlgObjID, GetUniqueID(),
                                GetNodeVisitCount(node->mDlgObjID));
}

void DlgNodeInstance::CallEndCallbacks() {
    DlgNode* node = GetNode();
    if (GetRunMode() != eRunPlay || !node) return;
    DlgCallbacks::FireNodeEnd(node->GetType(), GetDlg(), node->mDlgObjID, GetUniqueID(),
                              GetNodeVisitCount(node->mDlgObjID));
}

// ---- children

DlgChildInstance::DlgChildInstance(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* parent,
                                   const DlgObjID& childID)
    : DlgContext(context, dlg), mpParentNode(parent), mChildID(childID) {
    if (DlgChild* child = GetChild()) SetConditions(&child->mVisCond);
}

void DlgChildInstance::Accept(const Ptr<DlgContextVisitor>& visitor) {
    if (visitor) visitor->VisitChildInstance(Ptr<DlgChildInstance>(this));
}

DlgChild* DlgChildInstance::GetChild() const {
    DlgNode* parent = mpParentNode.Get();
    if (!parent) return nullptr;
    std::vector<DlgChildSet*> sets;
    parent->GetChildSets(sets);
    for (DlgChildSet* set : sets) {
        if (!set) continue;
        int32_t index = -1;
        if (DlgChild* child = set->FindChildByID(mChildID, &index)) return child;
    }
    return nullptr;
}

void DlgChildInstance::SetVisDiedOff() {
    if (DlgChild* child = GetChild()) RegisterDiedOffKey(*child, child->mDlgObjID);
}

bool DlgChildInstance::IsDownstreamVisible() { return GetChild() != nullptr; }
