#pragma once
// The program's consumers of an agent's animated values: the skeleton stays anim's own
// (the base), the mover takes its agent, controller and node values. Installed by
// InstallEngineModuleHooks. Main thread only.
#include "anim/AnimationTargets.h"

class EngineAnimationTargets : public AnimationTargets {
public:
    // The mover learns its agent and holds the controller (one kill callback).
    void MoverBind(Mover& mover, Agent& agent, Animation& animation, PlaybackController& controller) override;
    // "absoluteNode" and "relativeNode" values go into the mover's mixers.
    void MoverAddValue(Mover& mover, PlaybackController& controller, AnimationValueInterfaceBase& value) override;
};

// Installs the program's targets (kept for the program's life).
void InstallEngineAnimationTargets();
