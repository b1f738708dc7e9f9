#include "dialog/DlgVisitors.h"

#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeInstance.h"
#include "meta/Meta.h"

void DlgNodeAndInstanceID::BuildMetaClass(MetaClassDescription&) {}

namespace {
// Statically initialised: no start-up code runs for them.
DlgVisitorNodeCallbackFactory gDlgNodeCallbackFactory;
DlgVisitorNodeFinderCritFactory gDlgNodeFinderCritFactory;
DlgVisitorPropCollectorFactory gDlgPropCollectorFactory;
DlgVisitorNodeFinderFactory<DlgNodeExchange> gDlgExchangeFinderFactory;
} // namespace

DlgVisitorNodeCallbackFactory& GetDlgVisitorNodeCallbackFactory() { return gDlgNodeCallbackFactory; }
DlgVisitorNodeFinderCritFactory& GetDlgVisitorNodeFinderCritFactory() { return gDlgNodeFinderCritFactory; }
DlgVisitorPropCollectorFactory& GetDlgVisitorPropCollectorFactory() { return gDlgPropCollectorFactory; }
DlgVisitorNodeFinderFactory<DlgNodeExchange>& GetDlgVisitorExchangeFinderFactory() { return gDlgExchangeFinderFactory; }

Ptr<DlgContextVisitor> DlgVisitorNodeCallbackFactory::CreateVisitor() {
    return Ptr<DlgContextVisitor>(new DlgVisitorNodeCallback);
}
Ptr<DlgContextVisitor> DlgVisitorNodeFinderCritFactory::CreateVisitor() {
    return Ptr<DlgContextVisitor>(new DlgVisitorNodeFinderCrit(true));
}
Ptr<DlgContextVisitor> DlgVisitorPropCollectorFactory::CreateVisitor() {
    return Ptr<DlgContextVisitor>(new DlgVisitorPropCollector);
}

void DlgVisitorPostHalt(const Ptr<DlgNodeInstance>& instance) {
    instance->RequestStop();
    if (DlgContext::CommandQueue* queue = instance->GetCommandQueue())
        queue->Post(DlgContext::Command::eHalt, DlgVisitorNodeFinderCrit::kHaltPriority);
}

// ---- the criteria finder

DlgVisitorNodeFinderCrit::~DlgVisitorNodeFinderCrit() { mFoundNodes.ClearElements(); }

void DlgVisitorNodeFinderCrit::VisitContext(Ptr<DlgContext>) { ++miVisitCount; }

void DlgVisitorNodeFinderCrit::VisitNodeInstance(Ptr<DlgNodeInstance> instance) {
    ++miVisitCount;
    DlgNode* node = instance ? instance->GetNode() : nullptr;
    if (!node || !mCriteria.Test(node)) return;
    if (mFoundNodes.GetSize() == mFoundNodes.GetCapacity()) {
        const int32_t size = mFoundNodes.GetSize();
        mFoundNodes.Reserve(size + (size > 10 ? size : 10));
    }
    mFoundNodes.PushBack(DlgObjIDAndDlg(node->mDlgObjID, instance->GetDlg()));
    if (mbStopAtFirst) DlgVisitorPostHalt(instance);
}

// ---- the property collector

DlgVisitorPropCollector::~DlgVisitorPropCollector() {
    mProps.Clear();
    mKeyFilter.Clear();
}

void DlgVisitorPropCollector::VisitContext(Ptr<DlgContext>) { ++miVisitCount; }

namespace {

bool DlgCollectorGroupKnown(int32_t group) {
    return group == DlgObjectProps::eGroup_User || group == DlgObjectProps::eGroup_Production ||
           group == DlgObjectProps::eGroup_Third;
}

} // namespace

void DlgVisitorPropCollector::VisitNodeInstance(Ptr<DlgNodeInstance> instance) {
    ++miVisitCount;
    DlgNode* node = instance ? instance->GetNode() : nullptr;
    if (!node || !DlgCollectorGroupKnown(mPropsGroup) || !node->mDlgObjectProps.HasProps(mPropsGroup)) return;
    if (PropertySet* props = node->mDlgObjectProps.GetProps(mPropsGroup)) Merge(*props);
}

void DlgVisitorPropCollector::VisitChildInstance(Ptr<DlgChildInstance> instance) {
    ++miVisitCount;
    DlgChild* child = instance ? instance->GetChild() : nullptr;
    if (!child || !DlgCollectorGroupKnown(mPropsGroup) || !child->mDlgObjectProps.HasProps(mPropsGroup)) return;
    if (PropertySet* props = child->mDlgObjectProps.GetProps(mPropsGroup)) Merge(*props);
}

void DlgVisitorPropCollector::Merge(PropertySet& source) {
    // An empty filter lets every key through; its parents alone do not make it a filter.
    PropertySet* reference = mKeyFilter.GetNumKeys(false) > 0 ? &mKeyFilter : nullptr;
    mProps.MergeFrom(source, false, true, reference, PropertySet::eMerge_KeepKeysInReference);
}

// ---- the callback visitor

DlgVisitorNodeCallback::~DlgVisitorNodeCallback() { mCallbacks.DeleteAll(); }

void DlgVisitorNodeCallback::VisitContext(Ptr<DlgContext>) { ++miVisitCount; }

void DlgVisitorNodeCallback::VisitNodeInstance(Ptr<DlgNodeInstance> instance) {
    ++miVisitCount;
    DlgNode* node = instance ? instance->GetNode() : nullptr;
    if (!node) return;
    DlgNodeAndInstanceID record;
    record.mpNode = node;
    record.mInstanceID = instance->GetUniqueID();
    mCallbacks.CallAll(&record, ::GetMetaClassDescription<DlgNodeAndInstanceID>());
}

// ---- the finder of one kind

template <class N> void DlgVisitorNodeFinder<N>::VisitContext(Ptr<DlgContext>) { ++miVisitCount; }

template <class N> void DlgVisitorNodeFinder<N>::VisitNodeInstance(Ptr<DlgNodeInstance> instance) {
    ++miVisitCount;
    if (DlgNode* node = instance ? instance->GetNode() : nullptr) Check(node, instance);
}

template <class N> bool DlgVisitorNodeFinder<N>::Check(DlgNode* node, const Ptr<DlgNodeInstance>& instance) {
    N* found = node && instance ? dynamic_cast<N*>(node) : nullptr;
    if (!found) return false;
    mpFoundNode = found;
    mhDlg = instance->GetDlg();
    DlgVisitorPostHalt(instance);
    return true;
}

template class DlgVisitorNodeFinder<DlgNodeExchange>;
