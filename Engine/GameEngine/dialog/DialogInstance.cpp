#include "dialog/DialogInstance.h"

#include <utility>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "anim/PlaybackController.h"
#include "chore/Chore.h"
#include "core/FunctionBase.h"
#include "dialog/DialogBranchInstance.h"
#include "dialog/DialogManager.h"
#include "meta/IntrinsicTypes.h"
#include "renderdevice/K3Texture.h"

namespace {

DialogInstance::EndActingHook sDialogInstanceEndActing = nullptr;

} // namespace

void DialogInstance::SetEndActingHook(EndActingHook hook) { sDialogInstanceEndActing = hook; }

DialogInstance::EndActingHook DialogInstance::GetEndActingHook() { return sDialogInstanceEndActing; }

DialogInstance::DialogInstance(const Handle<DialogResource>& resource, FunctionBase* newChoiceCallback)
    : mhResource(resource), mpNewChoiceCallback(newChoiceCallback) {}

DialogInstance::~DialogInstance() {
    GetDialogManager().ForgetEndCallbacks(this);
    // Without an id the instance issued no requests; -1 would name the requests of no dialog.
    if (sDialogInstanceEndActing && mID != -1) sDialogInstanceEndActing(mID);
    StopAllBackgroundChores();
    DeleteDialogInstances();
    GetDialogManager().DeleteLater(std::exchange(mpItemInstance, nullptr));
    delete mpNewChoiceCallback;
    // A chore pushed more than once outlives the pops above; nothing could withdraw it now.
    std::map<Symbol, BGChoreState> left;
    left.swap(mBackgroundChores);
    for (auto& [name, state] : left)
        if (state.mChorePBC) state.mChorePBC->Kill();
}

DialogResource* DialogInstance::LoadResource() { return mhResource.GetObject(); }

void DialogInstance::Start(const String& dialogName, const String& branchName) {
    DialogManager::BusyScope busy;
    if (mpItemInstance) {
        DialogSystemReport("Dialog instance " + String::Format("%d", mID) + " is playing a solo item; cannot start \"" +
                             dialogName + "\"");
        return;
    }
    DialogResource* resource = LoadResource();
    if (!resource) {
        Stop();
        return;
    }
    (void)resource;
    mActiveDialogName = dialogName;
    DialogDialogInstance* dialog = nullptr;
    auto found = mDialogInstances.find(dialogName);
    if (found != mDialogInstances.end())
        dialog = found->second;
    else
        dialog = CreateDialogInstance(dialogName, branchName);
    if (!dialog) {
        DialogSystemReport("Error, unable to find dialog \"" + dialogName + "\"");
        Stop();
        return;
    }
    dialog->Begin();
}

DialogDialogInstance* DialogInstance::CreateDialogInstance(const String& dialogName, const String& startBranchName) {
    DialogResource* resource = LoadResource();
    DialogDialog* dialog = resource ? resource->FindDialog(dialogName) : nullptr;
    if (!dialog) return nullptr;
    auto* instance = new DialogDialogInstance(dialog, String(), mID, kBasePriority, startBranchName);
    auto [slot, inserted] = mDialogInstances.emplace(dialogName, instance);
    if (!inserted) {
        delete slot->second;
        slot->second = instance;
    }
    return instance;
}

void DialogInstance::SetActiveBranch(const String& dialogName, const String& branchName) {
    DialogManager::BusyScope busy;
    DialogDialogInstance* dialog = FindDialogInstance(dialogName);
    if (!dialog) dialog = CreateDialogInstance(dialogName, String());
    if (!dialog) {
        DialogSystemReport("SetActiveBranch could not find dialog \"" + dialogName + "\"");
        return;
    }
    dialog->SetActiveBranch(branchName);
}

