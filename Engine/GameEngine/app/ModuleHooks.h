#pragma once
// The hooks through which the scene code reaches anim and the program: a scene's time
// scale reaches its controllers, and the module files' defaults step finds the writers of
// the cursor's and the animation module's files. The engine installs them at start-up; the
// sample-data generator installs them before it writes. Main thread only.

void InstallEngineModuleHooks();
