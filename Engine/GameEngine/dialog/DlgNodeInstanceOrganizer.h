#pragma once
// The part of the node instances that run a whole chain below them as a child dialog and
// finish when it ends (conditional, sequence, parallel elements, the returning jump). The
// kind names the chain's first node; the organizer starts it in an executor of its own,
// steps it once per frame and reports the node's state. The executor acts on no command,
// so a jump or stop posted inside the child waits in the shared queue for the top-level
// dialog instance.
//
// Child dialogs may start children of their own; they nest at most kMaxNesting deep on
// the stack (a chain that returns into itself would otherwise recurse without end). A node
// that would pass the bound finishes as if it had nothing to run.
//
// Main thread only.
#include <cstdint>

#include "core/Ptr.h"
#include "dialog/DlgExecutor.h"
#include "dialog/DlgInstance.h"
#include "dialog/DlgNodeInstance.h"

class DlgNodeInstanceOrganizer {
public:
    static constexpr int32_t kMaxNesting = 25;

    DlgNodeInstanceOrganizer() = default;
    DlgNodeInstanceOrganizer(const DlgNodeInstanceOrganizer&) = delete;
    DlgNodeInstanceOrganizer& operator=(const DlgNodeInstanceOrganizer&) = delete;
    // The executor removes the child that remains.
    virtual ~DlgNodeInstanceOrganizer() = default;

    // The first node of the chain to run, or the null id when there is none. child may
    // name the child entry the chain belongs to; dlg may be replaced by the graph to run in.
    virtual DlgObjID ChooseChild(int32_t runMode, DlgObjID& child, bool markEntered, bool recordDiedOff,
                                 Handle<Dlg>& dlg) = 0;

    // The step of node (the node instance that is this organizer), after its kind's common
    // start: counts the visit and starts the child on the first step (run modes 1 and 3
    // count), else steps the child one frame. Answers node's new state.
    int32_t Update(DlgNodeInstance& node);

    // The running child dialog instance (the first the executor holds); null when none.
    Ptr<DlgInstance> GetChildInstance() const;
    // The child's current node instance, or the innermost one it runs; null when no child
    // runs.
    Ptr<DlgNodeInstance> GetChildActiveNodeInstance() const;
    // How many organizer steps run on the stack right now.
    static int32_t GetNestingDepth();
    // One level of nesting while it lives: kinds that start child dialogs without an
    // organizer (the parallel node) share the bound through it.
    struct Nesting {
        Nesting();
        ~Nesting();
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
    };

    DlgExecutor mExecutor;

private:
    // The first step: the child started (or not); node's state.
    int32_t StartChild(DlgNodeInstance& node);
};
