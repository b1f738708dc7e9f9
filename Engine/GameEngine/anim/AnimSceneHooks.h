#pragma once
// What scenes and the module-file step ask of anim: a scene's new time scale reaches its
// playback controllers, the animation module's file is written with the others, and the
// skeleton module attaches skeleton instances (whose bones Agent::FindNode finds), and the
// IK resources get their descriptions, module files and the skeletons' IK solver.
// Installed once at engine start-up (and by tests that need them). Main thread only.

void InstallAnimSceneHooks();

// Fills the Agents family's animation hooks (scene/AgentAnimationHooks.h): an agent's
// controllers, its skeleton instance's joints and rest data, and its mover. Part of the
// above.
void InstallAgentAnimationHooks();
