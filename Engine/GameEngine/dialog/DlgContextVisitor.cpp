#include "dialog/DlgContextVisitor.h"

#include "dialog/DlgNodeInstance.h"
#include "dialog/DlgNodeInstanceChoices.h"
#include "dialog/DlgNodeInstanceJump.h"
#include "dialog/DlgNodeInstanceParallel.h"
#include "dialog/DlgNodeInstanceSequence.h"

DlgContextVisitor::~DlgContextVisitor() = default;

void DlgContextVisitor::ModifyRefCount(int32_t delta) {
    mRefCount += delta;
    if (mRefCount == 0) delete this;
}

void DlgContextVisitor::VisitContext(Ptr<DlgContext>) {}
void DlgContextVisitor::VisitChildInstance(Ptr<DlgChildInstance>) {}
void DlgContextVisitor::VisitNodeInstance(Ptr<DlgNodeInstance>) {}

#define GE_DLG_VISIT_FORWARD(Kind)                                                                      \
    void DlgContextVisitor::Visit##Kind(Ptr<DlgNodeInstance##Kind> instance) {                          \
        VisitNodeInstance(Ptr<DlgNodeInstance>(instance.get()));                                        \
    }
GE_DLG_VISIT_FORWARD(CancelChoices)
GE_DLG_VISIT_FORWARD(Choices)
GE_DLG_VISIT_FORWARD(Conditional)
GE_DLG_VISIT_FORWARD(Chore)
GE_DLG_VISIT_FORWARD(Exchange)
GE_DLG_VISIT_FORWARD(Exit)
GE_DLG_VISIT_FORWARD(Idle)
GE_DLG_VISIT_FORWARD(Jump)
GE_DLG_VISIT_FORWARD(Logic)
GE_DLG_VISIT_FORWARD(Notes)
GE_DLG_VISIT_FORWARD(Script)
GE_DLG_VISIT_FORWARD(Sequence)
GE_DLG_VISIT_FORWARD(Parallel)
GE_DLG_VISIT_FORWARD(Start)
GE_DLG_VISIT_FORWARD(Wait)
GE_DLG_VISIT_FORWARD(Text)
GE_DLG_VISIT_FORWARD(Marker)
#undef GE_DLG_VISIT_FORWARD
