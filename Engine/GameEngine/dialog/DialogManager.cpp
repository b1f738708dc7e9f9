#include "dialog/DialogManager.h"

#include "dialog/DialogUI.h"
#include "dialog/Dlg20System.h"
#include "meta/FunctionImpl.h"
#include "resource/PropertySet.h"
#include "resource/SaveLoadManager.h"
#include "script/ScriptLoader.h"

namespace {

int32_t DialogManagerFollowingID(int32_t id) { return id >= 2147483647 ? 1 : id + 1; }

} // namespace

DialogManager& GetDialogManager() {
    static DialogManager manager;
    return manager;
}

DialogManager::~DialogManager() { Reset(); }

DialogManager::BusyScope::BusyScope() { ++GetDialogManager().mBusy; }

DialogManager::BusyScope::~BusyScope() {
    DialogManager& manager = GetDialogManager();
    if (manager.mBusy == 1) manager.Settle();
    --manager.mBusy;
}

void DialogManager::Settle() {
    // mBusy stays raised: what the callbacks and destructors give up joins the lists.
    while (!mEndCallbacksDue.empty() || !mDoomed.empty()) {
        while (!mEndCallbacksDue.empty()) {
            DialogInstance* instance = mEndCallbacksDue.front();
            mEndCallbacksDue.erase(mEndCallbacksDue.begin());
            instance->CallEndCallbacks();
        }
        std::vector<Doomed> doomed;
        doomed.swap(mDoomed);
        for (const Doomed& entry : doomed) entry.mpDelete(entry.mpObject);
    }
}

void DialogManager::CallEndCallbacksLater(DialogInstance* instance) {
    if (!instance) return;
    BusyScope busy;
    mEndCallbacksDue.push_back(instance);
}

void DialogManager::ForgetEndCallbacks(const DialogInstance* instance) {
    std::erase(mEndCallbacksDue, instance);
}

CallbackList* DialogManager::FindEndCallbacks(int32_t id) {
    if (DialogInstance* instance = FindInstance(id)) return &instance->mEndCallbacks;
    for (DialogInstance* due : mEndCallbacksDue)
        if (due->GetID() == id) return &due->mEndCallbacks;
    return nullptr;
}

void DialogManager::Discard(DialogInstance* instance) {
    if (!instance) return;
    instance->Abandon();
    DeleteLater(instance);
}

int32_t DialogManager::NextInstanceID() {
    int32_t candidate = mNextID;
    while (mInstances.count(candidate) != 0) candidate = DialogManagerFollowingID(candidate);
    mNextID = DialogManagerFollowingID(candidate);
    return candidate;
}

int32_t DialogManager::RunDialog(const Handle<DialogResource>& resource, const String& name, const String& branchName) {
    const String resourceName = resource.GetObjectName().DisplayText();
    DialogResource* loaded = resource.GetObject();
    if (!loaded) {
        // No record at all: the caller has said why (a wrong or missing argument).
        if (!resource.IsEmpty())
            DialogSystemReport("Dialog resource \"" + resourceName + "\" could not be loaded to run \"" + name + "\"");
        return -1;
    }
    const bool isDialog = loaded->FindDialog(name) != nullptr;
    const bool isItem = loaded->FindSoloItem(name, false) != nullptr;
    if (isDialog == isItem) {
        DialogSystemReport(String("Error: \"") + name + "\" is " + (isDialog ? "both a dialog and a solo item" : "no dialog or solo item") +
                            " of dialog resource \"" + resourceName + "\"");
        return -1;
    }
    const int32_t id = NextInstanceID();
    auto* instance = new DialogInstance(resource, MakeFunctionCallback(&DialogUIRaiseNewChoice));
    instance->SetID(id);
    if (isDialog) {
        if (FindInstance(mCurrentID)) StopDialog(mCurrentID);
        ClearStartSlot(true);
        mStartID = id;
        mpStartInstance = instance;
        mStartDialogName = name;
        mStartBranchName = branchName;
        mbStartRegistered = false;
    } else {
        mPending[id] = Pending{instance, name};
    }
    return id;
}

void DialogManager::ClearStartSlot(bool deleteInstance) {
    DialogInstance* instance = mpStartInstance;
    const bool registered = mbStartRegistered;
    mStartID = -1;
    mpStartInstance = nullptr;
    mStartDialogName = String();
    mStartBranchName = String();
    mbStartRegistered = false;
    // A continue's instance belongs to mInstances.
    if (deleteInstance && !registered) Discard(instance);
}

