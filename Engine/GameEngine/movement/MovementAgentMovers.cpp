#include "movement/MovementAgentMovers.h"

#include "movement/Mover.h"
#include "scene/Agent.h"
#include "scene/Node.h"

Mover* MovementAgentMovers::Of(Agent& agent, bool make) {
    return agent.mpNode ? agent.mpNode->GetObjData<Mover>(Symbol(), make) : nullptr;
}

bool MovementAgentMovers::Make(Agent& agent) { return Of(agent, true) != nullptr; }

bool MovementAgentMovers::Bind(Agent& agent, PlaybackController& controller) {
    Mover* mover = Of(agent, true);
    if (!mover) return false;
    // The animation's agent wins over an earlier binding.
    mover->mpAgent = &agent;
    mover->AddController(&controller);
    return true;
}

void MovementAgentMovers::AddValue(Agent& agent, PlaybackController& controller, AnimationValueInterfaceBase& value) {
    if (Mover* mover = Of(agent, false)) mover->AddValue(&controller, &value);
}

void MovementAgentMovers::Update(Agent& agent, float step) {
    if (Mover* mover = Of(agent, false)) mover->Update(step);
}

void MovementAgentMovers::Enable(Agent& agent, bool enable) {
    Mover* mover = Of(agent, true);
    if (!mover) return;
    mover->SetAgent(&agent);
    if (enable) mover->mFlags &= ~uint32_t(Mover::eDisabled);
    else mover->mFlags |= Mover::eDisabled;
}
