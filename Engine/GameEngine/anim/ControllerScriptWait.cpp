#include "anim/ControllerScriptWait.h"

#include "anim/PlaybackController.h"
#include "meta/MethodOptimizedImpl.h"
#include "script/ScriptObject.h"

namespace {

using WakeCallback = MethodOptimizedImpl<ScriptObject, void (*)(PlaybackController*)>;

} // namespace

void ControllerScriptWait::Watch(ScriptObject* thread, PlaybackController* controller) {
    if (!thread || !controller) return;
    PtrModifyRefCount(controller, 1);
    controller->GetCompletionCallbacks().Add(new WakeCallback(thread, &ScriptObject::OnControllerDone));
}

void ControllerScriptWait::Unwatch(ScriptObject* thread, PlaybackController* controller) {
    if (!controller) return;
    if (thread) {
        const WakeCallback match(thread, &ScriptObject::OnControllerDone);
        controller->GetCompletionCallbacks().Remove(match);
    }
    PtrModifyRefCount(controller, -1);
}

void ControllerScriptWait::CollectReleased() { PlaybackController::CollectReleased(); }

void ControllerScriptWait::Install() {
    static ControllerScriptWait sWait;
    SetScriptControllerHost(&sWait);
}
