#include "dialog/DialogDialogInstance.h"

#include "dialog/DialogBranchInstance.h"
#include "dialog/DialogManager.h"

DialogDialogInstance::DialogDialogInstance(DialogDialog* dialog, const String& name, int32_t dialogInstanceID,
                                           int32_t priority, const String& startBranchName)
    : DialogBaseInstance<DialogDialog>(dialog, name, dialogInstanceID, priority) {
    if (!dialog) return;
    DialogBranch* first = startBranchName.empty() ? dialog->GetStartBranch() : dialog->FindBranch(startBranchName);
    if (first)
        PushBranch(first);
    else
        DialogSystemReport("Error in DialogDialogInstance, unable to locate start branch " +
                           (startBranchName.empty() ? String("start") : startBranchName));
}

DialogDialogInstance::~DialogDialogInstance() {
    ExitBackgroundChore();
    ClearBranches();
}

DialogBranchInstance* DialogDialogInstance::GetCurrentBranchInstance() const {
    return mBranchStack.empty() ? nullptr : mBranchStack.back();
}

DialogBranchInstance* DialogDialogInstance::GetBranchInstance(int32_t depth) const {
    return depth >= 0 && depth < GetBranchCount() ? mBranchStack[size_t(depth)] : nullptr;
}

int32_t DialogDialogInstance::GetBranchPriority() const {
    return kBranchPriorityStep * (GetBranchCount() + 1) + mPriority;
}

void DialogDialogInstance::PushBranch(DialogBranch* branch) {
    const int32_t priority = GetBranchPriority();
    mBranchStack.push_back(new DialogBranchInstance(branch, String(), mDialogInstanceID, priority));
}

void DialogDialogInstance::Retire(DialogBranchInstance* branch) {
    if (!branch) return;
    branch->Abandon();
    GetDialogManager().DeleteLater(branch);
}

void DialogDialogInstance::Abandon() {
    mbAbandoned = true;
    for (DialogBranchInstance* branch : mBranchStack) branch->Abandon();
}

void DialogDialogInstance::Finish() {
    ExitBackgroundChore();
    ClearBranches();
    mbFinished = true;
}

void DialogDialogInstance::Begin() {
    DialogManager::BusyScope busy;
    if (DialogBranchInstance* branch = GetCurrentBranchInstance()) {
        EnterBackgroundChore();
        branch->Begin();
    } else {
        Finish();
    }
}

void DialogDialogInstance::PopBranch() {
    if (mBranchStack.empty()) {
        Finish();
        return;
    }
    DialogBranchInstance* top = mBranchStack.back();
    mBranchStack.pop_back();
    Retire(top);
    Begin();
}

void DialogDialogInstance::ClearBranches() {
    std::vector<DialogBranchInstance*> stack;
    stack.swap(mBranchStack);
    for (DialogBranchInstance* branch : stack) Retire(branch);
}

void DialogDialogInstance::Update() {
    DialogManager::BusyScope busy;
    UpdateTop();
}

void DialogDialogInstance::UpdateTop() {
    DialogBranchInstance* branch = GetCurrentBranchInstance();
    if (!branch) return;
    branch->Update();
    if (mbAbandoned) return;
    // A script of the branch may have replaced the stack.
    branch = GetCurrentBranchInstance();
    if (!branch) return;
    if (branch->mExitRequest == 1) {
        PopBranch();
        return;
    }
    if (branch->mExitRequest == 2) {
        Finish();
        return;
    }
    if (branch->mExitRequest != 0) return;
    if (branch->mLinkRequest == DialogBranchInstance::eLinkReturn) {
        PopBranch();
    } else if (branch->mLinkRequest == DialogBranchInstance::eLinkJump) {
        const String target = branch->mLinkBranchName;
        DialogBranch* next = mpElement ? mpElement->FindBranch(target) : nullptr;
        if (!next) {
            DialogSystemReport("Dialog \"" + (mpElement ? mpElement->mName : String()) + "\" has no branch \"" + target +
                               "\" to continue with");
            PopBranch();
            return;
        }
        branch->OnCovered();
        PushBranch(next);
        Begin();
    }
}

void DialogDialogInstance::SetActiveBranch(const String& branchName) {
    ClearBranches();
    DialogBranch* branch = mpElement ? mpElement->FindBranch(branchName) : nullptr;
    if (!branch) {
        DialogSystemReport("SetActiveBranch could not find branch \"" + branchName + "\" in dialog \"" +
                           (mpElement ? mpElement->mName : String()) + "\"");
        return;
    }
    PushBranch(branch);
}

bool DialogDialogInstance::EnterBackgroundChore() { return EnterOwnBackgroundChore(); }

void DialogDialogInstance::ExitBackgroundChore() { ExitOwnBackgroundChore(); }

void DialogDialogInstance::Suspend() {
    if (mbSuspended) return;
    mbSuspended = true;
    ExitBackgroundChore();
    mbBGChoreEntered = false;
    for (DialogBranchInstance* branch : std::vector<DialogBranchInstance*>(mBranchStack)) branch->Suspend();
}

void DialogDialogInstance::Resume() {
    if (!mbSuspended) return;
    EnterBackgroundChore();
    for (DialogBranchInstance* branch : std::vector<DialogBranchInstance*>(mBranchStack)) branch->Resume();
    mbSuspended = false;
}
