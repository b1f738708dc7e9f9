#include "dialog/DialogScriptWait.h"

#include "dialog/DialogManager.h"
#include "dialog/DlgManager.h"
#include "meta/MethodOptimizedImpl.h"
#include "script/ScriptObject.h"

namespace {

using DialogWaitWake = MethodOptimizedImpl<ScriptObject, void (*)(int32_t)>;

CallbackList* DialogWaitEndCallbacks(int32_t dialogId) { return GetDialogManager().FindEndCallbacks(dialogId); }

// Held while its list is used.
Ptr<DlgInstance> DialogWaitFindDlgInstance(int32_t instanceId) {
    DlgManager* manager = DlgManager::GetInstance();
    return manager ? manager->FindInstance(instanceId) : Ptr<DlgInstance>();
}

} // namespace

bool DialogScriptWait::WatchDialog(ScriptObject* thread, int32_t dialogId) {
    CallbackList* list = thread ? DialogWaitEndCallbacks(dialogId) : nullptr;
    if (!list) return false;
    list->Add(new DialogWaitWake(thread, &ScriptObject::OnDialogDone));
    return true;
}

void DialogScriptWait::UnwatchDialog(ScriptObject* thread, int32_t dialogId) {
    CallbackList* list = thread ? DialogWaitEndCallbacks(dialogId) : nullptr;
    if (list) list->Remove(DialogWaitWake(thread, &ScriptObject::OnDialogDone));
}

bool DialogScriptWait::WatchDlgInstance(ScriptObject* thread, int32_t instanceId) {
    const Ptr<DlgInstance> instance = thread ? DialogWaitFindDlgInstance(instanceId) : Ptr<DlgInstance>();
    if (!instance) return false;
    instance->GetEndCallbacks().Add(new DialogWaitWake(thread, &ScriptObject::OnDlgInstanceDone));
    return true;
}

void DialogScriptWait::UnwatchDlgInstance(ScriptObject* thread, int32_t instanceId) {
    const Ptr<DlgInstance> instance = thread ? DialogWaitFindDlgInstance(instanceId) : Ptr<DlgInstance>();
    if (instance) instance->GetEndCallbacks().Remove(DialogWaitWake(thread, &ScriptObject::OnDlgInstanceDone));
}

void DialogScriptWait::Install() {
    static DialogScriptWait sWait;
    SetScriptDialogHost(&sWait);
}
