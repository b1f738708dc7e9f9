#pragma once
// The program's animation service: the lifecycle's controller steps run the playback
// controllers' global passes, its animation-manager step the managers' frame pass. The
// other animation steps stay the base's until their subsystems join.
#include "app/EngineSubsystems.h"

struct EngineAnimation final : AnimationService {
    // PlaybackController::UpdateAll with the frame's game step and its real step.
    void UpdateControllers(float frameTime, float rawFrameTime) override;
    void KillAllControllers() override;
    void CollectReleasedControllers() override;
    // eTimeJumped on the root of every controller.
    void ResynchroniseControllers() override;
    // ChoreInst::UpdateAll: the playing chores' control curves drive their resources.
    void UpdateChoreAgents() override;
    // NavCam::UpdateAll.
    void UpdateNavCams() override;
    // AnimationManager::UpdateAll with every target bit but the skeleton's.
    void UpdateAnimationManager() override;
    // Mover::UpdateAll with the frame's game step (read through the script host).
    void UpdateMovers(float frameTime) override;
    // WalkAnimator::UpdateAll.
    void UpdateWalkAnimators(float frameTime) override;
    // Releases the shared conflict property set.
    void ReleaseStyleGuide() override;
    // Deletes every palette idle status (shutdown, closing scenes).
    void ResetActingPalettes() override;
};
