#pragma once
// DialogBranchInstance: one run of a DialogBranch in a running dialog. It plays the enter
// item, offers the branch's items as choices, plays the chosen one and offers them again,
// then plays the exit item and reports how it ended: a return, a link to another branch of
// the dialog, or the end of the dialog. Its own background chore plays while it is entered.
// Main thread only.
#include <cstdint>
#include <vector>

#include "core/String.h"
#include "core/Symbol.h"
#include "dialog/DialogBaseInstance.h"
#include "dialog/DialogResource.h"
#include "resource/Handle.h"

class DialogItemInstance;
class K3Texture;

class DialogBranchInstance : public DialogBaseInstance<DialogBranch> {
public:
    // What mCurrentItemKind holds.
    enum : int32_t { eItemEnter = 0, eItemChosen = 1, eItemExit = 2 };
    // mLinkRequest.
    enum : int32_t { eLinkNone = 0, eLinkReturn = 1, eLinkJump = 2 };
    // The game whose exit items play whatever their state.
    static constexpr const char* kExitItemAlwaysGame = "Tarn1";

    DialogBranchInstance(DialogBranch* branch, const String& name, int32_t dialogInstanceID, int32_t priority);
    // Withdraws the background chore and deletes the item being played.
    ~DialogBranchInstance() override;

    void Suspend() override;
    void Resume() override;

    // Enters the branch (once) and plays its enter item, or offers the choices; without
    // choices the branch exits.
    void Begin();
    void Update();
    // Plays the exit item, or finishes the branch.
    void Exit();
    void SetExchangeDone();
    // Abandons the branch and the item it plays.
    void Abandon();
    // Called right before another branch is pushed on top of this one.
    void OnCovered();
    bool EnterBackgroundChore();
    void ExitBackgroundChore();

    int32_t GetNumChoices() const { return int32_t(mChoices.size()); }
    String GetChoiceDispText(int32_t index);
    String GetChoiceFirstLine(int32_t index);
    String GetChoiceName(int32_t index) const;
    Handle<K3Texture> GetChoiceTexture(int32_t index);
    Symbol GetChoiceUserdata(int32_t index) const;
    // Plays choice index (0 <= index < GetNumChoices()).
    void SelectChoice(int32_t index);

    DialogBranch* GetBranch() const { return mpElement; }
    DialogItemInstance* GetItemInstance() const { return mpItemInstance; }

    // Item selection.
    DialogItem* GetEnterItem();
    DialogItem* GetExitItem();
    DialogItem* GetFallbackEnterItem();
    DialogItem* GetFallbackExitItem();
    bool FallbackConditionHolds(int32_t condition);

    bool mbItemsReset = false;
    bool mbEntered = false;
    bool mbExitScriptRun = false;
    bool mbEnterItemDone = false;
    bool mbExitItemDone = false;
    int32_t mLinkRequest = eLinkNone;
    int32_t mItemExitTrigger = 0;
    int32_t mExitRequest = 0;
    String mLinkBranchName;
    int32_t mCurrentItemKind = eItemEnter;
    std::vector<DialogItem*> mChoices;
    // A jump asked for by a script; empty for none.
    String mJumpBranchName;

private:
    void PlayItem(DialogItem* item, int32_t kind);
    void DeleteItemInstance();
    void RestartItem(DialogItem* item);
    bool IsOffered(DialogItem* item);
    // The first of list that is offered, not fallback (or, with anyState, the first whatever
    // its state).
    DialogItem* FirstRegular(const DArray<int32_t>& list, bool anyState);
    DialogItem* FirstFallback(const DArray<int32_t>& list, int32_t defaultCondition);
    DialogItem* ItemOf(int32_t id) const;

    DialogItemInstance* mpItemInstance = nullptr;
};
