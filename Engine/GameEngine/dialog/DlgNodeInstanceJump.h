#pragma once
// The running side of a jump node. A plain jump posts a jump command (priority 500) that
// the top-level dialog instance acts on; a returning jump runs its target's chain as a
// child dialog and finishes when it ends; a return point posts a leave-node command and
// takes it back on its next step, which ends a jumped-to chain there.
//
// Main thread only.
#include <cstdint>

#include "dialog/DlgNodeInstance.h"
#include "dialog/DlgNodeInstanceOrganizer.h"

class DlgNodeJump;

class DlgNodeInstanceJump : public DlgNodeInstance, public DlgNodeInstanceOrganizer {
public:
    static constexpr int32_t kCommandPriority = 500;

    DlgNodeInstanceJump(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* node);

    void Accept(const Ptr<DlgContextVisitor>& visitor) override;
    int32_t Update() override;
    // The returning form's child's active node instance; null when no child runs.
    Ptr<DlgNodeInstance> GetActiveNodeInstance() override { return GetChildActiveNodeInstance(); }
    DlgObjID ChooseChild(int32_t runMode, DlgObjID& child, bool markEntered, bool recordDiedOff,
                         Handle<Dlg>& dlg) override;

    // The node's target graph when it is set and loads; else the dialog's own graph.
    Handle<Dlg> GetTargetDlg();
    // The target node's id; the null id when there is none (no name, no such node, the
    // owner of the chain is a folder or the chain loops back).
    DlgObjID ResolveTarget();
    // Whether graph holds target and, when obeyVisibility, a fresh instance of it sees it
    // visible.
    static bool IsTargetPlayable(const Handle<Dlg>& graph, const DlgObjID& target, const Ptr<DlgContext>& asker,
                                 bool obeyVisibility);

private:
    DlgNodeJump* GetJumpNode() const;
    // The first step of a plain jump or a return point; the new state.
    int32_t PostCommand(DlgNodeJump& jump);
};
