#include "app/EngineAnimation.h"

#include "anim/AnimationManager.h"
#include "anim/NavCam.h"
#include "anim/PlaybackController.h"
#include "chore/ActingPalettePlayback.h"
#include "chore/AutoActingProject.h"
#include "chore/ChoreInst.h"
#include "movement/Mover.h"
#include "movement/WalkAnimator.h"

void EngineAnimation::UpdateControllers(float frameTime, float rawFrameTime) {
    PlaybackController::UpdateAll(frameTime, rawFrameTime);
}

void EngineAnimation::KillAllControllers() { PlaybackController::KillAll(); }

void EngineAnimation::CollectReleasedControllers() { PlaybackController::CollectReleased(); }

void EngineAnimation::ResynchroniseControllers() { PlaybackController::ResynchroniseAll(); }

void EngineAnimation::UpdateChoreAgents() { ChoreInst::UpdateAll(); }

void EngineAnimation::UpdateNavCams() { NavCam::UpdateAll(); }
void EngineAnimation::UpdateAnimationManager() { AnimationManager::UpdateAll(AnimationManager::kFrameTargets); }

void EngineAnimation::UpdateMovers(float) { Mover::UpdateAll(); }
void EngineAnimation::UpdateWalkAnimators(float frameTime) { WalkAnimator::UpdateAll(frameTime); }

void EngineAnimation::ReleaseStyleGuide() { ReleaseConflictPropertySet(); }

void EngineAnimation::ResetActingPalettes() { ActingPaletteClass::PaletteClassStatus::DeleteAllStatuses(); }
