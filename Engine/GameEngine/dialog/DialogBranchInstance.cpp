#include "dialog/DialogBranchInstance.h"

#include <algorithm>
#include <utility>

#include "core/GameName.h"
#include "dialog/DialogItemInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogUI.h"
#include "renderdevice/K3Texture.h"

namespace {

DialogInstance* DialogBranchOwner(int32_t id) { return GetDialogManager().FindInstance(id); }

} // namespace

DialogBranchInstance::DialogBranchInstance(DialogBranch* branch, const String& name, int32_t dialogInstanceID,
                                           int32_t priority)
    : DialogBaseInstance<DialogBranch>(branch, name, dialogInstanceID, priority) {}

DialogBranchInstance::~DialogBranchInstance() {
    ExitBackgroundChore();
    mChoices.clear();
    DeleteItemInstance();
}

void DialogBranchInstance::Suspend() {
    if (mbSuspended) return;
    mbSuspended = true;
    ExitBackgroundChore();
    mbBGChoreEntered = false;
}

void DialogBranchInstance::Resume() {
    if (!mbSuspended) return;
    EnterBackgroundChore();
    mbSuspended = false;
}

bool DialogBranchInstance::EnterBackgroundChore() { return EnterOwnBackgroundChore(); }

void DialogBranchInstance::ExitBackgroundChore() { ExitOwnBackgroundChore(); }

void DialogBranchInstance::OnCovered() {
    if (mpElement && !mpElement->mPersistBGChore && mbBGChorePushed) {
        ExitBackgroundChore();
        mbBGChoreEntered = false;
    }
}

DialogItem* DialogBranchInstance::ItemOf(int32_t id) const {
    return mpElement && mpElement->mpOwner ? mpElement->mpOwner->GetResItem(id) : nullptr;
}

bool DialogBranchInstance::IsOffered(DialogItem* item) { return item && item->IsVisible(); }

DialogItem* DialogBranchInstance::FirstRegular(const DArray<int32_t>& list, bool anyState) {
    for (int32_t id : list) {
        DialogItem* item = ItemOf(id);
        if (!item) continue;
        if (anyState) return item;
        if (!item->mbFallbackModeOn && IsOffered(item)) return item;
    }
    return nullptr;
}

DialogItem* DialogBranchInstance::FirstFallback(const DArray<int32_t>& list, int32_t defaultCondition) {
    for (int32_t id : list) {
        DialogItem* item = ItemOf(id);
        if (!item || !item->mbFallbackModeOn || !IsOffered(item)) continue;
        if (FallbackConditionHolds(item->mFallbackInput == 0 ? defaultCondition : item->mFallbackInput)) return item;
    }
    return nullptr;
}

DialogItem* DialogBranchInstance::GetEnterItem() {
    if (!mpElement) return nullptr;
    const bool anyState = (GetDialogManager().mBehaviorFlags & DialogManager::eBCEnterItem) != 0;
    return FirstRegular(mpElement->mEnterItems, anyState);
}

DialogItem* DialogBranchInstance::GetExitItem() {
    if (!mpElement) return nullptr;
    const bool anyState = String(GetGameName()).IsEqualNoCase(kExitItemAlwaysGame);
    return FirstRegular(mpElement->mExitItems, anyState);
}

DialogItem* DialogBranchInstance::GetFallbackEnterItem() {
    return mpElement ? FirstFallback(mpElement->mEnterItems, 1) : nullptr;
}

DialogItem* DialogBranchInstance::GetFallbackExitItem() {
    return mpElement ? FirstFallback(mpElement->mExitItems, 3) : nullptr;
}

bool DialogBranchInstance::FallbackConditionHolds(int32_t condition) {
    switch (condition) {
    case 1:
        return GetEnterItem() == nullptr;
    case 2:
        return mpElement && FirstRegular(mpElement->mItems, false) == nullptr;
    case 3:
        return GetExitItem() == nullptr;
    default:
        return false;
    }
}

void DialogBranchInstance::Abandon() {
    mbAbandoned = true;
    if (mpItemInstance) mpItemInstance->mbAbandoned = true;
}

// The item may be running below the caller (a choice made from its callbacks).
void DialogBranchInstance::DeleteItemInstance() {
    DialogItemInstance* item = std::exchange(mpItemInstance, nullptr);
    if (!item) return;
    item->mbAbandoned = true;
    GetDialogManager().DeleteLater(item);
}

void DialogBranchInstance::PlayItem(DialogItem* item, int32_t kind) {
    DeleteItemInstance();
    mCurrentItemKind = kind;
    mpItemInstance = new DialogItemInstance(item, String(), mDialogInstanceID, mPriority + 10);
    mpItemInstance->Play();
}

void DialogBranchInstance::RestartItem(DialogItem* item) {
    DialogItemInstance restart(item, String(), mDialogInstanceID, mPriority + 10);
    restart.Restart();
}

