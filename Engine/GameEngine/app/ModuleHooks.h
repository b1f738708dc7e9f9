#pragma once
// The hooks through which the scene code reaches anim and the program: a scene's time
// scale reaches its controllers, cameras reach the window and the render delay, the camera
// and navigation-camera modules attach, and the module files' defaults step finds the writers of the cursor's,
// the camera's and the animation module's files. The engine installs them at start-up; the
// sample-data generator installs them before it writes. Main thread only.

void InstallEngineModuleHooks();
// The game window's render area and presence and the frame loop's render delay, as cameras
// and scenes ask for them (part of InstallEngineModuleHooks).
void InstallCameraHost();
// The navigation camera's services: the frame timer's mean frame time (part of
// InstallEngineModuleHooks).
void InstallNavCamServices();
// The agents' movers as anim reaches them (movement's MovementAgentMovers; part of
// InstallEngineModuleHooks).
void InstallAgentMovers();