bool DialogManager::ContinueDialog(int32_t id, const String& dialogName, const String& branchName) {
    auto found = mInstances.find(id);
    if (found == mInstances.end() || !found->second) return false;
    DialogInstance* instance = found->second;
    if (id == mCurrentID) {
        DialogDialogInstance* active = instance->GetActiveDialogInstance();
        if (active && active->GetDialog() && active->GetDialog()->mName.IsEqualNoCase(dialogName)) {
            DialogSystemReport(String::Format("Dialog instance %d already plays \"", id) + active->GetDialog()->mName + "\"");
            return true;
        }
    }
    ClearStartSlot(true);
    mStartID = id;
    mpStartInstance = instance;
    mStartDialogName = dialogName;
    mStartBranchName = branchName;
    mbStartRegistered = true;
    return true;
}

bool DialogManager::StopDialog(int32_t id) {
    BusyScope busy;
    auto running = mInstances.find(id);
    if (running != mInstances.end() && running->second) {
        running->second->Stop();
        return true;
    }
    if (id != -1 && id == mStartID) {
        ClearStartSlot(true);
        return true;
    }
    auto pending = mPending.find(id);
    if (pending != mPending.end()) {
        DialogInstance* instance = pending->second.mpInstance;
        mPending.erase(pending);
        Discard(instance);
        return true;
    }
    return false;
}

void DialogManager::StopAllDialogs() {
    BusyScope busy;
    std::vector<int32_t> ids;
    for (const auto& [id, instance] : mInstances) ids.push_back(id);
    for (int32_t id : ids) {
        auto found = mInstances.find(id);
        if (found != mInstances.end() && found->second) found->second->Stop();
    }
    ClearStartSlot(true);
    std::map<int32_t, Pending> pending;
    pending.swap(mPending);
    for (auto& [id, entry] : pending) Discard(entry.mpInstance);
}

void DialogManager::Reset() {
    ++mResets;
    ClearStartSlot(true);
    std::map<int32_t, DialogInstance*> instances;
    instances.swap(mInstances);
    std::map<int32_t, Pending> pending;
    pending.swap(mPending);
    mChoreAgentRemap.clear();
    mCurrentID = -1;
    for (auto& [id, instance] : instances) Discard(instance);
    for (auto& [id, entry] : pending) Discard(entry.mpInstance);
}

void DialogManager::Shutdown() {
    Reset();
    ClearRuntimeState();
    mhRuntimeSet = Handle<PropertySet>();
}

void DialogManager::Update() {
    if (IsDlg20SystemEnabled()) return;
    BusyScope busy;
    TidyRuntimeStates();

    // Scripts run by an update may start, continue or stop dialogs; instances are deleted
    // only below, never while one of them runs.
    std::vector<int32_t> ids;
    for (const auto& [id, instance] : mInstances) {
        if (instance)
            ids.push_back(id);
        else if (id == mCurrentID)
            mCurrentID = -1;
    }
    std::vector<int32_t> finished;
    for (int32_t id : ids) {
        auto found = mInstances.find(id);
        if (found == mInstances.end() || !found->second) continue;
        // A stopped instance has run its end callbacks; it is only removed.
        DialogInstance* instance = found->second;
        if (!instance->IsFinished()) instance->Update();
        // Its scripts may have reset the manager.
        found = mInstances.find(id);
        if (found != mInstances.end() && found->second == instance && instance->IsFinished()) finished.push_back(id);
    }
    std::vector<std::pair<int32_t, DialogInstance*>> removed;
    for (int32_t id : finished) {
        auto found = mInstances.find(id);
        if (found == mInstances.end()) continue;
        removed.emplace_back(id, found->second);
        mInstances.erase(found);
        // A continue waiting for this instance goes with it.
        if (mStartID == id && mbStartRegistered) ClearStartSlot(false);
    }
    for (auto& [id, instance] : removed) {
        const bool spoken = instance->IsSpoken();
        DeleteLater(instance);
        if (id == mCurrentID) mCurrentID = -1;
        if (spoken) GetDialogUI().OnDlgEnd(id);
        GetDialogUI().StopTimedText(id);
    }
    StartPendingDialogs();
}

void DialogManager::StartPendingDialogs() {
    // The slot and the pending list are taken out first: what their scripts request waits
    // for the next update.
    if (mStartID != -1) {
        const int32_t id = mStartID;
        DialogInstance* instance = mpStartInstance;
        const bool registered = mbStartRegistered;
        const String dialogName = mStartDialogName;
        const String branchName = mStartBranchName;
        ClearStartSlot(false);
        const uint32_t resets = mResets;
        if (!registered) mInstances[id] = instance;
        // A reset by a script of the dialog-begin callback took the instance.
        if (instance) {
            mCurrentID = id;
            GetDialogUI().OnDlgBegin(id);
            if (resets == mResets) instance->Start(dialogName, branchName);
        }
    }
    std::map<int32_t, Pending> pending;
    pending.swap(mPending);
    const uint32_t resets = mResets;
    for (auto& [id, entry] : pending) {
        DialogInstance* instance = entry.mpInstance;
        // A script of an earlier start reset the manager: what waited goes with the rest.
        if (resets != mResets) {
            Discard(instance);
            continue;
        }
        mInstances[id] = instance;
        DialogResource* resource = instance->GetResource().GetObject();
        DialogItem* item = resource ? resource->FindSoloItem(entry.mItemName, false) : nullptr;
        if (!item || item->mbSpoken) GetDialogUI().OnDlgBegin(id);
        instance->RunSoloItem(entry.mItemName);
    }
}

