#pragma once
// How the script manager reaches playback controllers, which live in a higher layer: the
// controller wait of a script thread and the collections of its shutdown. The animation
// layer installs its implementation when it adds its script functions; until then the
// base answers by doing nothing (no controller can exist to wait on). Main thread only.
class PlaybackController;
class ScriptObject;

class ScriptControllerHost {
public:
    virtual ~ScriptControllerHost() = default;
    // Holds controller (one reference) and adds thread's wake (ScriptObject::
    // OnControllerDone, holding one reference on thread) to its completion callbacks.
    virtual void Watch(ScriptObject* /*thread*/, PlaybackController* /*controller*/) {}
    // Removes thread's wake from controller's completion callbacks and gives the
    // controller's reference back.
    virtual void Unwatch(ScriptObject* /*thread*/, PlaybackController* /*controller*/) {}
    // Deletes the controllers nobody references any more.
    virtual void CollectReleased() {}
};

ScriptControllerHost& GetScriptControllerHost();
// Null puts the do-nothing base back.
void SetScriptControllerHost(ScriptControllerHost* host);
