#pragma once
// What scenes and the module-file step ask of anim: a scene's new time scale reaches its
// playback controllers, and the animation module's file is written with the others.
// Installed once at engine start-up (and by tests that need them). Main thread only.

void InstallAnimSceneHooks();
