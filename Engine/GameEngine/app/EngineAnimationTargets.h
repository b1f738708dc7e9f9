#pragma once
// The program's consumers of an agent's animated values: the skeleton stays anim's own
// (the base), the style module takes its style keys' claims, the mesh render object its
// texture (family 1) and vertex (family 2) values. Installed by InstallEngineModuleHooks.
// Main thread only.
#include "anim/AnimationTargets.h"

class EngineAnimationTargets : public AnimationTargets {
public:
    // The agent's Style module (chore/Style.h).
    Style* FindStyleModule(Agent& agent) override;
    // Style::ClaimStyleKey; a refused claim leaves the value unclaimed.
    void StyleAddValue(Style& style, PlaybackController& controller, AnimationValueInterfaceBase& value) override;
    // Style::ReleaseController.
    void StyleRemoveValues(Style& style, PlaybackController& controller) override;
    bool MeshAddValue(RenderObject_Mesh& mesh, int family, PlaybackController& controller,
                      AnimationValueInterfaceBase& value) override;
    void MeshRemoveValues(RenderObject_Mesh& mesh, PlaybackController& controller) override;
    // Prepares the object, which registers its texture instances' keys.
    void MeshCompleteSetup(RenderObject_Mesh& mesh, Agent& agent) override;
    void MeshApplyValues(RenderObject_Mesh& mesh) override;
};

// Installs the program's targets (kept for the program's life).
void InstallEngineAnimationTargets();
