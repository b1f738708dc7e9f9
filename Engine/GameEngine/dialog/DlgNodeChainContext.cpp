#include "dialog/DlgNodeChainContext.h"

#include <unordered_set>

#include "dialog/Dlg.h"
#include "dialog/DlgNode.h"

namespace {

Map<int32_t, Ptr<DlgNodeChainContext>> gDlgChainContexts;
DlgNodeChainContextUnspecified gDlgChainContextUnspecified;
DlgNodeChainContextAction gDlgChainContextAction;
DlgNodeChainContextData gDlgChainContextData;

constexpr uint32_t kDlgFlowFlags = 0x2 | 0x8;

uint32_t DlgClassFlagsOf(const DlgNode& node) {
    const uint32_t* flags = node.GetClassFlags();
    return flags ? *flags : 0;
}

DlgNode* DlgFindChainNode(const Handle<Dlg>& dlg, const DlgObjID& id) {
    Dlg* graph = dlg.GetObject();
    return graph ? graph->FindNode(id) : nullptr;
}

void DlgFillCriteria(DlgNodeCriteria& out, uint32_t classFlags) {
    out.Clear();
    out.mClassFlags.mFlags = classFlags;
    out.mTestType.mVal = DlgNodeCriteria::EnumTestT::eRequired;
    out.mFlagsThreshold.mVal = DlgNodeCriteria::EnumThresholdT::eAny;
    out.mCriteriaThreshold.mVal = DlgNodeCriteria::EnumThresholdT::eAny;
    out.mDefaultResult.mVal = DlgNodeCriteria::EnumDefaultResultT::eDefaultToNotPass;
}

} // namespace

// ---- registry

void DlgNodeChainContext::InitRegistry() {
    gDlgChainContexts.clear();
    gDlgChainContexts[1] = Ptr<DlgNodeChainContext>(&gDlgChainContextUnspecified);
    gDlgChainContexts[2] = Ptr<DlgNodeChainContext>(&gDlgChainContextAction);
    gDlgChainContexts[3] = Ptr<DlgNodeChainContext>(&gDlgChainContextData);
}

DlgNodeChainContext* DlgNodeChainContext::Find(int32_t type) {
    auto it = gDlgChainContexts.find(type);
    return it == gDlgChainContexts.end() ? nullptr : it->second.get();
}

const Map<int32_t, Ptr<DlgNodeChainContext>>& DlgNodeChainContext::GetRegistry() { return gDlgChainContexts; }

DlgNode* DlgNodeChainContext::FindChainStart(const Handle<Dlg>& dlg, const DlgObjID& id) {
    Dlg* graph = dlg.GetObject();
    DlgNode* node = graph ? graph->FindNode(id) : nullptr;
    // Stored links may loop back: a node passed twice has no chain start.
    std::unordered_set<const DlgNode*> met;
    while (node && !node->mFlags.Test(DlgNode::kFlagChainHead)) {
        if (!met.insert(node).second) return nullptr;
        node = graph->FindNode(node->mPrev.mDlgObjID);
    }
    return node;
}

// ---- unspecified

int32_t DlgNodeChainContextUnspecified::GetChainType(const Handle<Dlg>& dlg, const DlgObjID& chainNode) {
    Dlg* graph = dlg.GetObject();
    if (!graph) return 1;
    DlgNode* first = graph->FindChainFirstNode(chainNode);
    return first ? graph->ResolveChainContextType(first->mDlgObjID) : 1;
}

DlgNodeChainContext* DlgNodeChainContextUnspecified::GetOtherContext(int32_t type) {
    return type == 1 ? nullptr : Find(type);
}

bool DlgNodeChainContextUnspecified::IsChainValid(const Handle<Dlg>& dlg, const DlgObjID& chainNode) {
    DlgNodeChainContext* other = GetOtherContext(GetChainType(dlg, chainNode));
    return !other || other->IsChainValid(dlg, chainNode);
}

void DlgNodeChainContextUnspecified::FillInsertCriteria(DlgNodeCriteria& out, const Handle<Dlg>& dlg,
                                                         const DlgObjID& chainNode) {
    if (dlg.GetObject() && !chainNode.IsNull()) {
        if (DlgNodeChainContext* other = GetOtherContext(GetChainType(dlg, chainNode))) {
            other->FillInsertCriteria(out, Handle<Dlg>(), DlgObjID());
            return;
        }
    }
    DlgFillCriteria(out, 0xF);
}