void DialogBranchInstance::Begin() {
    mLinkRequest = eLinkNone;
    EnterBackgroundChore();
    if (!mbItemsReset && mpElement) {
        mbItemsReset = true;
        for (const DArray<int32_t>* list : {&mpElement->mItems, &mpElement->mEnterItems, &mpElement->mExitItems})
            for (int32_t id : *list)
                if (DialogItem* item = ItemOf(id); item && item->mbResetCurExchangeOnBranchReEntry) RestartItem(item);
    }
    if (!mbEntered) {
        mbEntered = true;
        GetDialogUI().OnBranchBegin(mDialogInstanceID);
        if (mbAbandoned) return;
        if (mpElement) RunScript(mpElement->mEnterScript);
        if (mbAbandoned) return;
    }
    DialogItem* enter = GetEnterItem();
    if (!enter) enter = GetFallbackEnterItem();
    if (!mbEnterItemDone && enter) {
        PlayItem(enter, eItemEnter);
        return;
    }
    mbEnterItemDone = true;
    mChoices.clear();
    if (mpElement) {
        for (int32_t id : mpElement->mItems)
            if (DialogItem* item = ItemOf(id); item && !item->mbFallbackModeOn && IsOffered(item)) mChoices.push_back(item);
        if (mChoices.empty())
            for (int32_t id : mpElement->mItems) {
                DialogItem* item = ItemOf(id);
                if (item && item->mbFallbackModeOn && IsOffered(item) &&
                    FallbackConditionHolds(item->mFallbackInput == 0 ? 2 : item->mFallbackInput))
                    mChoices.push_back(item);
            }
    }
    if (!mChoices.empty()) {
        if (DialogInstance* owner = DialogBranchOwner(mDialogInstanceID)) owner->CallCallback();
    } else {
        Exit();
    }
}

void DialogBranchInstance::Exit() {
    DialogItem* exitItem = GetExitItem();
    if (!exitItem) exitItem = GetFallbackExitItem();
    if (!mbExitItemDone && exitItem) {
        PlayItem(exitItem, eItemExit);
        return;
    }
    if (!mbExitScriptRun) {
        mbExitScriptRun = true;
        if (mpElement) RunScript(mpElement->mExitScript);
        if (mbAbandoned) return;
    }
    GetDialogUI().OnBranchEnd(mDialogInstanceID);
    if (mbAbandoned) return;
    ExitBackgroundChore();
    mExitRequest = mItemExitTrigger;
    mLinkRequest = eLinkReturn;
}

void DialogBranchInstance::Update() {
    if (!mpItemInstance) {
        if (!mJumpBranchName.empty()) {
            mLinkBranchName = mJumpBranchName;
            mLinkRequest = eLinkJump;
            mChoices.clear();
            mJumpBranchName = String();
        }
        return;
    }
    mpItemInstance->Update();
    if (mbAbandoned) return;
    // A choice made from the item's callbacks may have replaced it.
    String link;
    if (!mpItemInstance || !mpItemInstance->IsFinished(link)) return;
    if (!mJumpBranchName.empty()) {
        link = mJumpBranchName;
        mJumpBranchName = String();
    }
    mItemExitTrigger = std::max(mpItemInstance->GetExitTrigger(), mpItemInstance->mLastExitTrigger);
    mLinkBranchName = link;
    mLinkRequest = eLinkNone;
    DeleteItemInstance();
    mChoices.clear();
    if (mCurrentItemKind == eItemEnter) mbEnterItemDone = true;
    if (mCurrentItemKind == eItemExit) mbExitItemDone = true;
    if (mItemExitTrigger != 0)
        Exit();
    else if (!link.empty())
        mLinkRequest = eLinkJump;
    else if (mbExitItemDone && mLinkRequest != eLinkReturn)
        Exit();
    if (mLinkRequest == eLinkNone && !mpItemInstance) {
        DialogInstance* owner = DialogBranchOwner(mDialogInstanceID);
        if (owner && owner->IsFinished()) {
            mItemExitTrigger = 2;
            Exit();
        } else {
            Begin();
        }
    }
}

void DialogBranchInstance::SetExchangeDone() {
    if (mpItemInstance) mpItemInstance->SetExchangeDone(true);
}

// Scripts may pass any index: one outside the choices gives the defaults.
String DialogBranchInstance::GetChoiceDispText(int32_t index) {
    if (index < 0 || index >= GetNumChoices()) return String();
    DialogItemInstance item(mChoices[size_t(index)], String(), mDialogInstanceID, mPriority + 10);
    return item.GetDisplayText();
}

String DialogBranchInstance::GetChoiceFirstLine(int32_t index) {
    if (index < 0 || index >= GetNumChoices()) return String();
    DialogItemInstance item(mChoices[size_t(index)], String(), mDialogInstanceID, mPriority + 10);
    return item.GetFirstLineText();
}

String DialogBranchInstance::GetChoiceName(int32_t index) const {
    return index >= 0 && index < GetNumChoices() ? mChoices[size_t(index)]->mName : String();
}

Handle<K3Texture> DialogBranchInstance::GetChoiceTexture(int32_t index) {
    if (index < 0 || index >= GetNumChoices()) return Handle<K3Texture>();
    DialogItemInstance item(mChoices[size_t(index)], String(), mDialogInstanceID, mPriority + 10);
    return item.GetCurrentTexture();
}

Symbol DialogBranchInstance::GetChoiceUserdata(int32_t index) const {
    return index >= 0 && index < GetNumChoices() ? mChoices[size_t(index)]->mUserData : Symbol();
}

void DialogBranchInstance::SelectChoice(int32_t index) {
    if (index < 0 || index >= GetNumChoices()) return;
    PlayItem(mChoices[size_t(index)], eItemChosen);
}
