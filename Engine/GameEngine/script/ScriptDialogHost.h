#pragma once
// How the script manager reaches the two dialog runtimes, which live in a higher layer:
// the dialog wait of a script thread. The dialog layer installs its implementation when it
// adds its script functions; until then the base finds no dialog, so a thread that waits
// on one sleeps until it is woken or killed. Main thread only.
//
// A wake registered here is a callback in the instance's end callbacks bound to the thread
// (holding one reference on it): the instance's end calls it; an instance deleted before
// its end deletes it uncalled, giving the reference back, and the thread sleeps on.
#include <cstdint>

class ScriptObject;

class ScriptDialogHost {
public:
    virtual ~ScriptDialogHost() = default;
    // Adds thread's wake (ScriptObject::OnDialogDone) to the end callbacks of the dialog
    // instance dialogId of the dialog manager (running, about to start or pending); false
    // when no instance has that id.
    virtual bool WatchDialog(ScriptObject* /*thread*/, int32_t /*dialogId*/) { return false; }
    // Removes thread's wake from that instance's end callbacks when it still exists.
    virtual void UnwatchDialog(ScriptObject* /*thread*/, int32_t /*dialogId*/) {}
    // The same for a running dialog graph instance (ScriptObject::OnDlgInstanceDone).
    virtual bool WatchDlgInstance(ScriptObject* /*thread*/, int32_t /*instanceId*/) { return false; }
    virtual void UnwatchDlgInstance(ScriptObject* /*thread*/, int32_t /*instanceId*/) {}
};

ScriptDialogHost& GetScriptDialogHost();
// Null puts the do-nothing base back.
void SetScriptDialogHost(ScriptDialogHost* host);