DialogInstance* DialogManager::FindInstance(int32_t id) {
    auto running = mInstances.find(id);
    if (running != mInstances.end()) return running->second;
    if (id != -1 && id == mStartID) return mpStartInstance;
    auto pending = mPending.find(id);
    return pending != mPending.end() ? pending->second.mpInstance : nullptr;
}

int32_t DialogManager::GetInstanceID(const DialogInstance* instance) const {
    if (!instance) return -1;
    for (const auto& [id, held] : mInstances)
        if (held == instance) return id;
    if (mStartID != -1 && mpStartInstance == instance) return mStartID;
    for (const auto& [id, entry] : mPending)
        if (entry.mpInstance == instance) return id;
    return -1;
}

bool DialogManager::IsAnyDialogActive() const { return !mInstances.empty() || !mPending.empty() || mStartID != -1; }

DialogInstance* DialogManager::GetCurrentInstance() {
    if (mCurrentID < 1) return nullptr;
    auto found = mInstances.find(mCurrentID);
    return found == mInstances.end() ? nullptr : found->second;
}

void DialogManager::CollectItemInstanceIDs(std::vector<int32_t>& ids) const {
    ids.clear();
    for (const auto& [id, instance] : mInstances)
        if (instance && instance->PlaysSoloItem()) ids.push_back(id);
}

int32_t DialogManager::CountItemInstances() const {
    std::vector<int32_t> ids;
    CollectItemInstanceIDs(ids);
    return int32_t(ids.size());
}

int32_t DialogManager::GetActiveInstanceID() const {
    if (mCurrentID >= 1) return mCurrentID;
    std::vector<int32_t> ids;
    CollectItemInstanceIDs(ids);
    return ids.size() == 1 ? ids[0] : -1;
}

DialogItem* DialogManager::GetPendingSoloItem(int32_t id) {
    auto pending = mPending.find(id);
    if (pending == mPending.end() || !pending->second.mpInstance) return nullptr;
    DialogResource* resource = pending->second.mpInstance->GetResource().GetObject();
    return resource ? resource->FindSoloItem(pending->second.mItemName, true) : nullptr;
}

void DialogManager::AdvanceLine(int32_t id) {
    auto running = mInstances.find(id);
    if (running == mInstances.end() || !running->second) return;
    if (DialogItemInstance* item = running->second->GetActiveItemInstance()) item->RequestAdvance();
}

void DialogManager::AdvanceAllLines() {
    std::vector<int32_t> ids;
    for (const auto& [id, instance] : mInstances) ids.push_back(id);
    for (int32_t id : ids) AdvanceLine(id);
}

void DialogManager::SetChoreAgentRemap(const std::map<String, String>& remap) {
    if (&remap != &mChoreAgentRemap) mChoreAgentRemap = remap;
}

void DialogManager::CallExchangeRepeatedCallback(int32_t exchangeID) {
    if (mExchangeRepeatedCallback.empty()) return;
    ScriptExecuteString(mExchangeRepeatedCallback + String::Format("(%u)", uint32_t(exchangeID)));
}

Handle<PropertySet> DialogManager::GetRuntimePropertySet() {
    if (!mhRuntimeSet.GetObject()) mhRuntimeSet = SaveLoadManager::CreateRuntimePropertySet(Symbol(kRuntimePropertySetName));
    return mhRuntimeSet;
}

void DialogManager::ClearRuntimeState() {
    if (PropertySet* set = GetRuntimePropertySet().GetObject()) set->Clear();
}

void DialogManager::TidyRuntimeStates() {
    if (mRuntimeStateChecks.empty()) return;
    std::vector<String> names;
    names.swap(mRuntimeStateChecks);
    PropertySet* set = GetRuntimePropertySet().GetObject();
    if (!set) return;
    for (const String& name : names) {
        PropertySet* state = set->GetKeyValuePtr<PropertySet>(Symbol(name), false);
        if (state && state->GetNumKeys(false) == 0) set->RemoveKey(Symbol(name));
    }
}

bool DialogManager::IsInstanceSpoken(int32_t id) {
    DialogInstance* instance = FindInstance(id);
    return instance && instance->IsSpoken();
}
