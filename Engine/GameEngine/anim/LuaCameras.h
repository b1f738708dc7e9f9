#pragma once
// The camera script functions (family kFamilyCameras): make a camera its scene's camera,
// push and pop it on the base layer, read and set its field of view, convert between world
// and screen positions through it, and steer a camera agent's navigation camera by writing
// its keys. Argument 1 is an agent (name or proxy); a missing agent is silent, a missing
// camera is a "ScriptError" report only in CameraActivate, CameraPush, CameraPop,
// CameraGetFOV, CameraSetFOV and CameraGetScreenPosFromWorldPos. No function raises a Lua
// error. Main thread only. See docs/navcam.md.

// Adds the family's sixteen functions.
void AddCameraScriptFunctions();
