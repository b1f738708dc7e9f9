#pragma once
// The script manager's way to the dialogs (ScriptDialogHost): a waiting thread's wake in
// the end callbacks of a dialog manager instance (running, about to start or pending) or
// of a running dialog graph instance. Installed by the dialog script families' adders.
// Main thread only.
#include "script/ScriptDialogHost.h"

class DialogScriptWait final : public ScriptDialogHost {
public:
    bool WatchDialog(ScriptObject* thread, int32_t dialogId) override;
    void UnwatchDialog(ScriptObject* thread, int32_t dialogId) override;
    bool WatchDlgInstance(ScriptObject* thread, int32_t instanceId) override;
    void UnwatchDlgInstance(ScriptObject* thread, int32_t instanceId) override;

    // The one instance, installed as the script manager's host (again: no change).
    static void Install();
};