void DlgNodeChainContextUnspecified::FillCriteriaAtNode(const Handle<Dlg>& dlg, const DlgObjID& node,
                                                        DlgNodeCriteria& out) {
    if (DlgNodeChainContext* other = GetOtherContext(GetChainType(dlg, node))) other->FillCriteriaAtNode(dlg, node, out);
    else FillInsertCriteria(out, Handle<Dlg>(), DlgObjID());
}

void DlgNodeChainContextUnspecified::FillCriteriaAtNode2(const Handle<Dlg>& dlg, const DlgObjID& node,
                                                         DlgNodeCriteria& out) {
    if (DlgNodeChainContext* other = GetOtherContext(GetChainType(dlg, node))) other->FillCriteriaAtNode2(dlg, node, out);
    else FillInsertCriteria(out, Handle<Dlg>(), DlgObjID());
}

bool DlgNodeChainContextUnspecified::IsNodeAllowed(const Handle<Dlg>& dlg, const DlgObjID& node) {
    return DlgFindChainNode(dlg, node) != nullptr;
}

bool DlgNodeChainContextUnspecified::IsNodeAllowedAt(const Handle<Dlg>& dlg, const DlgObjID& chainNode,
                                                     const DlgObjID& candidate) {
    DlgNodeChainContext* other = GetOtherContext(GetChainType(dlg, chainNode));
    return !other || other->IsNodeAllowedAt(dlg, chainNode, candidate);
}

bool DlgNodeChainContextUnspecified::IsNodeAllowedAt2(const Handle<Dlg>& dlg, const DlgObjID& chainNode,
                                                      const DlgObjID& candidate) {
    DlgNodeChainContext* other = GetOtherContext(GetChainType(dlg, chainNode));
    return !other || other->IsNodeAllowedAt2(dlg, chainNode, candidate);
}

// ---- action and data

template <uint32_t F> bool DlgNodeChainContextCatTyped<F>::Accepts(const DlgNode& node) const {
    const uint32_t flags = DlgClassFlagsOf(node);
    return (flags & F) || ((flags & kDlgFlowFlags) && node.mChainContextTypeID == GetType());
}

template <uint32_t F>
bool DlgNodeChainContextCatTyped<F>::IsChainValid(const Handle<Dlg>& dlg, const DlgObjID& chainNode) {
    DlgNode* node = FindChainStart(dlg, chainNode);
    if (!node) return false;
    Dlg* graph = dlg.GetObject();
    // A chain whose next links loop back is no chain.
    std::unordered_set<const DlgNode*> met;
    for (; node; node = graph->FindNode(node->mNext.mDlgObjID)) {
        if (!met.insert(node).second) return false;
        if (!Accepts(*node)) return false;
    }
    return true;
}

template <uint32_t F>
void DlgNodeChainContextCatTyped<F>::FillInsertCriteria(DlgNodeCriteria& out, const Handle<Dlg>&, const DlgObjID&) {
    DlgFillCriteria(out, kDlgFlowFlags | F);
}

template <uint32_t F>
void DlgNodeChainContextCatTyped<F>::FillCriteriaAtNode(const Handle<Dlg>&, const DlgObjID&, DlgNodeCriteria& out) {
    FillInsertCriteria(out, Handle<Dlg>(), DlgObjID());
}

template <uint32_t F>
void DlgNodeChainContextCatTyped<F>::FillCriteriaAtNode2(const Handle<Dlg>&, const DlgObjID&, DlgNodeCriteria& out) {
    FillInsertCriteria(out, Handle<Dlg>(), DlgObjID());
}

template <uint32_t F> bool DlgNodeChainContextCatTyped<F>::IsNodeAllowed(const Handle<Dlg>& dlg, const DlgObjID& id) {
    DlgNode* node = DlgFindChainNode(dlg, id);
    if (!node) return false;
    const uint32_t flags = DlgClassFlagsOf(*node);
    if ((flags & kDlgFlowFlags) && node->mChainContextTypeID == GetType()) return true;
    // A node of no type yet may go anywhere.
    if (node->mChainContextTypeID == eDlgCC_Unspecified) return true;
    return (flags & F) != 0;
}

template <uint32_t F>
bool DlgNodeChainContextCatTyped<F>::IsNodeAllowedAt(const Handle<Dlg>& dlg, const DlgObjID&,
                                                     const DlgObjID& candidate) {
    return IsNodeAllowed(dlg, candidate);
}

template <uint32_t F>
bool DlgNodeChainContextCatTyped<F>::IsNodeAllowedAt2(const Handle<Dlg>& dlg, const DlgObjID&,
                                                      const DlgObjID& candidate) {
    return IsNodeAllowed(dlg, candidate);
}

template class DlgNodeChainContextCatTyped<0x1>;
template class DlgNodeChainContextCatTyped<0x4>;
