#pragma once
// The visitors that turn a dialog graph run into a query: a finder of the nodes that pass a
// criteria (halting the run at the first, or recording them all), a collector of one group
// of the visited objects' properties, a visitor that hands every visited node to callbacks,
// and a finder of the first exchange node. Each is made by its factory, of which one static
// instance exists; the caller configures the visitor after AddVisitor and before the run.
//
// Main thread only.
#include <cstdint>

#include "core/CallbackList.h"
#include "core/Ptr.h"
#include "dialog/DlgContextVisitor.h"
#include "dialog/DlgNodeCriteria.h"
#include "dialog/DlgObjID.h"
#include "meta/DCArray.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"

class Dlg;
class DlgNode;
class DlgNodeExchange;

// What the callback visitor hands its callbacks: the node (not owned) and the node
// instance's id; a default record holds null and -1.
struct DlgNodeAndInstanceID {
    DlgNode* mpNode = nullptr;
    int32_t mInstanceID = -1;
    GE_META_CLASS("DlgNodeAndInstanceID", 0);
};

// Halts (priority 2000, kind 4) on the instance's queue once a node passes, when asked to
// stop at the first; the instance stops on its next update.
void DlgVisitorPostHalt(const Ptr<DlgNodeInstance>& instance);

class DlgVisitorNodeFinderCrit : public DlgContextVisitor {
public:
    static constexpr int32_t kHaltPriority = 2000;

    explicit DlgVisitorNodeFinderCrit(bool stopAtFirst = true) : mbStopAtFirst(stopAtFirst) {}
    ~DlgVisitorNodeFinderCrit() override;
    void VisitContext(Ptr<DlgContext> context) override;
    void VisitNodeInstance(Ptr<DlgNodeInstance> instance) override;

    DlgNodeCriteria mCriteria;
    DCArray<DlgObjIDAndDlg> mFoundNodes;
    bool mbStopAtFirst = true;
};

class DlgVisitorPropCollector : public DlgContextVisitor {
public:
    ~DlgVisitorPropCollector() override;
    void VisitContext(Ptr<DlgContext> context) override;
    void VisitNodeInstance(Ptr<DlgNodeInstance> instance) override;
    void VisitChildInstance(Ptr<DlgChildInstance> instance) override;
    // Own keys of source (only those the filter knows, once it holds keys of its own) and
    // the source's parents go into mProps.
    void Merge(PropertySet& source);

    PropertySet mProps;
    PropertySet mKeyFilter;
    // 1, 2 or 4; any other group reads nothing. Set by the creator.
    int32_t mPropsGroup = 0;
};

class DlgVisitorNodeCallback : public DlgContextVisitor {
public:
    ~DlgVisitorNodeCallback() override;
    void VisitContext(Ptr<DlgContext> context) override;
    void VisitNodeInstance(Ptr<DlgNodeInstance> instance) override;

    CallbackList mCallbacks;
};

// Stops the run at the first node of kind N.
template <class N> class DlgVisitorNodeFinder : public DlgContextVisitor {
public:
    ~DlgVisitorNodeFinder() override = default;
    void VisitContext(Ptr<DlgContext> context) override;
    void VisitNodeInstance(Ptr<DlgNodeInstance> instance) override;
    // Records node when it is an N and halts the instance; whether it was.
    bool Check(DlgNode* node, const Ptr<DlgNodeInstance>& instance);
    Handle<Dlg> GetDlg() const { return mhDlg; }

    N* mpFoundNode = nullptr;
    Handle<Dlg> mhDlg;
};

class DlgVisitorNodeCallbackFactory : public DlgContextVisitorFactory {
public:
    Ptr<DlgContextVisitor> CreateVisitor() override;
};
class DlgVisitorNodeFinderCritFactory : public DlgContextVisitorFactory {
public:
    Ptr<DlgContextVisitor> CreateVisitor() override;
};
class DlgVisitorPropCollectorFactory : public DlgContextVisitorFactory {
public:
    Ptr<DlgContextVisitor> CreateVisitor() override;
};
template <class N> class DlgVisitorNodeFinderFactory : public DlgContextVisitorFactory {
public:
    Ptr<DlgContextVisitor> CreateVisitor() override { return Ptr<DlgContextVisitor>(new DlgVisitorNodeFinder<N>); }
};

// The one instance of each factory.
DlgVisitorNodeCallbackFactory& GetDlgVisitorNodeCallbackFactory();
DlgVisitorNodeFinderCritFactory& GetDlgVisitorNodeFinderCritFactory();
DlgVisitorPropCollectorFactory& GetDlgVisitorPropCollectorFactory();
DlgVisitorNodeFinderFactory<DlgNodeExchange>& GetDlgVisitorExchangeFinderFactory();

extern template class DlgVisitorNodeFinder<DlgNodeExchange>;
