#include "app/EngineAnimationTargets.h"

#include "anim/Mover.h"

void EngineAnimationTargets::MoverBind(Mover& mover, Agent& agent, Animation&, PlaybackController& controller) {
    mover.SetAgent(&agent);
    mover.AddController(&controller);
}

void EngineAnimationTargets::MoverAddValue(Mover& mover, PlaybackController& controller,
                                           AnimationValueInterfaceBase& value) {
    mover.AddValue(&controller, &value);
}

void InstallEngineAnimationTargets() {
    static EngineAnimationTargets targets;
    SetAnimationTargets(&targets);
}
