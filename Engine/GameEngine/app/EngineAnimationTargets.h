#pragma once
// The program's consumers of an agent's animated values: the skeleton stays anim's own
// (the base), the mover takes its agent, controller and node values, the style module
// its style keys' claims, the mesh render object its texture (family 1) and vertex
// (family 2) values. Installed by
// InstallEngineModuleHooks. Main thread only.
#include "anim/AnimationTargets.h"

class EngineAnimationTargets : public AnimationTargets {
public:
    // The mover learns its agent and holds the controller (one kill callback).
    void MoverBind(Mover& mover, Agent& agent, Animation& animation, PlaybackController& controller) override;
    // "absoluteNode" and "relativeNode" values go into the mover's mixers.
    void MoverAddValue(Mover& mover, PlaybackController& controller, AnimationValueInterfaceBase& value) override;

    // The agent's Style module (chore/Style.h).
    void* FindStyleModule(Agent& agent) override;
    // Style::ClaimStyleKey; a refused claim leaves the value unclaimed.
    void StyleAddValue(void* style, PlaybackController& controller, AnimationValueInterfaceBase& value) override;
    // Style::ReleaseController.
    void StyleRemoveValues(void* style, PlaybackController& controller) override;
    bool MeshAddValue(RenderObject_Mesh& mesh, int family, PlaybackController& controller,
                      AnimationValueInterfaceBase& value) override;
    void MeshRemoveValues(RenderObject_Mesh& mesh, PlaybackController& controller) override;
    // Prepares the object, which registers its texture instances' keys.
    void MeshCompleteSetup(RenderObject_Mesh& mesh, Agent& agent) override;
    void MeshApplyValues(RenderObject_Mesh& mesh) override;
};

// Installs the program's targets (kept for the program's life).
void InstallEngineAnimationTargets();
