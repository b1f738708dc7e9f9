#include "dialog/DialogInstance.h"

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/FunctionBase.h"
#include "dialog/DialogManager.h"
#include "meta/IntrinsicTypes.h"
#include "scene/K3Texture.h"

namespace {

DialogInstance::EndActingHook sDialogInstanceEndActing = nullptr;

} // namespace

void DialogInstance::SetEndActingHook(EndActingHook hook) { sDialogInstanceEndActing = hook; }

DialogInstance::DialogInstance(const Handle<DialogResource>& resource, FunctionBase* newChoiceCallback)
    : mhResource(resource), mpNewChoiceCallback(newChoiceCallback) {}

DialogInstance::~DialogInstance() {
    if (sDialogInstanceEndActing) sDialogInstanceEndActing(mID);
    DeleteDialogInstances();
    delete mpItemInstance;
    mpItemInstance = nullptr;
    delete mpNewChoiceCallback;
}

DialogResource* DialogInstance::LoadResource() { return mhResource.GetObject(); }

void DialogInstance::Start(const String& dialogName, const String& branchName) {
    (void)branchName;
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
    mActiveDialogName = dialogName;
    auto found = mDialogInstances.find(dialogName);
    if (found == mDialogInstances.end()) {
        DialogDialog* dialog = resource->FindDialog(dialogName);
        if (!dialog) {
            DialogSystemReport("Error, unable to find dialog \"" + dialogName + "\"");
            Stop();
            return;
        }
        mDialogInstances.emplace(dialogName, new DialogDialogInstance{dialog, false});
    }
}

void DialogInstance::RunSoloItem(const String& itemName) {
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
    mpItemInstance = new DialogItemInstance{item, 0};
    SetSpoken(item->mbSpoken);
}

void DialogInstance::Stop() {
    int32_t id = mID;
    mEndCallbacks.CallAll(&id, ::GetMetaClassDescription<int32_t>());
    mbFinished = true;
    mActiveDialogName = String();
}

void DialogInstance::Update() {
    if (DialogDialogInstance* active = GetActiveDialogInstance()) {
        active->mbFinished = true;
        if (active->mbFinished) {
            DeleteDialogInstances();
            Stop();
        }
    }
    if (mpItemInstance) {
        ++mpItemInstance->mUpdates;
        if (mpItemInstance->IsFinished()) {
            delete mpItemInstance;
            mpItemInstance = nullptr;
            Stop();
        }
    }
}

void DialogInstance::Interrupt() {}

DialogDialogInstance* DialogInstance::GetActiveDialogInstance() {
    if (mActiveDialogName.empty()) return nullptr;
    auto found = mDialogInstances.find(mActiveDialogName);
    return found == mDialogInstances.end() ? nullptr : found->second;
}

DialogDialogInstance* DialogInstance::FindDialogInstance(const String& dialogName) {
    for (auto& [name, instance] : mDialogInstances)
        if (instance && instance->mpDialog && instance->mpDialog->mName.IsEqualNoCase(dialogName)) return instance;
    return nullptr;
}

void DialogInstance::DeleteDialogInstances() {
    std::map<String, DialogDialogInstance*> instances;
    instances.swap(mDialogInstances);
    for (auto& [name, instance] : instances) delete instance;
}

void DialogInstance::CallCallback() {
    if (!mpNewChoiceCallback) return;
    int32_t id = GetDialogManager().GetInstanceID(this);
    mpNewChoiceCallback->Call1(&id, ::GetMetaClassDescription<int32_t>());
}

Handle<K3Texture> DialogInstance::GetChoiceTexture(int32_t) { return Handle<K3Texture>(); }
