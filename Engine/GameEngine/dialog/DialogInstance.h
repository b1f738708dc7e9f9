#pragma once
// DialogInstance: one running use of a DialogResource under one dialog manager id. It plays
// dialogs of the resource, one at a time, or one solo item, keeps the end callbacks of the
// scripts that wait for it and answers the choice queries. Only the dialog manager creates,
// updates and deletes instances. Main thread only.
// The instance also owns the background chores its dialog elements ask for: one controller
// per chore, at the priority of the latest request, stopped when the last is withdrawn.
#include <cstdint>
#include <map>
#include <vector>

#include "core/CallbackList.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "core/Ptr.h"
#include "dialog/DialogDialogInstance.h"
#include "dialog/DialogItemInstance.h"
#include "dialog/DialogResource.h"
#include "resource/Handle.h"
#include "renderdevice/K3Texture.h"

class DialogBranchInstance;
class FunctionBase;
class PlaybackController;

class K3Texture;

class DialogInstance {
public:
    // Base priority of an instance's dialogs and solo item.
    static constexpr int32_t kBasePriority = -998;

    // Takes the handle (one lock for the instance's life) and ownership of the callback
    // raised with the id when a branch shows new choices.
    DialogInstance(const Handle<DialogResource>& resource, FunctionBase* newChoiceCallback);
    DialogInstance(const DialogInstance&) = delete;
    DialogInstance& operator=(const DialogInstance&) = delete;
    // Ends the id's acting requests, withdraws its background chores, deletes what it plays;
    // end callbacks are not called.
    ~DialogInstance();

    // Plays dialogName from branchName (empty: the start branch); a dialog played before
    // resumes. Refused (reported) while a solo item plays; an unloadable resource or an
    // unknown dialog stops the instance.
    void Start(const String& dialogName, const String& branchName);
    // Plays a visible solo item; refused (reported) while one plays. An unloadable resource
    // or a missing or invisible item stops the instance.
    void RunSoloItem(const String& itemName);
    // Marks the instance finished; its end callbacks are called with the id once no dialog
    // code runs (DialogManager::BusyScope). An abandoned instance calls none.
    void Stop();
    // Calls the end callbacks with the id now (the dialog manager, when they are due).
    void CallEndCallbacks();
    // Given up by the manager (a reset, a start that never began): it and everything it
    // plays do nothing more, raise nothing and wait to be deleted.
    void Abandon();
    bool IsAbandoned() const { return mbAbandoned; }
    void Update();
    // The current exchange of the solo item or of the active dialog's branch is over (a
    // timed text ended).
    void Interrupt();
    // Makes branchName the only branch of dialogName's running dialog (made when needed),
    // begun by the next Start of that dialog; the active dialog does not change.
    void SetActiveBranch(const String& dialogName, const String& branchName);

    DialogDialogInstance* GetActiveDialogInstance();
    // The name of the dialog playing; empty when none (or once stopped).
    const String& GetActiveDialogName() const { return mActiveDialogName; }
    DialogDialogInstance* FindDialogInstance(const String& dialogName);
    DialogDialogInstance* CreateDialogInstance(const String& dialogName, const String& startBranchName);
    DialogItemInstance* GetItemInstance() const { return mpItemInstance; }
    // The solo item, else the item playing in the active dialog's current branch.
    DialogItemInstance* GetActiveItemInstance();
    // The active dialog's current branch; null without one.
    DialogBranchInstance* GetCurrentBranchInstance();
    void DeleteDialogInstances();
    // Calls the new-choice callback with the instance's id.
    void CallCallback();

    // Choice queries of the current branch; the defaults without one.
    int32_t GetNumChoices();
    String GetChoiceDispText(int32_t index);
    String GetChoiceFirstLine(int32_t index);
    String GetChoiceName(int32_t index);
    Handle<K3Texture> GetChoiceTexture(int32_t index);
    Symbol GetChoiceUserdata(int32_t index);
    void SelectChoice(int32_t index);

    // Background chores by chore name. The chore plays once, at the priority of the latest
    // push; a pop returns to the one before, the last pop fades it out (chore flag 0x2) or
    // kills it. Callers push only chores that load.
    struct BGChoreState {
        std::vector<int32_t> mPriorityStack;
        Ptr<PlaybackController> mChorePBC;
    };
    static constexpr float kBackgroundChoreFadeTime = 0.25f;
    void PushBackgroundChore(const Symbol& choreName, int32_t priority);
    void PopBackgroundChore(const Symbol& choreName);
    bool HasBackgroundChore(const Symbol& choreName) const { return mBackgroundChores.count(choreName) != 0; }
    // Pops every chore once, in name order.
    void StopAllBackgroundChores();
    const BGChoreState* FindBackgroundChore(const Symbol& choreName) const;

    bool IsSpoken() const { return mbSpoken; }
    void SetSpoken(bool spoken) { mbSpoken = spoken; }
    bool IsFinished() const { return mbFinished; }
    bool PlaysSoloItem() const { return mbSoloItem; }
    int32_t GetID() const { return mID; }
    void SetID(int32_t id) { mID = id; }
    const Handle<DialogResource>& GetResource() const { return mhResource; }

    CallbackList mEndCallbacks;

    // Ends the acting requests issued for a dialog id (the acting layer installs it).
    using EndActingHook = void (*)(int32_t id);
    static void SetEndActingHook(EndActingHook hook);
    static EndActingHook GetEndActingHook();

private:
    DialogResource* LoadResource();

    bool mbSpoken = true;
    bool mbFinished = false;
    bool mbSoloItem = false;
    bool mbAbandoned = false;
    HandleLock<DialogResource> mhResource;
    FunctionBase* mpNewChoiceCallback = nullptr;
    std::map<String, DialogDialogInstance*> mDialogInstances;
    String mActiveDialogName;
    DialogItemInstance* mpItemInstance = nullptr;
    int32_t mID = -1;
    std::map<Symbol, BGChoreState> mBackgroundChores;
};
