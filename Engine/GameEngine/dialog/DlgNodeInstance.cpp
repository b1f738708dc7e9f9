#include "dialog/DlgNodeInstance.h"

#include <vector>

#include "dialog/DlgCallbacks.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeInstanceChoices.h"
#include "dialog/DlgNodeInstanceJump.h"
#include "dialog/DlgNodeInstanceParallel.h"
#include "dialog/DlgNodeInstanceSequence.h"
#include "dialog/DlgNodeKinds.h"

void PtrModifyRefCount(DlgNodeInstance* instance, int delta) { instance->ModifyRefCount(delta); }
void PtrModifyRefCount(DlgChildInstance* instance, int delta) { instance->ModifyRefCount(delta); }

DlgNodeInstance::DlgNodeInstance(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* node)
    : DlgContext(context, dlg), DlgVisibilityConditionsOwnerInstance(node ? &node->mVisCond : nullptr),
      mpNode(node) {}

DlgNodeInstance::~DlgNodeInstance() = default;

void DlgNodeInstance::SetVisDiedOff() {
    if (DlgNode* node = GetNode()) RegisterDiedOffKey(*node, node->mDlgObjID);
}

Ptr<DlgChildInstance> DlgNodeInstance::FindChildInstance(const DlgObjID&) { return nullptr; }

bool DlgNodeInstance::IsDownstreamVisible() {
    DlgNode* node = GetNode();
    if (!node) return false;
    const DlgDownstreamVisibilityConditions& downstream = node->mVisCond.mDownstreamVisCond;
    const Ptr<DlgContext> self(this);
    DlgObjID active;
    if (HasActiveChild(active)) {
        if (DlgChild* child = node->FindChild(active, nullptr, nullptr)) {
            int32_t budget = downstream.mMaxNumNodeEvals;
            if (downstream.Evaluate(self, budget, node, child)) return true;
        }
    }
    int32_t budget = downstream.mMaxNumNodeEvals;
    return downstream.Evaluate(self, budget, node, nullptr);
}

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

int32_t DlgNodeInstance::PassThroughStep() {
    if (int32_t early = BeginStep()) return early;
    if (FinishEvaluationStep()) return mState;
    if (mState == eNotStarted) {
        if (DlgNode* node = GetNode()) CountNodeVisit(node->mDlgObjID);
    }
    mState = eFinished;
    return mState;
}

void DlgNodeInstance::CallBeginCallbacks() {
    DlgNode* node = GetNode();
    // The visit count is a look-up in the state's map: only worth it when a function listens.
    if (GetRunMode() != eRunPlay || !node || DlgCallbacks::GetNodeBeginMap().empty()) return;
    DlgCallbacks::FireNodeBegin(node->GetType(), GetDlg(), node->mDlgObjID, GetUniqueID(),
                                GetNodeVisitCount(node->mDlgObjID));
}

void DlgNodeInstance::CallEndCallbacks() {
    DlgNode* node = GetNode();
    if (GetRunMode() != eRunPlay || !node || DlgCallbacks::GetNodeEndMap().empty()) return;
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

bool DlgChildInstance::IsDownstreamVisible() {
    DlgChild* child = GetChild();
    if (!child) return false;
    const DlgDownstreamVisibilityConditions& downstream = child->mVisCond.mDownstreamVisCond;
    int32_t budget = downstream.mMaxNumNodeEvals;
    return downstream.Evaluate(Ptr<DlgContext>(this), budget, mpParentNode.Get(), child);
}

// ---- the kinds' instances

Ptr<DlgNodeInstance> DlgNode::CreateInstance(const Ptr<DlgContext>&, const Handle<Dlg>&) { return nullptr; }

#define GE_DLG_NODE_CREATES(Node, Kind)                                                                  \
    Ptr<DlgNodeInstance> Node::CreateInstance(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg) { \
        return DlgNodeInstance::Make<DlgNodeInstance##Kind>(context, dlg, this);                        \
    }
GE_DLG_NODE_CREATES(DlgNodeChoices, Choices)
GE_DLG_NODE_CREATES(DlgNodeConditional, Conditional)
GE_DLG_NODE_CREATES(DlgNodeChore, Chore)
GE_DLG_NODE_CREATES(DlgNodeExchange, Exchange)
GE_DLG_NODE_CREATES(DlgNodeExit, Exit)
GE_DLG_NODE_CREATES(DlgNodeIdle, Idle)
GE_DLG_NODE_CREATES(DlgNodeJump, Jump)
GE_DLG_NODE_CREATES(DlgNodeLogic, Logic)
GE_DLG_NODE_CREATES(DlgNodeScript, Script)
GE_DLG_NODE_CREATES(DlgNodeSequence, Sequence)
GE_DLG_NODE_CREATES(DlgNodeStart, Start)
GE_DLG_NODE_CREATES(DlgNodeText, Text)
GE_DLG_NODE_CREATES(DlgNodeWait, Wait)
GE_DLG_NODE_CREATES(DlgNodeNotes, Notes)
GE_DLG_NODE_CREATES(DlgNodeCancelChoices, CancelChoices)
GE_DLG_NODE_CREATES(DlgNodeParallel, Parallel)
GE_DLG_NODE_CREATES(DlgNodeMarker, Marker)
#undef GE_DLG_NODE_CREATES

Ptr<DlgChildInstance> DlgChild::CreateInstance(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg,
                                               DlgNode* parent, const DlgObjID& id) {
    Ptr<DlgChildInstance> instance(new DlgChildInstance(context, dlg, parent, id));
    instance->SetVisDiedOff();
    return instance;
}
