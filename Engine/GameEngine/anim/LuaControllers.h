#pragma once
// The playback-controller script functions (family kFamilyControllers): find, start,
// pause, stop, fade, time, weight, flag and inspect a controller, and let a script thread
// wait for one to end. Argument 1 is a controller's proxy (or the proxy of a record whose
// resource is a controller); without a controller a function does nothing and answers
// nil, 0 or false as its contract says. Main thread only. See docs/playback-controllers.md.
#include "core/Ptr.h"

struct lua_State;
class HandleBase;
class PlaybackController;

// Argument index as a controller: nil gives none silently; a value that is not a proxy is
// reported; the proxy of a record yields its object (loaded on demand) when the record is
// a controller's, else a report naming function and the argument; the proxy of a
// controller yields it; any other proxy nothing, silently.
Ptr<PlaybackController> ScriptArgToController(lua_State* L, const char* function, int index = 1);
// Pushes controller's proxy (nil for none); one result.
int ScriptPushPlaybackController(lua_State* L, PlaybackController* controller);

// The chore handle of the chore instance attached to a controller (the chores layer fills
// it): false when the controller has none; true with an empty out when the instance holds
// no chore.
using ControllerChoreLookup = bool (*)(PlaybackController* controller, HandleBase& out);
// Null: every controller answers that it has no chore instance.
void SetControllerChoreLookup(ControllerChoreLookup lookup);

// Adds the family's functions and installs the script manager's controller host.
void AddControllerScriptFunctions();