void DialogInstance::RunSoloItem(const String& itemName) {
    DialogManager::BusyScope busy;
    if (mpItemInstance) {
        DialogSystemReport("Dialog instance " + String::Format("%d", mID) + " is already playing a solo item; cannot play \"" +
                             itemName + "\"");
        return;
    }
    DialogResource* resource = LoadResource();
    if (!resource) {
        Stop();
        return;
    }
    mbSoloItem = true;
    DialogItem* item = resource->FindSoloItem(itemName, true);
    if (!item) {
        Stop();
        return;
    }
    mpItemInstance = new DialogItemInstance(item, String(), mID, kBasePriority);
    SetSpoken(item->mbSpoken);
    mpItemInstance->Play();
}

void DialogInstance::Stop() {
    mbFinished = true;
    mActiveDialogName = String();
    if (!mbAbandoned) GetDialogManager().CallEndCallbacksLater(this);
}

void DialogInstance::CallEndCallbacks() {
    int32_t id = mID;
    mEndCallbacks.CallAll(&id, ::GetMetaClassDescription<int32_t>());
}

void DialogInstance::Abandon() {
    mbAbandoned = true;
    for (auto& [name, dialog] : mDialogInstances)
        if (dialog) dialog->Abandon();
    if (mpItemInstance) mpItemInstance->Abandon();
}

void DialogInstance::Update() {
    DialogManager::BusyScope busy;
    if (DialogDialogInstance* active = GetActiveDialogInstance()) {
        active->Update();
        if (mbAbandoned) return;
        // The active dialog may have changed while its scripts ran.
        active = GetActiveDialogInstance();
        if (active && active->IsFinished()) {
            DeleteDialogInstances();
            Stop();
        }
    }
    if (mpItemInstance) {
        mpItemInstance->Update();
        if (mbAbandoned) return;
        if (mpItemInstance && mpItemInstance->IsFinished()) {
            GetDialogManager().DeleteLater(std::exchange(mpItemInstance, nullptr));
            Stop();
        }
    }
}

void DialogInstance::Interrupt() {
    DialogManager::BusyScope busy;
    if (mpItemInstance) {
        mpItemInstance->SetExchangeDone(true);
        return;
    }
    if (DialogBranchInstance* branch = GetCurrentBranchInstance()) branch->SetExchangeDone();
}

DialogBranchInstance* DialogInstance::GetCurrentBranchInstance() {
    DialogDialogInstance* active = GetActiveDialogInstance();
    return active ? active->GetCurrentBranchInstance() : nullptr;
}

DialogItemInstance* DialogInstance::GetActiveItemInstance() {
    if (mpItemInstance) return mpItemInstance;
    DialogBranchInstance* branch = GetCurrentBranchInstance();
    return branch ? branch->GetItemInstance() : nullptr;
}

DialogDialogInstance* DialogInstance::GetActiveDialogInstance() {
    if (mActiveDialogName.empty()) return nullptr;
    auto found = mDialogInstances.find(mActiveDialogName);
    return found == mDialogInstances.end() ? nullptr : found->second;
}

DialogDialogInstance* DialogInstance::FindDialogInstance(const String& dialogName) {
    for (auto& [name, instance] : mDialogInstances)
        if (instance && instance->GetDialog() && instance->GetDialog()->mName.IsEqualNoCase(dialogName)) return instance;
    return nullptr;
}

void DialogInstance::DeleteDialogInstances() {
    std::map<String, DialogDialogInstance*> instances;
    instances.swap(mDialogInstances);
    for (auto& [name, instance] : instances) delete instance;
}

void DialogInstance::CallCallback() {
    if (!mpNewChoiceCallback || mbAbandoned) return;
    int32_t id = GetDialogManager().GetInstanceID(this);
    mpNewChoiceCallback->Call1(&id, ::GetMetaClassDescription<int32_t>());
}

int32_t DialogInstance::GetNumChoices() {
    DialogBranchInstance* branch = GetCurrentBranchInstance();
    return branch ? branch->GetNumChoices() : 0;
}

String DialogInstance::GetChoiceDispText(int32_t index) {
    DialogBranchInstance* branch = GetCurrentBranchInstance();
    return branch ? branch->GetChoiceDispText(index) : String();
}

