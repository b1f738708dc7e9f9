#pragma once
// The script manager's way to playback controllers (ScriptControllerHost): a waiting
// thread's wake in the controller's completion callbacks and the reference it holds, and
// the collections of the script shutdown. Installed by AddControllerScriptFunctions.
// Main thread only.
#include "script/ScriptControllerHost.h"

class ControllerScriptWait final : public ScriptControllerHost {
public:
    // controller + 1; ScriptObject::OnControllerDone bound to thread (thread + 1) appended
    // to the completion callbacks.
    void Watch(ScriptObject* thread, PlaybackController* controller) override;
    // The first wake of thread removed from the completion callbacks; controller - 1.
    void Unwatch(ScriptObject* thread, PlaybackController* controller) override;
    void CollectReleased() override;

    // The one instance, installed as the script manager's host.
    static void Install();
};
