#pragma once
// DialogDialogInstance: one running DialogDialog of a dialog instance. It keeps a stack of
// running branches (the top one plays), acts on what the top branch asks for when it is
// done (return to the branch below, jump to another branch on top of it, end the dialog)
// and keeps the dialog's own background chore playing while the dialog is entered.
// Main thread only.
#include <cstdint>
#include <vector>

#include "core/String.h"
#include "dialog/DialogBaseInstance.h"
#include "dialog/DialogResource.h"

class DialogBranchInstance;

class DialogDialogInstance : public DialogBaseInstance<DialogDialog> {
public:
    // Each level of the branch stack runs this much above the one below.
    static constexpr int32_t kBranchPriorityStep = 20;

    // Pushes the branch named startBranchName (empty: "start"); a missing one is reported
    // and the dialog then ends at its first Begin. Nothing is entered yet.
    DialogDialogInstance(DialogDialog* dialog, const String& name, int32_t dialogInstanceID, int32_t priority,
                         const String& startBranchName);
    ~DialogDialogInstance() override;

    DialogDialog* GetDialog() const { return mpElement; }
    // The top of the stack; null when it is empty.
    DialogBranchInstance* GetCurrentBranchInstance() const;
    int32_t GetBranchCount() const { return int32_t(mBranchStack.size()); }
    DialogBranchInstance* GetBranchInstance(int32_t depth) const;

    // Enters the background chore and begins the current branch; finishes the dialog
    // when there is none.
    void Begin();
    void Update();
    // Makes branchName the only branch, to be begun by the next Begin.
    void SetActiveBranch(const String& branchName);
    void PopBranch();
    void ClearBranches();
    bool EnterBackgroundChore();
    void ExitBackgroundChore();
    void Suspend() override;
    void Resume() override;
    bool IsFinished() const { return mbFinished; }
    // Abandons the dialog and every branch on its stack.
    void Abandon();

    // The priority of a branch pushed now: mPriority + 20 x (stack size + 1).
    int32_t GetBranchPriority() const;

private:
    void Finish();
    void UpdateTop();
    void PushBranch(DialogBranch* branch);
    // A branch taken off the stack does nothing more; it is deleted once no dialog code
    // runs (it may be running below the caller).
    void Retire(DialogBranchInstance* branch);

    std::vector<DialogBranchInstance*> mBranchStack;
    bool mbFinished = false;
};
