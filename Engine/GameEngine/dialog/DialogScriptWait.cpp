#include "dialog/DialogScriptWait.h"

#include "dialog/DialogManager.h"
#include "dialog/DlgManager.h"
#include "meta/MethodOptimizedImpl.h"
#include "script/ScriptObject.h"

namespace {

using WakeCallback = MethodOptimizedImpl<ScriptObject, void (*)(int32_t)>;

CallbackList* DialogEndCallbacks(int32_t dialogId) {
    DialogInstance* instance = GetDialogManager().FindInstance(dialogId);
    return instance ? &instance->mEndCallbacks : nullptr;
}

// Held while its list is used.
Ptr<DlgInstance> FindDlgInstance(int32_t instanceId) {
    DlgManager* manager = DlgManager::GetInstance();
    return manager ? manager->FindInstance(instanceId) : Ptr<DlgInstance>();
}

} // namespace

bool DialogScriptWait::WatchDialog(ScriptObject* thread, int32_t dialogId) {
    CallbackList* list = thread ? DialogEndCallbacks(dialogId) : nullptr;
    if (!list) return false;
    list->Add(new WakeCallback(thread, &ScriptObject::OnDialogDone));
    return true;
}

void DialogScriptWait::UnwatchDialog(ScriptObject* thread, int32_t dialogId) {
    CallbackList* list = thread ? DialogEndCallbacks(dialogId) : nullptr;
    if (list) list->Remove(WakeCallback(thread, &ScriptObject::OnDialogDone));
}

bool DialogScriptWait::WatchDlgInstance(ScriptObject* thread, int32_t instanceId) {
    const Ptr<DlgInstance> instance = thread ? FindDlgInstance(instanceId) : Ptr<DlgInstance>();
    if (!instance) return false;
    instance->GetEndCallbacks().Add(new WakeCallback(thread, &ScriptObject::OnDlgInstanceDone));
    return true;
}

void DialogScriptWait::UnwatchDlgInstance(ScriptObject* thread, int32_t instanceId) {
    const Ptr<DlgInstance> instance = thread ? FindDlgInstance(instanceId) : Ptr<DlgInstance>();
    if (instance) instance->GetEndCallbacks().Remove(WakeCallback(thread, &ScriptObject::OnDlgInstanceDone));
}

void DialogScriptWait::Install() {
    static DialogScriptWait sWait;
    SetScriptDialogHost(&sWait);
}
