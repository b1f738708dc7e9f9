#pragma once
// The running side of a parallel node: the chains of all its elements visible on entry
// start together, each as a child dialog in an executor of its own, and the node finishes
// in the update in which the last of them ends. A stop stops every chain.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Ptr.h"
#include "dialog/DlgExecutor.h"
#include "dialog/DlgNodeInstance.h"
#include "meta/MetaClass.h"

class DlgNodeInstanceParallel : public DlgNodeInstance {
public:
    // The stored form of an element instance.
    struct ElemInstanceData {
        DlgObjID mElemID;
        GE_META_CLASS("DlgNodeInstanceParallel::ElemInstanceData", 0);
    };

    class ElemInstance : public DlgChildInstance {
    public:
        ElemInstance(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* node, const DlgObjID& elemID)
            : DlgChildInstance(context, dlg, node, elemID), mElemID(elemID) {}
        DlgObjID mElemID;
    };

    using DlgNodeInstance::DlgNodeInstance;
    ~DlgNodeInstanceParallel() override;

    void Accept(const Ptr<DlgContextVisitor>& visitor) override {
        if (visitor) visitor->VisitParallel(Ptr<DlgNodeInstanceParallel>(this));
    }
    // The reset: the died-off key, then an element instance and an executor for every
    // element visible now.
    void SetVisDiedOff() override;
    // First update: the visit counted (play and counting runs) and every chain started
    // with an immediate step; later ones step every chain, finishing when none is left.
    int32_t Update() override;
    // A new element instance for the id; null when the node is gone.
    Ptr<DlgChildInstance> FindChildInstance(const DlgObjID& id) override;
    void Stop() override;
    // The first executor's first dialog instance; null when none.
    Ptr<DlgInstance> GetSubInstance() override;
    // One budget of node evaluations spent over every element's chain, then the test
    // after the node.
    bool IsDownstreamVisible() override;

    std::vector<Ptr<ElemInstance>> mElemInstances;
    std::vector<std::unique_ptr<DlgExecutor>> mExecutors;

private:
    void CreateElementExecutors();
};
