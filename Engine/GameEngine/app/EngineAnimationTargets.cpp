#include "app/EngineAnimationTargets.h"

#include "anim/Mover.h"
#include "chore/Style.h"

void EngineAnimationTargets::MoverBind(Mover& mover, Agent& agent, Animation&, PlaybackController& controller) {
    mover.SetAgent(&agent);
    mover.AddController(&controller);
}

void EngineAnimationTargets::MoverAddValue(Mover& mover, PlaybackController& controller,
                                           AnimationValueInterfaceBase& value) {
    mover.AddValue(&controller, &value);
}

void* EngineAnimationTargets::FindStyleModule(Agent& agent) { return Style::Get(&agent); }

void EngineAnimationTargets::StyleAddValue(void* style, PlaybackController& controller,
                                           AnimationValueInterfaceBase& value) {
    static_cast<Style*>(style)->ClaimStyleKey(controller, value);
}

void EngineAnimationTargets::StyleRemoveValues(void* style, PlaybackController& controller) {
    static_cast<Style*>(style)->ReleaseController(controller);
}

void InstallEngineAnimationTargets() {
    static EngineAnimationTargets targets;
    SetAnimationTargets(&targets);
}