String DialogInstance::GetChoiceFirstLine(int32_t index) {
    DialogBranchInstance* branch = GetCurrentBranchInstance();
    return branch ? branch->GetChoiceFirstLine(index) : String();
}

String DialogInstance::GetChoiceName(int32_t index) {
    DialogBranchInstance* branch = GetCurrentBranchInstance();
    return branch ? branch->GetChoiceName(index) : String();
}

Handle<K3Texture> DialogInstance::GetChoiceTexture(int32_t index) {
    DialogBranchInstance* branch = GetCurrentBranchInstance();
    return branch ? branch->GetChoiceTexture(index) : Handle<K3Texture>();
}

Symbol DialogInstance::GetChoiceUserdata(int32_t index) {
    DialogBranchInstance* branch = GetCurrentBranchInstance();
    return branch ? branch->GetChoiceUserdata(index) : Symbol();
}

void DialogInstance::SelectChoice(int32_t index) {
    DialogManager::BusyScope busy;
    if (DialogBranchInstance* branch = GetCurrentBranchInstance()) branch->SelectChoice(index);
}

void DialogInstance::PushBackgroundChore(const Symbol& choreName, int32_t priority) {
    auto found = mBackgroundChores.find(choreName);
    if (found != mBackgroundChores.end()) {
        if (found->second.mChorePBC) found->second.mChorePBC->SetPriority(priority);
        found->second.mPriorityStack.push_back(priority);
        return;
    }
    Chore* chore = Handle<Chore>(ResourceAddress(choreName)).GetObject();
    if (!chore) return; // callers push only chores that load
    BGChoreState& state = mBackgroundChores[choreName];
    state.mPriorityStack.reserve(8);
    const float fade = chore->mFlags.Test(Chore::eBackgroundFade) ? kBackgroundChoreFadeTime : 0.0f;
    state.mChorePBC = Ptr<PlaybackController>(new PlaybackController());
    chore->CreateInstance(priority, nullptr, state.mChorePBC.get(), false, ChoreDialogInstance::Older(mID));
    if (chore->mFlags.Test(Chore::eBackgroundLoop))
        state.mChorePBC->SetFlags(PlaybackController::eLooping);
    else
        state.mChorePBC->ClearFlags(PlaybackController::eLooping);
    if (fade > 0.0f)
        state.mChorePBC->FadeIn(fade, PlaybackController::eFadeLinear);
    else
        state.mChorePBC->Play();
    state.mPriorityStack.push_back(priority);
}

void DialogInstance::PopBackgroundChore(const Symbol& choreName) {
    auto found = mBackgroundChores.find(choreName);
    if (found == mBackgroundChores.end()) return;
    BGChoreState& state = found->second;
    if (!state.mPriorityStack.empty()) state.mPriorityStack.pop_back();
    if (!state.mPriorityStack.empty()) {
        if (state.mChorePBC) state.mChorePBC->SetPriority(state.mPriorityStack.back());
        return;
    }
    Ptr<PlaybackController> controller = state.mChorePBC;
    mBackgroundChores.erase(found);
    if (!controller) return;
    Chore* chore = Handle<Chore>(ResourceAddress(choreName)).GetObject();
    if (chore && chore->mFlags.Test(Chore::eBackgroundFade))
        controller->FadeOut(kBackgroundChoreFadeTime, PlaybackController::eFadeLinear);
    else
        controller->Kill();
}

void DialogInstance::StopAllBackgroundChores() {
    std::vector<Symbol> names;
    for (const auto& [name, state] : mBackgroundChores) names.push_back(name);
    for (const Symbol& name : names) {
        if (ConsoleBase* console = GetEngineConsole())
            console->WriteMessage(2, nullptr, (name.DisplayText() + "\n").c_str());
        PopBackgroundChore(name);
    }
}

const DialogInstance::BGChoreState* DialogInstance::FindBackgroundChore(const Symbol& choreName) const {
    auto found = mBackgroundChores.find(choreName);
    return found == mBackgroundChores.end() ? nullptr : &found->second;
}
