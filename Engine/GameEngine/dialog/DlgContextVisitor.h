#pragma once
// Visitors that watch a dialog graph run. A context offers each node or child instance once
// to its visitors, which see it through the instance's kind: every per-kind visit passes the
// instance on to VisitNodeInstance unless a visitor overrides it.
#include <cstdint>

#include "core/Ptr.h"

class DlgContext;
class DlgNodeInstance;
class DlgChildInstance;
class DlgNodeInstanceCancelChoices;
class DlgNodeInstanceChoices;
class DlgNodeInstanceConditional;
class DlgNodeInstanceChore;
class DlgNodeInstanceExchange;
class DlgNodeInstanceExit;
class DlgNodeInstanceIdle;
class DlgNodeInstanceJump;
class DlgNodeInstanceLogic;
class DlgNodeInstanceNotes;
class DlgNodeInstanceScript;
class DlgNodeInstanceSequence;
class DlgNodeInstanceParallel;
class DlgNodeInstanceStart;
class DlgNodeInstanceWait;
class DlgNodeInstanceText;
class DlgNodeInstanceMarker;

class DlgContextVisitor {
public:
    DlgContextVisitor() = default;
    DlgContextVisitor(const DlgContextVisitor&) = delete;
    DlgContextVisitor& operator=(const DlgContextVisitor&) = delete;
    virtual ~DlgContextVisitor() = 0;

    // A dialog instance.
    virtual void VisitContext(Ptr<DlgContext> context);
    virtual void VisitCancelChoices(Ptr<DlgNodeInstanceCancelChoices> instance);
    virtual void VisitChoices(Ptr<DlgNodeInstanceChoices> instance);
    virtual void VisitConditional(Ptr<DlgNodeInstanceConditional> instance);
    virtual void VisitChore(Ptr<DlgNodeInstanceChore> instance);
    virtual void VisitExchange(Ptr<DlgNodeInstanceExchange> instance);
    virtual void VisitExit(Ptr<DlgNodeInstanceExit> instance);
    virtual void VisitIdle(Ptr<DlgNodeInstanceIdle> instance);
    virtual void VisitJump(Ptr<DlgNodeInstanceJump> instance);
    virtual void VisitLogic(Ptr<DlgNodeInstanceLogic> instance);
    virtual void VisitNotes(Ptr<DlgNodeInstanceNotes> instance);
    virtual void VisitScript(Ptr<DlgNodeInstanceScript> instance);
    virtual void VisitSequence(Ptr<DlgNodeInstanceSequence> instance);
    virtual void VisitParallel(Ptr<DlgNodeInstanceParallel> instance);
    virtual void VisitStart(Ptr<DlgNodeInstanceStart> instance);
    virtual void VisitWait(Ptr<DlgNodeInstanceWait> instance);
    virtual void VisitText(Ptr<DlgNodeInstanceText> instance);
    virtual void VisitMarker(Ptr<DlgNodeInstanceMarker> instance);
    virtual void VisitChildInstance(Ptr<DlgChildInstance> instance);
    virtual void VisitNodeInstance(Ptr<DlgNodeInstance> instance);

    // Adds delta; deletes the visitor when the count reaches 0.
    void ModifyRefCount(int32_t delta);

    int32_t mRefCount = 0;
    // Concrete visitors count their context and node-instance visits here.
    int32_t miVisitCount = 0;
};

inline void PtrModifyRefCount(DlgContextVisitor* visitor, int delta) { visitor->ModifyRefCount(delta); }

// Makes one kind of visitor; each factory class has one static instance.
class DlgContextVisitorFactory {
public:
    virtual ~DlgContextVisitorFactory() = default;
    virtual Ptr<DlgContextVisitor> CreateVisitor() = 0;
};
