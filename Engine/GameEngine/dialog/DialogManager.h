#pragma once
// DialogManager: runs the dialogs and solo items of dialog resources. A request gets an
// instance id at once; the dialog or item starts at the next Update, is advanced once per
// Update and removed at the Update after it finished. One manager lives for the process
// (GetDialogManager): ids, behaviour bits, the exchange-repeated name and the runtime
// state survive restarts. Does nothing per frame while the dialog graphs are on. Main
// thread only.
#include <cstdint>
#include <map>
#include <vector>

#include "core/CallbackList.h"
#include "core/String.h"
#include "dialog/DialogInstance.h"
#include "resource/Handle.h"

class PropertySet;

class DialogManager {
public:
    // Behaviour bits (set by scripts, never cleared).
    enum : uint32_t {
        eBCEnterItem = 0x1,
        eBCItemExecute = 0x2,
        eBGChoreVersion2 = 0x4,
        eAllowDispTextForEmptyExchanges = 0x8,
    };
    static constexpr const char* kRuntimePropertySetName = "runtime_dialog_logic.prop";

    DialogManager() = default;
    DialogManager(const DialogManager&) = delete;
    DialogManager& operator=(const DialogManager&) = delete;
    ~DialogManager();

    // A dialog or a solo item of the resource by name; its id, or -1 (reported on "Dialog
    // System") when the resource does not load or the name is neither or both; an empty
    // handle gives -1 without a report (the caller reports the argument). A second
    // dialog before the next Update replaces the first, which never begins.
    int32_t RunDialog(const Handle<DialogResource>& resource, const String& name, const String& branchName);
    // The running instance id plays dialogName from branchName at the next Update; false
    // when id is not running. The current dialog by its own name: true, nothing changes.
    bool ContinueDialog(int32_t id, const String& dialogName, const String& branchName);
    // A running instance stops (end callbacks now, removal at the next Update); a waiting
    // one is deleted without callbacks. False for an unknown id.
    bool StopDialog(int32_t id);
    void StopAllDialogs();
    // Deletes every instance without callbacks or notifications; empties the remap and the
    // current id.
    void Reset();
    // Reset, then the runtime state is cleared.
    void Shutdown();
    void Update();

    DialogInstance* FindInstance(int32_t id);
    int32_t GetInstanceID(const DialogInstance* instance) const;
    bool IsAnyDialogActive() const;
    DialogInstance* GetCurrentInstance();
    // Running solo-item instances in ascending id order.
    void CollectItemInstanceIDs(std::vector<int32_t>& ids) const;
    int32_t CountItemInstances() const;
    // The current dialog, else the only running solo item, else -1.
    int32_t GetActiveInstanceID() const;
    bool IsSoloItemPending(int32_t id) const { return mPending.count(id) != 0; }
    // The visible solo item a pending id waits to play; null otherwise.
    DialogItem* GetPendingSoloItem(int32_t id);
    // Asks the item playing in the running instance id (its solo item, else the item of its
    // active dialog's branch) to advance its line; nothing for an id not running.
    void AdvanceLine(int32_t id);
    // AdvanceLine for every running instance, in ascending id order.
    void AdvanceAllLines();
    // The next candidate id (tests and tools).
    int32_t GetNextID() const { return mNextID; }
    void SetNextID(int32_t id) { mNextID = id < 1 ? 1 : id; }

    void SetChoreAgentRemap(const std::map<String, String>& remap);
    void SetExchangeRepeatedCallback(const String& functionName) { mExchangeRepeatedCallback = functionName; }
    // Runs "<name>(<id>)" as script text; nothing without a name.
    void CallExchangeRepeatedCallback(int32_t exchangeID);

    // "runtime_dialog_logic.prop": one PropertySet value per element with runtime state.
    Handle<PropertySet> GetRuntimePropertySet();
    void ClearRuntimeState();
    void QueueRuntimeStateCheck(const String& name) { mRuntimeStateChecks.push_back(name); }

    // Dialog code on the stack: an update, a stop, a choice, a timed text's end. While any
    // runs, what is given up (an instance, an item replaced by a choice, a timed text) is
    // deleted only when the outermost ends, and the end callbacks of a stopped instance
    // wait for that moment too: code below a callback never finds its objects freed, and a
    // script woken by a dialog's end runs after the update, not inside it.
    class BusyScope {
    public:
        BusyScope();
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;
    };
    bool IsBusy() const { return mBusy > 0; }
    // Deletes object now, or once no dialog code runs.
    template <class T> void DeleteLater(T* object) {
        if (!object) return;
        if (mBusy == 0) {
            delete object;
            return;
        }
        mDoomed.push_back(Doomed{object, [](void* p) { delete static_cast<T*>(p); }});
    }
    // Calls instance's end callbacks once no dialog code runs (at the end of the outermost
    // scope); a deleted instance is forgotten.
    void CallEndCallbacksLater(DialogInstance* instance);
    void ForgetEndCallbacks(const DialogInstance* instance);
    // The end callbacks of id: those of FindInstance, else of a removed instance whose
    // callbacks are still due (a wait may still be withdrawn from them).
    CallbackList* FindEndCallbacks(int32_t id);

    // The seam of the language code: whether that instance is spoken.
    bool IsInstanceSpoken(int32_t id);

    uint32_t mBehaviorFlags = 0;
    int32_t mCurrentID = -1;
    std::map<String, String> mChoreAgentRemap;
    String mExchangeRepeatedCallback;

private:
    struct Pending {
        DialogInstance* mpInstance = nullptr;
        String mItemName;
    };
    struct Doomed {
        void* mpObject;
        void (*mpDelete)(void*);
    };

    int32_t NextInstanceID();
    void StartPendingDialogs();
    void ClearStartSlot(bool deleteInstance);
    void TidyRuntimeStates();
    // Gives an instance up: it does nothing more and is deleted once no dialog code runs.
    void Discard(DialogInstance* instance);
    // Runs the end callbacks due and deletes what was given up, until neither is left.
    void Settle();

    std::map<int32_t, DialogInstance*> mInstances;
    std::map<int32_t, Pending> mPending;
    std::vector<String> mRuntimeStateChecks;
    int32_t mStartID = -1;
    DialogInstance* mpStartInstance = nullptr;
    String mStartDialogName;
    String mStartBranchName;
    bool mbStartRegistered = false;
    int32_t mNextID = 1;
    Handle<PropertySet> mhRuntimeSet;
    int32_t mBusy = 0;
    // Counts resets, so a start that a script's reset overtook is dropped.
    uint32_t mResets = 0;
    std::vector<Doomed> mDoomed;
    std::vector<DialogInstance*> mEndCallbacksDue;
};

// The process's one dialog manager.
DialogManager& GetDialogManager();
